// The video color features (standard and total color correction, input range)
// and their container.
#pragma once

#include <array>

#include "api/video.h"
#include "api/video_components.h"
#include "video/video_feature.h"

namespace ovra {

// The levels of standard color correction, one row each: its index, its six properties
// (value, value put, default, minimum, maximum, step), then the component's six
// operations that answer them (video/video_feature.h).
// clang-format off
#define OVRA_STANDARD_COLOR_LEVELS(LEVEL)                                                          \
  LEVEL(kBrightness,                                                                               \
        get_BrightnessValue, put_BrightnessValue, get_BrightnessDefaultLevel,                      \
        get_BrightnessMinimum, get_BrightnessMaximum, get_BrightnessStep,                          \
        get_Brightness, put_Brightness, get_BrightnessDefault, get_BrightnessMinimum,              \
        get_BrightnessMaximum, get_BrightnessStep)                                                 \
  LEVEL(kContrast,                                                                                 \
        get_ContrastValue, put_ContrastValue, get_ContrastDefaultLevel, get_ContrastMinimum,       \
        get_ContrastMaximum, get_ContrastStep,                                                     \
        get_Contrast, put_Contrast, get_ContrastDefault, get_ContrastMinimum,                      \
        get_ContrastMaximum, get_ContrastStep)                                                     \
  LEVEL(kHue,                                                                                      \
        get_HueValue, put_HueValue, get_HueDefaultLevel, get_HueMinimum, get_HueMaximum,           \
        get_HueStep,                                                                               \
        get_Hue, put_Hue, get_HueDefault, get_HueMinimum, get_HueMaximum, get_HueStep)             \
  LEVEL(kSaturation,                                                                               \
        get_SaturationValue, put_SaturationValue, get_SaturationDefaultLevel,                      \
        get_SaturationMinimum, get_SaturationMaximum, get_SaturationStep,                          \
        get_Saturation, put_Saturation, get_SaturationDefault, get_SaturationMinimum,              \
        get_SaturationMaximum, get_SaturationStep)
// clang-format on

class CStandardColorCorrection
    : public VideoFeatureObject<CStandardColorCorrection, IStandardColorCorrection,
                                IVscStandardColorCorrection> {
 public:
  // The base creates the component and reads its Supported answer here. A constructor has no
  // result, so a failure is kept in the component and InternalQueryInterface returns it, which
  // makes the creation fail.
  CStandardColorCorrection() : VideoFeatureObject(CLSID_VscStandardColorCorrection) {}

  // Answered from the flag read at construction, so a container that asks again in SetIfSupported
  // gets the same answer for this object's whole life.
  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  // VideoFeatureSlot::GetIfSupported skips this call for a child last seen as unsupported, but a
  // client that holds the interface can call it directly.
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_DefaultFeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) override;
  HRESULT get_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) override;
  // Changes the cached setting alone: the component is not called and S_OK is the answer for every
  // value, so success does not mean that the component has taken it.
  HRESULT put_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER settings) override {
    feature_settings_ = settings;
    return S_OK;
  }
  // The level properties, six per row of OVRA_STANDARD_COLOR_LEVELS.
  OVRA_STANDARD_COLOR_LEVELS(OVRA_VIDEO_LEVEL_PROPERTIES)

 private:
  using enum LevelField;
  using Component = IVscStandardColorCorrection;
  // The table expands to kBrightness, kContrast, kHue and kSaturation, 0 to 3 in row order. The
  // same numbers index kLevels and levels_.
  enum Level : std::size_t { OVRA_STANDARD_COLOR_LEVELS(OVRA_VIDEO_LEVEL_INDEX) };
  // Takes the last six names of each row. The macro reaches them through the alias Component, so
  // that name has to be declared above. Entry 2, kHue, has get_Hue as its get and get_HueStep as
  // its step.
  static constexpr auto kLevels = std::to_array<LevelOperations<Component>>(
      {OVRA_STANDARD_COLOR_LEVELS(OVRA_VIDEO_LEVEL_OPERATIONS)});

  // Serves the five read properties of a level. get_HueMaximum arrives as index 2 with kMaximum,
  // calls the component's operation, stores the answer in levels_[2].maximum and copies it to out.
  // Missing support is reported before out is checked for null.
  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    // The closing 2 asks the component twice in a row and keeps the second answer. If either call
    // fails, out stays unwritten. A read of kValue replaces whatever PutLevelOf stored in the
    // cache.
    return ReadLevelProperty(component_, error_, VIDEO_COLOR_SCC_NOT_SUPPORTED, kLevels[index],
                             field, levels_[index], out, 2);
  }
  // Stores the value without comparing it with the limits; LevelWithinLimits is the helper that
  // asks the component for those. The index comes from the Level constants in the property
  // overrides.
  HRESULT PutLevelOf(std::size_t index, double value) {
    levels_[index].value = value;
    return S_OK;
  }
  HRESULT ReadSettings(bool default_value, FEATURE_SETTINGS_APP_DRIVER* settings);

  FEATURE_SETTINGS_APP_DRIVER feature_settings_ = APPLICATION;
  FEATURE_SETTINGS_APP_DRIVER default_feature_settings_ = APPLICATION;
  // Sized from kLevels, so a new table row lengthens it too. A level that has not been read yet
  // has 0 in all five fields, including both limits.
  std::array<VideoLevel, kLevels.size()> levels_{};
};

