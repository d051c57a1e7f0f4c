// Display audio settings of driver operation 115: how audio reaches the
// audio-capable displays (three device slots).
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr std::size_t kAudioDeviceSlots = 3;
inline constexpr ULONG kAudioRequestMarker = 1;  // sent at +48 by every write

struct AudioSettingsRecord {
  DriverHeader header;
  LeU32 configuration;       // AUDIO_INPUT: 1 cloned, 2 independent
  LeU32 active_device_mask;  // bit i: device slot i is active
  LeU32 driver_value;        // not interpreted by the server
  LeArray<LeU32, kAudioDeviceSlots> device_ids;
  LeU32 request_marker;
  LeU32 audio_without_video;  // read: non-zero is enabled; written: 1 enabled, 2 disabled
  LeU16 supported;
  Reserved<2> reserved0;
  LeU16 audio_without_video_supported;
  Reserved<2> reserved1;
  LeU32 default_audio_without_video;  // non-zero: enabled
  Reserved<12> reserved2;
};
OVRA_RECORD_SIZE(AudioSettingsRecord, kAudioSettingsRecordSize);
OVRA_RECORD_OFFSET(AudioSettingsRecord, configuration, 24);
OVRA_RECORD_OFFSET(AudioSettingsRecord, active_device_mask, 28);
OVRA_RECORD_OFFSET(AudioSettingsRecord, driver_value, 32);
OVRA_RECORD_OFFSET(AudioSettingsRecord, device_ids, 36);
OVRA_RECORD_OFFSET(AudioSettingsRecord, request_marker, 48);
OVRA_RECORD_OFFSET(AudioSettingsRecord, audio_without_video, 52);
OVRA_RECORD_OFFSET(AudioSettingsRecord, supported, 56);
OVRA_RECORD_OFFSET(AudioSettingsRecord, audio_without_video_supported, 60);
OVRA_RECORD_OFFSET(AudioSettingsRecord, default_audio_without_video, 64);

}  // namespace ovra
