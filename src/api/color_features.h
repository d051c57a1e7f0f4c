// The per-display color features of the display color container: hue and
// saturation (one family), wide and narrow gamut, the xvYCC and YCbCr output
// formats of HDMI displays, and the custom color matrix.
#pragma once

#include <string_view>

#include "api/family.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(HUE_ERROR_CODES, ULONG, HUE_SUCCESS = 0, HUE_NOT_SUPPORTED = 1,
          HUE_INVALID_DISPLAY_ID = 2, HUE_GET_FAILED = 4, HUE_SET_FAILED = 8,
          HUE_INVALID_VALUE = 16);

OVRA_ENUM(SATURATION_ERROR_CODES, ULONG, SATURATION_SUCCESS = 0, SATURATION_NOT_SUPPORTED = 1,
          SATURATION_INVALID_DISPLAY_ID = 2, SATURATION_GET_FAILED = 4, SATURATION_SET_FAILED = 8,
          SATURATION_INVALID_VALUE = 16);

OVRA_ENUM(COLORSPACE, LONG, RGB = 0, YUV = 1);

OVRA_ENUM(WIDE_GAMUT_ERROR_CODES, ULONG, WIDE_GAMUT_SUCCESS = 0, WIDE_GAMUT_NOT_SUPPORTED = 1,
          WIDE_GAMUT_INVALID_DISPLAY_ID = 2, WIDE_GAMUT_GET_FAILED = 4, WIDE_GAMUT_SET_FAILED = 8,
          WIDE_GAMUT_INVALID_VALUE = 16);

OVRA_ENUM(NARROW_GAMUT_ERROR_CODES, ULONG, NARROW_GAMUT_SUCCESS = 0, NARROW_GAMUT_NOT_SUPPORTED = 1,
          NARROW_GAMUT_INVALID_DISPLAY_ID = 2, NARROW_GAMUT_GET_FAILED = 4,
          NARROW_GAMUT_SET_FAILED = 8);

OVRA_ENUM(XVYCC_ERROR_CODES, ULONG, XVYCC_SUCCESS = 0, XVYCC_NOT_SUPPORTED = 1,
          XVYCC_INVALID_DISPLAYID = 2, XVYCC_INVALID_DISPLAY_TYPE = 4, XVYCC_GET_FAILED = 8,
          XVYCC_SET_FAILED = 16, XVYCC_HDMI_GBD_DATA_EXCEEDED_MAXSIZE = 32);

OVRA_ENUM(YCBCR_ERROR_CODES, ULONG, YCBCR_SUCCESS = 0, YCBCR_NOT_SUPPORTED = 1,
          YCBCR_INVALID_DISPLAYID = 2, YCBCR_INVALID_DISPLAY_TYPE = 4, YCBCR_GET_FAILED = 8,
          YCBCR_SET_FAILED = 16);

OVRA_ENUM(CUSTOM_MATRIX_ERROR_CODES, ULONG, CUSTOM_MATRIX_SUCCESS = 0, CUSTOM_MATRIX_GET_FAILED = 2,
          CUSTOM_MATRIX_SET_FAILED = 4, CUSTOM_MATRIX_NOT_SUPPORTED = 8);

OVRA_ENUM(TARGET_TYPE, LONG, OverlayOnly = 1, DisplayOnly = 2);

// Hue (0..360 degrees) and saturation (-100..100): one member shape. Each
// writes its value through the driver's color control and keeps it, with its
// twin's, in the display's stored color record.
// clang-format off
#define OVRA_ICOLORADJUSTMENT_MEMBERS(MEMBER)                                                      \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  /* No display check; the output is left alone when the driver cannot be read. */                 \
  MEMBER(Method, Supported, (ULONG display_id, VARIANT_BOOL* supported), 3, "Supported",           \
         Arg("DisplayID"), Arg("Supported"))                                                       \
  MEMBER(PropGet, get_COLORSPACE, (COLORSPACE* color_space), 4, "COLORSPACE")                      \
  MEMBER(PropGet, get_Value, (DOUBLE* value), 5, "Value")                                          \
  /* Out of range: keeps the value and Error becomes the invalid-value code alone. */              \
  MEMBER(PropPut, put_Value, (DOUBLE value), 5, "Value", Arg("Value"))                             \
  MEMBER(PropGet, get_Default, (DOUBLE* value), 6, "Default")                                      \
  MEMBER(PropGet, get_Minimum, (DOUBLE* value), 7, "Minimum")                                      \
  MEMBER(PropGet, get_Maximum, (DOUBLE* value), 8, "Maximum")                                      \
  MEMBER(PropGet, get_Step, (DOUBLE* value), 9, "Step")                                            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 10)
