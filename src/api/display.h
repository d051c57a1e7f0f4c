// IDisplay: the container of everything that concerns displays — connected
// displays, EDID, monitor power and the display feature objects.
#pragma once

#include <string_view>

#include "api/connected_displays.h"
#include "api/data_channel.h"
#include "api/display_audio.h"
#include "api/display_color.h"
#include "api/display_configuration.h"
#include "api/display_mode_list.h"
#include "api/hdmi_features.h"
#include "api/s3d.h"
#include "api/virtual_display.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(DISPLAY_ERROR_CODES, ULONG, DISPLAY_SUCCESS = 0,
          DISPLAY_GET_CONNECTED_DISPLAYS_FAILED = 1, DISPLAY_COLOR_ERROR = 2,
          DISPLAY_CONFIGURATION_ERROR = 4, DISPLAY_GET_EDID_FAILED = 8, DISPLAY_AUDIO_ERROR = 16,
          DISPLAY_STEREOSCOPIC_3D_ERROR = 32, DISPLAY_DISPLAY_POST_PROCESSING_ERROR = 64,
          DISPLAY_HDMI_FEATURES_ERROR = 128, DISPLAY_MODELIST_ERROR = 256,
          DISPLAY_DATA_CHANNEL_ERROR = 512, DISPLAY_MONITOR_POWER_GET_FAILED = 1024,
          DISPLAY_MONITOR_POWER_SET_FAILED = 2048, DISPLAY_MONITOR_POWER_INVALID_STATE = 4096,
          DISPLAY_INVALID_DISPLAY_ID = 8192);

OVRA_ENUM(MONITOR_POWER_STATE, LONG, UNKNOWN = -1, MONITOR_OFF = 0, MONITOR_ON = 1);

// clang-format off
#define OVRA_IDISPLAY_MEMBERS(MEMBER)                                                              \
  MEMBER(PropGet, get_Color, (IDisplayColor** color), 1, "Color")                                  \
  MEMBER(PropPut, put_Color, (IDisplayColor* color), 1, "Color", Arg("Color"))                     \
  /* A new VT_DISPATCH array of IConnectedDisplays, owned by the caller; no array (and a           \
   * DISPLAY_GET_CONNECTED_DISPLAYS_FAILED bit) when the list cannot be read. */                   \
  MEMBER(Method, GetConnectedDisplays, (SAFEARRAY** displays), 2, "GetConnectedDisplays",          \
         Arg("ConnectedDisplays").Array(VT_DISPATCH, "IConnectedDisplays"))                        \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 3)                                                   \
  MEMBER(PropGet, get_Configuration, (IDisplayConfiguration** configuration), 4, "Configuration")  \
  MEMBER(PropPut, put_Configuration, (IDisplayConfiguration* configuration), 4, "Configuration",   \
         Arg("Configuration"))                                                                     \
  /* One 128-byte block as a new VT_UI1 array, only when the read succeeded. */                    \
  MEMBER(Method, GetEDID, (ULONG display_id, ULONG block_number, SAFEARRAY** edid), 5, "GetEDID",  \
         Arg("DisplayID"), Arg("BlockNumber"), Arg("EDID").Array(VT_UI1))                          \
  MEMBER(PropGet, get_Audio, (IDisplayAudio** audio), 6, "Audio")                                  \
  MEMBER(PropPut, put_Audio, (IDisplayAudio* audio), 6, "Audio", Arg("Audio"))                     \
  MEMBER(PropGet, get_Stereoscopic3D, (IS3D** s3d), 7, "Stereoscopic3D")                           \
  MEMBER(PropPut, put_Stereoscopic3D, (IS3D* s3d), 7, "Stereoscopic3D", Arg("Stereoscopic3D"))     \
  MEMBER(PropGet, get_HDMIFeatures, (IHDMIFeatures** hdmi_features), 9, "HDMIFeatures")            \
  MEMBER(PropPut, put_HDMIFeatures, (IHDMIFeatures* hdmi_features), 9, "HDMIFeatures",             \
         Arg("HDMIFeatures"))                                                                      \
  MEMBER(PropGet, get_ModeList, (IDisplayModeList** mode_list), 10, "ModeList")                    \
  MEMBER(PropGet, get_DataChannel, (IDataChannel** data_channel), 12, "DataChannel")               \
  MEMBER(PropPut, put_DataChannel, (IDataChannel* data_channel), 12, "DataChannel",                \
         Arg("DataChannel"))                                                                       \
  MEMBER(Method, RestoreDefault, (), 13, "RestoreDefault")                                         \
  /* The state is left unchanged when the driver cannot be asked. */                               \
  MEMBER(Method, GetMonitorPowerState, (ULONG display_id, MONITOR_POWER_STATE* state), 14,         \
         "GetMonitorPowerState", Arg("DisplayID"), Arg("PowerState"))                              \
  MEMBER(Method, SetMonitorPowerState, (ULONG display_id, MONITOR_POWER_STATE power_state), 15,    \
         "SetMonitorPowerState", Arg("DisplayID"), Arg("ePowerState"))                             \
  MEMBER(PropGet, get_VirtualDisplay, (IVirtualDisplay** virtual_display), 16, "VirtualDisplay")   \
  MEMBER(PropPut, put_VirtualDisplay, (IVirtualDisplay* virtual_display), 16, "VirtualDisplay",    \
         Arg("VirtualDisplay"))
// clang-format on

struct IDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{D335BDA1-8EF1-4340-AAAF-CDCC58043A19}");
  static constexpr std::string_view kName = "IDisplay";
  using Base = IDispatch;
  using Codes = DISPLAY_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAY_MEMBERS)

 protected:
  ~IDisplay() = default;
};

}  // namespace ovra
