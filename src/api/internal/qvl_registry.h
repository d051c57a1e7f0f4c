// IQVLRegistry: the settings registry service — plain registry values, named
// driver settings through the driver accessor, and the desktop color defaults
// kept in the display adapter's settings key.
#pragma once

#include <string_view>

#include "com/dispatch.h"
#include "driver_abi/color_curves.h"

namespace ovra {

inline constexpr CLSID CLSID_QVLRegistry = MakeGuid("{C28D5211-B8E1-44FB-994D-767725BFA20E}");

// `root` is a 32-bit predefined-key value such as 0x80000002 (HKEY_LOCAL_MACHINE).
// Flags read from driver settings are 1 exactly when the driver stores 1, else 0.
// Named-setting methods return the accessor's result (E_POINTER when there is
// no accessor); the value is taken whatever that result, except for
// GetCustomLUTDepth, which gives 17 when the read fails.
struct IQVLRegistry : IDispatch {
  static constexpr IID kIid = MakeGuid("{342AFE21-6820-45F3-B198-B55954627BB2}");
  static constexpr std::string_view kName = "IQVLRegistry";
  using Base = IDispatch;

  // S_OK or E_FAIL. Reads up to 4 bytes of the value into *value.
  virtual HRESULT ReadDwordValue(ULONG root, BSTR sub_key, BSTR value_name, DWORD* value) = 0;
  // Creates the key when missing; E_FAIL when it cannot be opened or created or the write fails.
  virtual HRESULT WriteDwordValue(ULONG root, BSTR sub_key, BSTR value_name, ULONG value) = 0;
  // The 4 bytes read as a single-precision number.
  virtual HRESULT ReadFloatValue(ULONG root, BSTR sub_key, BSTR value_name, DOUBLE* value) = 0;
  // Narrowed to single precision and stored as REG_DWORD.
  virtual HRESULT WriteFloatValue(ULONG root, BSTR sub_key, BSTR value_name, DOUBLE value) = 0;
  virtual HRESULT WriteLongValue(ULONG root, BSTR sub_key, BSTR value_name, LONG value) = 0;
  virtual HRESULT GetSupportedDPP(VARIANT_BOOL* supported) = 0;
  virtual HRESULT GetEnabledDPP(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT GetEnabledManualMode(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT GetAmbientKelvin(LONG* kelvin) = 0;
  virtual HRESULT GetAmbientLux(LONG* lux) = 0;
  virtual HRESULT GetBrightness(LONG* brightness) = 0;
  virtual HRESULT GetSkinTone(LONG* skin_tone) = 0;
  virtual HRESULT GetSupportedCustomLUT(VARIANT_BOOL* supported) = 0;
  virtual HRESULT GetCustomLUTDepth(LONG* depth) = 0;
  // Flag setters store the VARIANT_BOOL sign-extended: true is 0xFFFFFFFF.
  virtual HRESULT SetEnabledDPP(VARIANT_BOOL enabled) = 0;
  virtual HRESULT SetEnabledManualMode(VARIANT_BOOL enabled) = 0;
  virtual HRESULT SetAmbientKelvin(LONG kelvin) = 0;
  virtual HRESULT SetAmbientLux(LONG lux) = 0;
  virtual HRESULT SetBrightness(LONG brightness) = 0;
  virtual HRESULT SetSkinTone(LONG skin_tone) = 0;
  virtual HRESULT GetCustomLUTVersion(LONG* version) = 0;
  virtual HRESULT SetSkinToneValue(LONG skin_tone) = 0;
  // "HueDefault"; 0 when absent or above 360. Always S_OK.
  virtual HRESULT GetHueDefault(LONG* hue) = 0;
  // The data setting "<display ID>ColorEx"; copied out only on success.
  virtual HRESULT GetColorEx(ULONG display_id, ColorCurvesRecord* color) = 0;
  // "SaturationDefault"; 0 when absent. Always S_OK.
  virtual HRESULT GetSaturationDefault(LONG* saturation) = 0;
  // E_FAIL when the settings key or the value is missing or is not a number;
  // *value is then unchanged.
  virtual HRESULT GetBrightnessDefault(LONG* brightness) = 0;
  virtual HRESULT GetContrastDefault(LONG* contrast) = 0;
  // Hundredths: "2.2" gives 220.
  virtual HRESULT GetGammaDefault(LONG* gamma) = 0;
  virtual HRESULT SetColorEx(ULONG display_id, const ColorCurvesRecord* color) = 0;
  virtual HRESULT GetNumGammaBits(LONG* bits) = 0;

 protected:
  ~IQVLRegistry() = default;
};

}  // namespace ovra