// clang-format on

template <class Member>
struct IColorAdjustment : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_ICOLORADJUSTMENT_MEMBERS)

 protected:
  ~IColorAdjustment() = default;
};

using IHue = IColorAdjustment<
    FamilyMember<"{F1B8B460-CE37-48D2-99F2-5F375E34A6DB}", "IHue", HUE_ERROR_CODES>>;
using ISaturation = IColorAdjustment<
    FamilyMember<"{C4402AAB-73E1-4770-87CC-A4F265D66215}", "ISaturation", SATURATION_ERROR_CODES>>;

// clang-format off
#define OVRA_IWIDEGAMUT_MEMBERS(MEMBER)                                                            \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  /* The driver's 16-bit supported value, unchanged; no display check. */                          \
  MEMBER(Method, Supported, (ULONG display_id, VARIANT_BOOL* supported), 3, "Supported",           \
         Arg("DisplayID"), Arg("Supported"))                                                       \
  MEMBER(PropGet, get_ExpansionLevel, (ULONG* level), 4, "ExpansionLevel")                         \
  /* 1..5; another value keeps the level and adds the invalid-value code. */                       \
  MEMBER(PropPut, put_ExpansionLevel, (ULONG level), 4, "ExpansionLevel", Arg("ExpansionLevel"))   \
  MEMBER(PropGet, get_UseCustomMatrix, (VARIANT_BOOL* use), 5, "UseCustomMatrix")                  \
  MEMBER(PropPut, put_UseCustomMatrix, (VARIANT_BOOL use), 5, "UseCustomMatrix",                   \
         Arg("UseCustomMatrix"))                                                                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 6)                                                   \
  /* A 3x3 array of floats, kept as a copy; the first dimension is the row. */                     \
  MEMBER(PropPut, put_CustomMatrix, (SAFEARRAY* matrix), 7, "CustomMatrix",                        \
         Arg("CustomMatrix").Array(VT_R4))
// clang-format on

struct IWideGamut : IDispatch {
  static constexpr IID kIid = MakeGuid("{47C9322B-648A-4967-BD13-C5275B8A7DDC}");
  static constexpr std::string_view kName = "IWideGamut";
  using Base = IDispatch;
  using Codes = WIDE_GAMUT_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IWIDEGAMUT_MEMBERS)

 protected:
  ~IWideGamut() = default;
};

// clang-format off
#define OVRA_INARROWGAMUT_MEMBERS(MEMBER)                                                          \
  /* The last supported value read (0 before the first successful read). */                        \
  MEMBER(Method, Supported, (ULONG display_id, VARIANT_BOOL* supported), 1, "Supported",           \
         Arg("DisplayID"), Arg("Supported"))                                                       \
  MEMBER(Method, Get, (ULONG display_id), 2, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 3, "Set", Arg("DisplayID"))                              \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)                                                   \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 5, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 5, "ENABLE", Arg("ENABLE"))
// clang-format on

struct INarrowGamut : IDispatch {
  static constexpr IID kIid = MakeGuid("{D97A170B-40BA-4ABC-ADC4-747A8842E9CC}");
  static constexpr std::string_view kName = "INarrowGamut";
  using Base = IDispatch;
  using Codes = NARROW_GAMUT_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_INARROWGAMUT_MEMBERS)

 protected:
  ~INarrowGamut() = default;
};

