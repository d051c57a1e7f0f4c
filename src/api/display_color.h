// IDisplayColor: the display color container, one child per color feature.
#pragma once

#include <string_view>

#include "api/color_curves.h"
#include "api/color_features.h"
#include "com/dispatch_map.h"

namespace ovra {

// clang-format off
#define OVRA_IDISPLAYCOLOR_MEMBERS(MEMBER)                                                         \
  /* Curves, then hue, saturation, wide and narrow gamut where supported, then xvYCC and YCbCr.    \
   * The children keep their outcomes in their own Error. */                                       \
  MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))                              \
  /* As Get for the existing children, without the curves and the custom matrix. */                \
  MEMBER(Method, Set, (ULONG display_id), 2, "Set", Arg("DisplayID"))                              \
  /* Always 0: the container has no bits of its own; the type library names no enumeration. */     \
  MEMBER(PropGet, get_Error, (ULONG* error), 3, "Error")                                           \
  MEMBER(PropGet, get_Curves, (IColorCurves** curves), 4, "Curves")                                \
  MEMBER(PropPut, put_Curves, (IColorCurves* curves), 4, "Curves", Arg("Curves"))                  \
  MEMBER(PropGet, get_xvYCC, (IxvYCC** xvycc), 5, "xvYCC")                                         \
  MEMBER(PropPut, put_xvYCC, (IxvYCC* xvycc), 5, "xvYCC", Arg("xvYCC"))                            \
  MEMBER(PropGet, get_YCbCr, (IYCbCr** ycbcr), 6, "YCbCr")                                         \
  MEMBER(PropPut, put_YCbCr, (IYCbCr* ycbcr), 6, "YCbCr", Arg("YCbCr"))                            \
  MEMBER(PropGet, get_CustomMatrix, (ICustomMatrix** matrix), 7, "CustomMatrix")                   \
  MEMBER(PropPut, put_CustomMatrix, (ICustomMatrix* matrix), 7, "CustomMatrix",                    \
         Arg("CustomMatrix"))                                                                      \
  MEMBER(PropGet, get_NarrowGamut, (INarrowGamut** narrow_gamut), 8, "NarrowGamut")                \
  MEMBER(PropPut, put_NarrowGamut, (INarrowGamut* narrow_gamut), 8, "NarrowGamut",                 \
         Arg("NarrowGamut"))                                                                       \
  MEMBER(PropGet, get_WideGamut, (IWideGamut** wide_gamut), 9, "WideGamut")                        \
  MEMBER(PropPut, put_WideGamut, (IWideGamut* wide_gamut), 9, "WideGamut", Arg("WideGamut"))       \
  MEMBER(PropGet, get_Hue, (IHue** hue), 10, "Hue")                                                \
  MEMBER(PropPut, put_Hue, (IHue* hue), 10, "Hue", Arg("Hue"))                                     \
  MEMBER(PropGet, get_Saturation, (ISaturation** saturation), 11, "Saturation")                    \
  MEMBER(PropPut, put_Saturation, (ISaturation* saturation), 11, "Saturation", Arg("Saturation"))
// clang-format on

struct IDisplayColor : IDispatch {
  static constexpr IID kIid = MakeGuid("{8F3614B5-40EF-4B6B-A2AF-BE28F4417CEA}");
  static constexpr std::string_view kName = "IDisplayColor";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYCOLOR_MEMBERS)

 protected:
  ~IDisplayColor() = default;
};

}  // namespace ovra
