// The video color features (standard and total color correction, input range)
// and their container.
#pragma once

#include <array>

#include "api/video.h"
#include "api/video_components.h"
#include "video/video_feature.h"

namespace ovra {

class CStandardColorCorrection
    : public VideoFeatureObject<CStandardColorCorrection, IStandardColorCorrection,
                                IVscStandardColorCorrection> {
 public:
  CStandardColorCorrection() : VideoFeatureObject(CLSID_VscStandardColorCorrection) {}

  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_DefaultFeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) override;
  HRESULT get_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) override;
  HRESULT put_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER settings) override {
    feature_settings_ = settings;
    return S_OK;
  }
  OVRA_VIDEO_LEVEL_PROPERTIES(Brightness, 0)
  OVRA_VIDEO_LEVEL_PROPERTIES(Contrast, 1)
  OVRA_VIDEO_LEVEL_PROPERTIES(Hue, 2)
  OVRA_VIDEO_LEVEL_PROPERTIES(Saturation, 3)

 private:
  using Component = IVscStandardColorCorrection;
  static constexpr std::array<LevelOperations<Component>, 4> kLevels = {
      OVRA_LEVEL_OPERATIONS(Component, Brightness), OVRA_LEVEL_OPERATIONS(Component, Contrast),
      OVRA_LEVEL_OPERATIONS(Component, Hue), OVRA_LEVEL_OPERATIONS(Component, Saturation)};

  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_COLOR_SCC_NOT_SUPPORTED, kLevels[index],
                             field, levels_[index], out, 2);
  }
  HRESULT ReadSettings(bool default_value, FEATURE_SETTINGS_APP_DRIVER* settings);

  FEATURE_SETTINGS_APP_DRIVER feature_settings_ = APPLICATION;
  FEATURE_SETTINGS_APP_DRIVER default_feature_settings_ = APPLICATION;
  std::array<VideoLevel, 4> levels_{};
};

class CTotalColorCorrection
    : public VideoFeatureObject<CTotalColorCorrection, ITotalColorCorrection,
                                IVscTotalColorCorrection> {
 public:
  CTotalColorCorrection() : VideoFeatureObject(CLSID_VscTotalColorCorrection) {}

  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override;
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) override;
  OVRA_VIDEO_LEVEL_PROPERTIES(Red, kRed)
  OVRA_VIDEO_LEVEL_PROPERTIES(Green, kGreen)
  OVRA_VIDEO_LEVEL_PROPERTIES(Blue, kBlue)
  OVRA_VIDEO_LEVEL_PROPERTIES(Cyan, kCyan)
  OVRA_VIDEO_LEVEL_PROPERTIES(Magenta, kMagenta)
  OVRA_VIDEO_LEVEL_PROPERTIES(Yellow, kYellow)

 private:
  using Component = IVscTotalColorCorrection;
  enum Level : std::size_t { kRed, kGreen, kBlue, kCyan, kMagenta, kYellow };
  static constexpr std::array<LevelOperations<Component>, 6> kLevels = {
      OVRA_LEVEL_OPERATIONS(Component, Red),     OVRA_LEVEL_OPERATIONS(Component, Green),
      OVRA_LEVEL_OPERATIONS(Component, Blue),    OVRA_LEVEL_OPERATIONS(Component, Cyan),
      OVRA_LEVEL_OPERATIONS(Component, Magenta), OVRA_LEVEL_OPERATIONS(Component, Yellow)};

  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_COLOR_TCC_NOT_SUPPORTED, kLevels[index],
                             field, levels_[index], out, 2);
  }
  // ENABLE and the Default derived from the same answer.
  HRESULT ReadEnable();

  bool enable_ = false;
  DEFAULT_FEATURE_VALUE default_ = DISABLE;
  std::array<VideoLevel, 6> levels_{};
};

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

class CVideoColor : public ComObject<CVideoColor, DispatchImpl<IVideoColor>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_SupportedFeatures(ULONG* features) override;
  HRESULT get_StandardColorCorrection(IStandardColorCorrection** feature) override {
    return standard_.Get(feature);
  }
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
  HRESULT EnsureFeaturesAndReadSupport();

  VideoFeatureSlot<IStandardColorCorrection> standard_{ClassIdOf("StandardColorCorrection")};
  VideoFeatureSlot<ITotalColorCorrection> total_{ClassIdOf("TotalColorCorrection")};
  VideoFeatureSlot<IInputRange> input_range_{ClassIdOf("InputRange")};
  ULONG supported_features_ = 0;
};

}  // namespace ovra
