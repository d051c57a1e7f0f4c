// The dispatch maps of IDisplay and their piece of the type library.
#include "api/display.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(
    IDisplay, PropGet<&IDisplay::get_Color>(1, "Color"),
    PropPut<&IDisplay::put_Color>(1, "Color", Arg("Color")),
    Method<&IDisplay::GetConnectedDisplays>(
        2, "GetConnectedDisplays",
        Arg("ConnectedDisplays").Array(VT_DISPATCH, "IConnectedDisplays")),
    ErrorGet<&IDisplay::get_Error>(3), PropGet<&IDisplay::get_Configuration>(4, "Configuration"),
    PropPut<&IDisplay::put_Configuration>(4, "Configuration", Arg("Configuration")),
    Method<&IDisplay::GetEDID>(5, "GetEDID", Arg("DisplayID"), Arg("BlockNumber"),
                               Arg("EDID").Array(VT_UI1)),
    PropGet<&IDisplay::get_Audio>(6, "Audio"),
    PropPut<&IDisplay::put_Audio>(6, "Audio", Arg("Audio")),
    PropGet<&IDisplay::get_Stereoscopic3D>(7, "Stereoscopic3D"),
    PropPut<&IDisplay::put_Stereoscopic3D>(7, "Stereoscopic3D", Arg("Stereoscopic3D")),
    PropGet<&IDisplay::get_HDMIFeatures>(9, "HDMIFeatures"),
    PropPut<&IDisplay::put_HDMIFeatures>(9, "HDMIFeatures", Arg("HDMIFeatures")),
    PropGet<&IDisplay::get_ModeList>(10, "ModeList"),
    PropGet<&IDisplay::get_DataChannel>(12, "DataChannel"),
    PropPut<&IDisplay::put_DataChannel>(12, "DataChannel", Arg("DataChannel")),
    Method<&IDisplay::RestoreDefault>(13, "RestoreDefault"),
    Method<&IDisplay::GetMonitorPowerState>(14, "GetMonitorPowerState", Arg("DisplayID"),
                                            Arg("PowerState")),
    Method<&IDisplay::SetMonitorPowerState>(15, "SetMonitorPowerState", Arg("DisplayID"),
                                            Arg("ePowerState")),
    PropGet<&IDisplay::get_VirtualDisplay>(16, "VirtualDisplay"),
    PropPut<&IDisplay::put_VirtualDisplay>(16, "VirtualDisplay", Arg("VirtualDisplay")));

void AddDisplayPiece(TypeLibrary& library) {
  AddInterfaces<IDisplay>(library);
  AddEnumerations<DISPLAY_ERROR_CODES, MONITOR_POWER_STATE, OVRA_DISPLAYTYPE, OVRA_DISPLAY_STATUS>(
      library);
}

}  // namespace ovra
