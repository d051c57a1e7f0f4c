// IConnectedDisplays: the record-like object describing one connected display
// (its type and status enumerations are declared with the display identity).
#pragma once

#include <string_view>

#include "api/internal/display_identity_enums.h"
#include "com/dispatch_map.h"

namespace ovra {

// clang-format off
#define OVRA_ICONNECTEDDISPLAYS_MEMBERS(MEMBER)                                                    \
  MEMBER(PropGet, get_DisplayID, (ULONG* display_id), 1, "DisplayID")                              \
  MEMBER(PropPut, put_DisplayID, (ULONG display_id), 1, "DisplayID", Arg("DisplayID"))             \
  MEMBER(PropGet, get_DisplayType, (OVRA_DISPLAYTYPE* type), 2, "DisplayType")                     \
  MEMBER(PropPut, put_DisplayType, (OVRA_DISPLAYTYPE type), 2, "DisplayType", Arg("DisplayType"))  \
  MEMBER(PropGet, get_Status, (OVRA_DISPLAY_STATUS* status), 3, "Status")                          \
  MEMBER(PropPut, put_Status, (OVRA_DISPLAY_STATUS status), 3, "Status", Arg("Status"))            \
  /* Product name and serial number from the display's EDID; S_OK and no string when the           \
   * display is not connected or its EDID cannot be read. */                                       \
  MEMBER(PropGet, get_DisplayModel, (BSTR* model), 4, "DisplayModel")                              \
  MEMBER(PropGet, get_DisplaySerialNumber, (BSTR* serial_number), 5, "DisplaySerialNumber")
// clang-format on

struct IConnectedDisplays : IDispatch {
  static constexpr IID kIid = MakeGuid("{170D4426-FD00-45E0-8AD1-8AC4DC288037}");
  static constexpr std::string_view kName = "IConnectedDisplays";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_ICONNECTEDDISPLAYS_MEMBERS)

 protected:
  ~IConnectedDisplays() = default;
};

}  // namespace ovra
