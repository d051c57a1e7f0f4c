// The ten power feature objects as one family: one implementation of Get, Set
// and Supported over a row of the family table (api/power_features.h), and
// small extensions for the three features that carry more than their switch:
// the graphics P-state and display power saving levels and the refresh rate of
// refresh rate switching.
#pragma once

#include <vector>

#include "api/power_features.h"
#include "com/object.h"
#include "feature/feature_object.h"
#include "power/power_record.h"

namespace ovra {

// The row of a feature's interface in the family table.
template <class I>
using PowerRowOf = typename FamilyRowOf<PowerFeatureTable, I>::Type;

// When a level feature's Set checks the level.
enum class LevelCheck { kAlways, kWhenEnabled };

// What a level feature adds to its row: the record fields of its level and
// maximum, its fixed minimum, and when its checks apply.
struct GraphicsPStateLevel {
  static constexpr auto kLevel = &PowerSettingsRecord::pstate_level;
  static constexpr auto kMaxLevel = &PowerSettingsRecord::pstate_max_level;
  static constexpr ULONG kMinLevel = 0;  // never loaded
  static constexpr LevelCheck kCheck = LevelCheck::kAlways;
  // The container's Set switches the P-state on whatever its level.
  static constexpr bool kContainerEnablesWithInvalidLevel = true;
};
struct DisplayPowerSavingTechnologyLevel {
  static constexpr auto kLevel = &PowerSettingsRecord::dpst_level;
  static constexpr auto kMaxLevel = &PowerSettingsRecord::dpst_max_level;
  static constexpr ULONG kMinLevel = 1;
  static constexpr LevelCheck kCheck = LevelCheck::kWhenEnabled;
  // With an invalid level the container leaves the switch as the driver has it.
  static constexpr bool kContainerEnablesWithInvalidLevel = false;
};

// Whether a Set goes on to write its record.
enum class RecordFate { kWrite, kDiscard };

// What every member does with its bit. Derived may replace the hooks:
//   LoadExtras(record)    Get's loads beyond ENABLE;
//   ApplyExtras(record)   Set's checks and fields once the bit is placed;
//   OffersFeature(record) Supported's conditions beyond the bit;
//   kReportsUnsupported   Supported also adds NOT_SUPPORTED when answering false.
template <class Derived, class Feature>
class PowerFeatureObject : public ComObject<Derived, DispatchImpl<typename Feature::Interface>> {
  static_assert((Feature::kBit & (Feature::kBit - 1)) == 0 && Feature::kBit != 0,
                "a power feature is one bit of the record's feature masks");

 public:
  using Codes = typename Feature::Interface::Codes;
  using Code = PowerFeatureCodes<Codes>;
  static constexpr bool kReportsUnsupported = false;

  // Clears Error and ENABLE; a feature the driver does not support stays off.
  HRESULT Get(OVRA_POWER_STATE_DATA power_state) override {
    error_.ClearAll();
    enable_ = VARIANT_FALSE;
    ComPtr<IDIAccessor> accessor;
    OVRA_TRY(AcquireDIAccessor(&accessor));
    PowerSettingsRecord record;
    if (FAILED(ReadPowerFeatures(accessor.Get(), power_state, &record))) {
      return error_.Add(Code::kGetFailed);
    }
    if (!(record.supported_features & Feature::kBit)) return error_.Add(Code::kNotSupported);
    enable_ = (record.enabled_features & Feature::kBit) ? VARIANT_TRUE : VARIANT_FALSE;
    self().LoadExtras(record);
    return S_OK;
  }

  // Reads the record again, changes this feature's bit and fields only, and
  // writes it: the write's result, or S_OK when it never came to a write.
  HRESULT Set(OVRA_POWER_STATE_DATA power_state) override {
    error_.ClearAll();
    ComPtr<IDIAccessor> accessor;
    OVRA_TRY(AcquireDIAccessor(&accessor));
    PowerSettingsRecord record;
    if (FAILED(ReadPowerFeatures(accessor.Get(), power_state, &record))) {
      return error_.Add(Code::kSetFailed);
    }
    if (!(record.supported_features & Feature::kBit)) return error_.Add(Code::kNotSupported);
    if (enable_ != VARIANT_FALSE) {
      record.enabled_features = record.enabled_features | Feature::kBit;
    } else {
      record.enabled_features = record.enabled_features & ~Feature::kBit;
    }
    if (self().ApplyExtras(record) == RecordFate::kDiscard) return S_OK;
    const HRESULT hr = accessor->SetPowerSettings(&record);
    if (FAILED(hr)) error_.Add(Code::kSetFailed);
    return hr;
  }

  // Adds codes without clearing any.
  HRESULT Supported(OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported) override {
    if (!supported) return E_POINTER;
    *supported = VARIANT_FALSE;
    ComPtr<IDIAccessor> accessor;
    OVRA_TRY(AcquireDIAccessor(&accessor));
    PowerSettingsRecord record;
    if (FAILED(ReadPowerFeatures(accessor.Get(), power_state, &record))) {
      return error_.Add(Code::kGetFailed);
    }
    const bool offered =
        (record.supported_features & Feature::kBit) && self().OffersFeature(record);
    *supported = offered ? VARIANT_TRUE : VARIANT_FALSE;
    if (!offered && Derived::kReportsUnsupported) error_.Add(Code::kNotSupported);
    return S_OK;
  }

