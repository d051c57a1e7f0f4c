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
  // The level properties, each answered from its level's row of kLevels.
  HRESULT get_BrightnessValue(double* out) override {
    return ReadLevelOf(kBrightness, kValue, out);
  }
  HRESULT put_BrightnessValue(double value) override { return PutLevelOf(kBrightness, value); }
  HRESULT get_BrightnessDefaultLevel(double* out) override {
    return ReadLevelOf(kBrightness, kDefaultLevel, out);
  }
  HRESULT get_BrightnessMinimum(double* out) override {
    return ReadLevelOf(kBrightness, kMinimum, out);
  }
  HRESULT get_BrightnessMaximum(double* out) override {
    return ReadLevelOf(kBrightness, kMaximum, out);
  }
  HRESULT get_BrightnessStep(double* out) override { return ReadLevelOf(kBrightness, kStep, out); }
  HRESULT get_ContrastValue(double* out) override { return ReadLevelOf(kContrast, kValue, out); }
  HRESULT put_ContrastValue(double value) override { return PutLevelOf(kContrast, value); }
  HRESULT get_ContrastDefaultLevel(double* out) override {
    return ReadLevelOf(kContrast, kDefaultLevel, out);
  }
  HRESULT get_ContrastMinimum(double* out) override {
    return ReadLevelOf(kContrast, kMinimum, out);
  }
  HRESULT get_ContrastMaximum(double* out) override {
    return ReadLevelOf(kContrast, kMaximum, out);
  }
  HRESULT get_ContrastStep(double* out) override { return ReadLevelOf(kContrast, kStep, out); }
  HRESULT get_HueValue(double* out) override { return ReadLevelOf(kHue, kValue, out); }
  HRESULT put_HueValue(double value) override { return PutLevelOf(kHue, value); }
  HRESULT get_HueDefaultLevel(double* out) override {
    return ReadLevelOf(kHue, kDefaultLevel, out);
  }
  HRESULT get_HueMinimum(double* out) override { return ReadLevelOf(kHue, kMinimum, out); }
  HRESULT get_HueMaximum(double* out) override { return ReadLevelOf(kHue, kMaximum, out); }
  HRESULT get_HueStep(double* out) override { return ReadLevelOf(kHue, kStep, out); }
  HRESULT get_SaturationValue(double* out) override {
    return ReadLevelOf(kSaturation, kValue, out);
  }
  HRESULT put_SaturationValue(double value) override { return PutLevelOf(kSaturation, value); }
  HRESULT get_SaturationDefaultLevel(double* out) override {
    return ReadLevelOf(kSaturation, kDefaultLevel, out);
  }
  HRESULT get_SaturationMinimum(double* out) override {
    return ReadLevelOf(kSaturation, kMinimum, out);
  }
  HRESULT get_SaturationMaximum(double* out) override {
    return ReadLevelOf(kSaturation, kMaximum, out);
  }
  HRESULT get_SaturationStep(double* out) override { return ReadLevelOf(kSaturation, kStep, out); }

 private:
  using enum LevelField;
  using Component = IVscStandardColorCorrection;
  enum Level : std::size_t { kBrightness, kContrast, kHue, kSaturation };
  // One row per level, in the order of Level.
  static constexpr std::array<LevelOperations<Component>, 4> kLevels = {{
      {&Component::get_Brightness, &Component::put_Brightness, &Component::get_BrightnessDefault,
       &Component::get_BrightnessMinimum, &Component::get_BrightnessMaximum,
       &Component::get_BrightnessStep},
      {&Component::get_Contrast, &Component::put_Contrast, &Component::get_ContrastDefault,
       &Component::get_ContrastMinimum, &Component::get_ContrastMaximum,
       &Component::get_ContrastStep},
      {&Component::get_Hue, &Component::put_Hue, &Component::get_HueDefault,
       &Component::get_HueMinimum, &Component::get_HueMaximum, &Component::get_HueStep},
      {&Component::get_Saturation, &Component::put_Saturation, &Component::get_SaturationDefault,
       &Component::get_SaturationMinimum, &Component::get_SaturationMaximum,
       &Component::get_SaturationStep},
  }};

  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_COLOR_SCC_NOT_SUPPORTED, kLevels[index],
                             field, levels_[index], out, 2);
  }
  HRESULT PutLevelOf(std::size_t index, double value) {
    levels_[index].value = value;
    return S_OK;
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
  // The level properties, each answered from its level's row of kLevels.
  HRESULT get_RedValue(double* out) override { return ReadLevelOf(kRed, kValue, out); }
  HRESULT put_RedValue(double value) override { return PutLevelOf(kRed, value); }
  HRESULT get_RedDefaultLevel(double* out) override {
    return ReadLevelOf(kRed, kDefaultLevel, out);
  }
  HRESULT get_RedMinimum(double* out) override { return ReadLevelOf(kRed, kMinimum, out); }
  HRESULT get_RedMaximum(double* out) override { return ReadLevelOf(kRed, kMaximum, out); }
  HRESULT get_RedStep(double* out) override { return ReadLevelOf(kRed, kStep, out); }
  HRESULT get_GreenValue(double* out) override { return ReadLevelOf(kGreen, kValue, out); }
  HRESULT put_GreenValue(double value) override { return PutLevelOf(kGreen, value); }
  HRESULT get_GreenDefaultLevel(double* out) override {
    return ReadLevelOf(kGreen, kDefaultLevel, out);
  }
  HRESULT get_GreenMinimum(double* out) override { return ReadLevelOf(kGreen, kMinimum, out); }
  HRESULT get_GreenMaximum(double* out) override { return ReadLevelOf(kGreen, kMaximum, out); }
  HRESULT get_GreenStep(double* out) override { return ReadLevelOf(kGreen, kStep, out); }
  HRESULT get_BlueValue(double* out) override { return ReadLevelOf(kBlue, kValue, out); }
  HRESULT put_BlueValue(double value) override { return PutLevelOf(kBlue, value); }
  HRESULT get_BlueDefaultLevel(double* out) override {
    return ReadLevelOf(kBlue, kDefaultLevel, out);
  }
  HRESULT get_BlueMinimum(double* out) override { return ReadLevelOf(kBlue, kMinimum, out); }
  HRESULT get_BlueMaximum(double* out) override { return ReadLevelOf(kBlue, kMaximum, out); }
  HRESULT get_BlueStep(double* out) override { return ReadLevelOf(kBlue, kStep, out); }
  HRESULT get_CyanValue(double* out) override { return ReadLevelOf(kCyan, kValue, out); }
  HRESULT put_CyanValue(double value) override { return PutLevelOf(kCyan, value); }
  HRESULT get_CyanDefaultLevel(double* out) override {
    return ReadLevelOf(kCyan, kDefaultLevel, out);
  }
  HRESULT get_CyanMinimum(double* out) override { return ReadLevelOf(kCyan, kMinimum, out); }
  HRESULT get_CyanMaximum(double* out) override { return ReadLevelOf(kCyan, kMaximum, out); }
  HRESULT get_CyanStep(double* out) override { return ReadLevelOf(kCyan, kStep, out); }
  HRESULT get_MagentaValue(double* out) override { return ReadLevelOf(kMagenta, kValue, out); }
  HRESULT put_MagentaValue(double value) override { return PutLevelOf(kMagenta, value); }
  HRESULT get_MagentaDefaultLevel(double* out) override {
    return ReadLevelOf(kMagenta, kDefaultLevel, out);
  }
  HRESULT get_MagentaMinimum(double* out) override { return ReadLevelOf(kMagenta, kMinimum, out); }
  HRESULT get_MagentaMaximum(double* out) override { return ReadLevelOf(kMagenta, kMaximum, out); }
  HRESULT get_MagentaStep(double* out) override { return ReadLevelOf(kMagenta, kStep, out); }
  HRESULT get_YellowValue(double* out) override { return ReadLevelOf(kYellow, kValue, out); }
  HRESULT put_YellowValue(double value) override { return PutLevelOf(kYellow, value); }
  HRESULT get_YellowDefaultLevel(double* out) override {
    return ReadLevelOf(kYellow, kDefaultLevel, out);
  }
  HRESULT get_YellowMinimum(double* out) override { return ReadLevelOf(kYellow, kMinimum, out); }
  HRESULT get_YellowMaximum(double* out) override { return ReadLevelOf(kYellow, kMaximum, out); }
  HRESULT get_YellowStep(double* out) override { return ReadLevelOf(kYellow, kStep, out); }

 private:
  using enum LevelField;
  using Component = IVscTotalColorCorrection;
  enum Level : std::size_t { kRed, kGreen, kBlue, kCyan, kMagenta, kYellow };
  // One row per level, in the order of Level.
  static constexpr std::array<LevelOperations<Component>, 6> kLevels = {{
      {&Component::get_Red, &Component::put_Red, &Component::get_RedDefault,
       &Component::get_RedMinimum, &Component::get_RedMaximum, &Component::get_RedStep},
      {&Component::get_Green, &Component::put_Green, &Component::get_GreenDefault,
       &Component::get_GreenMinimum, &Component::get_GreenMaximum, &Component::get_GreenStep},
      {&Component::get_Blue, &Component::put_Blue, &Component::get_BlueDefault,
       &Component::get_BlueMinimum, &Component::get_BlueMaximum, &Component::get_BlueStep},
      {&Component::get_Cyan, &Component::put_Cyan, &Component::get_CyanDefault,
       &Component::get_CyanMinimum, &Component::get_CyanMaximum, &Component::get_CyanStep},
      {&Component::get_Magenta, &Component::put_Magenta, &Component::get_MagentaDefault,
       &Component::get_MagentaMinimum, &Component::get_MagentaMaximum, &Component::get_MagentaStep},
      {&Component::get_Yellow, &Component::put_Yellow, &Component::get_YellowDefault,
       &Component::get_YellowMinimum, &Component::get_YellowMaximum, &Component::get_YellowStep},
  }};

  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_COLOR_TCC_NOT_SUPPORTED, kLevels[index],
                             field, levels_[index], out, 2);
  }
  HRESULT PutLevelOf(std::size_t index, double value) {
    levels_[index].value = value;
    return S_OK;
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
