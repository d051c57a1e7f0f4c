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

// clang-format off
#define OVRA_IDISPLAYAUDIO_MEMBERS(MEMBER)                                                         \
  /* Returns the driver read's result; a failure also sets AUDIO_GET_FAILED. */                    \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  /* Copies (VT_UI4 display IDs) of the arrays built by the last successful Get. */                \
  MEMBER(PropGet, get_AudioCapableDevices, (SAFEARRAY** devices), 3, "AudioCapableDevices",        \
         Arg("Devices").Array(VT_UI4))                                                             \
  MEMBER(PropGet, get_AudioConfiguration, (AUDIO_INPUT* configuration), 4, "AudioConfiguration")   \
  MEMBER(PropPut, put_AudioConfiguration, (AUDIO_INPUT configuration), 4, "AudioConfiguration",    \
         Arg("AudioConfiguration"))                                                                \
  MEMBER(PropGet, get_ActiveAudioDevices, (SAFEARRAY** devices), 5, "ActiveAudioDevices",          \
         Arg("Devices").Array(VT_UI4))                                                             \
  MEMBER(PropGet, get_AudioWithoutVideo, (AUDIO_WITHOUT_VIDEO_STATUS* status), 6,                  \
         "AudioWithoutVideo")                                                                      \
  MEMBER(PropPut, put_AudioWithoutVideo, (AUDIO_WITHOUT_VIDEO_STATUS status), 6,                   \
         "AudioWithoutVideo", Arg("AudioWithoutVideo"))                                            \
  /* Both read the driver anew; the driver's 16-bit value, unchanged. */                           \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 7, "Supported")                        \
  MEMBER(PropGet, get_AudioWithoutVideoSupported, (VARIANT_BOOL* supported), 8,                    \
         "AudioWithoutVideoSupported")                                                             \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 9)                                                   \
  MEMBER(PropGet, get_Default, (AUDIO_WITHOUT_VIDEO_STATUS* status), 10, "Default")
// clang-format on

struct IDisplayAudio : IDispatch {
  static constexpr IID kIid = MakeGuid("{8F7705B6-75DC-4347-8B9C-80D945F156C9}");
  static constexpr std::string_view kName = "IDisplayAudio";
  using Base = IDispatch;
  using Codes = AUDIO_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYAUDIO_MEMBERS)

 protected:
  ~IDisplayAudio() = default;
};

}  // namespace ovra
