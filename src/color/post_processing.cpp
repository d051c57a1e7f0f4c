// Display post-processing objects.
#include "color/post_processing.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ovra {

// ---- ambient color control ------------------------------------------------------

HRESULT CAmbientColorControl::RefreshSupported(IQVLRegistry* registry) {
  // Preset because the read can fail without writing it.
  VARIANT_BOOL supported = VARIANT_FALSE;
  const HRESULT hr = registry->GetSupportedDPP(&supported);
  // A failed read counts as not supported, so supported_ cannot keep an earlier true answer. Get
  // and Set ignore the returned status and rely on this.
  supported_ = SUCCEEDED(hr) ? supported : VARIANT_FALSE;
  return hr;
}

HRESULT CAmbientColorControl::Supported(VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  // When the read fails, the caller still receives VARIANT_FALSE along with the failure status.
  const HRESULT hr = RefreshSupported(registry.Get());
  *supported = supported_;
  return hr;
}

HRESULT CAmbientColorControl::Load(IQVLRegistry* registry) {
  // The registry fills LONGs while the fields are ULONG, so the numbers pass through locals and
  // are stored only after their read succeeded. A failure midway leaves a mix: if lux fails,
  // manual mode, enabled state and kelvin are new, while lux, brightness and skin tone keep their
  // old values.
  LONG kelvin = 0, lux = 0, brightness = 0, skin_tone = 0;
  OVRA_TRY(registry->GetEnabledManualMode(&manual_mode_));
  OVRA_TRY(registry->GetEnabledDPP(&enabled_));
  OVRA_TRY(registry->GetAmbientKelvin(&kelvin));
  kelvin_ = static_cast<ULONG>(kelvin);
  OVRA_TRY(registry->GetAmbientLux(&lux));
  lux_ = static_cast<ULONG>(lux);
  OVRA_TRY(registry->GetBrightness(&brightness));
  brightness_ = static_cast<ULONG>(brightness);
  OVRA_TRY(registry->GetSkinTone(&skin_tone));
  skin_tone_ = static_cast<ULONG>(skin_tone);
  return S_OK;
}

HRESULT CAmbientColorControl::Get() {
  error_.Clear(DISPLAY_DPP_GET_FAILED, DISPLAY_DPP_NOT_SUPPORTED);
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  RefreshSupported(registry.Get());
  // Leaves before Load, so the cached values stay as they were.
  if (supported_ == VARIANT_FALSE) return error_.Assign(DISPLAY_DPP_NOT_SUPPORTED);
  // A failed load shows only in Error, since the status is still S_OK. The recorded code then
  // makes a later Set refuse to write.
  if (FAILED(Load(registry.Get()))) error_.Add(DISPLAY_DPP_GET_FAILED);
  return S_OK;
}

// Sends the cached fields, so a client that changes one setting calls Get first: a field neither
// loaded nor put goes out as its initial zero.
HRESULT CAmbientColorControl::Set() {
  // A failed put or load before blocks the write.
  if (error_.Value() != 0) return error_.Add(DISPLAY_DPP_SET_FAILED);
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  RefreshSupported(registry.Get());
  if (supported_ == VARIANT_FALSE) return error_.Assign(DISPLAY_DPP_NOT_SUPPORTED);
  // Every write is tried; manual mode is not written.
  const HRESULT results[] = {
      registry->SetEnabledDPP(enabled_),
      registry->SetAmbientKelvin(static_cast<LONG>(kelvin_)),
      registry->SetAmbientLux(static_cast<LONG>(lux_)),
      registry->SetBrightness(static_cast<LONG>(brightness_)),
      registry->SetSkinTone(static_cast<LONG>(skin_tone_)),
  };
  // One failed write or five give the same code, and the writes that succeeded stay in effect, as
  // nothing is rolled back.
  if (std::any_of(std::begin(results), std::end(results), [](HRESULT hr) { return FAILED(hr); })) {
    error_.Assign(DISPLAY_DPP_SET_FAILED);
  }
  return S_OK;
}

