// The color curves of a display: IColorCurves with its brightness, contrast and
// gamma value objects, and the gamma lookup table IDisplayGammaLUT.
#pragma once

#include <string_view>

#include "api/family.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(CURVES_ERROR_CODES, ULONG, CURVES_SUCCESS = 0, CURVES_INVALID_BIRIGHTNESS_VALUE = 1,
          CURVES_INVALID_CONTRAST_VALUE = 2, CURVES_INVALID_GAMMA_VALUE = 4, CURVES_GET_FAILED = 8,
          CURVES_SET_FAILED = 16, CURVES_INVALID_DISPLAY_ID = 32);

OVRA_ENUM(GAMMALUT_ERROR_CODES, ULONG, GAMMALUT_SUCCESS = 0, GAMMALUT_GET_FAILED = 1,
          GAMMALUT_SET_FAILED = 2, GAMMALUT_INVALID_CURVE = 4, GAMMALUT_INVALID_NUMPOINTS = 8,
          GAMMALUT_INVALID_DISPLAYID = 16, GAMMALUT_INVALID_GAMMA_TYPE = 32,
          GAMMALUT_ABSOLUTE_GAMMA_NOT_ENABLED = 64);

OVRA_ENUM(GAMMA_LUT_TYPE, LONG, GAMMA_LUT_TYPE_RELATIVE = 0, GAMMA_LUT_TYPE_ABSOLUTE = 1);

// Brightness and contrast: one member shape, a red, green and blue value with
// their range. Values are whole numbers: a put truncates toward zero.
// clang-format off
#define OVRA_ICOLORCHANNELS_MEMBERS(MEMBER)                                                        \
  MEMBER(PropGet, get_Red, (DOUBLE* red), 1, "Red")                                                \
  MEMBER(PropPut, put_Red, (DOUBLE red), 1, "Red", Arg("Red"))                                     \
  MEMBER(PropGet, get_Green, (DOUBLE* green), 2, "Green")                                          \
  MEMBER(PropPut, put_Green, (DOUBLE green), 2, "Green", Arg("Green"))                             \
  MEMBER(PropGet, get_Blue, (DOUBLE* blue), 3, "Blue")                                             \
  MEMBER(PropPut, put_Blue, (DOUBLE blue), 3, "Blue", Arg("Blue"))                                 \
  /* The settings registry's default, asked on every read; the fixed fallback when it cannot be    \
   * read. */                                                                                      \
  MEMBER(PropGet, get_Default, (DOUBLE* value), 4, "Default")                                      \
  MEMBER(PropGet, get_Minimum, (DOUBLE* value), 5, "Minimum")                                      \
  MEMBER(PropGet, get_Maximum, (DOUBLE* value), 6, "Maximum")                                      \
  MEMBER(PropGet, get_Step, (DOUBLE* value), 7, "Step")
// clang-format on

template <class Member>
struct IColorChannels : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_ICOLORCHANNELS_MEMBERS)

 protected:
  ~IColorChannels() = default;
};

using IDisplayBrightness =
    IColorChannels<FamilyMember<"{E6F5E8F4-9E15-4529-A55C-0BD394DE3D0E}", "IDisplayBrightness">>;
using IDisplayContrast =
    IColorChannels<FamilyMember<"{959321E6-D464-492A-8A29-F902B6F064E7}", "IDisplayContrast">>;

using DisplayGammaMember = FamilyMember<"{2395E98C-9BED-4187-B23D-6B366C122D6F}", "IDisplayGamma">;

// Gamma in hundredths (100 is a gamma of 1.0): the channels of brightness and
// contrast (OVRA_ICOLORCHANNELS_MEMBERS), then DoublePrecision, which chooses
// the range the properties report and IColorCurves.Set enforces; it never
// rescales the values.
// clang-format off
#define OVRA_IDISPLAYGAMMA_MEMBERS(MEMBER)                                                         \
  MEMBER(PropGet, get_DoublePrecision, (VARIANT_BOOL* precision), 8, "DoublePrecision")            \
  MEMBER(PropPut, put_DoublePrecision, (VARIANT_BOOL precision), 8, "DoublePrecision",             \
         Arg("DoublePrecision"))
