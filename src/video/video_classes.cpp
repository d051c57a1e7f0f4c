// The creators of the video root, quality features, color, scaling and gamut classes.
#include "video/video_classes.h"

#include "video/video.h"
#include "video/video_color.h"
#include "video/video_quality.h"
#include "video/video_scaling_gamut.h"

namespace ovra {

// Supplies the table that pairs each video class name with the function creating its COM object,
// from the root through the containers to the single features. The child names that CVideo and
// CVideoColor pass to ClassIdOf appear here with the same spelling.
std::span<const ClassCreatorRow> VideoClassCreators() {
  // Static storage is needed because the returned span only refers to the rows and is used after
  // this function has returned.
  static constexpr ClassCreatorRow kCreators[] = {
      {"Video", &CreateComInstance<CVideo>},
      {"VideoQuality", &CreateComInstance<CVideoQuality>},
      {"FilmModeDetection", &CreateComInstance<CFilmModeDetection>},
      {"NoiseReduction", &CreateComInstance<CNoiseReduction>},
      {"Sharpness", &CreateComInstance<CSharpness>},
      {"SkinToneEnhancement", &CreateComInstance<CSkinToneEnhancement>},
      {"ContrastEnhancement", &CreateComInstance<CContrastEnhancement>},
      {"ImageStabilization", &CreateComInstance<CImageStabilization>},
      {"VideoColor", &CreateComInstance<CVideoColor>},
      {"StandardColorCorrection", &CreateComInstance<CStandardColorCorrection>},
      {"TotalColorCorrection", &CreateComInstance<CTotalColorCorrection>},
      {"InputRange", &CreateComInstance<CInputRange>},
      {"VideoScaling", &CreateComInstance<CVideoScaling>},
      {"VideoGamut", &CreateComInstance<CVideoGamut>},
      {"GamutCompression", &CreateComInstance<CGamutCompression>},
  };
  return kCreators;
}

}  // namespace ovra
