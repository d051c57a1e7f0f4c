// The mode conversions of sharpness and noise reduction, and the quality container.
#include "video/video_quality.h"

namespace ovra {

// The component's modes are one higher than the Settings values: mode 1 is read as 0, mode 3 as 2.
// A failed call leaves *value unwritten.
HRESULT SharpnessMode::Read(const VideoComponent<IVscSharpness>& component, bool default_value,
                            Settings* value) {
  LONG mode = 0;
  OVRA_TRY(component.Call(
      default_value ? &IVscSharpness::get_ModeDefault : &IVscSharpness::get_Mode, &mode));
  *value = static_cast<Settings>(mode - 1);
  return S_OK;
}

// The inverse of Read: Settings 0 goes out as mode 1.
HRESULT SharpnessMode::Write(const VideoComponent<IVscSharpness>& component, Settings value) {
  OVRA_TRY(component.Call(&IVscSharpness::put_Mode, static_cast<LONG>(value) + 1));
  return S_OK;
}

NOISE_REDUCTION_FEATURE_SETTINGS NoiseReductionFromComponent(LONG mode, LONG reduction) {
  // Only 2 stays 2; 0, 1 or 3 all count as 1. A mapping row whose reduction is 0 therefore cannot
  // match in the loop.
  const LONG full_or_partial = reduction == 2 ? 2 : 1;
  for (const NoiseReductionMapping& row : kNoiseReductionMappings) {
    if (row.mode == mode && row.reduction == full_or_partial) return row.value;
  }
  return NOISE_REDUCTION_APPLICATION_SETTINGS;
}

// Returns the table's own row, not a copy, and the first one that matches. A value without a row
// gets row 0.
const NoiseReductionMapping& NoiseReductionToComponent(NOISE_REDUCTION_FEATURE_SETTINGS value) {
  for (const NoiseReductionMapping& row : kNoiseReductionMappings) {
    if (row.value == value) return row;
  }
  return kNoiseReductionMappings[0];
}

HRESULT NoiseReductionMode::Read(const VideoComponent<IVscNoiseReduction>& component,
                                 bool default_value, Settings* value) {
  LONG mode = 0;
  LONG reduction = 0;
  // The default pair is read reduction first, the current pair mode first. Both calls must succeed
  // before *value is written.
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
  OVRA_TRY(component.Call(&IVscNoiseReduction::put_Mode, row.mode));
  // A 0 in the row means that the mode says it all, and the component's reduction stays as it was.
  // Otherwise the mode is already set if put_Reduction fails.
  if (row.reduction == 0) return S_OK;
  OVRA_TRY(component.Call(&IVscNoiseReduction::put_Reduction, row.reduction));
  return S_OK;
}

HRESULT CVideoQuality::EnsureFeatures() {
  // std::get by type needs each row's slot type to occur exactly once in slots_; a duplicate does
  // not compile.
  return TryEachFamilyRow<VideoQualityTable>(
      [&]<class Row>() { return std::get<VideoQualitySlot<Row>>(slots_).Ensure(); });
}

HRESULT CVideoQuality::Get() {
  OVRA_TRY(EnsureFeatures());
  // Support is read for the whole table before the first child's Get, since GetIfSupported relies
  // on these flags.
  OVRA_TRY(TryEachFamilyRow<VideoQualityTable>(
      [&]<class Row>() { return std::get<VideoQualitySlot<Row>>(slots_).ReadSupported(); }));
  return TryEachFamilyRow<VideoQualityTable>(
      [&]<class Row>() { return std::get<VideoQualitySlot<Row>>(slots_).GetIfSupported(); });
}

// Creates no children: SetIfSupported passes over an empty slot with S_OK and asks an existing
// child for its support again.
HRESULT CVideoQuality::Set() {
  return TryEachFamilyRow<VideoQualityTable>(
      [&]<class Row>() { return std::get<VideoQualitySlot<Row>>(slots_).SetIfSupported(); });
}

HRESULT CVideoQuality::get_Error(ULONG* error) {
  return HandOut(
      std::apply([](const auto&... slot) { return ExistingChildErrors(slot...); }, slots_), error);
}

HRESULT CVideoQuality::get_SupportedFeatures(ULONG* features) {
  if (!features) return E_POINTER;
  OVRA_TRY(EnsureFeatures());
  // Asks in the order of kSupportedStep, whereas Get asks in table order.
  OVRA_TRY(TryEachFamilyRowInOrder<VideoQualityTable>(
      []<class Row>() { return Row::kSupportedStep; },
      [&]<class Row>() { return std::get<VideoQualitySlot<Row>>(slots_).ReadSupported(); }));
  ForEachFamilyRow<VideoQualityTable>([&]<class Row>() {
    if (std::get<VideoQualitySlot<Row>>(slots_).supported()) {
      // Bits are only added, so those of earlier calls remain. With no supported row, not even
      // kVideoAnyFeature is added.
      supported_features_ |= kVideoAnyFeature | Row::kSupportedBit;
    }
  });
  *features = supported_features_;
  return S_OK;
}

}  // namespace ovra
