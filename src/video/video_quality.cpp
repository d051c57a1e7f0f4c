// The mode conversions of sharpness and noise reduction, and the quality container.
#include "video/video_quality.h"

namespace ovra {

// Translates sharpness and noise reduction settings between the client's enumerations and the
// component's numbers, and runs the six quality features as a group. A read asks the component for
// raw numbers and converts them; a write converts first and then puts them. The container keeps
// one slot per feature: Get creates what is missing, asks every slot for support and then
// refreshes the supported ones, while Set works on the children that already exist. The first
// failing call ends the whole operation, so steps done before it stay done.
HRESULT SharpnessMode::Read(const VideoComponent<IVscSharpness>& component, bool default_value,
                            Settings* value) {
  LONG mode = 0;
  // A failed call returns here, before the output is touched. The shift by one maps component mode
  // 1 to enumeration value 0.
  OVRA_TRY(component.Call(
      default_value ? &IVscSharpness::get_ModeDefault : &IVscSharpness::get_Mode, &mode));
  *value = static_cast<Settings>(mode - 1);
  return S_OK;
}

HRESULT SharpnessMode::Write(const VideoComponent<IVscSharpness>& component, Settings value) {
  // Inverse of Read: value 0 is written as mode 1. Nothing is checked here; the feature's Set
  // rejects out-of-range values before calling.
  OVRA_TRY(component.Call(&IVscSharpness::put_Mode, static_cast<LONG>(value) + 1));
  return S_OK;
}

NOISE_REDUCTION_FEATURE_SETTINGS NoiseReductionFromComponent(LONG mode, LONG reduction) {
  // Folds every reduction but 2 into 1, so mode 2 with reduction 0 still finds the automatic
  // partial row.
  const LONG full_or_partial = reduction == 2 ? 2 : 1;
  for (const NoiseReductionMapping& row : kNoiseReductionMappings) {
    if (row.mode == mode && row.reduction == full_or_partial) return row.value;
  }
  // Mode 1 also ends here: its row holds reduction 0, which the folded value, 1 or 2, cannot
  // match.
  return NOISE_REDUCTION_APPLICATION_SETTINGS;
}

const NoiseReductionMapping& NoiseReductionToComponent(NOISE_REDUCTION_FEATURE_SETTINGS value) {
  for (const NoiseReductionMapping& row : kNoiseReductionMappings) {
    if (row.value == value) return row;
  }
  // A value without a row falls back to the first one, the application's setting. The reference
  // stays valid because the table has static storage.
  return kNoiseReductionMappings[0];
}

HRESULT NoiseReductionMode::Read(const VideoComponent<IVscNoiseReduction>& component,
                                 bool default_value, Settings* value) {
  LONG mode = 0;
  LONG reduction = 0;
  // The two branches ask in opposite orders, which decides which failure is met first. Both
  // numbers must arrive before the output is written.
  if (default_value) {
    OVRA_TRY(component.Call(&IVscNoiseReduction::get_ReductionDefault, &reduction));
    OVRA_TRY(component.Call(&IVscNoiseReduction::get_ModeDefault, &mode));
  } else {
    OVRA_TRY(component.Call(&IVscNoiseReduction::get_Mode, &mode));
    OVRA_TRY(component.Call(&IVscNoiseReduction::get_Reduction, &reduction));
  }
  *value = NoiseReductionFromComponent(mode, reduction);
  return S_OK;
}

// The value has been checked against the enumeration.
HRESULT NoiseReductionMode::Write(const VideoComponent<IVscNoiseReduction>& component,
                                  Settings value) {
  const NoiseReductionMapping& row = NoiseReductionToComponent(value);
  // The mode goes first, so a failing reduction write leaves the new mode in the component.
  OVRA_TRY(component.Call(&IVscNoiseReduction::put_Mode, row.mode));
  // Only the application row has reduction 0; the component keeps the reduction it had.
  if (row.reduction == 0) return S_OK;
  OVRA_TRY(component.Call(&IVscNoiseReduction::put_Reduction, row.reduction));
  return S_OK;
}

HRESULT CVideoQuality::EnsureFeatures() {
  OVRA_TRY(film_mode_detection_.Ensure());
  OVRA_TRY(noise_reduction_.Ensure());
  OVRA_TRY(sharpness_.Ensure());
  OVRA_TRY(skin_tone_enhancement_.Ensure());
  OVRA_TRY(contrast_enhancement_.Ensure());
  return image_stabilization_.Ensure();
}

HRESULT CVideoQuality::Get() {
  OVRA_TRY(EnsureFeatures());
  // Every support flag is renewed before the first child Get, so a failure here means no child has
  // been refreshed.
  OVRA_TRY(film_mode_detection_.ReadSupported());
  OVRA_TRY(noise_reduction_.ReadSupported());
  OVRA_TRY(sharpness_.ReadSupported());
  OVRA_TRY(skin_tone_enhancement_.ReadSupported());
  OVRA_TRY(contrast_enhancement_.ReadSupported());
  OVRA_TRY(image_stabilization_.ReadSupported());
  OVRA_TRY(film_mode_detection_.GetIfSupported());
  OVRA_TRY(noise_reduction_.GetIfSupported());
  OVRA_TRY(sharpness_.GetIfSupported());
  OVRA_TRY(skin_tone_enhancement_.GetIfSupported());
  OVRA_TRY(contrast_enhancement_.GetIfSupported());
  return image_stabilization_.GetIfSupported();
}

// Creates no children: an empty slot is skipped with success.
HRESULT CVideoQuality::Set() {
  OVRA_TRY(film_mode_detection_.SetIfSupported());
  OVRA_TRY(noise_reduction_.SetIfSupported());
  OVRA_TRY(sharpness_.SetIfSupported());
  OVRA_TRY(skin_tone_enhancement_.SetIfSupported());
  OVRA_TRY(contrast_enhancement_.SetIfSupported());
  return image_stabilization_.SetIfSupported();
}

// Children share bits such as VIDEO_QUALITY_INVALID_INPUT, so the combined mask does not tell
// which child set one.
HRESULT CVideoQuality::get_Error(ULONG* error) {
  return HandOut(
      ExistingChildErrors(film_mode_detection_, noise_reduction_, sharpness_,
                          skin_tone_enhancement_, contrast_enhancement_, image_stabilization_),
      error);
}

HRESULT CVideoQuality::get_SupportedFeatures(ULONG* features) {
  // Checked first, so that a null output creates no children.
  if (!features) return E_POINTER;
  OVRA_TRY(EnsureFeatures());
  OVRA_TRY(contrast_enhancement_.ReadSupported());
  OVRA_TRY(film_mode_detection_.ReadSupported());
  OVRA_TRY(image_stabilization_.ReadSupported());
  OVRA_TRY(noise_reduction_.ReadSupported());
  OVRA_TRY(sharpness_.ReadSupported());
  OVRA_TRY(skin_tone_enhancement_.ReadSupported());
  const struct {
    bool supported;
    ULONG bit;
  } rows[] = {
      {contrast_enhancement_.supported(), kVideoContrastEnhancement},
      {film_mode_detection_.supported(), kVideoFilmModeDetection},
      {image_stabilization_.supported(), kVideoImageStabilization},
      {noise_reduction_.supported(), kVideoNoiseReduction},
      {sharpness_.supported(), kVideoSharpness},
      {skin_tone_enhancement_.supported(), kVideoSkinToneEnhancement},
  };
  for (const auto& row : rows) {
    if (row.supported) supported_features_ |= kVideoAnyFeature | row.bit;
  }
  *features = supported_features_;
  return S_OK;
}

}  // namespace ovra