// The levels of total color correction, in rows as the standard one's.
// clang-format off
#define OVRA_TOTAL_COLOR_LEVELS(LEVEL)                                                             \
  LEVEL(kRed,                                                                                      \
        get_RedValue, put_RedValue, get_RedDefaultLevel, get_RedMinimum, get_RedMaximum,           \
        get_RedStep,                                                                               \
        get_Red, put_Red, get_RedDefault, get_RedMinimum, get_RedMaximum, get_RedStep)             \
  LEVEL(kGreen,                                                                                    \
        get_GreenValue, put_GreenValue, get_GreenDefaultLevel, get_GreenMinimum,                   \
        get_GreenMaximum, get_GreenStep,                                                           \
        get_Green, put_Green, get_GreenDefault, get_GreenMinimum, get_GreenMaximum,                \
        get_GreenStep)                                                                             \
  LEVEL(kBlue,                                                                                     \
        get_BlueValue, put_BlueValue, get_BlueDefaultLevel, get_BlueMinimum, get_BlueMaximum,      \
        get_BlueStep,                                                                              \
        get_Blue, put_Blue, get_BlueDefault, get_BlueMinimum, get_BlueMaximum, get_BlueStep)       \
  LEVEL(kCyan,                                                                                     \
        get_CyanValue, put_CyanValue, get_CyanDefaultLevel, get_CyanMinimum, get_CyanMaximum,      \
        get_CyanStep,                                                                              \
        get_Cyan, put_Cyan, get_CyanDefault, get_CyanMinimum, get_CyanMaximum, get_CyanStep)       \
  LEVEL(kMagenta,                                                                                  \
        get_MagentaValue, put_MagentaValue, get_MagentaDefaultLevel, get_MagentaMinimum,           \
        get_MagentaMaximum, get_MagentaStep,                                                       \
        get_Magenta, put_Magenta, get_MagentaDefault, get_MagentaMinimum, get_MagentaMaximum,      \
        get_MagentaStep)                                                                           \
  LEVEL(kYellow,                                                                                   \
        get_YellowValue, put_YellowValue, get_YellowDefaultLevel, get_YellowMinimum,               \
        get_YellowMaximum, get_YellowStep,                                                         \
        get_Yellow, put_Yellow, get_YellowDefault, get_YellowMinimum, get_YellowMaximum,           \
        get_YellowStep)
// clang-format on