// clang-format on

struct IDisplayGamma : IColorChannels<DisplayGammaMember> {
  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYGAMMA_MEMBERS)

 protected:
  ~IDisplayGamma() = default;
};

// The gamma table of a display: 256 points relative, or 1024 points absolute
// where the driver runs 10-bit gamma.
// clang-format off
#define OVRA_IDISPLAYGAMMALUT_MEMBERS(MEMBER)                                                      \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  /* VT_UI2 arrays of NumPoints entries; no array when NumPoints is 0. */                          \
  MEMBER(PropGet, get_Red, (SAFEARRAY** red), 3, "Red", Arg("Red").Array(VT_UI2))                  \
  MEMBER(PropPut, put_Red, (SAFEARRAY* red), 3, "Red", Arg("Red").Array(VT_UI2))                   \
  MEMBER(PropGet, get_Green, (SAFEARRAY** green), 4, "Green", Arg("Green").Array(VT_UI2))          \
  MEMBER(PropPut, put_Green, (SAFEARRAY* green), 4, "Green", Arg("Green").Array(VT_UI2))           \
  MEMBER(PropGet, get_Blue, (SAFEARRAY** blue), 5, "Blue", Arg("Blue").Array(VT_UI2))              \
  MEMBER(PropPut, put_Blue, (SAFEARRAY* blue), 5, "Blue", Arg("Blue").Array(VT_UI2))               \
  /* Reading resets the count to the one of the table type (256 or 1024). */                       \
  MEMBER(PropGet, get_NumPoints, (ULONG* points), 6, "NumPoints")                                  \
  MEMBER(PropPut, put_NumPoints, (ULONG points), 6, "NumPoints", Arg("NumPoints"))                 \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 7)                                                   \
  MEMBER(PropPut, put_GammaLUTType, (GAMMA_LUT_TYPE type), 8, "GammaLUTType",                      \
         Arg("GammaLUTType"))
// clang-format on

struct IDisplayGammaLUT : IDispatch {
  static constexpr IID kIid = MakeGuid("{AD872DC9-82C4-4B20-9ED4-4DE8B17C04AA}");
  static constexpr std::string_view kName = "IDisplayGammaLUT";
  using Base = IDispatch;
  using Codes = GAMMALUT_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYGAMMALUT_MEMBERS)

 protected:
  ~IDisplayGammaLUT() = default;
};

// clang-format off
#define OVRA_ICOLORCURVES_MEMBERS(MEMBER)                                                          \
  /* Loads the display's stored curves (or the defaults) into the children. */                     \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  /* Validates, stores the curves and sends the 256-step gamma ramp. */                            \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  MEMBER(PropGet, get_Brightness, (IDisplayBrightness** brightness), 3, "Brightness")              \
  MEMBER(PropPut, put_Brightness, (IDisplayBrightness* brightness), 3, "Brightness",               \
         Arg("Brightness"))                                                                        \
  MEMBER(PropGet, get_Contrast, (IDisplayContrast** contrast), 4, "Contrast")                      \
  MEMBER(PropPut, put_Contrast, (IDisplayContrast* contrast), 4, "Contrast", Arg("Contrast"))      \
  MEMBER(PropGet, get_Gamma, (IDisplayGamma** gamma), 5, "Gamma")                                  \
  MEMBER(PropPut, put_Gamma, (IDisplayGamma* gamma), 5, "Gamma", Arg("Gamma"))                     \
  MEMBER(PropGet, get_CustomLookUpTable, (IDisplayGammaLUT** table), 6, "CustomLookUpTable")       \
  MEMBER(PropPut, put_CustomLookUpTable, (IDisplayGammaLUT* table), 6, "CustomLookUpTable",        \
         Arg("CustomLookUpTable"))                                                                 \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 7)
// clang-format on

struct IColorCurves : IDispatch {
  static constexpr IID kIid = MakeGuid("{F69855B5-850A-4718-9B9C-28F9834270B0}");
  static constexpr std::string_view kName = "IColorCurves";
  using Base = IDispatch;
  using Codes = CURVES_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_ICOLORCURVES_MEMBERS)

 protected:
  ~IColorCurves() = default;
};

}  // namespace ovra
