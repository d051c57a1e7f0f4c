// The creators of the video root, quality features, color, scaling and gamut classes.
#include "video/video_classes.h"

#include <array>
#include <tuple>

#include "video/video.h"
#include "video/video_color.h"
#include "video/video_quality.h"
#include "video/video_scaling_gamut.h"

namespace ovra {

namespace {

// The root and the quality container, every row of the quality family table,
// then color, scaling and gamut.
template <class... Rows>
consteval auto CreatorsOf(std::tuple<Rows...>*) {
  return std::to_array<ClassCreatorRow>({
      {"Video", &CreateComInstance<CVideo>},
      {"VideoQuality", &CreateComInstance<CVideoQuality>},
      {ClassOfInterface(Rows::Interface::kName).name,
       &CreateComInstance<VideoQualityClass<Rows>>}...,
      {"VideoColor", &CreateComInstance<CVideoColor>},
      {"StandardColorCorrection", &CreateComInstance<CStandardColorCorrection>},
      {"TotalColorCorrection", &CreateComInstance<CTotalColorCorrection>},
      {"InputRange", &CreateComInstance<CInputRange>},
      {"VideoScaling", &CreateComInstance<CVideoScaling>},
      {"VideoGamut", &CreateComInstance<CVideoGamut>},
      {"GamutCompression", &CreateComInstance<CGamutCompression>},
  });
}

}  // namespace

std::span<const ClassCreatorRow> VideoClassCreators() {
  static constexpr auto kCreators = CreatorsOf(static_cast<VideoQualityTable*>(nullptr));
  return kCreators;
}

}  // namespace ovra