class CTotalColorCorrection
    : public VideoFeatureObject<CTotalColorCorrection, ITotalColorCorrection,
                                IVscTotalColorCorrection> {
 public:
  // Construction asks the component for Supported and nothing else, so ENABLE, Default and the
  // levels keep their initial values until a later call changes them.
  CTotalColorCorrection() : VideoFeatureObject(CLSID_VscTotalColorCorrection) {}

  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override;
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    // Only VARIANT_TRUE, which is -1, counts as on; a client that passes 1 gets off.
    // ComponentSwitch takes a bool like this one and gives 1 for on and 2 for off.
    enable_ = enable == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) override;
  // The level properties, six per row of OVRA_TOTAL_COLOR_LEVELS.
  OVRA_TOTAL_COLOR_LEVELS(OVRA_VIDEO_LEVEL_PROPERTIES)

 private:
  using enum LevelField;
  using Component = IVscTotalColorCorrection;
  // Runs from kRed at 0 to kYellow at 5. Reordering the rows renumbers the constants together with
  // kLevels, so each name still reaches its own level.
  enum Level : std::size_t { OVRA_TOTAL_COLOR_LEVELS(OVRA_VIDEO_LEVEL_INDEX) };
  // A misspelt operation in the table does not compile, but two swapped names of the same
  // signature, such as a minimum and a maximum, do, so the order within a row needs care.
  static constexpr auto kLevels = std::to_array<LevelOperations<Component>>(
      {OVRA_TOTAL_COLOR_LEVELS(OVRA_VIDEO_LEVEL_OPERATIONS)});

  // enable_ plays no part here: the levels are read from the component whether or not the
  // correction is switched on.
  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_COLOR_TCC_NOT_SUPPORTED, kLevels[index],
                             field, levels_[index], out, 2);
  }
  // Replaces the value and keeps the other four fields as last read. It is accepted for an
  // unsupported feature too, and adds no Error bit.
  HRESULT PutLevelOf(std::size_t index, double value) {
    levels_[index].value = value;
    return S_OK;
  }
  // ENABLE and the Default derived from the same answer.
  HRESULT ReadEnable();

  bool enable_ = false;
  DEFAULT_FEATURE_VALUE default_ = DISABLE;
  std::array<VideoLevel, kLevels.size()> levels_{};
};

// A feature with a single setting and no levels, so it needs no level table or VideoLevel cache;
// its component, support flag and Error mask still come from VideoFeatureObject.
class CInputRange : public VideoFeatureObject<CInputRange, IInputRange, IVscInputRange> {
 public:
  CInputRange() : VideoFeatureObject(CLSID_VscInputRange) {}

  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_FeatureSettings(INPUT_RANGE* settings) override;
  HRESULT put_FeatureSettings(INPUT_RANGE settings) override {
    feature_settings_ = settings;
    return S_OK;
  }
  HRESULT get_DefaultFeatureSettings(INPUT_RANGE* settings) override;

 private:
  HRESULT ReadSettings(bool default_value, INPUT_RANGE* settings);

  INPUT_RANGE feature_settings_ = INPUT_RANGE_APPLICATION;
  INPUT_RANGE default_feature_settings_ = INPUT_RANGE_APPLICATION;
};

// Built on ComObject rather than VideoFeatureObject, so it has no component or Error mask of its
// own; each slot holds a child and that child's last Supported answer.
class CVideoColor : public ComObject<CVideoColor, DispatchImpl<IVideoColor>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_SupportedFeatures(ULONG* features) override;
  HRESULT get_StandardColorCorrection(IStandardColorCorrection** feature) override {
    return standard_.Get(feature);
  }
  // The slot's supported flag is not updated by a put. It keeps the earlier answer until
  // ReadSupported runs, which SetIfSupported does itself and GetIfSupported does not.
  HRESULT put_StandardColorCorrection(IStandardColorCorrection* feature) override {
    return standard_.Put(feature);
  }
  HRESULT get_TotalColorCorrection(ITotalColorCorrection** feature) override {
    return total_.Get(feature);
  }
  HRESULT put_TotalColorCorrection(ITotalColorCorrection* feature) override {
    return total_.Put(feature);
  }
  HRESULT get_InputRange(IInputRange** feature) override { return input_range_.Get(feature); }
  HRESULT put_InputRange(IInputRange* feature) override { return input_range_.Put(feature); }

 private:
  // The children have to exist first, because ReadSupported returns E_POINTER for an empty slot.
  // The flags have to be read before GetIfSupported, which takes an unread flag as unsupported and
  // returns S_OK.
  HRESULT EnsureFeaturesAndReadSupport();

  // The string is the name under which VideoClassCreators lists CStandardColorCorrection, so the
  // two have to change together.
  VideoFeatureSlot<IStandardColorCorrection> standard_{ClassIdOf("StandardColorCorrection")};
  VideoFeatureSlot<ITotalColorCorrection> total_{ClassIdOf("TotalColorCorrection")};
  VideoFeatureSlot<IInputRange> input_range_{ClassIdOf("InputRange")};
  ULONG supported_features_ = 0;
};

}  // namespace ovra
