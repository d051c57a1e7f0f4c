// CVirtualDisplay: adds a display without a panel, described by EdidData when
// one is given, and removes it again. Error is a value, not a mask: every
// operation assigns it.
#pragma once

#include <optional>
#include <vector>

#include "api/virtual_display.h"
#include "com/object.h"
#include "driver_abi/virtual_display_record.h"
#include "feature/feature_object.h"

namespace ovra {

class CVirtualDisplay : public ComObject<CVirtualDisplay, DispatchImpl<IVirtualDisplay>> {
 public:
  HRESULT Add(ULONG* display_id) override;
  HRESULT Remove(ULONG display_id) override;
  HRESULT get_Error(ULONG* error) override { return HandOut(error_, error); }
  HRESULT get_EdidData(SAFEARRAY** edid) override;
  HRESULT put_EdidData(SAFEARRAY* edid) override;
  HRESULT get_VirtualDisplaySupportedFeatures(ULONG* features) override;

 private:
  ULONG error_ = kVirtualDisplayDriverFailed;
  std::optional<std::vector<BYTE>> edid_;
  VirtualDisplayRecord record_{};  // reused by every call
};

}  // namespace ovra
