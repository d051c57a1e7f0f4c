// The power features container: fan-out of Get, the one-record Set of every
// feature, the supported mask and the feature test-control setting.
#include "power/power_features.h"

#include <tuple>

namespace ovra {
namespace {

// Reads and writes the display power features as a group, for one power source at a time. Get
// hands the request to each child object. Set goes the other way: it reads the driver's current
// record, lets the children's values replace the supported parts, and sends the whole record back
// in one call. Both clear error_ first; the other methods only add to it. The test-control calls
// bypass the children and exchange a single named driver setting.
constexpr std::string_view kFeatureTestControlName = "FeatureTestControl";

DriverSettingRecord FeatureTestControlRecord() {
  DriverSettingRecord record{};
  record.selector = kSettingSelectorGeneral;
  record.name.SetAscii(kFeatureTestControlName);
  return record;
}

// Only the given bit changes: with enabled_features 0b0101, switching bit 0b0100 off leaves
// 0b0001, and switching it on again gives 0b0101.
void SetBit(PowerSettingsRecord& record, ULONG bit, bool on) {
  record.enabled_features = on ? (record.enabled_features | bit) : (record.enabled_features & ~bit);
}

}  // namespace

HRESULT CPowerFeatures::EnsureChildren() {
  HRESULT first_failure = S_OK;
  ForEachFamilyRow<PowerFeatureTable>([&]<class Feature>() {
    const HRESULT hr = std::get<FeatureSlot<Feature>>(slots_).Ensure();
    if (FAILED(hr) && SUCCEEDED(first_failure)) first_failure = hr;
  });
  return first_failure;
}

HRESULT CPowerFeatures::Get(OVRA_POWER_STATE_DATA power_state) {
  error_.ClearAll();
  // Existing() is dereferenced unchecked below, so each slot must hold its child by then.
  OVRA_TRY(EnsureChildren());
  // The children keep their outcomes in their own Error.
  ForEachFamilyRow<PowerFeatureTable>([&]<class Feature>() {
    std::get<FeatureSlot<Feature>>(slots_).Existing()->Get(power_state);
  });
  return S_OK;
}

template <class Feature>
void CPowerFeatures::ApplyChild(PowerSettingsRecord& record) {
  auto* child = std::get<FeatureSlot<Feature>>(slots_).Existing();
  // An unsupported feature keeps whatever the record already holds for it, whatever the child
  // says.
  if (!(record.supported_features & Feature::kBit)) return;
  VARIANT_BOOL enable = VARIANT_FALSE;
  child->get_ENABLE(&enable);
  if (enable == VARIANT_FALSE) return SetBit(record, Feature::kBit, false);

  using Class = PowerFeatureClass<Feature>;
  if constexpr (requires { typename Class::Level; }) {
    using Level = typename Class::Level;
    ULONG level = 0, max_level = 0;
    child->get_Level(&level);
    child->get_MaxLevel(&max_level);
    // The upper bound comes from the child: level 4 against a max_level of 3 is invalid, so the
    // record keeps the level it had and error_ gains the feature's code.
    const bool valid = level >= Level::kMinLevel && level <= max_level;
    if (valid)
      record.*Level::kLevel = level;
    else
      error_.Add(Feature::kContainerCode);
    // When an invalid level does not enable the feature, its bit is left as read, not cleared.
    if (valid || Level::kContainerEnablesWithInvalidLevel) SetBit(record, Feature::kBit, true);
  } else if constexpr (std::is_same_v<Class, CDisplayRefreshRateSwitching>) {
    SetBit(record, Feature::kBit, true);
    ULONG rate = 0;
    child->get_RefreshRate(&rate);
    record.current_refresh_rate = rate;
    // The rate is already in the record, so one missing from the list is still sent and only noted
    // in error_.
    if (!ListsRefreshRate(record, rate)) error_.Add(Feature::kContainerCode);
  } else {
    SetBit(record, Feature::kBit, true);
  }
}

HRESULT CPowerFeatures::Set(OVRA_POWER_STATE_DATA power_state) {
  error_.ClearAll();
  OVRA_TRY(EnsureChildren());
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  PowerSettingsRecord record;
  // A failed read leaves a record in which nothing counts as supported.
  if (FAILED(ReadPowerFeatures(accessor.Get(), power_state, &record))) {
    // With supported_features at zero, ApplyChild returns early for each row, and the record is
    // still sent, with no feature enabled.
    record = PowerRequest(power_state, kPowerRequestFeatures);
  }
  TryEachFamilyRowInOrder<PowerFeatureTable>([]<class Feature>() { return Feature::kSetStep; },
                                             [&]<class Feature>() {
                                               ApplyChild<Feature>(record);
                                               return S_OK;
                                             });
  // Only the driver's answer decides the result; an invalid level or rate shows in Error alone.
  const HRESULT hr = accessor->SetPowerSettings(&record);
  if (FAILED(hr)) error_.Add(POWER_SMART2DDISPLAYTECHNOLOGY_FAILED);
  return hr;
}

HRESULT CPowerFeatures::SupportedFeatures(OVRA_POWER_STATE_DATA power_state, ULONG* features) {
  if (!features) return E_POINTER;
  *features = 0;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  PowerSettingsRecord record;
  if (FAILED(ReadPowerFeatures(accessor.Get(), power_state, &record))) {
    return error_.Add(POWER_SMART2DDISPLAYTECHNOLOGY_FAILED);
  }
  *features = record.supported_features;
  return S_OK;
}

HRESULT CPowerFeatures::SetControl(ULONG feature_control) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  DriverSettingRecord record = FeatureTestControlRecord();
  record.value = feature_control;
  // A refused write is reported through Error only, and the call still returns S_OK.
  if (FAILED(accessor->SetDriverSetting(record))) error_.Add(POWER_FEATURE_CONTROL_FAILED);
  return S_OK;
}

HRESULT CPowerFeatures::GetControl(ULONG* feature_control) {
  if (!feature_control) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  DriverSettingRecord record = FeatureTestControlRecord();
  // The caller's value is overwritten only after a successful read.
  if (FAILED(accessor->GetDriverSetting(&record))) return error_.Add(POWER_FEATURE_CONTROL_FAILED);
  *feature_control = record.value;
  return S_OK;
}

}  // namespace ovra