  HRESULT get_ENABLE(VARIANT_BOOL* enable) override { return HandOut(enable_, enable); }
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable;
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 protected:
  void LoadExtras(const PowerSettingsRecord&) {}
  RecordFate ApplyExtras(PowerSettingsRecord&) { return RecordFate::kWrite; }
  bool OffersFeature(const PowerSettingsRecord&) const { return true; }

  bool Enabled() const { return enable_ != VARIANT_FALSE; }

  ErrorMask<Codes> error_;

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  VARIANT_BOOL enable_ = VARIANT_FALSE;
};

// A plain switch: every feature whose row names the IPowerFeature shape.
template <class Feature>
class CPowerFeature final : public PowerFeatureObject<CPowerFeature<Feature>, Feature> {};

// A switch with a level in MinLevel..MaxLevel (the row's record fields). An
// invalid level leaves the driver's level in the record, which is still written.
template <class Feature, class LevelOf>
class CLevelPowerFeature final
    : public PowerFeatureObject<CLevelPowerFeature<Feature, LevelOf>, Feature> {
  using Base = PowerFeatureObject<CLevelPowerFeature<Feature, LevelOf>, Feature>;
  friend Base;

 public:
  using Level = LevelOf;
  static constexpr bool kReportsUnsupported = true;

  HRESULT get_Level(ULONG* level) override { return HandOut(level_, level); }
  HRESULT put_Level(ULONG level) override {
    level_ = level;
    return S_OK;
  }
  HRESULT get_MaxLevel(ULONG* max_level) override { return HandOut(max_level_, max_level); }
  HRESULT get_MinLevel(ULONG* min_level) override {
    const ULONG min = Level::kMinLevel;
    return HandOut(min, min_level);
  }

 private:
  void LoadExtras(const PowerSettingsRecord& record) {
    level_ = record.*Level::kLevel;
    max_level_ = record.*Level::kMaxLevel;
  }
  RecordFate ApplyExtras(PowerSettingsRecord& record) {
    if (Level::kCheck == LevelCheck::kWhenEnabled && !this->Enabled()) return RecordFate::kWrite;
    if (level_ >= Level::kMinLevel && level_ <= max_level_) {
      record.*Level::kLevel = level_;
    } else {
      this->error_.Add(Base::Code::kInvalidValue);
    }
    return RecordFate::kWrite;
  }

  ULONG level_ = 0;
  ULONG max_level_ = 0;
};

using CGraphicsPState = CLevelPowerFeature<PowerRowOf<IGraphicsPState>, GraphicsPStateLevel>;
using CDisplayPowerSavingTechnology = CLevelPowerFeature<PowerRowOf<IDisplayPowerSavingTechnology>,
                                                         DisplayPowerSavingTechnologyLevel>;

// Refresh rate switching: a rate chosen from the driver's list. Enabling it
// with a rate the list does not hold writes nothing.
class CDisplayRefreshRateSwitching final
    : public PowerFeatureObject<CDisplayRefreshRateSwitching,
                                PowerRowOf<IDisplayRefreshRateSwitching>> {
  using Base =
      PowerFeatureObject<CDisplayRefreshRateSwitching, PowerRowOf<IDisplayRefreshRateSwitching>>;
  friend Base;

 public:
  static constexpr bool kReportsUnsupported = true;

  HRESULT get_DisplayRefreshRateList(SAFEARRAY** rates) override;
  HRESULT get_RefreshRate(ULONG* rate) override { return HandOut(refresh_rate_, rate); }
  HRESULT put_RefreshRate(ULONG rate) override {
    refresh_rate_ = rate;
    return S_OK;
  }

 private:
  void LoadExtras(const PowerSettingsRecord& record);
  RecordFate ApplyExtras(PowerSettingsRecord& record);
  // The driver offers switching only with condition word A 0 and B non-zero.
  bool OffersFeature(const PowerSettingsRecord& record) const {
    return record.rrs_condition_a == 0 && record.rrs_condition_b != 0;
  }

  ULONG refresh_rate_ = 0;
  std::vector<ULONG> refresh_rates_;  // as the last Get found them, at most 20
};

// The class of a row: the plain switch unless the feature carries more.
template <class Feature>
struct PowerFeatureClassOf {
  using Type = CPowerFeature<Feature>;
};
template <>
struct PowerFeatureClassOf<PowerRowOf<IGraphicsPState>> {
  using Type = CGraphicsPState;
};
template <>
struct PowerFeatureClassOf<PowerRowOf<IDisplayPowerSavingTechnology>> {
  using Type = CDisplayPowerSavingTechnology;
};
template <>
struct PowerFeatureClassOf<PowerRowOf<IDisplayRefreshRateSwitching>> {
  using Type = CDisplayRefreshRateSwitching;
};
template <class Feature>
using PowerFeatureClass = typename PowerFeatureClassOf<Feature>::Type;

}  // namespace ovra
