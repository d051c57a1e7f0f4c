// CCustomMatrix: the BT.601 and BT.709 color conversion matrices of a display,
// sent through the driver's color control with request kind 1.
#pragma once

#include "api/color_features.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

// Collects an enable flag, a target and two matrices through its properties and sends them
// together on Set; the puts themselves don't reach the driver. Get replaces the flag with the
// driver's and both matrices with zeros but leaves the target alone, so matrices have to be put
// after a Get for Set to send them.
class CCustomMatrix final : public ComObject<CCustomMatrix, DispatchImpl<ICustomMatrix>> {
 public:
  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override { return HandOut(enable_, enable); }
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable;
    return S_OK;
  }
  HRESULT get_Target(TARGET_TYPE* target) override { return HandOut(target_, target); }
  HRESULT put_Target(TARGET_TYPE target) override {
    target_ = target;
    return S_OK;
  }
  HRESULT get_Matrix601(SAFEARRAY** matrix) override { return CopyOut(matrix601_, matrix); }
  HRESULT put_Matrix601(SAFEARRAY* matrix) override;
  HRESULT get_Matrix709(SAFEARRAY** matrix) override { return CopyOut(matrix709_, matrix); }
  HRESULT put_Matrix709(SAFEARRAY* matrix) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  // The caller owns the copy; with no matrix kept it receives null and S_OK.
  static HRESULT CopyOut(const OwnedSafeArray& kept, SAFEARRAY** out);

  ErrorMask<ICustomMatrix::Codes> error_;
  // Set widens the flag to LONG with its sign, so VARIANT_TRUE goes out as -1; Get keeps the low
  // 16 bits, which turns 0xFFFF back into -1.
  VARIANT_BOOL enable_ = VARIANT_FALSE;
  TARGET_TYPE target_ = DisplayOnly;
  OwnedSafeArray matrix601_;
  OwnedSafeArray matrix709_;
};

}  // namespace ovra
