// The settings operations; see settings_operations.h.
#include "components/kit/settings_operations.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "components/kit/operation_row.h"

namespace ovra::kit {
namespace {

bool DataSettingDisplayKnown(SettingsOwner& owner, ULONG selector, const std::u16string& name) {
  if (selector != kDataSettingSelectorColor) return true;
  const auto display = ColorExDisplayOf(name);
  return !display || owner.DisplayConnected(*display);
}

}  // namespace

std::optional<ULONG> ColorExDisplayOf(const std::u16string& name) {
  const std::size_t suffix = std::strlen(kColorExSuffix);
  if (name.size() <= suffix || name.size() - suffix > 11) return std::nullopt;
  std::string text(name.size(), '\0');
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] > 0x7F) return std::nullopt;
    text[i] = static_cast<char>(name[i]);
  }
  if (text.compare(text.size() - suffix, suffix, kColorExSuffix) != 0) return std::nullopt;
  text.resize(text.size() - suffix);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<ULONG>(value);
}

HRESULT ReadDriverSetting(SettingsOwner& owner, DriverSettingRecord& record) {
  const auto name = SettingNameOf(record);
  if (!name) return Refuse(record.header, kDriverErrorInvalidParameter);
  const auto& settings = owner.DriverSettings();
  const auto it = settings.find({record.selector, *name});
  if (it == settings.end()) return Refuse(record.header, kDriverErrorNotFound);
  record.value = it->second;
  return S_OK;
}

HRESULT WriteDriverSetting(SettingsOwner& owner, DriverSettingRecord& record) {
  const auto name = SettingNameOf(record);
  if (!name) return Refuse(record.header, kDriverErrorInvalidParameter);
  auto& settings = owner.DriverSettings();
  const SettingKey key{record.selector, *name};
  const auto previous = settings.find(key);
  const std::optional<ULONG> old =
      previous == settings.end() ? std::nullopt : std::optional<ULONG>(previous->second);
  settings[key] = record.value;
  if (!owner.PersistSettings()) {
    if (old)
      settings[key] = *old;
    else
      settings.erase(key);
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

HRESULT ReadDataSetting(SettingsOwner& owner, DataSettingRecord& record) {
  const auto name = SettingNameOf(record);
  if (!name) return Refuse(record.header, kDriverErrorInvalidParameter);
  if (!DataSettingDisplayKnown(owner, record.selector, *name))
    return Refuse(record.header, kDriverErrorInvalidDisplay);
  const auto& settings = owner.DataSettings();
  const auto it = settings.find({record.selector, *name});
  if (it == settings.end()) return Refuse(record.header, kDriverErrorNotFound);
  record.data.Assign(it->second);
  record.data_length = static_cast<ULONG>(it->second.size());
  return S_OK;
}

HRESULT WriteDataSetting(SettingsOwner& owner, DataSettingRecord& record) {
  const auto name = SettingNameOf(record);
  if (!name) return Refuse(record.header, kDriverErrorInvalidParameter);
  if (record.data_length > kDataSettingCapacity)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  if (!DataSettingDisplayKnown(owner, record.selector, *name))
    return Refuse(record.header, kDriverErrorInvalidDisplay);
  auto& settings = owner.DataSettings();
  const SettingKey key{record.selector, *name};
  std::optional<std::vector<BYTE>> old;
  if (auto it = settings.find(key); it != settings.end()) old = it->second;
  const auto bytes = record.data.Span().first(record.data_length);
  settings[key] = std::vector<BYTE>(bytes.begin(), bytes.end());
  if (!owner.PersistSettings()) {
    if (old)
      settings[key] = std::move(*old);
    else
      settings.erase(key);
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

CallKeys DriverSettingKeys(const DriverSettingRecord& record) {
  return {.selector = record.selector.Get(), .name = record.name.Get()};
}

CallKeys DataSettingKeys(const DataSettingRecord& record) {
  CallKeys keys{.selector = record.selector.Get(), .name = record.name.Get()};
  if (record.selector == kDataSettingSelectorColor) keys.display_id = ColorExDisplayOf(*keys.name);
  return keys;
}

}  // namespace ovra::kit
