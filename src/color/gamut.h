// CWideGamut and CNarrowGamut: gamut expansion in five levels (optionally with
// a client matrix, the level also kept in the stored color record) and the
// narrow gamut switch.
#pragma once

#include "api/color_features.h"
#include "com/object.h"
#include "driver_abi/gamut.h"
#include "feature/feature_object.h"

namespace ovra {

// Keeps the client's wide gamut choices as plain fields until Set sends them to the driver and
// then stores the level in the display's color record. Get reverses this from two sources: support
// comes from the driver, the level from the stored record. The puts touch no hardware, and the
// custom matrix is not read back by Get.
class CWideGamut final : public ComObject<CWideGamut, DispatchImpl<IWideGamut>> {
 public:
  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) override;
  HRESULT get_ExpansionLevel(ULONG* level) override { return HandOut(level_, level); }
  HRESULT put_ExpansionLevel(ULONG level) override;
  HRESULT get_UseCustomMatrix(VARIANT_BOOL* use) override { return HandOut(use_matrix_, use); }
  HRESULT put_UseCustomMatrix(VARIANT_BOOL use) override {
    use_matrix_ = use;
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT put_CustomMatrix(SAFEARRAY* matrix) override;

 private:
  ErrorMask<IWideGamut::Codes> error_;
  // Holds the driver's 16-bit word, where 1 means supported; Set tests for exactly that value.
  std::uint16_t supported_ = 0;
  ULONG level_ = kWideGamutLevelOff;
  VARIANT_BOOL use_matrix_ = VARIANT_FALSE;
  // Owned copy of the client's matrix, empty until one is put; its shape is judged in Set.
  OwnedSafeArray matrix_;
};

// Unlike the wide gamut, this keeps nothing in the registry: both the support word and the switch
// are read from the driver.
class CNarrowGamut final : public ComObject<CNarrowGamut, DispatchImpl<INarrowGamut>> {
 public:
  HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) override;
  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override { return HandOut(enable_, enable); }
  // Stores the value unchecked, and nothing reaches the display until Set.
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable;
    return S_OK;
  }

 private:
  ErrorMask<INarrowGamut::Codes> error_;
  std::uint16_t supported_ = 0;
  VARIANT_BOOL enable_ = VARIANT_FALSE;
};

}  // namespace ovra
