// IDisplayColor: the display color container, one child per color feature.
#pragma once

#include <string_view>

#include "api/color_curves.h"
#include "api/color_features.h"
#include "com/dispatch_map.h"

namespace ovra {

struct IDisplayColor : IDispatch {
  static constexpr IID kIid = MakeGuid("{8F3614B5-40EF-4B6B-A2AF-BE28F4417CEA}");
  static constexpr std::string_view kName = "IDisplayColor";
  using Base = IDispatch;

  // Curves, then hue, saturation, wide and narrow gamut where supported, then
  // xvYCC and YCbCr. The children keep their outcomes in their own Error.
  virtual HRESULT Get(ULONG display_id) = 0;
  // As Get for the existing children, without the curves and the custom matrix.
  virtual HRESULT Set(ULONG display_id) = 0;
  // Always 0: the container has no bits of its own.
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Curves(IColorCurves** curves) = 0;
  virtual HRESULT put_Curves(IColorCurves* curves) = 0;
  virtual HRESULT get_xvYCC(IxvYCC** xvycc) = 0;
  virtual HRESULT put_xvYCC(IxvYCC* xvycc) = 0;
  virtual HRESULT get_YCbCr(IYCbCr** ycbcr) = 0;
  virtual HRESULT put_YCbCr(IYCbCr* ycbcr) = 0;
  virtual HRESULT get_CustomMatrix(ICustomMatrix** matrix) = 0;
  virtual HRESULT put_CustomMatrix(ICustomMatrix* matrix) = 0;
  virtual HRESULT get_NarrowGamut(INarrowGamut** narrow_gamut) = 0;
  virtual HRESULT put_NarrowGamut(INarrowGamut* narrow_gamut) = 0;
  virtual HRESULT get_WideGamut(IWideGamut** wide_gamut) = 0;
  virtual HRESULT put_WideGamut(IWideGamut* wide_gamut) = 0;
  virtual HRESULT get_Hue(IHue** hue) = 0;
  virtual HRESULT put_Hue(IHue* hue) = 0;
  virtual HRESULT get_Saturation(ISaturation** saturation) = 0;
  virtual HRESULT put_Saturation(ISaturation* saturation) = 0;

 protected:
  ~IDisplayColor() = default;
};

}  // namespace ovra
