// The virtual display object; see virtual_display.h.
#include "display/virtual_display.h"

#include "feature/byte_arrays.h"

namespace ovra {

HRESULT CVirtualDisplay::Add(ULONG* display_id) {
  if (!display_id) return E_POINTER;
  *display_id = 0;
  record_ = VirtualDisplayRecord{};
  record_.operation = kVirtualDisplayAdd;
  if (edid_) {
    if (edid_->size() > kVirtualDisplayEdidCapacity) {
      error_ = kVirtualDisplayEdidTooLarge;
      return S_OK;
    }
    record_.edid.Assign(*edid_);
    record_.edid_size = static_cast<ULONG>(edid_->size());
    record_.edid_present = edid_->empty() ? 0 : 1;
  }
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (FAILED(accessor->SetVirtualDisplay(&record_)) || record_.status.Get() != 0) {
    error_ = kVirtualDisplayDriverFailed;
    return S_OK;
  }
  *display_id = record_.display_id;
  error_ = kVirtualDisplaySucceeded;
  return S_OK;
}

HRESULT CVirtualDisplay::Remove(ULONG display_id) {
  record_ = VirtualDisplayRecord{};
  record_.display_id = display_id;
  record_.operation = kVirtualDisplayRemove;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  // Only status 1 marks a failed remove.
  const bool failed = FAILED(accessor->SetVirtualDisplay(&record_)) || record_.status.Get() == 1;
  error_ = failed ? kVirtualDisplayDriverFailed : kVirtualDisplaySucceeded;
  return S_OK;
}

HRESULT CVirtualDisplay::get_EdidData(SAFEARRAY** edid) { return HandOutBytes(edid_, edid); }

HRESULT CVirtualDisplay::put_EdidData(SAFEARRAY* edid) { return StoreBytes(edid, &edid_); }

// The feature set is fixed and the driver is not asked. Reading it also sets Error to success, so
// read Error first after Add or Remove.
HRESULT CVirtualDisplay::get_VirtualDisplaySupportedFeatures(ULONG* features) {
  if (!features) return E_POINTER;
  *features = CUSTOM_RESOLUTION_SUPPORT | DYNAMIC_VIRTUAL_DISPLAY_SUPPORT | CURSOR_INFO_SUPPORT |
              PLATFORM_INFO_SUPPORT | BLOCK_CALL_SUPPORT;
  error_ = kVirtualDisplaySucceeded;
  return S_OK;
}

}  // namespace ovra
