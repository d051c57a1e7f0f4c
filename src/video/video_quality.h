// The six video quality features as one implementation over a row of the
// family table (api/video_quality.h), and their container. A member is a
// switch (ENABLE/Default), a switch with a level, or a mode (FeatureValue) with
// a level, as its interface's shape says; its row names its interface,
// component and bits, and the two modes add their conversion to the
// component's values.
#pragma once

#include "api/video.h"
#include "api/video_components.h"
#include "video/video_feature.h"

namespace ovra {

// Implements six video quality features with one class template, whose compile-time row picks the
// interface, component, error bits and kind of setting. Property puts only fill a cache; Set
// checks that cache, writes it to the component and calls Apply, while Get calls Refresh and
// reloads the cache. Property reads ask the component directly and overwrite the same cache, so a
// value that was put but not yet Set is lost when it is read back. Rejected input shows up in the
// error mask, not in the result. The container holds one slot per feature and passes Get and Set
// on to them.
enum class QualityKind { kSwitch, kSwitchAndLevel, kModeAndLevel };

// FeatureValue of sharpness: the component's mode minus 1.
struct SharpnessMode {
  using Settings = FEATURE_SETTINGS;
  // Highest value Set accepts; it is an enumeration value, so the largest component mode written
  // is one more.
  static constexpr LONG kMaximum = DRIVER_CUSTOM_SETTINGS;
  // With default_value the component's default mode is read instead of its current one. On failure
  // the output keeps its old value.
  static HRESULT Read(const VideoComponent<IVscSharpness>& component, bool default_value,
                      Settings* value);
  static HRESULT Write(const VideoComponent<IVscSharpness>& component, Settings value);
  // Each sharpness mode takes the level along, unlike noise reduction, where one setting leaves it
  // out.
  static bool WritesLevel(Settings) { return true; }
};

// FeatureValue of noise reduction: two component values, the mode and the reduction.
struct NoiseReductionMode {
  using Settings = NOISE_REDUCTION_FEATURE_SETTINGS;
  // Upper bound for Set's check. NoiseReductionToComponent would turn an unknown value into the
  // application's setting, so the check has to come before Write.
  static constexpr LONG kMaximum = DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION;
  static HRESULT Read(const VideoComponent<IVscNoiseReduction>& component, bool default_value,
                      Settings* value);
  // Makes one or two component calls, depending on the row. A failure of the second leaves the
  // first in place.
  static HRESULT Write(const VideoComponent<IVscNoiseReduction>& component, Settings value);
  // The application's setting writes the mode alone.
  static bool WritesLevel(Settings value) { return value != NOISE_REDUCTION_APPLICATION_SETTINGS; }
};

// A switch member has no mode.
struct NoMode {
  using Settings = LONG;
};

// The noise reduction enumeration as the component's mode and reduction
// (reduction 0: not written).
struct NoiseReductionMapping {
  NOISE_REDUCTION_FEATURE_SETTINGS value;
  LONG mode;       // 1 application, 2 driver automatic, 3 driver custom
  LONG reduction;  // 1 partial, 2 full
};
// The application row must stay first, since NoiseReductionToComponent falls back to it. Both
// directions take the first match, so a value or a mode and reduction pair should appear once. For
// example, DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION writes mode 3 and reduction 2, and reading 3 and
// 2 gives it back.
inline constexpr NoiseReductionMapping kNoiseReductionMappings[] = {
    {NOISE_REDUCTION_APPLICATION_SETTINGS, 1, 0},
    {DRIVER_AUTOMATIC_SETTINGS_PARTIAL_REDUCTION, 2, 1},
    {DRIVER_AUTOMATIC_SETTINGS_FULL_REDUCTION, 2, 2},
    {DRIVER_CUSTOM_SETTINGS_PARTIAL_REDUCTION, 3, 1},
    {DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION, 3, 2},
};
// The enumeration value of a component mode and reduction: a reduction other
// than 2 counts as partial, a mode other than 2 or 3 as the application's.
NOISE_REDUCTION_FEATURE_SETTINGS NoiseReductionFromComponent(LONG mode, LONG reduction);
const NoiseReductionMapping& NoiseReductionToComponent(NOISE_REDUCTION_FEATURE_SETTINGS value);

// What a member is, from its interface's shape.
template <class I>
constexpr QualityKind QualityKindOf() {
  if constexpr (requires(I & feature) { feature.get_FeatureValue(nullptr); }) {
    return QualityKind::kModeAndLevel;
  } else if constexpr (requires(I & feature) { feature.get_Value(nullptr); }) {
    return QualityKind::kSwitchAndLevel;
  } else {
    return QualityKind::kSwitch;
  }
}

// What a member adds beyond its row: the conversion of its mode, and whether
// its Set keeps the bits of earlier calls. A switch or switch-and-level member
// adds nothing.
template <class I>
struct VideoQualityExtras {
  using Mode = NoMode;
  static constexpr bool kSetKeepsEarlierBits = false;
};
template <>
struct VideoQualityExtras<IFilmModeDetection> {
  using Mode = NoMode;
  // Set does not clear the mask for this member, so a set-failed bit from one Set survives a later
  // successful one until Get clears it.
  static constexpr bool kSetKeepsEarlierBits = true;
};
template <>
struct VideoQualityExtras<ISharpness> {
  using Mode = SharpnessMode;
  static constexpr bool kSetKeepsEarlierBits = false;
};
template <>
struct VideoQualityExtras<INoiseReduction> {
  using Mode = NoiseReductionMode;
  static constexpr bool kSetKeepsEarlierBits = false;
};

// A member: its table row (api/video_quality.h) and its extras.
template <class Row>
struct VideoQualityMember : Row, VideoQualityExtras<typename Row::Interface> {
  static constexpr QualityKind kKind = QualityKindOf<typename Row::Interface>();
};

// One quality feature. Each member's interface takes the members it declares;
// the others are plain functions of the class, never reached.
//
// Switch members without a level (film mode detection, image stabilization)
// always call Apply in Set, read an Apply status with bit value 2 as invalid
// input as well, and set (not add) NOT_SUPPORTED on reads.
template <class Member>
class CVideoQualityFeature
    : public VideoFeatureObject<CVideoQualityFeature<Member>, typename Member::Interface,
                                typename Member::Component> {
  using Component = typename Member::Component;
  using Settings = typename Member::Mode::Settings;
  // True for both switch kinds, with or without a level; kSwitchOnly is the narrower test. These
  // constants drive the if constexpr branches, which keep calls a component does not offer from
  // being compiled.
  static constexpr bool kSwitch = Member::kKind != QualityKind::kModeAndLevel;
  static constexpr bool kLevel = Member::kKind != QualityKind::kSwitch;
  static constexpr bool kSwitchOnly = Member::kKind == QualityKind::kSwitch;

 public:
  // The base creates the component here. A constructor cannot return the failure, so it is kept
  // and comes out of InternalQueryInterface.
  CVideoQualityFeature() : CVideoQualityFeature::VideoFeatureObject(Member::kComponent) {}

  HRESULT Get();
  HRESULT Set();

  HRESULT get_ENABLE(VARIANT_BOOL* enable) {
    return Read(
        enable, [&] { return ReadEnable(); },
        [&] { return enable_ ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT put_ENABLE(VARIANT_BOOL enable) {
    // Only VARIANT_TRUE, which is -1, switches on; a client passing 1 stores off. Nothing reaches
    // the component until Set.
    enable_ = enable == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) {
    return Read(
        value, [&] { return ReadDefault(); }, [&] { return default_; });
  }
  HRESULT get_FeatureValue(Settings* value) {
    return Read(
        value, [&] { return ReadMode(false, &feature_value_); }, [&] { return feature_value_; });
  }
  HRESULT put_FeatureValue(Settings value) {
    // Stored unchecked, so an out-of-range value is reported by Set and not here.
    feature_value_ = value;
    return S_OK;
  }
  HRESULT get_DefaultFeatureValue(Settings* value) {
    return Read(
        value, [&] { return ReadMode(true, &default_feature_value_); },
        [&] { return default_feature_value_; });
  }
  HRESULT get_Value(double* value) { return ReadLevelProperty(LevelField::kValue, value); }
  HRESULT put_Value(double value) {
    // Limits are not looked at here, because Set compares the value with those the component gives
    // at that time.
    level_.value = value;
    return S_OK;
  }
  HRESULT get_DefaultLevel(double* level) {
    return ReadLevelProperty(LevelField::kDefaultLevel, level);
  }
  HRESULT get_Minimum(double* minimum) { return ReadLevelProperty(LevelField::kMinimum, minimum); }
  HRESULT get_Maximum(double* maximum) { return ReadLevelProperty(LevelField::kMaximum, maximum); }
  HRESULT get_Step(double* step) { return ReadLevelProperty(LevelField::kStep, step); }
  HRESULT get_Error(ULONG* error) { return this->error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) { return this->ReportSupported(supported); }

 private:
  static constexpr LevelOperations<Component> ValueOperations() {
    return {&Component::get_Value,        &Component::put_Value,
            &Component::get_ValueDefault, &Component::get_ValueMinimum,
            &Component::get_ValueMaximum, &Component::get_ValueStep};
  }
  // The quality features read the maximum before the minimum.
  static constexpr LevelField kReadOrder[] = {LevelField::kValue, LevelField::kDefaultLevel,
                                              LevelField::kMaximum, LevelField::kMinimum,
                                              LevelField::kStep};

  // A property read: the component now, converted into the cache, then handed out.
  template <class T, class Reader, class Cached>
  HRESULT Read(T* out, Reader read, Cached cached) {
    // Support is tested before the pointer: on an unsupported feature even a null output ends in
    // the error bit, not in E_POINTER.
    if (!this->supported()) {
      if constexpr (kSwitchOnly) return this->error_.Assign(Member::kNotSupported);
      return this->error_.Add(Member::kNotSupported);
    }
    // Tested before the component is asked, so a null output leaves the cache as it was.
    if (!out) return E_POINTER;
    // Must run before cached(), which returns the member this call has just refilled. On failure
    // the output is not written.
    OVRA_TRY(read());
    *out = static_cast<T>(cached());
    return S_OK;
  }
  // Hides the free function of the same name, so that level reads follow the same support and
  // pointer rules as the other properties.
  HRESULT ReadLevelProperty(LevelField field, double* out) {
    return Read(
        out, [&] { return ReadLevelField(this->component_, ValueOperations(), field, level_); },
        [&] { return LevelFieldOf(level_, field); });
  }

  HRESULT ReadEnable() {
    LONG enable = 0;
    OVRA_TRY(this->component_.Call(&Component::get_Enable, &enable));
    // Anything but 1 reads as off, so both 2 and an unexpected 0 give false.
    enable_ = enable == kComponentOn;
    return S_OK;
  }
  HRESULT ReadDefault() {
    LONG value = 0;
    OVRA_TRY(this->component_.Call(&Component::get_EnableDefault, &value));
    default_ = value == kComponentOn ? ENABLE : DISABLE;
    return S_OK;
  }
  HRESULT ReadMode(bool default_value, Settings* value) {
    // NoMode has no Read, so this has to be a compile-time choice; a plain if would not compile
    // for switch members.
    if constexpr (kSwitch) {
      return E_NOTIMPL;
    } else {
      return Member::Mode::Read(this->component_, default_value, value);
    }
  }

  // These fields are what Set sends, whether they came from a put, a read or the initial values.
  // On a new object without a put or Get, Set writes the switch as off, component value 2.
  bool enable_ = false;
  DEFAULT_FEATURE_VALUE default_ = DISABLE;
  Settings feature_value_{};
  Settings default_feature_value_{};
  // Set uses only the value from here; the cached minimum and maximum serve property reads and are
  // not trusted for validation.
  VideoLevel level_;
};

// Reloads the cache after a component Refresh. The mask is cleared first, so bits left by earlier
// calls do not outlive a Get. Fields are filled one after another, and a failure midway leaves new
// values beside old ones.
template <class Member>
HRESULT CVideoQualityFeature<Member>::Get() {
  this->error_.ClearAll();
  if (!this->supported()) return this->error_.Assign(Member::kNotSupported);
  LONG status = 0;
  OVRA_TRY(this->component_.Status(&Component::Refresh, &status));
  // A nonzero status ends the call with success: the cache keeps its old values and no error bit
  // is added.
  if (status != 0) return S_OK;
  if constexpr (kSwitch) {
    OVRA_TRY(ReadEnable());
    OVRA_TRY(ReadDefault());
  } else {
    // Current and default mode go into separate fields; Set writes the first and never the
    // default.
    OVRA_TRY(ReadMode(false, &feature_value_));
    OVRA_TRY(ReadMode(true, &default_feature_value_));
  }
  if constexpr (kLevel)
    OVRA_TRY(ReadLevel(this->component_, ValueOperations(), level_, kReadOrder));
  return S_OK;
}

// Sends the cached settings to the component and applies them. Failed component calls return at
// once, without an error bit; invalid input and a nonzero Apply status are recorded in the mask
// while the result stays S_OK. A caller therefore has to read get_Error as well to know whether
// the settings took effect.
template <class Member>
HRESULT CVideoQualityFeature<Member>::Set() {
  auto& error = this->error_;
  if constexpr (!Member::kSetKeepsEarlierBits) error.ClearAll();
  if (!this->supported()) {
    // Both bits are added, so a client testing only for the set failure still notices an
    // unsupported feature.
    error.Add(Member::kNotSupported);
    return error.Add(Member::kSetFailed);
  }
  bool valid = true;
  if constexpr (Member::kKind == QualityKind::kModeAndLevel) {
    // Limits are fetched before the first write, so a bad mode or level leaves the component's
    // settings untouched. The level must be in range even when the chosen mode will not write it.
    OVRA_TRY(LevelWithinLimits(this->component_, ValueOperations(), level_.value, &valid));
    // For example, -1 becomes 4294967295 and fails the single upper-bound comparison below.
    const auto mode = static_cast<ULONG>(feature_value_);  // negative values count as too large
    if (!valid || mode > static_cast<ULONG>(Member::Mode::kMaximum)) {
      error.Add(VIDEO_QUALITY_INVALID_INPUT);
    } else {
      OVRA_TRY(Member::Mode::Write(this->component_, feature_value_));
      // The level follows the mode, and only if the mode uses one; for the application's noise
      // reduction setting the component keeps its level.
      if (Member::Mode::WritesLevel(feature_value_)) {
        OVRA_TRY(this->component_.Call(&Component::put_Value, level_.value));
      }
    }
  } else {
    // Written before the level is checked: with an out-of-range level the component has already
    // received the new switch, but Apply is not called.
    OVRA_TRY(this->component_.Call(&Component::put_Enable, ComponentSwitch(enable_)));
    if constexpr (kLevel) {
      OVRA_TRY(LevelWithinLimits(this->component_, ValueOperations(), level_.value, &valid));
      if (!valid) {
        error.Add(VIDEO_QUALITY_INVALID_INPUT);
      } else {
        OVRA_TRY(this->component_.Call(&Component::put_Value, level_.value));
      }
    }
  }
  // Switch-only members apply whatever the mask holds; otherwise a bit kept from an earlier film
  // mode detection call would block each later Set. For the others the mask was cleared above, so
  // a nonzero value means this call found invalid input.
  if (kSwitchOnly || error.Value() == 0) {
    LONG status = 0;
    OVRA_TRY(this->component_.Status(&Component::Apply, &status));
    if (status != 0) error.Add(Member::kSetFailed);
    // Status 3 has bit value 2 set and adds both bits; status 1 adds only the set failure.
    if (kSwitchOnly && (status & 2) != 0) error.Add(VIDEO_QUALITY_INVALID_INPUT);
  }
  // Turns invalid input into a set failure too: a level above the maximum ends with both bits.
  // After a failed Apply the bit is already there.
  if (!kSwitchOnly && error.Value() != 0) error.Add(Member::kSetFailed);
  return S_OK;
}

// The class of a row.
template <class Row>
using VideoQualityClass = CVideoQualityFeature<VideoQualityMember<Row>>;

// The container's slot of one row.
template <class Row>
struct VideoQualitySlot : VideoFeatureSlot<typename Row::Interface> {
  VideoQualitySlot()
      : VideoFeatureSlot<typename Row::Interface>(ClassOfInterface(Row::Interface::kName).clsid) {}
};

// The quality container.
class CVideoQuality : public ComObject<CVideoQuality, DispatchImpl<IVideoQuality>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  // get_FilmModeDetection, put_FilmModeDetection ... as the table lists them.
#define OVRA_VIDEO_QUALITY_PROPERTY(Shape, Interface, Iid, Dispid, Property, Getter, Putter, ...) \
  HRESULT Getter(Interface** feature) override { return SlotOf<Interface>().Get(feature); }       \
  HRESULT Putter(Interface* feature) override { return SlotOf<Interface>().Put(feature); }
  OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_PROPERTY)
#undef OVRA_VIDEO_QUALITY_PROPERTY
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_SupportedFeatures(ULONG* features) override;

 private:
  template <class I>
  VideoQualitySlot<typename FamilyRowOf<VideoQualityTable, I>::Type>& SlotOf() {
    return std::get<VideoQualitySlot<typename FamilyRowOf<VideoQualityTable, I>::Type>>(slots_);
  }
  // Creates the missing features in the container's order.
  HRESULT EnsureFeatures();

  // In table order, the container's order.
  FamilySlotsOf<VideoQualitySlot, VideoQualityTable>::Type slots_;
  ULONG supported_features_ = 0;
};

}  // namespace ovra
