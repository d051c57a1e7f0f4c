// The display audio object; see display_audio.h.
#include "display/display_audio.h"

#include "feature/byte_arrays.h"

namespace ovra {
namespace {

// Any nonzero driver value counts as enabled, so 1 and 2 both give ENABLED.
AUDIO_WITHOUT_VIDEO_STATUS StatusFrom(ULONG driver_value) {
  return driver_value != 0 ? ENABLED : DISABLED;
}

// Until a Get has stored its lists the optional is empty, and the client receives S_OK with a null
// array rather than an error.
HRESULT HandOutDevices(const std::optional<std::vector<ULONG>>& devices, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!devices) return S_OK;
  return NewUlongArray(*devices, out);
}

}  // namespace

// A driver status of 1 turns a successful call into E_FAIL; a failing call keeps its own code,
// which ReadSupportField needs to tell E_POINTER apart.
HRESULT CDisplayAudio::ReadSettings(AudioSettingsRecord* record) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  const HRESULT hr = accessor->GetAudioSettings(record);
  if (FAILED(hr)) return hr;
  return record->header.status.Get() == 1 ? E_FAIL : hr;
}

// Clears its own bit alone, then loads the record and replaces the stored values in one go. A
// status of 1 with a successful call still returns success; the client learns of it from the error
// bits.
HRESULT CDisplayAudio::Get() {
  error_.Clear(AUDIO_GET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  AudioSettingsRecord record{};
  const HRESULT hr = accessor->GetAudioSettings(&record);
  if (FAILED(hr) || record.header.status.Get() == 1) error_.Add(AUDIO_GET_FAILED);
  // Any bit left over, a failed Set's included, keeps the previous values.
  if (error_.Value() != 0) return hr;

  supported_ = static_cast<VARIANT_BOOL>(record.supported.Get());
  default_ = StatusFrom(record.default_audio_without_video);
  audio_without_video_supported_ =
      static_cast<VARIANT_BOOL>(record.audio_without_video_supported.Get());
  audio_without_video_ = StatusFrom(record.audio_without_video);
  configuration_ = static_cast<AUDIO_INPUT>(record.configuration.Get());

  // Both lists are built aside and moved in once complete. Slots are not filtered by ID, so the
  // capable list has kAudioDeviceSlots entries.
  std::vector<ULONG> capable, active;
  for (std::size_t slot = 0; slot < kAudioDeviceSlots; ++slot) {
    const ULONG id = record.device_ids[slot];
    capable.push_back(id);
    // Bit n of the mask belongs to slot n: a mask of 5 marks slots 0 and 2. The mask matters for
    // INDEPENDENT_AUDIO alone; in other configurations all slots are listed as active.
    const bool slot_active = (record.active_device_mask.Get() >> slot) & 1;
    if (configuration_ != INDEPENDENT_AUDIO || slot_active) active.push_back(id);
  }
  capable_devices_ = std::move(capable);
  active_devices_ = std::move(active);
  return hr;
}

HRESULT CDisplayAudio::Set() {
  error_.Clear(AUDIO_SET_FAILED);
  // A bit left by a failed Get refuses the write, since the stored settings may not match the
  // driver's.
  if (error_.Value() != 0) return error_.Add(AUDIO_SET_FAILED);
  VARIANT_BOOL supported = 0;
  // This asks the driver again; if that read fails, the value stored earlier decides.
  OVRA_TRY(get_Supported(&supported));
  AudioSettingsRecord record{};
  record.audio_without_video = static_cast<ULONG>(audio_without_video_);
  record.configuration = static_cast<ULONG>(configuration_);
  record.request_marker = kAudioRequestMarker;
  // Without audio support nothing is sent, and no error bit is set.
  if (supported == 0) return S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (FAILED(accessor->SetAudioSettings(&record))) error_.Add(AUDIO_SET_FAILED);
  return S_OK;
}

HRESULT CDisplayAudio::ReadSupportField(LeU16 AudioSettingsRecord::*field, VARIANT_BOOL* stored,
                                        VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  AudioSettingsRecord record{};
  const HRESULT hr = ReadSettings(&record);
  // E_POINTER is the one read failure passed on; after others the stored value is handed out with
  // S_OK.
  if (hr == E_POINTER) return hr;
  if (SUCCEEDED(hr)) *stored = static_cast<VARIANT_BOOL>((record.*field).Get());
  *out = *stored;
  return S_OK;
}

HRESULT CDisplayAudio::get_Supported(VARIANT_BOOL* supported) {
  return ReadSupportField(&AudioSettingsRecord::supported, &supported_, supported);
}

HRESULT CDisplayAudio::get_AudioWithoutVideoSupported(VARIANT_BOOL* supported) {
  return ReadSupportField(&AudioSettingsRecord::audio_without_video_supported,
                          &audio_without_video_supported_, supported);
}

HRESULT CDisplayAudio::get_AudioCapableDevices(SAFEARRAY** devices) {
  return HandOutDevices(capable_devices_, devices);
}

HRESULT CDisplayAudio::get_ActiveAudioDevices(SAFEARRAY** devices) {
  return HandOutDevices(active_devices_, devices);
}

}  // namespace ovra
