// CConnectedDisplays: a snapshot of one connected display (ID, type, status),
// with its model and serial number read from the EDID on request (block 0
// once per entry).
#pragma once

#include <optional>
#include <vector>

#include "api/connected_displays.h"
#include "com/object.h"

namespace ovra {

class CConnectedDisplays : public ComObject<CConnectedDisplays, DispatchImpl<IConnectedDisplays>> {
 public:
  // The get/put pairs store and return the field without validation.
  HRESULT get_DisplayID(ULONG* display_id) override;
  HRESULT put_DisplayID(ULONG display_id) override;
  HRESULT get_DisplayType(OVRA_DISPLAYTYPE* type) override;
  HRESULT put_DisplayType(OVRA_DISPLAYTYPE type) override;
  HRESULT get_Status(OVRA_DISPLAY_STATUS* status) override;
  HRESULT put_Status(OVRA_DISPLAY_STATUS status) override;
  HRESULT get_DisplayModel(BSTR* model) override;
  HRESULT get_DisplaySerialNumber(BSTR* serial_number) override;

 private:
  enum class EdidText { kModel, kSerialNumber };
  HRESULT ReadEdidText(EdidText which, BSTR* text);

  ULONG display_id_ = 0;
  OVRA_DISPLAYTYPE type_ = INVALID_TYPE;
  OVRA_DISPLAY_STATUS status_ = NOT_ACTIVE;
  std::optional<std::vector<BYTE>> edid_block0_;  // of display_id_, once read
};

}  // namespace ovra
