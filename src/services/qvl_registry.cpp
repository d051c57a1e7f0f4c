// The settings registry service.
#include "services/qvl_registry.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "api/internal/service_access.h"
#include "com/bstr.h"
#include "platform/registry.h"
#include "services/desktop_color_defaults.h"
#include "services/settings_key.h"

namespace ovra {

namespace {

// Named driver settings: selector and value name.
struct NamedSetting {
  ULONG selector;
  // A view that owns no text, so the characters must outlive the constant; the string literals
  // below do.
  std::string_view name;
};

// The name and selector are sent to the driver, so changing either one addresses a different
// setting. NumGammaBits is the one entry here under the general selector.
constexpr NamedSetting kSupportedDPP{kSettingSelectorPostProcessing, "SupportedDPP"};
constexpr NamedSetting kEnabledDPP{kSettingSelectorPostProcessing, "EnabledDPP"};
constexpr NamedSetting kEnabledManualMode{kSettingSelectorPostProcessing, "EnabledManualMode"};
constexpr NamedSetting kAmbientKelvin{kSettingSelectorPostProcessing, "AmbientKelvin"};
constexpr NamedSetting kAmbientLux{kSettingSelectorPostProcessing, "AmbientLux"};
constexpr NamedSetting kBrightness{kSettingSelectorPostProcessing, "Brightness"};
constexpr NamedSetting kSkinTone{kSettingSelectorPostProcessing, "SkinTone"};
constexpr NamedSetting kSupportedCustomLUT{kSettingSelectorPostProcessing, "SupportedCustomLUT"};
constexpr NamedSetting kCustomLUTDepth{kSettingSelectorPostProcessing, "CustomLUTDepth"};
constexpr NamedSetting kCustomLUTVersion{kSettingSelectorPostProcessing, "CustomLUTVersion"};
constexpr NamedSetting kNumGammaBits{kSettingSelectorGeneral, "NumGammaBits"};

// Returned by GetCustomLUTDepth when the accessor was reached but the read failed.
constexpr LONG kCustomLUTDepthWhenUnread = 17;

// The value field keeps its initial state, which is what ReadSetting returns if the accessor
// writes nothing into the record.
DriverSettingRecord SettingRecord(const NamedSetting& setting) {
  DriverSettingRecord record{};
  record.selector = setting.selector;
  record.name.SetAscii(setting.name);
  return record;
}

// The result of a named-setting read: the accessor's HRESULT and the stored
// 32-bit value, which is taken whatever that result. No value when there is no
// accessor to ask.
struct SettingRead {
  HRESULT result;
  std::optional<ULONG> value;
};

// Callers test `value` to learn whether there was an accessor and `result` to learn whether the
// read worked. Testing only `value` would take a failed read for a good one.
SettingRead ReadSetting(const NamedSetting& setting) {
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return {E_POINTER, std::nullopt};
  DriverSettingRecord record = SettingRecord(setting);
  const HRESULT hr = accessor->GetDriverSetting(&record);
  return {hr, record.value.Get()};
}

HRESULT ReadLongSetting(const NamedSetting& setting, LONG* value) {
  if (!value) return E_POINTER;
  const SettingRead read = ReadSetting(setting);
  // A failed read still overwrites *value with what the record holds; only a missing accessor
  // leaves it unchanged. The cast keeps the bits, so 0xFFFFFFFF reads as -1.
  if (read.value) *value = static_cast<LONG>(*read.value);
  return read.result;
}

// Flags read as 1 (not VARIANT_TRUE) exactly when the driver stores 1.
HRESULT ReadFlagSetting(const NamedSetting& setting, VARIANT_BOOL* flag) {
  if (!flag) return E_POINTER;
  const SettingRead read = ReadSetting(setting);
  if (read.value) *flag = *read.value == 1 ? 1 : 0;
  return read.result;
}

// Gets the accessor anew for each call, as ReadSetting does, and holds none between calls.
HRESULT WriteSetting(const NamedSetting& setting, ULONG value) {
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return E_POINTER;
  DriverSettingRecord record = SettingRecord(setting);
  record.value = value;
  return accessor->SetDriverSetting(record);
}

// The cast keeps the bit pattern of negative numbers: -1 goes out as 0xFFFFFFFF, and
// ReadLongSetting turns that back into -1.
HRESULT WriteLongSetting(const NamedSetting& setting, LONG value) {
  return WriteSetting(setting, static_cast<ULONG>(value));
}

// VARIANT_TRUE goes out sign-extended, as 0xFFFFFFFF.
HRESULT WriteFlagSetting(const NamedSetting& setting, VARIANT_BOOL flag) {
  return WriteSetting(setting, static_cast<ULONG>(static_cast<LONG>(flag)));
}

// Shared by GetColorEx and SetColorEx so that both address the same setting, with the display ID
// in the name and the length of one ColorCurvesRecord.
DataSettingRecord ColorExRecord(ULONG display_id) {
  DataSettingRecord record{};
  record.selector = kDataSettingSelectorColor;
  record.name.Set(ColorExSettingName(display_id));
  record.data_length = static_cast<ULONG>(sizeof(ColorCurvesRecord));
  return record;
}

// The signed cast follows the way Windows defines its root keys. HKEY_LOCAL_MACHINE, for instance,
// is 0x80000002 taken as a LONG and sign-extended in a 64-bit handle.
HKEY RootKey(ULONG root) { return HKeyFromRootValue(static_cast<LONG>(root)); }

// Up to four bytes of the value, over the bytes already in `bytes`.
HRESULT ReadFourBytes(ULONG root, BSTR sub_key, BSTR value_name, BYTE (&bytes)[4]) {
  RegistryKey key;
  if (key.Open(RootKey(root), Utf8FromBstr(sub_key), KEY_READ) != ERROR_SUCCESS) return E_FAIL;
  // Tells the query how much room there is. A value longer than four bytes therefore fails, while
  // a shorter one succeeds and leaves the remaining bytes as the caller filled them.
  DWORD size = sizeof(bytes);
  // The value's type is not checked, so any value of up to four bytes is taken as raw bytes.
  if (RegQueryValueEx(key.Handle(), Utf8FromBstr(value_name), nullptr, bytes, &size) !=
      ERROR_SUCCESS) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT WriteDword(ULONG root, BSTR sub_key, BSTR value_name, DWORD value) {
  RegistryKey key;
  // Reading opens an existing key only; writing goes through Create, so a missing key is made
  // instead of causing a failure.
  if (key.Create(RootKey(root), Utf8FromBstr(sub_key), KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  // Lays the bytes out from lowest to highest whatever the host's order, as DwordFromBytes
  // expects: 0x12345678 becomes 78 56 34 12.
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  // Floats and signed numbers also arrive here as plain 32-bit patterns, so they too are stored as
  // REG_DWORD.
  if (RegSetValueEx(key.Handle(), Utf8FromBstr(value_name), REG_DWORD, bytes, sizeof(bytes)) !=
      ERROR_SUCCESS) {
    return E_FAIL;
  }
  return S_OK;
}

DWORD DwordFromBytes(const BYTE (&bytes)[4]) {
  // Each byte is widened to DWORD before the shift. A BYTE would be promoted to int, and shifting
  // that by 24 could run into the sign bit.
  return DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) |
         (DWORD{bytes[3]} << 24);
}

// A DWORD default of the settings key; nothing when the key or value is missing.
std::optional<DWORD> ReadDwordDefault(std::string_view name) {
  RegistryKey key;
  // A missing key and a missing value look the same to the callers, and the hue and saturation
  // getters turn both into 0.
  if (OpenSettingsKey(SettingsKeyAccess::kRead, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  if (key.GetDword(name, &value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// A text default of the settings key, parsed; E_FAIL (and *value unchanged)
// when the key or value is missing, too long, or not a number.
template <class Parser>
HRESULT ReadTextDefault(std::string_view name, Parser parse, LONG* value) {
  if (!value) return E_POINTER;
  RegistryKey key;
  if (OpenSettingsKey(SettingsKeyAccess::kRead, &key) != ERROR_SUCCESS) return E_FAIL;
  std::string text;
  if (key.GetString(name, &text) != ERROR_SUCCESS) return E_FAIL;
  // The limit counts UTF-16 units, so the text is converted just to measure it; its UTF-8 length
  // can be larger. Exactly 259 units pass and 260 fail.
  if (Utf16FromUtf8(text).size() > kDefaultTextCapacity) return E_FAIL;
  const std::optional<LONG> parsed = parse(text);
  if (!parsed) return E_FAIL;
  *value = *parsed;
  return S_OK;
}

}  // namespace

HRESULT CQVLRegistry::ReadDwordValue(ULONG root, BSTR sub_key, BSTR value_name, DWORD* value) {
  if (!value) return E_POINTER;
  // Loads the caller's value first, because a shorter registry value replaces only the low bytes.
  // With 0x11223344 passed in and a single stored byte 0xAA, the result is 0x112233AA.
  BYTE bytes[4] = {static_cast<BYTE>(*value), static_cast<BYTE>(*value >> 8),
                   static_cast<BYTE>(*value >> 16), static_cast<BYTE>(*value >> 24)};
  const HRESULT hr = ReadFourBytes(root, sub_key, value_name, bytes);
  if (SUCCEEDED(hr)) *value = DwordFromBytes(bytes);
  return hr;
}

HRESULT CQVLRegistry::WriteDwordValue(ULONG root, BSTR sub_key, BSTR value_name, ULONG value) {
  return WriteDword(root, sub_key, value_name, value);
}

HRESULT CQVLRegistry::ReadFloatValue(ULONG root, BSTR sub_key, BSTR value_name, DOUBLE* value) {
  if (!value) return E_POINTER;
  // Starts from zeros and not from the caller's value, so a shorter registry value is filled up
  // with zero bytes.
  BYTE bytes[4] = {};
  const HRESULT hr = ReadFourBytes(root, sub_key, value_name, bytes);
  // The four bytes are the bit pattern of a single-precision float, not an integer to convert:
  // 0x3F800000 reads as 1.0.
  if (SUCCEEDED(hr)) *value = static_cast<DOUBLE>(std::bit_cast<float>(DwordFromBytes(bytes)));
  return hr;
}

HRESULT CQVLRegistry::WriteFloatValue(ULONG root, BSTR sub_key, BSTR value_name, DOUBLE value) {
  return WriteDword(root, sub_key, value_name, std::bit_cast<DWORD>(static_cast<float>(value)));
}

HRESULT CQVLRegistry::WriteLongValue(ULONG root, BSTR sub_key, BSTR value_name, LONG value) {
  return WriteDword(root, sub_key, value_name, static_cast<DWORD>(value));
}

HRESULT CQVLRegistry::GetSupportedDPP(VARIANT_BOOL* supported) {
  return ReadFlagSetting(kSupportedDPP, supported);
}
HRESULT CQVLRegistry::GetEnabledDPP(VARIANT_BOOL* enabled) {
  return ReadFlagSetting(kEnabledDPP, enabled);
}
HRESULT CQVLRegistry::GetEnabledManualMode(VARIANT_BOOL* enabled) {
  return ReadFlagSetting(kEnabledManualMode, enabled);
}
HRESULT CQVLRegistry::GetAmbientKelvin(LONG* kelvin) {
  return ReadLongSetting(kAmbientKelvin, kelvin);
}
HRESULT CQVLRegistry::GetAmbientLux(LONG* lux) { return ReadLongSetting(kAmbientLux, lux); }
HRESULT CQVLRegistry::GetBrightness(LONG* brightness) {
  return ReadLongSetting(kBrightness, brightness);
}
HRESULT CQVLRegistry::GetSkinTone(LONG* skin_tone) { return ReadLongSetting(kSkinTone, skin_tone); }
HRESULT CQVLRegistry::GetSupportedCustomLUT(VARIANT_BOOL* supported) {
  return ReadFlagSetting(kSupportedCustomLUT, supported);
}

// Does not use ReadLongSetting, which would hand out the record's value after a failed read. Here
// the caller gets 17 in that case, together with the failure code.
HRESULT CQVLRegistry::GetCustomLUTDepth(LONG* depth) {
  if (!depth) return E_POINTER;
  const SettingRead read = ReadSetting(kCustomLUTDepth);
  // Without an accessor the fallback does not apply and *depth stays as it was.
  if (!read.value) return read.result;
  *depth = SUCCEEDED(read.result) ? static_cast<LONG>(*read.value) : kCustomLUTDepthWhenUnread;
  return read.result;
}

HRESULT CQVLRegistry::SetEnabledDPP(VARIANT_BOOL enabled) {
  return WriteFlagSetting(kEnabledDPP, enabled);
}
HRESULT CQVLRegistry::SetEnabledManualMode(VARIANT_BOOL enabled) {
  return WriteFlagSetting(kEnabledManualMode, enabled);
}
HRESULT CQVLRegistry::SetAmbientKelvin(LONG kelvin) {
  return WriteLongSetting(kAmbientKelvin, kelvin);
}
HRESULT CQVLRegistry::SetAmbientLux(LONG lux) { return WriteLongSetting(kAmbientLux, lux); }
HRESULT CQVLRegistry::SetBrightness(LONG brightness) {
  return WriteLongSetting(kBrightness, brightness);
}
HRESULT CQVLRegistry::SetSkinTone(LONG skin_tone) { return WriteLongSetting(kSkinTone, skin_tone); }
HRESULT CQVLRegistry::GetCustomLUTVersion(LONG* version) {
  return ReadLongSetting(kCustomLUTVersion, version);
}
HRESULT CQVLRegistry::SetSkinToneValue(LONG skin_tone) { return SetSkinTone(skin_tone); }

HRESULT CQVLRegistry::GetHueDefault(LONG* hue) {
  if (!hue) return E_POINTER;
  // A missing key, a missing value and a hue above 360 all give 0 with S_OK, so the caller cannot
  // tell them from a stored 0.
  const std::optional<DWORD> stored = ReadDwordDefault(kHueDefaultName);
  *hue = stored ? HueDefaultFromDword(*stored) : 0;
  return S_OK;
}

HRESULT CQVLRegistry::GetColorEx(ULONG display_id, ColorCurvesRecord* color) {
  if (!color) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return E_POINTER;
  DataSettingRecord record = ColorExRecord(display_id);
  const HRESULT hr = accessor->GetDriverDataSetting(&record);
  if (SUCCEEDED(hr))
    std::memcpy(AsBytes(*color).data(), record.data.bytes, sizeof(ColorCurvesRecord));
  return hr;
}

// Unlike the hue, the stored DWORD gets no range check and is only reread as signed, so 0xFFFFFFFF
// comes back as -1.
HRESULT CQVLRegistry::GetSaturationDefault(LONG* saturation) {
  if (!saturation) return E_POINTER;
  const std::optional<DWORD> stored = ReadDwordDefault(kSaturationDefaultName);
  *saturation = stored ? static_cast<LONG>(*stored) : 0;
  return S_OK;
}

// The text defaults report a missing or unusable value as E_FAIL and leave the output alone, where
// hue and saturation would give 0 and S_OK.
HRESULT CQVLRegistry::GetBrightnessDefault(LONG* brightness) {
  return ReadTextDefault(kBrightnessDefaultName, ParseIntegerDefault, brightness);
}
HRESULT CQVLRegistry::GetContrastDefault(LONG* contrast) {
  return ReadTextDefault(kContrastDefaultName, ParseIntegerDefault, contrast);
}
HRESULT CQVLRegistry::GetGammaDefault(LONG* gamma) {
  return ReadTextDefault(kGammaDefaultName, ParseGammaDefault, gamma);
}

HRESULT CQVLRegistry::SetColorEx(ULONG display_id, const ColorCurvesRecord* color) {
  if (!color) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return E_POINTER;
  DataSettingRecord record = ColorExRecord(display_id);
  record.data.Assign(AsBytes(*color));
  // The accessor takes the record by value, so only its HRESULT comes back and the caller's curves
  // are not changed.
  return accessor->SetDriverDataSetting(record);
}

HRESULT CQVLRegistry::GetNumGammaBits(LONG* bits) { return ReadLongSetting(kNumGammaBits, bits); }

}  // namespace ovra