namespace {

// Inside the bounds (both included) the value is stored; outside, the old
// value stays and Error becomes the value's code alone.
HRESULT PutBounded(ULONG value, ULONG minimum, ULONG maximum, DISPLAY_DPP_ERROR_CODES code,
                   ULONG& stored, ErrorMask<DISPLAY_DPP_ERROR_CODES>& error) {
  if (value < minimum || value > maximum) return error.Assign(code);
  stored = value;
  return S_OK;
}

}  // namespace

HRESULT CAmbientColorControl::put_AmbientKelvin(ULONG kelvin) {
  return PutBounded(kelvin, 2856, 6500, DISPLAY_DPP_INVALID_AMBIENT_COLOR_TEMPERATURE_VALUE,
                    kelvin_, error_);
}
HRESULT CAmbientColorControl::put_AmbientLux(ULONG lux) {
  return PutBounded(lux, 2, 5001, DISPLAY_DPP_INVALID_AMBIENT_LIGHT_VALUE, lux_, error_);
}
HRESULT CAmbientColorControl::put_Brightness(ULONG brightness) {
  return PutBounded(brightness, 2, 100, DISPLAY_DPP_INVALID_BRIGHTNESS_VALUE, brightness_, error_);
}
HRESULT CAmbientColorControl::put_SkinTone(ULONG skin_tone) {
  return PutBounded(skin_tone, 2, 100, DISPLAY_DPP_INVALID_SKINTONE_VALUE, skin_tone_, error_);
}

// ---- custom LUT -------------------------------------------------------------------

HRESULT CCustomLUT::Supported(VARIANT_BOOL* supported) {
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  // Both flags are reset because the statuses of the two reads are ignored: a read that fails
  // without writing then counts as not supported.
  lut_supported_ = VARIANT_FALSE;
  dpp_supported_ = VARIANT_FALSE;
  registry->GetSupportedCustomLUT(&lut_supported_);
  registry->GetSupportedDPP(&dpp_supported_);
  // The bitwise AND works because VARIANT_TRUE is -1, all bits set: -1 & -1 is -1, and -1 & 0 is
  // 0.
  supported_ = static_cast<VARIANT_BOOL>(lut_supported_ & dpp_supported_);
  // Null is allowed because get_Depth, Get and Set want only the refreshed supported_.
  if (supported) *supported = supported_;
  return S_OK;
}

HRESULT CCustomLUT::get_Depth(ULONG* depth) {
  if (!depth) return E_POINTER;
  OVRA_TRY(Supported(nullptr));
  if (supported_ == VARIANT_FALSE) {
    // Missing support goes to Error and not into the status: the caller gets S_OK and the depth of
    // the last supported read, or 0 if there was none.
    error_.Assign(DISPLAY_DPP_NOT_SUPPORTED);
  } else {
    ComPtr<IQVLRegistry> registry;
    OVRA_TRY(AcquireQVLRegistry(&registry));
    LONG value = 0;
    registry->GetCustomLUTDepth(&value);
    depth_ = static_cast<ULONG>(value);
  }
  *depth = depth_;
  return S_OK;
}

HRESULT CCustomLUT::get_Size(ULONG* size) {
  if (!size) return E_POINTER;
  ULONG depth = 0;
  // Asks the registry again on each call. A depth of 17 gives 4 * 17 * 17 * 17 = 19652 bytes, and
  // a depth of 0 gives 0.
  OVRA_TRY(get_Depth(&depth));
  // A three-dimensional table of 4-byte entries; saturates rather than wraps.
  const std::uint64_t bytes = 4ull * depth * depth * depth;
  *size = static_cast<ULONG>(std::min<std::uint64_t>(bytes, std::numeric_limits<ULONG>::max()));
  return S_OK;
}

HRESULT CCustomLUT::put_Buffer(BYTE* buffer) {
  if (!buffer) return error_.Assign(DISPLAY_DPP_CORRUPT_BUFFER);
  buffer_ = buffer;
  return S_OK;
}

