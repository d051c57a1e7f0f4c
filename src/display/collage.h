// CCollageDetails and CCollageBezelDetails: the collage on/off switch in the
// driver, the bezel-correction switch and the matrix of displays with their
// bezel values.
#pragma once

#include "api/display_configuration.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CCollageBezelDetails
    : public ComObject<CCollageBezelDetails, DispatchImpl<ICollageBezelDetails>> {
 public:
  HRESULT get_IndexInDisplaysArray(ULONG* value) override { return HandOut(index_, value); }
  HRESULT put_IndexInDisplaysArray(ULONG value) override { return Keep(index_, value); }
  HRESULT get_RightBezelCorrectionValue(ULONG* value) override { return HandOut(right_, value); }
  HRESULT put_RightBezelCorrectionValue(ULONG value) override { return Keep(right_, value); }
  HRESULT get_BottomBezelCorrectionValue(ULONG* value) override { return HandOut(bottom_, value); }
  HRESULT put_BottomBezelCorrectionValue(ULONG value) override { return Keep(bottom_, value); }
  HRESULT get_MaxBezelX(ULONG* value) override { return HandOut(max_x_, value); }
  HRESULT put_MaxBezelX(ULONG value) override { return Keep(max_x_, value); }
  HRESULT get_MaxBezelY(ULONG* value) override { return HandOut(max_y_, value); }
  HRESULT put_MaxBezelY(ULONG value) override { return Keep(max_y_, value); }

 private:
  ULONG index_ = 0;
  ULONG right_ = 0;
  ULONG bottom_ = 0;
  ULONG max_x_ = 0;
  ULONG max_y_ = 0;
};

class CCollageDetails : public ComObject<CCollageDetails, DispatchImpl<ICollageDetails>> {
 public:
  HRESULT ENABLE() override { return WriteState(VARIANT_TRUE); }
  HRESULT DISABLE() override { return WriteState(VARIANT_FALSE); }
  HRESULT get_IsEnabled(VARIANT_BOOL* enabled) override;
  HRESULT get_BezelCorrectionEnable(VARIANT_BOOL* enabled) override {
    return HandOut(bezel_correction_, enabled);
  }
  HRESULT put_BezelCorrectionEnable(VARIANT_BOOL enabled) override {
    return Keep(bezel_correction_, enabled);
  }
  HRESULT get_ArrangeDisplaysInCollageMatrix(SAFEARRAY** matrix) override;
  HRESULT put_ArrangeDisplaysInCollageMatrix(SAFEARRAY* matrix) override;
  HRESULT get_IsSupported(VARIANT_BOOL* supported) override;

 private:
  HRESULT WriteState(VARIANT_BOOL enabled);

  VARIANT_BOOL enabled_ = VARIANT_FALSE;
  VARIANT_BOOL bezel_correction_ = VARIANT_FALSE;
  OwnedSafeArray matrix_;
};

// A copy of `source` into *copy (none for none); the arrays of the
// configuration objects are handed out this way.
HRESULT CopyArray(SAFEARRAY* source, SAFEARRAY** copy);
// A property put of an array: `slot` keeps a copy of `source` (none for none)
// and the previous array goes.
HRESULT KeepArrayCopy(SAFEARRAY* source, OwnedSafeArray* slot);

}  // namespace ovra
