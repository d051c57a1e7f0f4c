// Display post-processing: ambient color control, a custom 3D lookup table,
// color correction and display sharpness, under one container. These are
// global driver settings (no display ID). The interfaces are outside the type
// library; the server describes them itself so scripts reach them by name.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(DISPLAY_DPP_ERROR_CODES, LONG, DISPLAY_DPP_SUCCESS = 0,
          DISPLAY_DPP_INVALID_MANUAL_MODE = 1, DISPLAY_DPP_INVALID_ENABLE_VALUE = 2,
          DISPLAY_DPP_GET_FAILED = 4, DISPLAY_DPP_SET_FAILED = 8, DISPLAY_DPP_NOT_SUPPORTED = 16,
          DISPLAY_DPP_INVALID_AMBIENT_COLOR_TEMPERATURE_VALUE = 32,
          DISPLAY_DPP_INVALID_AMBIENT_LIGHT_VALUE = 64, DISPLAY_DPP_INVALID_BRIGHTNESS_VALUE = 128,
          DISPLAY_DPP_INVALID_SKINTONE_VALUE = 256, DISPLAY_DPP_INVALID_VALUE = -2147483136,
          DISPLAY_DPP_CORRUPT_BUFFER = 1024);

struct IAmbientColorControl : IDispatch {
  static constexpr IID kIid = MakeGuid("{3A2B12CE-C66D-4974-A3FA-C84494FEA53C}");
  static constexpr std::string_view kName = "IAmbientColorControl";
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  // Returns the result of reading "SupportedDPP".
  virtual HRESULT Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_ManualMode(VARIANT_BOOL* manual_mode) = 0;
  virtual HRESULT put_ManualMode(VARIANT_BOOL manual_mode) = 0;
  // The four values: a put outside its bounds keeps the old value and Error
  // becomes the value's code alone.
  virtual HRESULT get_AmbientKelvin(ULONG* kelvin) = 0;
  virtual HRESULT put_AmbientKelvin(ULONG kelvin) = 0;
  virtual HRESULT get_AmbientLux(ULONG* lux) = 0;
  virtual HRESULT put_AmbientLux(ULONG lux) = 0;
  virtual HRESULT get_Brightness(ULONG* brightness) = 0;
  virtual HRESULT put_Brightness(ULONG brightness) = 0;
  virtual HRESULT get_SkinTone(ULONG* skin_tone) = 0;
  virtual HRESULT put_SkinTone(ULONG skin_tone) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IAmbientColorControl() = default;
};

struct ICustomLUT : IDispatch {
  static constexpr IID kIid = MakeGuid("{1B17B4F3-976C-4F0B-A67A-69626FF3EFDF}");
  static constexpr std::string_view kName = "ICustomLUT";
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  // The table has no transfer to the driver: Get ends with E_FAIL when supported.
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_Depth(ULONG* depth) = 0;
  // 4 x depth^3 bytes.
  virtual HRESULT get_Size(ULONG* size) = 0;
  // A raw pointer: reachable through the vtable in process only.
  virtual HRESULT get_Buffer(BYTE** buffer) = 0;
  virtual HRESULT put_Buffer(BYTE* buffer) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~ICustomLUT() = default;
};

// Color correction and display sharpness: one member shape, always supported,
// nothing to load or store.
template <class Member>
struct IPostProcessingSwitch : IDispatch {
  static constexpr IID kIid = Member::kIid;
  static constexpr std::string_view kName = Member::kName;
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IPostProcessingSwitch() = default;
};

struct ColorCorrectionRow {
  static constexpr IID kIid = MakeGuid("{3544E3B2-72CF-40B1-98E8-16247D619006}");
  static constexpr std::string_view kName = "IColorCorrection";
};
struct DisplaySharpnessRow {
  static constexpr IID kIid = MakeGuid("{CAC3F3D6-9CAA-409B-8B29-165AF45542B2}");
  static constexpr std::string_view kName = "IDisplaySharpness";
};
using IColorCorrection = IPostProcessingSwitch<ColorCorrectionRow>;
using IDisplaySharpness = IPostProcessingSwitch<DisplaySharpnessRow>;

struct IDisplayPostProcessing : IDispatch {
  static constexpr IID kIid = MakeGuid("{0EB72FFE-A861-4B15-BE34-81DD54DC7DD3}");
  static constexpr std::string_view kName = "IDisplayPostProcessing";
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  // Fan out to the children that report support, in the order ambient color
  // control, color correction, display sharpness, custom LUT.
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_AmbientColorControl(IAmbientColorControl** ambient) = 0;
  virtual HRESULT put_AmbientColorControl(IAmbientColorControl* ambient) = 0;
  virtual HRESULT get_ColorCorrection(IColorCorrection** correction) = 0;
  virtual HRESULT put_ColorCorrection(IColorCorrection* correction) = 0;
  virtual HRESULT get_DisplaySharpness(IDisplaySharpness** sharpness) = 0;
  virtual HRESULT put_DisplaySharpness(IDisplaySharpness* sharpness) = 0;
  virtual HRESULT get_CustomLUT(ICustomLUT** custom_lut) = 0;
  virtual HRESULT put_CustomLUT(ICustomLUT* custom_lut) = 0;
  // The OR of the children's answers.
  virtual HRESULT Supported(VARIANT_BOOL* supported) = 0;
  // The OR of the children's Error.
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  // VARIANT_TRUE or VARIANT_FALSE; any other value is refused with E_FAIL.
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;

 protected:
  ~IDisplayPostProcessing() = default;
};

}  // namespace ovra
