// Standard and total color correction, the input range and the video color container.
#include "video/video_color.h"

namespace ovra {
namespace {

// A value put by the client that is not one of the enumeration's members
// (negative values count as too large).
template <class E>
bool Exceeds(E value, LONG maximum) {
  // The cast to unsigned turns -1 into the largest ULONG, so one comparison rejects both ends of
  // the range.
  return static_cast<ULONG>(value) > static_cast<ULONG>(maximum);
}

// Validates levels in `order` against the component's current limits.
template <class Component, std::size_t N>
HRESULT LevelsWithinLimits(const VideoComponent<Component>& component,
                           const std::array<LevelOperations<Component>, N>& operations,
                           const std::array<VideoLevel, N>& levels,
                           std::span<const std::size_t> order, bool* valid) {
  *valid = true;
  // One level out of range does not end the loop; the result is gathered in *valid, and only a
  // failed call leaves early.
  for (std::size_t index : order) {
    bool level_valid = true;
    OVRA_TRY(LevelWithinLimits(component, operations[index], levels[index].value, &level_valid));
    *valid = *valid && level_valid;
  }
  return S_OK;
}

template <class Component, std::size_t N>
HRESULT WriteLevels(const VideoComponent<Component>& component,
                    const std::array<LevelOperations<Component>, N>& operations,
                    const std::array<VideoLevel, N>& levels, std::span<const std::size_t> order) {
  // Levels go out one at a time, so a failed call leaves those before it in `order` already put.
  for (std::size_t index : order)
    OVRA_TRY(component.Call(operations[index].put, levels[index].value));
  return S_OK;
}

template <class Component, std::size_t N>
HRESULT ReadLevels(const VideoComponent<Component>& component,
                   const std::array<LevelOperations<Component>, N>& operations,
                   std::array<VideoLevel, N>& levels, std::span<const std::size_t> order) {
  for (std::size_t index : order) OVRA_TRY(ReadLevel(component, operations[index], levels[index]));
  return S_OK;
}

// Ends a Set: Apply when nothing failed so far, then the SET_FAILED bit for any failure.
template <class Component>
HRESULT ApplyAndFinish(const VideoComponent<Component>& component,
                       ErrorMask<VIDEO_COLOR_ERROR_CODES>& error,
                       VIDEO_COLOR_ERROR_CODES set_failed) {
  // Any bit set earlier in this Set, such as invalid input, keeps Apply from being called.
  if (error.Value() == 0) {
    LONG status = 0;
    OVRA_TRY(component.Status(&Component::Apply, &status));
    // A non-zero status is not a failed HRESULT: it only marks the mask, and Set still returns
    // S_OK.
    if (status != 0) error.Add(set_failed);
  }
  // Invalid input alone arrives here as one bit and leaves as two, INVALID_INPUT and the feature's
  // SET_FAILED.
  if (error.Value() != 0) error.Add(set_failed);
  return S_OK;
}

// Get's first steps: clear, report no support, Refresh. *fresh is false when
// Get ends here (silently for a non-zero Refresh status).
template <class Component>
HRESULT BeginGet(const VideoComponent<Component>& component,
                 ErrorMask<VIDEO_COLOR_ERROR_CODES>& error, VIDEO_COLOR_ERROR_CODES not_supported,
                 bool* fresh) {
  *fresh = false;
  error.ClearAll();
  // *fresh is still false here, so the caller reads no settings or levels from an unsupported
  // component.
  if (!component.supported()) return error.Assign(not_supported);
  LONG status = 0;
  OVRA_TRY(component.Status(&Component::Refresh, &status));
  *fresh = status == 0;
  return S_OK;
}

// Set's first steps: clear, and NOT_SUPPORTED + SET_FAILED without support.
template <class Component>
bool BeginSet(const VideoComponent<Component>& component, ErrorMask<VIDEO_COLOR_ERROR_CODES>& error,
              VIDEO_COLOR_ERROR_CODES not_supported, VIDEO_COLOR_ERROR_CODES set_failed) {
  error.ClearAll();
  // On false the callers return S_OK, so a client learns of the missing support from get_Error and
  // not from the result of Set.
  if (component.supported()) return true;
  error.Add(not_supported);
  error.Add(set_failed);
  return false;
}

// Positions in kLevels and levels_: brightness, contrast, hue, saturation. Reading, checking and
// writing all use this order.
constexpr std::size_t kStandardOrder[] = {0, 1, 2, 3};

}  // namespace

// ---- standard color correction ----------------------------------------------------

HRESULT CStandardColorCorrection::ReadSettings(bool default_value,
                                               FEATURE_SETTINGS_APP_DRIVER* settings) {
  // The component's modes start at 1 and the enumeration at 0, so mode 1 becomes 0 and mode 2
  // becomes 1. Set adds the 1 back; the two conversions must change together.
  LONG mode = 0;
  OVRA_TRY(
      component_.Call(default_value ? &Component::get_ModeDefault : &Component::get_Mode, &mode));
  *settings = static_cast<FEATURE_SETTINGS_APP_DRIVER>(mode - 1);
  return S_OK;
}

HRESULT CStandardColorCorrection::Get() {
  bool fresh = false;
  OVRA_TRY(BeginGet(component_, error_, VIDEO_COLOR_SCC_NOT_SUPPORTED, &fresh));
  // Without a fresh component the cached settings and levels keep their previous values.
  if (!fresh) return S_OK;
  OVRA_TRY(ReadSettings(false, &feature_settings_));
  OVRA_TRY(ReadSettings(true, &default_feature_settings_));
  return ReadLevels(component_, kLevels, levels_, kStandardOrder);
}

HRESULT CStandardColorCorrection::Set() {
  if (!BeginSet(component_, error_, VIDEO_COLOR_SCC_NOT_SUPPORTED, VIDEO_COLOR_SCC_SET_FAILED)) {
    return S_OK;
  }
  bool valid = true;
  // Limits and settings are both checked before the first write, so invalid input leaves the
  // component's mode and levels as they were.
  OVRA_TRY(LevelsWithinLimits(component_, kLevels, levels_, kStandardOrder, &valid));
  if (Exceeds(feature_settings_, DRIVER) || !valid) error_.Add(VIDEO_COLOR_INVALID_INPUT);
  if (error_.Value() == 0) {
    OVRA_TRY(component_.Call(&Component::put_Mode, static_cast<LONG>(feature_settings_) + 1));
    OVRA_TRY(WriteLevels(component_, kLevels, levels_, kStandardOrder));
  }
  return ApplyAndFinish(component_, error_, VIDEO_COLOR_SCC_SET_FAILED);
}

// The component is asked twice: once for the answer, once for the cache.
HRESULT CStandardColorCorrection::get_FeatureSettings(FEATURE_SETTINGS_APP_DRIVER* settings) {
  // Support is tested before the pointer: on an unsupported feature a null pointer yields the
  // NOT_SUPPORTED bit and not E_POINTER.
  if (!supported()) return error_.Add(VIDEO_COLOR_SCC_NOT_SUPPORTED);
  if (!settings) return E_POINTER;
  OVRA_TRY(ReadSettings(false, settings));
  // The caller's value comes from the first read and the cache from this one. It also replaces a
  // setting that was put but not yet Set, since both live in the same member.
  return ReadSettings(false, &feature_settings_);
}

HRESULT CStandardColorCorrection::get_DefaultFeatureSettings(
    FEATURE_SETTINGS_APP_DRIVER* settings) {
  if (!supported()) return error_.Add(VIDEO_COLOR_SCC_NOT_SUPPORTED);
  if (!settings) return E_POINTER;
  OVRA_TRY(ReadSettings(true, settings));
  return ReadSettings(true, &default_feature_settings_);
}

// ---- total color correction -------------------------------------------------------

namespace {
// Get reads red, blue, green, cyan, magenta, yellow; Set validates and writes
// red, blue, green, yellow, cyan, magenta.
constexpr std::size_t kTotalReadOrder[] = {0, 2, 1, 3, 4, 5};
// The numbers are CTotalColorCorrection::Level values: 0 red, 2 blue, 1 green, 5 yellow, 3 cyan, 4
// magenta. Reordering that enumeration would silently change both sequences.
constexpr std::size_t kTotalWriteOrder[] = {0, 2, 1, 5, 3, 4};
}  // namespace

HRESULT CTotalColorCorrection::ReadEnable() {
  LONG enable = 0;
  OVRA_TRY(component_.Call(&Component::get_Enable, &enable));
  // Only kComponentOn counts as on; any other answer reads as off.
  enable_ = enable == kComponentOn;
  default_ = enable_ ? ENABLE : DISABLE;
  return S_OK;
}

HRESULT CTotalColorCorrection::Get() {
  bool fresh = false;
  OVRA_TRY(BeginGet(component_, error_, VIDEO_COLOR_TCC_NOT_SUPPORTED, &fresh));
  if (!fresh) return S_OK;
  OVRA_TRY(ReadEnable());
  return ReadLevels(component_, kLevels, levels_, kTotalReadOrder);
}

HRESULT CTotalColorCorrection::Set() {
  if (!BeginSet(component_, error_, VIDEO_COLOR_TCC_NOT_SUPPORTED, VIDEO_COLOR_TCC_SET_FAILED)) {
    return S_OK;
  }
  bool valid = true;
  // Checking in write order also fixes which level is asked first, and so which failed call ends
  // the Set.
  OVRA_TRY(LevelsWithinLimits(component_, kLevels, levels_, kTotalWriteOrder, &valid));
  if (!valid) error_.Add(VIDEO_COLOR_INVALID_INPUT);
  if (error_.Value() == 0) {
    // The switch is written before the six levels, and Apply in ApplyAndFinish comes after them
    // all.
    OVRA_TRY(component_.Call(&Component::put_Enable, ComponentSwitch(enable_)));
    OVRA_TRY(WriteLevels(component_, kLevels, levels_, kTotalWriteOrder));
  }
  return ApplyAndFinish(component_, error_, VIDEO_COLOR_TCC_SET_FAILED);
}

// Both ask the component twice, as the other reads of this feature do.
HRESULT CTotalColorCorrection::get_ENABLE(VARIANT_BOOL* enable) {
  if (!supported()) return error_.Add(VIDEO_COLOR_TCC_NOT_SUPPORTED);
  if (!enable) return E_POINTER;
  OVRA_TRY(ReadEnable());
  // The second answer overwrites the first in enable_ and default_, so the caller receives the
  // later one.
  OVRA_TRY(ReadEnable());
  *enable = enable_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTotalColorCorrection::get_Default(DEFAULT_FEATURE_VALUE* value) {
  if (!supported()) return error_.Add(VIDEO_COLOR_TCC_NOT_SUPPORTED);
  if (!value) return E_POINTER;
  OVRA_TRY(ReadEnable());
  OVRA_TRY(ReadEnable());
  *value = default_;
  return S_OK;
}

// ---- input range ------------------------------------------------------------------

HRESULT CInputRange::ReadSettings(bool default_value, INPUT_RANGE* settings) {
  LONG mode = 0;
  OVRA_TRY(component_.Call(
      default_value ? &IVscInputRange::get_ModeDefault : &IVscInputRange::get_Mode, &mode));
  // Mode 1 leaves the range to the application, so the component's range is not read at all. In
  // any other mode the range decides: mode 2 with range 1 gives DRIVER_LIMITED, mode 2 with range
  // 2 gives DRIVER_FULL.
  if (mode == 1) {
    *settings = INPUT_RANGE_APPLICATION;
    return S_OK;
  }
  LONG range = 0;
  OVRA_TRY(component_.Call(
      default_value ? &IVscInputRange::get_RangeDefault : &IVscInputRange::get_Range, &range));
  *settings = range == 1 ? INPUT_RANGE_DRIVER_LIMITED : INPUT_RANGE_DRIVER_FULL;
  return S_OK;
}

HRESULT CInputRange::Get() {
  bool fresh = false;
  OVRA_TRY(BeginGet(component_, error_, VIDEO_COLOR_INPUT_RANGE_NOT_SUPPORTED, &fresh));
  if (!fresh) return S_OK;
  OVRA_TRY(ReadSettings(false, &feature_settings_));
  return ReadSettings(true, &default_feature_settings_);
}

HRESULT CInputRange::Set() {
  if (!BeginSet(component_, error_, VIDEO_COLOR_INPUT_RANGE_NOT_SUPPORTED,
                VIDEO_COLOR_INPUT_RANGE_SET_FAILED)) {
    return S_OK;
  }
  // No separate check of the setting is needed: a value outside the three members ends in the
  // default case before anything is written.
  switch (feature_settings_) {
    case INPUT_RANGE_APPLICATION:
      OVRA_TRY(component_.Call(&IVscInputRange::put_Mode, 1));
      break;
    case INPUT_RANGE_DRIVER_LIMITED:
    case INPUT_RANGE_DRIVER_FULL:
      // The reverse of ReadSettings: both driver settings share mode 2 and differ only in the
      // range, 1 for limited and 2 for full. The application case writes no range.
      OVRA_TRY(component_.Call(&IVscInputRange::put_Mode, 2));
      OVRA_TRY(component_.Call(&IVscInputRange::put_Range,
                               feature_settings_ == INPUT_RANGE_DRIVER_LIMITED ? 1 : 2));
      break;
    default:
      // These bits make ApplyAndFinish skip Apply.
      error_.Add(VIDEO_COLOR_INVALID_INPUT);
      error_.Add(VIDEO_COLOR_INPUT_RANGE_SET_FAILED);
  }
  return ApplyAndFinish(component_, error_, VIDEO_COLOR_INPUT_RANGE_SET_FAILED);
}

HRESULT CInputRange::get_FeatureSettings(INPUT_RANGE* settings) {
  if (!supported()) return error_.Add(VIDEO_COLOR_INPUT_RANGE_NOT_SUPPORTED);
  if (!settings) return E_POINTER;
  // Read once into the cache and copied from there, unlike standard color correction, which asks
  // twice. A setting put but not yet Set is replaced here too.
  OVRA_TRY(ReadSettings(false, &feature_settings_));
  *settings = feature_settings_;
  return S_OK;
}

HRESULT CInputRange::get_DefaultFeatureSettings(INPUT_RANGE* settings) {
  if (!supported()) return error_.Add(VIDEO_COLOR_INPUT_RANGE_NOT_SUPPORTED);
  if (!settings) return E_POINTER;
  OVRA_TRY(ReadSettings(true, &default_feature_settings_));
  *settings = default_feature_settings_;
  return S_OK;
}

// ---- container --------------------------------------------------------------------

HRESULT CVideoColor::EnsureFeaturesAndReadSupport() {
  // All three features must exist before any is asked for its support, so the Ensure calls come
  // first as a group.
  OVRA_TRY(standard_.Ensure());
  OVRA_TRY(total_.Ensure());
  OVRA_TRY(input_range_.Ensure());
  OVRA_TRY(standard_.ReadSupported());
  OVRA_TRY(total_.ReadSupported());
  return input_range_.ReadSupported();
}

HRESULT CVideoColor::Get() {
  // Support is read again on each Get, so the GetIfSupported calls below work from a current
  // answer.
  OVRA_TRY(EnsureFeaturesAndReadSupport());
  OVRA_TRY(standard_.GetIfSupported());
  OVRA_TRY(total_.GetIfSupported());
  return input_range_.GetIfSupported();
}

HRESULT CVideoColor::Set() {
  // Unlike Get, this neither ensures the features nor calls ReadSupported first. A failed call
  // ends the sequence, leaving the later features without their Set.
  OVRA_TRY(standard_.SetIfSupported());
  OVRA_TRY(total_.SetIfSupported());
  return input_range_.SetIfSupported();
}

HRESULT CVideoColor::get_Error(ULONG* error) {
  return HandOut(ExistingChildErrors(standard_, total_, input_range_), error);
}

HRESULT CVideoColor::get_SupportedFeatures(ULONG* features) {
  if (!features) return E_POINTER;
  OVRA_TRY(EnsureFeaturesAndReadSupport());
  // Bits are only ever added to supported_features_, so a feature once reported stays reported for
  // the life of the object.
  if (standard_.supported())
    supported_features_ |= kVideoAnyFeature | kVideoStandardColorCorrection;
  if (total_.supported() || input_range_.supported()) {
    // Either feature brings the standard color correction bit with it: with only the input range
    // supported, the mask still holds all three bits named here.
    supported_features_ |=
        kVideoAnyFeature | kVideoStandardColorCorrection | kVideoTotalColorOrInputRange;
  }
  *features = supported_features_;
  return S_OK;
}

}  // namespace ovra