HRESULT CCustomLUT::Get() {
  OVRA_TRY(Supported(nullptr));
  // Missing support is no failure here and records nothing, unlike in CAmbientColorControl::Get.
  if (supported_ == VARIANT_FALSE) return S_OK;
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  registry->GetEnabledDPP(&enabled_);
  ULONG depth = 0;
  OVRA_TRY(get_Depth(&depth));
  // The driver offers no operation that takes the table.
  error_.Assign(DISPLAY_DPP_GET_FAILED);
  return E_FAIL;
}

HRESULT CCustomLUT::Set() {
  if (error_.Value() != 0) return error_.Add(DISPLAY_DPP_SET_FAILED);
  OVRA_TRY(Supported(nullptr));
  return error_.Assign(supported_ == VARIANT_FALSE ? DISPLAY_DPP_NOT_SUPPORTED
                                                   : DISPLAY_DPP_SET_FAILED);
}

// ---- the container ----------------------------------------------------------------

namespace {

template <class I>
HRESULT Ask(ChildSlot<I>& slot, VARIANT_BOOL* answer) {
  // Ensure must succeed before Existing is dereferenced. If it fails, the answer keeps its former
  // value.
  OVRA_TRY(slot.Ensure());
  VARIANT_BOOL supported = VARIANT_FALSE;
  slot.Existing()->Supported(&supported);  // a failed read answers false
  *answer = supported;
  return S_OK;
}

}  // namespace

// Each child is asked even after one has said yes, because FanOut needs the four separate flags
// and not just the combined answer.
HRESULT CDisplayPostProcessing::Supported(VARIANT_BOOL* supported) {
  OVRA_TRY(Ask(ambient_, &ambient_supported_));
  OVRA_TRY(Ask(correction_, &correction_supported_));
  OVRA_TRY(Ask(sharpness_, &sharpness_supported_));
  OVRA_TRY(Ask(custom_lut_, &custom_lut_supported_));
  const VARIANT_BOOL any = static_cast<VARIANT_BOOL>(ambient_supported_ | correction_supported_ |
                                                     sharpness_supported_ | custom_lut_supported_);
  return supported ? HandOut(any, supported) : S_OK;
}

HRESULT CDisplayPostProcessing::FanOut(Step step) {
  OVRA_TRY(Supported(nullptr));
  // The children report their outcomes in their own Error.
  const auto run = [step](auto* child, VARIANT_BOOL supported) {
    if (supported == VARIANT_FALSE) return;
    if (step == Step::kGet)
      child->Get();
    else
      child->Set();
  };
  run(ambient_.Existing(), ambient_supported_);
  run(correction_.Existing(), correction_supported_);
  run(sharpness_.Existing(), sharpness_supported_);
  run(custom_lut_.Existing(), custom_lut_supported_);
  return S_OK;
}

HRESULT CDisplayPostProcessing::Get() { return FanOut(Step::kGet); }
HRESULT CDisplayPostProcessing::Set() { return FanOut(Step::kSet); }

// The masks are ORed, so a shared code such as DISPLAY_DPP_NOT_SUPPORTED does not tell which child
// raised it; the child's own get_Error does.
HRESULT CDisplayPostProcessing::get_Error(ULONG* error) {
  if (!error) return E_POINTER;
  *error = ChildError(ambient_.Existing()) | ChildError(correction_.Existing()) |
           ChildError(sharpness_.Existing()) | ChildError(custom_lut_.Existing());
  return S_OK;
}

HRESULT CDisplayPostProcessing::put_ENABLE(VARIANT_BOOL enable) {
  // VARIANT_TRUE is -1, so a plain 1 is refused and enable_ keeps its value.
  if (enable != VARIANT_TRUE && enable != VARIANT_FALSE) return E_FAIL;
  enable_ = enable;
  return S_OK;
}

}  // namespace ovra
