// The collage objects; the collage steps of a configuration's Set and Get are
// in configuration_builder.cpp.
#include "display/collage.h"

#include "driver_abi/driver_setting.h"

namespace ovra {

// Clears *copy before looking at the source, so a null source or a failed copy cannot leave a
// stale pointer with the caller. A null source is a success and yields a null array.
HRESULT CopyArray(SAFEARRAY* source, SAFEARRAY** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!source) return S_OK;
  return SafeArrayCopy(source, copy);
}

// Copies first and replaces second: if the copy fails, `slot` still holds its previous array. A
// null source empties the slot.
HRESULT KeepArrayCopy(SAFEARRAY* source, OwnedSafeArray* slot) {
  SAFEARRAY* copy = nullptr;
  OVRA_TRY(CopyArray(source, &copy));
  slot->reset(copy);
  return S_OK;
}

// Fails only when no accessor can be had, so a client learns the real state from get_IsEnabled,
// which asks the driver again.
HRESULT CCollageDetails::WriteState(VARIANT_BOOL enabled) {
  enabled_ = enabled;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  accessor->SetCollageState(enabled);  // the driver's answer is not reported
  return S_OK;
}

HRESULT CCollageDetails::get_IsEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  VARIANT_BOOL state = VARIANT_FALSE;
  if (FAILED(accessor->GetCollageState(&state))) state = VARIANT_FALSE;
  // The driver's answer overwrites what WriteState stored; anything but VARIANT_TRUE, a failed
  // query included, becomes VARIANT_FALSE.
  enabled_ = state == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  *enabled = enabled_;
  return S_OK;
}

HRESULT CCollageDetails::get_ArrangeDisplaysInCollageMatrix(SAFEARRAY** matrix) {
  return CopyArray(matrix_.get(), matrix);
}

HRESULT CCollageDetails::put_ArrangeDisplaysInCollageMatrix(SAFEARRAY* matrix) {
  return KeepArrayCopy(matrix, &matrix_);
}

// Bit 0 of the setting's value decides: 3 reads as supported, 2 as not.
HRESULT CCollageDetails::get_IsSupported(VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  DriverSettingRecord record{};
  record.selector = kSettingSelectorGeneral;
  record.name.Set(u"CollageModeFeature");
  const HRESULT hr = accessor->GetDriverSetting(&record);
  // A driver that cannot say is taken to support it.
  *supported = FAILED(hr) || (record.value.Get() & 1) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace ovra
