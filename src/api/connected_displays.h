// IConnectedDisplays: the record-like object describing one connected display
// (its type and status enumerations are declared with the display identity).
#pragma once

#include <string_view>

#include "api/internal/display_identity_enums.h"
#include "com/dispatch_map.h"

namespace ovra {

struct IConnectedDisplays : IDispatch {
  static constexpr IID kIid = MakeGuid("{170D4426-FD00-45E0-8AD1-8AC4DC288037}");
  static constexpr std::string_view kName = "IConnectedDisplays";
  using Base = IDispatch;

  virtual HRESULT get_DisplayID(ULONG* display_id) = 0;
  virtual HRESULT put_DisplayID(ULONG display_id) = 0;
  virtual HRESULT get_DisplayType(OVRA_DISPLAYTYPE* type) = 0;
  virtual HRESULT put_DisplayType(OVRA_DISPLAYTYPE type) = 0;
  virtual HRESULT get_Status(OVRA_DISPLAY_STATUS* status) = 0;
  virtual HRESULT put_Status(OVRA_DISPLAY_STATUS status) = 0;
  // Product name and serial number from the display's EDID; S_OK and no string
  // when the display is not connected or its EDID cannot be read.
  virtual HRESULT get_DisplayModel(BSTR* model) = 0;
  virtual HRESULT get_DisplaySerialNumber(BSTR* serial_number) = 0;

 protected:
  ~IConnectedDisplays() = default;
};

}  // namespace ovra