// The YCbCr output format of an HDMI display.
// clang-format off
#define OVRA_IYCBCR_MEMBERS(MEMBER)                                                                \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 3, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 3, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)                                                   \
  MEMBER(PropGet, get_Supported, (ULONG display_id, VARIANT_BOOL* supported), 5, "Supported",      \
         Arg("DisplayID"), Arg("Supported"))
// clang-format on

struct IYCbCr : IDispatch {
  static constexpr IID kIid = MakeGuid("{736B386F-8D78-447E-976A-663A2BE635E0}");
  static constexpr std::string_view kName = "IYCbCr";
  using Base = IDispatch;
  using Codes = YCBCR_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IYCBCR_MEMBERS)

 protected:
  ~IYCbCr() = default;
};

// The xvYCC output format of an HDMI display and its gamut boundary description.
// clang-format off
#define OVRA_IXVYCC_MEMBERS(MEMBER)                                                                \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 3, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 3, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)                                                   \
  MEMBER(PropGet, get_Supported, (ULONG display_id, VARIANT_BOOL* supported), 5, "Supported",      \
         Arg("DisplayID"), Arg("Supported"))                                                       \
  /* The GBD data bytes of the last record read (at most 28); no array when there are none. */     \
  MEMBER(PropGet, get_HDMI_GBD_Data, (SAFEARRAY** data), 6, "HDMI_GBD_Data",                       \
         Arg("HDMI_GBD_Data").Array(VT_UI1))                                                       \
  /* 1..28 bytes replace the start of the data; other sizes change nothing. */                     \
  MEMBER(PropPut, put_HDMI_GBD_Data, (SAFEARRAY* data), 6, "HDMI_GBD_Data",                        \
         Arg("HDMI_GBD_Data").Array(VT_UI1))                                                       \
  MEMBER(PropGet, get_HDMI_GBD_Data_MaxSize, (ULONG* max_size), 7, "HDMI_GBD_Data_MaxSize")
// clang-format on

struct IxvYCC : IDispatch {
  static constexpr IID kIid = MakeGuid("{7468E7BB-5ED6-431D-BF23-58F8B347C3A7}");
  static constexpr std::string_view kName = "IxvYCC";
  using Base = IDispatch;
  using Codes = XVYCC_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IXVYCC_MEMBERS)

 protected:
  ~IxvYCC() = default;
};

// A color space conversion matrix for BT.601 and BT.709 content.
// clang-format off
#define OVRA_ICUSTOMMATRIX_MEMBERS(MEMBER)                                                         \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  MEMBER(Method, Supported, (ULONG display_id, VARIANT_BOOL* supported), 3, "Supported",           \
         Arg("ulDisplayID"), Arg("Supported"))                                                     \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 4, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 4, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(PropGet, get_Target, (TARGET_TYPE* target), 5, "Target")                                  \
  MEMBER(PropPut, put_Target, (TARGET_TYPE target), 5, "Target", Arg("Target"))                    \
  /* 3x3 arrays of floats; a getter hands out a copy (no array before the first put or Get). */    \
  MEMBER(PropGet, get_Matrix601, (SAFEARRAY** matrix), 6, "Matrix601",                             \
         Arg("Matrix601").Array(VT_R4))                                                            \
  MEMBER(PropPut, put_Matrix601, (SAFEARRAY* matrix), 6, "Matrix601",                              \
         Arg("Matrix601").Array(VT_R4))                                                            \
  MEMBER(PropGet, get_Matrix709, (SAFEARRAY** matrix), 7, "Matrix709",                             \
         Arg("Matrix709").Array(VT_R4))                                                            \
  MEMBER(PropPut, put_Matrix709, (SAFEARRAY* matrix), 7, "Matrix709",                              \
         Arg("Matrix709").Array(VT_R4))                                                            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 8)
// clang-format on

struct ICustomMatrix : IDispatch {
  static constexpr IID kIid = MakeGuid("{389CACBC-2B49-4389-8AC6-1689044B4ECA}");
  static constexpr std::string_view kName = "ICustomMatrix";
  using Base = IDispatch;
  using Codes = CUSTOM_MATRIX_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_ICUSTOMMATRIX_MEMBERS)

 protected:
  ~ICustomMatrix() = default;
};

}  // namespace ovra
