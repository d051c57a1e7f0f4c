// The video root, the quality container and the six quality features as
// clients see them: interfaces, enumerations and class rows stay as pinned.
#include "power/type_library_pin.h"

namespace ovra::testing {
namespace {

TEST(VideoQualityTypeLibraryTest, FamilyIsAsPinned) {
  const PinnedNames names{
      {"IVideo", "IVideoQuality", "IFilmModeDetection", "INoiseReduction", "ISharpness",
       "ISkinToneEnhancement", "IContrastEnhancement", "IImageStabilization"},
      {"VIDEO_ERROR_CODES", "VIDEO_QUALITY_ERROR_CODES", "DEFAULT_FEATURE_VALUE",
       "FEATURE_SETTINGS", "NOISE_REDUCTION_FEATURE_SETTINGS"},
      {"Video", "VideoQuality", "FilmModeDetection", "NoiseReduction", "Sharpness",
       "SkinToneEnhancement", "ContrastEnhancement", "ImageStabilization"}};
  ExpectTypeLibraryPart(names, PinBeside("video_quality_type_library.pin"));
}

}  // namespace
}  // namespace ovra::testing
