// IQVLRegistry: the settings registry service — plain registry values, named
// driver settings through the driver accessor, and the desktop color defaults
// kept in the display adapter's settings key.
#pragma once

#include <string_view>

#include "com/dispatch.h"
#include "com/interface_members.h"
#include "driver_abi/color_curves.h"

namespace ovra {

inline constexpr CLSID CLSID_QVLRegistry = MakeGuid("{C28D5211-B8E1-44FB-994D-767725BFA20E}");

// `root` is a 32-bit predefined-key value such as 0x80000002 (HKEY_LOCAL_MACHINE).
// Flags read from driver settings are 1 exactly when the driver stores 1, else 0.
// Named-setting methods return the accessor's result (E_POINTER when there is
// no accessor); the value is taken whatever that result, except for
// GetCustomLUTDepth, which gives 17 when the read fails.
// clang-format off
#define OVRA_IQVLREGISTRY_MEMBERS(MEMBER)                                                          \
  /* S_OK or E_FAIL. Reads up to 4 bytes of the value into *value. */                              \
  MEMBER(Internal, ReadDwordValue, (ULONG root, BSTR sub_key, BSTR value_name, DWORD* value))      \
  /* Creates the key when missing; E_FAIL when it cannot be opened or created or the write         \
   * fails. */                                                                                     \
  MEMBER(Internal, WriteDwordValue, (ULONG root, BSTR sub_key, BSTR value_name, ULONG value))      \
  /* The 4 bytes read as a single-precision number. */                                             \
  MEMBER(Internal, ReadFloatValue, (ULONG root, BSTR sub_key, BSTR value_name, DOUBLE* value))     \
  /* Narrowed to single precision and stored as REG_DWORD. */                                      \
  MEMBER(Internal, WriteFloatValue, (ULONG root, BSTR sub_key, BSTR value_name, DOUBLE value))     \
  MEMBER(Internal, WriteLongValue, (ULONG root, BSTR sub_key, BSTR value_name, LONG value))        \
  MEMBER(Internal, GetSupportedDPP, (VARIANT_BOOL* supported))                                     \
  MEMBER(Internal, GetEnabledDPP, (VARIANT_BOOL* enabled))                                         \
  MEMBER(Internal, GetEnabledManualMode, (VARIANT_BOOL* enabled))                                  \
  MEMBER(Internal, GetAmbientKelvin, (LONG* kelvin))                                               \
  MEMBER(Internal, GetAmbientLux, (LONG* lux))                                                     \
  MEMBER(Internal, GetBrightness, (LONG* brightness))                                              \
  MEMBER(Internal, GetSkinTone, (LONG* skin_tone))                                                 \
  MEMBER(Internal, GetSupportedCustomLUT, (VARIANT_BOOL* supported))                               \
  MEMBER(Internal, GetCustomLUTDepth, (LONG* depth))                                               \
  /* Flag setters store the VARIANT_BOOL sign-extended: true is 0xFFFFFFFF. */                     \
  MEMBER(Internal, SetEnabledDPP, (VARIANT_BOOL enabled))                                          \
  MEMBER(Internal, SetEnabledManualMode, (VARIANT_BOOL enabled))                                   \
  MEMBER(Internal, SetAmbientKelvin, (LONG kelvin))                                                \
  MEMBER(Internal, SetAmbientLux, (LONG lux))                                                      \
  MEMBER(Internal, SetBrightness, (LONG brightness))                                               \
  MEMBER(Internal, SetSkinTone, (LONG skin_tone))                                                  \
  MEMBER(Internal, GetCustomLUTVersion, (LONG* version))                                           \
  MEMBER(Internal, SetSkinToneValue, (LONG skin_tone))                                             \
  /* "HueDefault"; 0 when absent or above 360. Always S_OK. */                                     \
  MEMBER(Internal, GetHueDefault, (LONG* hue))                                                     \
  /* The data setting "<display ID>ColorEx"; copied out only on success. */                        \
  MEMBER(Internal, GetColorEx, (ULONG display_id, ColorCurvesRecord* color))                       \
  /* "SaturationDefault"; 0 when absent. Always S_OK. */                                           \
  MEMBER(Internal, GetSaturationDefault, (LONG* saturation))                                       \
  /* E_FAIL when the settings key or the value is missing or is not a number; *value is then       \
   * unchanged. */                                                                                 \
  MEMBER(Internal, GetBrightnessDefault, (LONG* brightness))                                       \
  MEMBER(Internal, GetContrastDefault, (LONG* contrast))                                           \
  /* Hundredths: "2.2" gives 220. */                                                               \
  MEMBER(Internal, GetGammaDefault, (LONG* gamma))                                                 \
  MEMBER(Internal, SetColorEx, (ULONG display_id, const ColorCurvesRecord* color))                 \
  MEMBER(Internal, GetNumGammaBits, (LONG* bits))
// clang-format on

struct IQVLRegistry : IDispatch {
  static constexpr IID kIid = MakeGuid("{342AFE21-6820-45F3-B198-B55954627BB2}");
  static constexpr std::string_view kName = "IQVLRegistry";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IQVLREGISTRY_MEMBERS)

 protected:
  ~IQVLRegistry() = default;
};

}  // namespace ovra
