// The video color features and their container: standard color correction
// (brightness, contrast, hue, saturation with an application-or-driver switch),
// total color correction (six color levels with an on/off switch) and the
// input range. The three share one error enumeration.
#pragma once

#include <string_view>

#include "api/video_quality.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(FEATURE_SETTINGS_APP_DRIVER, LONG, APPLICATION = 0, DRIVER = 1);

OVRA_ENUM(INPUT_RANGE, LONG, INPUT_RANGE_APPLICATION = 0, INPUT_RANGE_DRIVER_LIMITED = 1,
          INPUT_RANGE_DRIVER_FULL = 2);

OVRA_ENUM(VIDEO_COLOR_ERROR_CODES, ULONG, VIDEO_COLOR_SUCCESS = 0, VIDEO_COLOR_SCC_SET_FAILED = 1,
          VIDEO_COLOR_TCC_SET_FAILED = 2, VIDEO_COLOR_INPUT_RANGE_SET_FAILED = 4,
          VIDEO_COLOR_SCC_NOT_SUPPORTED = 8, VIDEO_COLOR_TCC_NOT_SUPPORTED = 16,
          VIDEO_COLOR_INPUT_RANGE_NOT_SUPPORTED = 32, VIDEO_COLOR_INVALID_INPUT = 64);

struct IStandardColorCorrection : IDispatch {
  static constexpr IID kIid = MakeGuid("{88A826F8-131B-406B-823A-46A813F1C5AE}");
  static constexpr std::string_view kName = "IStandardColorCorrection";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_DefaultFeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) = 0;
  virtual HRESULT get_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) = 0;
  virtual HRESULT put_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER settings) = 0;
  virtual HRESULT get_BrightnessValue(double* value) = 0;
  virtual HRESULT put_BrightnessValue(double value) = 0;
  virtual HRESULT get_BrightnessDefaultLevel(double* value) = 0;
  virtual HRESULT get_BrightnessMinimum(double* value) = 0;
  virtual HRESULT get_BrightnessMaximum(double* value) = 0;
  virtual HRESULT get_BrightnessStep(double* value) = 0;
  virtual HRESULT get_ContrastValue(double* value) = 0;
  virtual HRESULT put_ContrastValue(double value) = 0;
  virtual HRESULT get_ContrastDefaultLevel(double* value) = 0;
  virtual HRESULT get_ContrastMinimum(double* value) = 0;
  virtual HRESULT get_ContrastMaximum(double* value) = 0;
  virtual HRESULT get_ContrastStep(double* value) = 0;
  virtual HRESULT get_HueValue(double* value) = 0;
  virtual HRESULT put_HueValue(double value) = 0;
  virtual HRESULT get_HueDefaultLevel(double* value) = 0;
  virtual HRESULT get_HueMinimum(double* value) = 0;
  virtual HRESULT get_HueMaximum(double* value) = 0;
  virtual HRESULT get_HueStep(double* value) = 0;
  virtual HRESULT get_SaturationValue(double* value) = 0;
  virtual HRESULT put_SaturationValue(double value) = 0;
  virtual HRESULT get_SaturationDefaultLevel(double* value) = 0;
  virtual HRESULT get_SaturationMinimum(double* value) = 0;
  virtual HRESULT get_SaturationMaximum(double* value) = 0;
  virtual HRESULT get_SaturationStep(double* value) = 0;

 protected:
  ~IStandardColorCorrection() = default;
};

struct ITotalColorCorrection : IDispatch {
  static constexpr IID kIid = MakeGuid("{08C9E3C5-3D61-4008-B2AB-69F9D052B4AA}");
  static constexpr std::string_view kName = "ITotalColorCorrection";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  // Derived from the component's current enable state.
  virtual HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) = 0;
  virtual HRESULT get_RedValue(double* value) = 0;
  virtual HRESULT put_RedValue(double value) = 0;
  virtual HRESULT get_RedDefaultLevel(double* value) = 0;
  virtual HRESULT get_RedMinimum(double* value) = 0;
  virtual HRESULT get_RedMaximum(double* value) = 0;
  virtual HRESULT get_RedStep(double* value) = 0;
  virtual HRESULT get_GreenValue(double* value) = 0;
  virtual HRESULT put_GreenValue(double value) = 0;
  virtual HRESULT get_GreenDefaultLevel(double* value) = 0;
  virtual HRESULT get_GreenMinimum(double* value) = 0;
  virtual HRESULT get_GreenMaximum(double* value) = 0;
  virtual HRESULT get_GreenStep(double* value) = 0;
  virtual HRESULT get_BlueValue(double* value) = 0;
  virtual HRESULT put_BlueValue(double value) = 0;
  virtual HRESULT get_BlueDefaultLevel(double* value) = 0;
  virtual HRESULT get_BlueMinimum(double* value) = 0;
  virtual HRESULT get_BlueMaximum(double* value) = 0;
  virtual HRESULT get_BlueStep(double* value) = 0;
  virtual HRESULT get_CyanValue(double* value) = 0;
  virtual HRESULT put_CyanValue(double value) = 0;
  virtual HRESULT get_CyanDefaultLevel(double* value) = 0;
  virtual HRESULT get_CyanMinimum(double* value) = 0;
  virtual HRESULT get_CyanMaximum(double* value) = 0;
  virtual HRESULT get_CyanStep(double* value) = 0;
  virtual HRESULT get_MagentaValue(double* value) = 0;
  virtual HRESULT put_MagentaValue(double value) = 0;
  virtual HRESULT get_MagentaDefaultLevel(double* value) = 0;
  virtual HRESULT get_MagentaMinimum(double* value) = 0;
  virtual HRESULT get_MagentaMaximum(double* value) = 0;
  virtual HRESULT get_MagentaStep(double* value) = 0;
  virtual HRESULT get_YellowValue(double* value) = 0;
  virtual HRESULT put_YellowValue(double value) = 0;
  virtual HRESULT get_YellowDefaultLevel(double* value) = 0;
  virtual HRESULT get_YellowMinimum(double* value) = 0;
  virtual HRESULT get_YellowMaximum(double* value) = 0;
  virtual HRESULT get_YellowStep(double* value) = 0;

 protected:
  ~ITotalColorCorrection() = default;
};

struct IInputRange : IDispatch {
  static constexpr IID kIid = MakeGuid("{6993FA18-743A-4485-9E16-D924025DB2C8}");
  static constexpr std::string_view kName = "IInputRange";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_FeatureSettings(INPUT_RANGE* settings) = 0;
  virtual HRESULT put_FeatureSettings(INPUT_RANGE settings) = 0;
  virtual HRESULT get_DefaultFeatureSettings(INPUT_RANGE* settings) = 0;

 protected:
  ~IInputRange() = default;
};

struct IVideoColor : IDispatch {
  static constexpr IID kIid = MakeGuid("{11984A11-3BCA-4CCC-B9EF-727215AB6F06}");
  static constexpr std::string_view kName = "IVideoColor";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_SupportedFeatures(ULONG* features) = 0;
  virtual HRESULT get_StandardColorCorrection(IStandardColorCorrection** feature) = 0;
  virtual HRESULT put_StandardColorCorrection(IStandardColorCorrection* feature) = 0;
  virtual HRESULT get_TotalColorCorrection(ITotalColorCorrection** feature) = 0;
  virtual HRESULT put_TotalColorCorrection(ITotalColorCorrection* feature) = 0;
  virtual HRESULT get_InputRange(IInputRange** feature) = 0;
  virtual HRESULT put_InputRange(IInputRange* feature) = 0;

 protected:
  ~IVideoColor() = default;
};

}  // namespace ovra
