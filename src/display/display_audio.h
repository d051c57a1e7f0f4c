// CDisplayAudio: the driver's audio routing to the audio-capable displays.
// Get loads the settings and the device arrays; Set writes the configuration
// and the audio-without-video state when the driver supports audio.
#pragma once

#include <optional>
#include <vector>

#include "api/display_audio.h"
#include "com/object.h"
#include "driver_abi/audio_settings.h"
#include "feature/feature_object.h"

namespace ovra {

class CDisplayAudio : public ComObject<CDisplayAudio, DispatchImpl<IDisplayAudio>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_AudioCapableDevices(SAFEARRAY** devices) override;
  HRESULT get_AudioConfiguration(AUDIO_INPUT* configuration) override {
    return HandOut(configuration_, configuration);
  }
  HRESULT put_AudioConfiguration(AUDIO_INPUT configuration) override {
    configuration_ = configuration;
    return S_OK;
  }
  HRESULT get_ActiveAudioDevices(SAFEARRAY** devices) override;
  HRESULT get_AudioWithoutVideo(AUDIO_WITHOUT_VIDEO_STATUS* status) override {
    return HandOut(audio_without_video_, status);
  }
  HRESULT put_AudioWithoutVideo(AUDIO_WITHOUT_VIDEO_STATUS status) override {
    audio_without_video_ = status;
    return S_OK;
  }
  HRESULT get_Supported(VARIANT_BOOL* supported) override;
  HRESULT get_AudioWithoutVideoSupported(VARIANT_BOOL* supported) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Default(AUDIO_WITHOUT_VIDEO_STATUS* status) override {
    return HandOut(default_, status);
  }

 private:
  // Reads the settings record; S_OK only when the call and its status succeeded.
  HRESULT ReadSettings(AudioSettingsRecord* record);
  // A fresh read of one 16-bit field; the stored value stands when the read fails.
  HRESULT ReadSupportField(LeU16 AudioSettingsRecord::*field, VARIANT_BOOL* stored,
                           VARIANT_BOOL* out);

  ErrorMask<IDisplayAudio::Codes> error_;
  AUDIO_INPUT configuration_ = UNINITIALIZED_AUDIO;
  AUDIO_WITHOUT_VIDEO_STATUS audio_without_video_ = DISABLED;
  AUDIO_WITHOUT_VIDEO_STATUS default_ = DISABLED;
  VARIANT_BOOL supported_ = 0;
  VARIANT_BOOL audio_without_video_supported_ = 0;
  std::optional<std::vector<ULONG>> capable_devices_;
  std::optional<std::vector<ULONG>> active_devices_;
};

}  // namespace ovra
