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

struct IDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{D335BDA1-8EF1-4340-AAAF-CDCC58043A19}");
  static constexpr std::string_view kName = "IDisplay";
  using Base = IDispatch;
  using Codes = DISPLAY_ERROR_CODES;

  virtual HRESULT get_Color(IDisplayColor** color) = 0;
  virtual HRESULT put_Color(IDisplayColor* color) = 0;
  // A new VT_DISPATCH array of IConnectedDisplays, owned by the caller; no
  // array (and a DISPLAY_GET_CONNECTED_DISPLAYS_FAILED bit) when the list cannot be read.
  virtual HRESULT GetConnectedDisplays(SAFEARRAY** displays) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Configuration(IDisplayConfiguration** configuration) = 0;
  virtual HRESULT put_Configuration(IDisplayConfiguration* configuration) = 0;
  // One 128-byte block as a new VT_UI1 array, only when the read succeeded.
  virtual HRESULT GetEDID(ULONG display_id, ULONG block_number, SAFEARRAY** edid) = 0;
  virtual HRESULT get_Audio(IDisplayAudio** audio) = 0;
  virtual HRESULT put_Audio(IDisplayAudio* audio) = 0;
  virtual HRESULT get_Stereoscopic3D(IS3D** s3d) = 0;
  virtual HRESULT put_Stereoscopic3D(IS3D* s3d) = 0;
  virtual HRESULT get_HDMIFeatures(IHDMIFeatures** hdmi_features) = 0;
  virtual HRESULT put_HDMIFeatures(IHDMIFeatures* hdmi_features) = 0;
  virtual HRESULT get_ModeList(IDisplayModeList** mode_list) = 0;
  virtual HRESULT get_DataChannel(IDataChannel** data_channel) = 0;
  virtual HRESULT put_DataChannel(IDataChannel* data_channel) = 0;
  virtual HRESULT RestoreDefault() = 0;
  // The state is left unchanged when the driver cannot be asked.
  virtual HRESULT GetMonitorPowerState(ULONG display_id, MONITOR_POWER_STATE* state) = 0;
  virtual HRESULT SetMonitorPowerState(ULONG display_id, MONITOR_POWER_STATE power_state) = 0;
  virtual HRESULT get_VirtualDisplay(IVirtualDisplay** virtual_display) = 0;
  virtual HRESULT put_VirtualDisplay(IVirtualDisplay* virtual_display) = 0;

 protected:
  ~IDisplay() = default;
};

}  // namespace ovra
