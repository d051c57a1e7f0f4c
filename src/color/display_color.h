// CDisplayColor: the container of a display's color features, handed out as
// Display.Color. It forwards Get and Set to its children.
#pragma once

#include "api/display_color.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CDisplayColor final : public ComObject<CDisplayColor, DispatchImpl<IDisplayColor>> {
 public:
  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT get_Error(ULONG* error) override { return HandOut<ULONG>(0, error); }
  HRESULT get_Curves(IColorCurves** curves) override { return curves_.Get(curves); }
  HRESULT put_Curves(IColorCurves* curves) override { return curves_.Put(curves); }
  HRESULT get_xvYCC(IxvYCC** xvycc) override { return xvycc_.Get(xvycc); }
  HRESULT put_xvYCC(IxvYCC* xvycc) override { return xvycc_.Put(xvycc); }
  HRESULT get_YCbCr(IYCbCr** ycbcr) override { return ycbcr_.Get(ycbcr); }
  HRESULT put_YCbCr(IYCbCr* ycbcr) override { return ycbcr_.Put(ycbcr); }
  HRESULT get_CustomMatrix(ICustomMatrix** matrix) override { return matrix_.Get(matrix); }
  HRESULT put_CustomMatrix(ICustomMatrix* matrix) override { return matrix_.Put(matrix); }
  HRESULT get_NarrowGamut(INarrowGamut** narrow_gamut) override {
    return narrow_gamut_.Get(narrow_gamut);
  }
  HRESULT put_NarrowGamut(INarrowGamut* narrow_gamut) override {
    return narrow_gamut_.Put(narrow_gamut);
  }
  HRESULT get_WideGamut(IWideGamut** wide_gamut) override { return wide_gamut_.Get(wide_gamut); }
  HRESULT put_WideGamut(IWideGamut* wide_gamut) override { return wide_gamut_.Put(wide_gamut); }
  HRESULT get_Hue(IHue** hue) override { return hue_.Get(hue); }
  HRESULT put_Hue(IHue* hue) override { return hue_.Put(hue); }
  HRESULT get_Saturation(ISaturation** saturation) override { return saturation_.Get(saturation); }
  HRESULT put_Saturation(ISaturation* saturation) override { return saturation_.Put(saturation); }

 private:
  // Picks what FanOutSupported runs on a supported child, so that loading and applying share one
  // order and one support check.
  enum class Step { kGet, kSet };
  // Hue, saturation, wide and narrow gamut: ask each existing child whether
  // it is supported, keep the answer, and run the step where it is.
  HRESULT FanOutSupported(ULONG display_id, Step step);

  ChildSlot<IColorCurves> curves_{ClassIdOf("ColorCurves")};
  ChildSlot<IxvYCC> xvycc_{ClassIdOf("xvYCC")};
  ChildSlot<IYCbCr> ycbcr_{ClassIdOf("YCbCr")};
  ChildSlot<ICustomMatrix> matrix_{ClassIdOf("CustomMatrix")};
  ChildSlot<INarrowGamut> narrow_gamut_{ClassIdOf("NarrowGamut")};
  ChildSlot<IWideGamut> wide_gamut_{ClassIdOf("WideGamut")};
  ChildSlot<IHue> hue_{ClassIdOf("Hue")};
  ChildSlot<ISaturation> saturation_{ClassIdOf("Saturation")};
  // These keep the word each child answered, not a normalised flag: a gamut may leave 1 here where
  // hue and saturation leave VARIANT_TRUE (-1), so test them against VARIANT_FALSE. An empty slot
  // leaves its word unchanged.
  VARIANT_BOOL hue_supported_ = VARIANT_FALSE;
  VARIANT_BOOL saturation_supported_ = VARIANT_FALSE;
  VARIANT_BOOL wide_gamut_supported_ = VARIANT_FALSE;
  VARIANT_BOOL narrow_gamut_supported_ = VARIANT_FALSE;
};

}  // namespace ovra
