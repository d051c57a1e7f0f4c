// IDisplayAudio: how the driver routes audio to the audio-capable displays
// (cloned or independent streams, audio without video). System-wide: Get and
// Set take no display ID.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(AUDIO_INPUT, LONG, UNINITIALIZED_AUDIO = 0, CLONED_AUDIO = 1, INDEPENDENT_AUDIO = 2);

OVRA_ENUM(AUDIO_WITHOUT_VIDEO_STATUS, LONG, ENABLED = 1, DISABLED = 2);

OVRA_ENUM(AUDIO_ERROR_CODES, ULONG, AUDIO_SUCCESS = 0, AUDIO_GET_FAILED = 1, AUDIO_SET_FAILED = 2);

struct IDisplayAudio : IDispatch {
  static constexpr IID kIid = MakeGuid("{8F7705B6-75DC-4347-8B9C-80D945F156C9}");
  static constexpr std::string_view kName = "IDisplayAudio";
  using Base = IDispatch;
  using Codes = AUDIO_ERROR_CODES;

  // Returns the driver read's result; a failure also sets AUDIO_GET_FAILED.
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  // Copies (VT_UI4 display IDs) of the arrays built by the last successful Get.
  virtual HRESULT get_AudioCapableDevices(SAFEARRAY** devices) = 0;
  virtual HRESULT get_AudioConfiguration(AUDIO_INPUT* configuration) = 0;
  virtual HRESULT put_AudioConfiguration(AUDIO_INPUT configuration) = 0;
  virtual HRESULT get_ActiveAudioDevices(SAFEARRAY** devices) = 0;
  virtual HRESULT get_AudioWithoutVideo(AUDIO_WITHOUT_VIDEO_STATUS* status) = 0;
  virtual HRESULT put_AudioWithoutVideo(AUDIO_WITHOUT_VIDEO_STATUS status) = 0;
  // Both read the driver anew; the driver's 16-bit value, unchanged.
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_AudioWithoutVideoSupported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Default(AUDIO_WITHOUT_VIDEO_STATUS* status) = 0;

 protected:
  ~IDisplayAudio() = default;
};

}  // namespace ovra
