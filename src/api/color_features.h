// The per-display color features of the display color container: hue and
// saturation (one family), wide and narrow gamut, the xvYCC and YCbCr output
// formats of HDMI displays, and the custom color matrix.
#pragma once

#include <string_view>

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
template <class Member>
struct IColorAdjustment : IDispatch {
  static constexpr IID kIid = Member::kIid;
  static constexpr std::string_view kName = Member::kName;
  using Base = IDispatch;
  using Codes = typename Member::Codes;

  virtual HRESULT Get(ULONG display_id) = 0;
  virtual HRESULT Set(ULONG display_id) = 0;
  // No display check; the output is left alone when the driver cannot be read.
  virtual HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_COLORSPACE(COLORSPACE* color_space) = 0;
  virtual HRESULT get_Value(DOUBLE* value) = 0;
  // Out of range: keeps the value and Error becomes the invalid-value code alone.
  virtual HRESULT put_Value(DOUBLE value) = 0;
  virtual HRESULT get_Default(DOUBLE* value) = 0;
  virtual HRESULT get_Minimum(DOUBLE* value) = 0;
  virtual HRESULT get_Maximum(DOUBLE* value) = 0;
  virtual HRESULT get_Step(DOUBLE* value) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IColorAdjustment() = default;
};

struct HueRow {
  static constexpr IID kIid = MakeGuid("{F1B8B460-CE37-48D2-99F2-5F375E34A6DB}");
  static constexpr std::string_view kName = "IHue";
  using Codes = HUE_ERROR_CODES;
};
struct SaturationRow {
  static constexpr IID kIid = MakeGuid("{C4402AAB-73E1-4770-87CC-A4F265D66215}");
  static constexpr std::string_view kName = "ISaturation";
  using Codes = SATURATION_ERROR_CODES;
};
using IHue = IColorAdjustment<HueRow>;
using ISaturation = IColorAdjustment<SaturationRow>;

struct IWideGamut : IDispatch {
  static constexpr IID kIid = MakeGuid("{47C9322B-648A-4967-BD13-C5275B8A7DDC}");
  static constexpr std::string_view kName = "IWideGamut";
  using Base = IDispatch;
  using Codes = WIDE_GAMUT_ERROR_CODES;

  virtual HRESULT Get(ULONG display_id) = 0;
  virtual HRESULT Set(ULONG display_id) = 0;
  // The driver's 16-bit supported value, unchanged; no display check.
  virtual HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_ExpansionLevel(ULONG* level) = 0;
  // 1..5; another value keeps the level and adds the invalid-value code.
  virtual HRESULT put_ExpansionLevel(ULONG level) = 0;
  virtual HRESULT get_UseCustomMatrix(VARIANT_BOOL* use) = 0;
  virtual HRESULT put_UseCustomMatrix(VARIANT_BOOL use) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  // A 3x3 array of floats, kept as a copy; the first dimension is the row.
  virtual HRESULT put_CustomMatrix(SAFEARRAY* matrix) = 0;

 protected:
  ~IWideGamut() = default;
};

struct INarrowGamut : IDispatch {
  static constexpr IID kIid = MakeGuid("{D97A170B-40BA-4ABC-ADC4-747A8842E9CC}");
  static constexpr std::string_view kName = "INarrowGamut";
  using Base = IDispatch;
  using Codes = NARROW_GAMUT_ERROR_CODES;

  // The last supported value read (0 before the first successful read).
  virtual HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;
  virtual HRESULT Get(ULONG display_id) = 0;
  virtual HRESULT Set(ULONG display_id) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;

 protected:
  ~INarrowGamut() = default;
};

// The YCbCr output format of an HDMI display.
struct IYCbCr : IDispatch {
  static constexpr IID kIid = MakeGuid("{736B386F-8D78-447E-976A-663A2BE635E0}");
  static constexpr std::string_view kName = "IYCbCr";
  using Base = IDispatch;
  using Codes = YCBCR_ERROR_CODES;

  virtual HRESULT Get(ULONG display_id) = 0;
  virtual HRESULT Set(ULONG display_id) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;

 protected:
  ~IYCbCr() = default;
};

// The xvYCC output format of an HDMI display and its gamut boundary description.
struct IxvYCC : IDispatch {
  static constexpr IID kIid = MakeGuid("{7468E7BB-5ED6-431D-BF23-58F8B347C3A7}");
  static constexpr std::string_view kName = "IxvYCC";
  using Base = IDispatch;
  using Codes = XVYCC_ERROR_CODES;

  virtual HRESULT Get(ULONG display_id) = 0;
  virtual HRESULT Set(ULONG display_id) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;
  // The GBD data bytes of the last record read (at most 28); no array when there are none.
  virtual HRESULT get_HDMI_GBD_Data(SAFEARRAY** data) = 0;
  // 1..28 bytes replace the start of the data; other sizes change nothing.
  virtual HRESULT put_HDMI_GBD_Data(SAFEARRAY* data) = 0;
  virtual HRESULT get_HDMI_GBD_Data_MaxSize(ULONG* max_size) = 0;

 protected:
  ~IxvYCC() = default;
};

// A color space conversion matrix for BT.601 and BT.709 content.
struct ICustomMatrix : IDispatch {
  static constexpr IID kIid = MakeGuid("{389CACBC-2B49-4389-8AC6-1689044B4ECA}");
  static constexpr std::string_view kName = "ICustomMatrix";
  using Base = IDispatch;
  using Codes = CUSTOM_MATRIX_ERROR_CODES;

  virtual HRESULT Get(ULONG display_id) = 0;
  virtual HRESULT Set(ULONG display_id) = 0;
  virtual HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Target(TARGET_TYPE* target) = 0;
  virtual HRESULT put_Target(TARGET_TYPE target) = 0;
  // 3x3 arrays of floats; a getter hands out a copy (no array before the first put or Get).
  virtual HRESULT get_Matrix601(SAFEARRAY** matrix) = 0;
  virtual HRESULT put_Matrix601(SAFEARRAY* matrix) = 0;
  virtual HRESULT get_Matrix709(SAFEARRAY** matrix) = 0;
  virtual HRESULT put_Matrix709(SAFEARRAY* matrix) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~ICustomMatrix() = default;
};

}  // namespace ovra
