// Video scaling, gamut compression and the video gamut container.
#include "video/video_scaling_gamut.h"

namespace ovra {

// ---- scaling ----------------------------------------------------------------------

namespace {
// Moves scaling and gamut compression settings between cached members and their components. Get
// refreshes a component and copies its values into the members; Set checks the members, sends them
// with put calls and ends with Apply, whose status tells whether the change took hold. Get and Set
// clear the error mask first, while the property getters leave earlier bits in place. CVideoGamut
// keeps the compression object in a slot and forwards to it. The numbers in these arrays index
// kLevels and levels_ through the Level enum, so reordering that enum means rewriting them.
constexpr std::size_t kScalingReadOrder[] = {0, 1, 2};
// Validated as horizontal stretch factor, vertical crop, uniform scale region;
// written as vertical crop, horizontal stretch factor, uniform scale region.
constexpr std::size_t kScalingValidationOrder[] = {2, 0, 1};
constexpr std::size_t kScalingWriteOrder[] = {0, 2, 1};
}  // namespace

HRESULT CVideoScaling::ReadEnable() {
  LONG enable = 0;
  OVRA_TRY(component_.Call(&Component::get_Enable, &enable));
  // Just the value kComponentOn counts as on; another non-zero answer reads as off.
  enable_ = enable == kComponentOn;
  return S_OK;
}

HRESULT CVideoScaling::ReadDefault() {
  LONG value = 0;
  OVRA_TRY(component_.Call(&Component::get_EnableDefault, &value));
  default_ = value == kComponentOn ? ENABLE : DISABLE;
  return S_OK;
}

HRESULT CVideoScaling::Get() {
  error_.ClearAll();
  if (!supported()) return error_.Assign(VIDEO_SCALING_NOT_SUPPORTED);
  LONG status = 0;
  OVRA_TRY(component_.Status(&Component::Refresh, &status));
  // A non-zero refresh status still returns S_OK with no error bit, and the members keep the
  // values they had before.
  if (status != 0) return S_OK;
  OVRA_TRY(ReadEnable());
  OVRA_TRY(ReadDefault());
  for (std::size_t index : kScalingReadOrder)
    OVRA_TRY(ReadLevel(component_, kLevels[index], levels_[index]));
  return S_OK;
}

HRESULT CVideoScaling::Set() {
  error_.ClearAll();
  if (!supported()) {
    error_.Add(VIDEO_SCALING_NOT_SUPPORTED);
    return error_.Add(VIDEO_SCALING_SET_FAILED);
  }
  for (std::size_t index : kScalingValidationOrder) {
    bool valid = true;
    OVRA_TRY(LevelWithinLimits(component_, kLevels[index], levels_[index].value, &valid));
    // The loop goes on after a bad level, but one bad level is enough to keep the whole set from
    // the component.
    if (!valid) error_.Add(VIDEO_SCALING_INVALID_INPUT);
  }
  if (error_.Value() == 0) {
    OVRA_TRY(component_.Call(&Component::put_Enable, ComponentSwitch(enable_)));
    for (std::size_t index : kScalingWriteOrder) {
      OVRA_TRY(component_.Call(kLevels[index].put, levels_[index].value));
    }
    LONG status = 0;
    OVRA_TRY(component_.Status(&Component::Apply, &status));
    if (status != 0) error_.Add(VIDEO_SCALING_SET_FAILED);
  }
  // Invalid input ends up with both VIDEO_SCALING_INVALID_INPUT and VIDEO_SCALING_SET_FAILED while
  // the method returns S_OK, so callers have to read Error.
  if (error_.Value() != 0) error_.Add(VIDEO_SCALING_SET_FAILED);
  return S_OK;
}

HRESULT CVideoScaling::get_ENABLE(VARIANT_BOOL* enable) {
  // Support is tested before the pointer, so on an unsupported object a null argument adds the
  // error bit and does not reach the E_POINTER return.
  if (!supported()) return error_.Add(VIDEO_SCALING_NOT_SUPPORTED);
  if (!enable) return E_POINTER;
  // The answer comes from the component and replaces enable_, including a put_ENABLE value that
  // Set has not sent yet.
  OVRA_TRY(ReadEnable());
  *enable = enable_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVideoScaling::get_Default(DEFAULT_FEATURE_VALUE* value) {
  if (!supported()) return error_.Add(VIDEO_SCALING_NOT_SUPPORTED);
  if (!value) return E_POINTER;
  OVRA_TRY(ReadDefault());
  *value = default_;
  return S_OK;
}

// ---- gamut compression ------------------------------------------------------------

// 0 is no compression; otherwise the component is asked again, and 1 is
// relative while every other answer is perceptual.
HRESULT CGamutCompression::ReadSettings(bool default_value, GAMUT_COMPRESSION_SETTINGS* settings) {
  const auto read = default_value ? &IVscGamutCompression::get_CompressionDefault
                                  : &IVscGamutCompression::get_Compression;
  LONG compression = 0;
  OVRA_TRY(component_.Call(read, &compression));
  if (compression == 0) {
    *settings = DISABLE_GAMUT_COMPRESSION;
    return S_OK;
  }
  // This second answer decides: 1 gives RELATIVE_COMPRESSION, while 2, or a 0 that arrives only
  // now, gives PERCEPTUAL_COMPRESSION.
  OVRA_TRY(component_.Call(read, &compression));
  *settings = compression == 1 ? RELATIVE_COMPRESSION : PERCEPTUAL_COMPRESSION;
  return S_OK;
}

HRESULT CGamutCompression::Get() {
  error_.ClearAll();
  if (!supported()) return error_.Assign(VIDEO_GAMUT_COMPRESSION_NOT_SUPPORTED);
  LONG status = 0;
  OVRA_TRY(component_.Status(&IVscGamutCompression::Refresh, &status));
  if (status != 0) return S_OK;
  OVRA_TRY(ReadSettings(false, &feature_settings_));
  return ReadSettings(true, &default_feature_settings_);
}

HRESULT CGamutCompression::Set() {
  error_.ClearAll();
  if (!supported()) {
    error_.Add(VIDEO_GAMUT_COMPRESSION_NOT_SUPPORTED);
    return error_.Add(VIDEO_GAMUT_COMPRESSION_SET_FAILED);
  }
  // Negative values count as too large.
  if (static_cast<ULONG>(feature_settings_) > static_cast<ULONG>(PERCEPTUAL_COMPRESSION)) {
    // For example, -1 turns into 4294967295 as ULONG and is rejected here, before a put call
    // reaches the component.
    error_.Add(VIDEO_GAMUT_INVALID_INPUT);
    return error_.Add(VIDEO_GAMUT_COMPRESSION_SET_FAILED);
  }
  // The component has a separate switch, derived here from the setting; the setting itself is sent
  // too, even when it is DISABLE_GAMUT_COMPRESSION.
  const bool compress = feature_settings_ != DISABLE_GAMUT_COMPRESSION;
  OVRA_TRY(component_.Call(&IVscGamutCompression::put_Enable, ComponentSwitch(compress)));
  OVRA_TRY(component_.Call(&IVscGamutCompression::put_Compression,
                           static_cast<LONG>(feature_settings_)));
  LONG status = 0;
  OVRA_TRY(component_.Status(&IVscGamutCompression::Apply, &status));
  if (status != 0) error_.Add(VIDEO_GAMUT_COMPRESSION_SET_FAILED);
  return S_OK;
}

HRESULT CGamutCompression::get_FeatureSettings(GAMUT_COMPRESSION_SETTINGS* settings) {
  if (!supported()) return error_.Add(VIDEO_GAMUT_COMPRESSION_NOT_SUPPORTED);
  if (!settings) return E_POINTER;
  OVRA_TRY(ReadSettings(false, &feature_settings_));
  *settings = feature_settings_;
  return S_OK;
}

HRESULT CGamutCompression::get_DefaultFeatureSettings(GAMUT_COMPRESSION_SETTINGS* settings) {
  if (!supported()) return error_.Add(VIDEO_GAMUT_COMPRESSION_NOT_SUPPORTED);
  if (!settings) return E_POINTER;
  OVRA_TRY(ReadSettings(true, &default_feature_settings_));
  *settings = default_feature_settings_;
  return S_OK;
}

// ---- gamut container --------------------------------------------------------------

HRESULT CVideoGamut::Get() {
  // Support is read again on each call, before GetIfSupported acts on it.
  OVRA_TRY(compression_.Ensure());
  OVRA_TRY(compression_.ReadSupported());
  return compression_.GetIfSupported();
}

HRESULT CVideoGamut::get_SupportedFeatures(ULONG* features) {
  if (!features) return E_POINTER;
  OVRA_TRY(compression_.Ensure());
  OVRA_TRY(compression_.ReadSupported());
  // The bit is added and not taken away again, so it stays in later answers of this object.
  if (compression_.supported()) supported_features_ |= kVideoGamutCompression;
  *features = supported_features_;
  return S_OK;
}

}  // namespace ovra
