// IConnectedDisplays: the record-like object describing one connected display,
// and the type library side of the display type and status enumerations.
#pragma once

#include <string_view>

#include "api/internal/display_identity_enums.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM_NAME(OVRA_DISPLAYTYPE);
OVRA_ENUM_NAME(OVRA_DISPLAY_STATUS);

inline constexpr EnumMember kOvraDisplayTypeMembers[] = {
    {"INVALID_TYPE", INVALID_TYPE},
    {"OVRA_DISPLAYTYPE_CRT", OVRA_DISPLAYTYPE_CRT},
    {"OVRA_DISPLAYTYPE_DFP", OVRA_DISPLAYTYPE_DFP},
    {"OVRA_DISPLAYTYPE_Built_In_Display", OVRA_DISPLAYTYPE_Built_In_Display},
    {"OVRA_DISPLAYTYPE_DVI", OVRA_DISPLAYTYPE_DVI},
    {"OVRA_DISPLAYTYPE_DISPLAYPORT", OVRA_DISPLAYTYPE_DISPLAYPORT},
    {"OVRA_DISPLAYTYPE_HDMI", OVRA_DISPLAYTYPE_HDMI},
    {"OVRA_DISPLAYTYPE_WIRELESS_DISPLAY", OVRA_DISPLAYTYPE_WIRELESS_DISPLAY},
    {"OVRA_DISPLAYTYPE_LFP", OVRA_DISPLAYTYPE_LFP},
    {"OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT", OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT},
};
inline constexpr EnumDescription kOvraDisplayTypeEnum{"OVRA_DISPLAYTYPE", kOvraDisplayTypeMembers};

inline constexpr EnumMember kOvraDisplayStatusMembers[] = {
    {"NOT_ACTIVE", NOT_ACTIVE},
    {"ACTIVE", ACTIVE},
    {"ACTIVE_PRIMARY", ACTIVE_PRIMARY},
    {"ACTIVE_NON_PRIMARY", ACTIVE_NON_PRIMARY},
};
inline constexpr EnumDescription kOvraDisplayStatusEnum{"OVRA_DISPLAY_STATUS",
                                                        kOvraDisplayStatusMembers};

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

OVRA_DISPATCH_MAP(IConnectedDisplays,
    PropGet<&IConnectedDisplays::get_DisplayID>(1, "DisplayID"),
    PropPut<&IConnectedDisplays::put_DisplayID>(1, "DisplayID", Arg("DisplayID")),
    PropGet<&IConnectedDisplays::get_DisplayType>(2, "DisplayType"),
    PropPut<&IConnectedDisplays::put_DisplayType>(2, "DisplayType", Arg("DisplayType")),
    PropGet<&IConnectedDisplays::get_Status>(3, "Status"),
    PropPut<&IConnectedDisplays::put_Status>(3, "Status", Arg("Status")),
    PropGet<&IConnectedDisplays::get_DisplayModel>(4, "DisplayModel"),
    PropGet<&IConnectedDisplays::get_DisplaySerialNumber>(5, "DisplaySerialNumber"));

}  // namespace ovra
