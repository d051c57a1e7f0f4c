// Operations 121 (named 32-bit settings) and 120 (named data settings, the
// displays' stored color records among them), for any driver component: a
// component's context derives from SettingsOwner and its table lists these
// handlers. A change that cannot be made persistent is undone and refused.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "com/hresult.h"
#include "components/kit/call_keys.h"
#include "components/kit/settings_store.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/driver_setting.h"

namespace ovra::kit {

// What the settings operations need of a component.
class SettingsOwner {
 public:
  virtual std::map<SettingKey, ULONG>& DriverSettings() = 0;
  virtual std::map<SettingKey, std::vector<BYTE>>& DataSettings() = 0;
  // Saves the settings; false when they could not be made persistent.
  virtual bool PersistSettings() = 0;
  // A color record may be kept only for a display that is connected.
  virtual bool DisplayConnected(ULONG display_id) = 0;

 protected:
  ~SettingsOwner() = default;
};

HRESULT ReadDriverSetting(SettingsOwner& owner, DriverSettingRecord& record);
HRESULT WriteDriverSetting(SettingsOwner& owner, DriverSettingRecord& record);
HRESULT ReadDataSetting(SettingsOwner& owner, DataSettingRecord& record);
HRESULT WriteDataSetting(SettingsOwner& owner, DataSettingRecord& record);

CallKeys DriverSettingKeys(const DriverSettingRecord& record);
// A color record's name gives its display too.
CallKeys DataSettingKeys(const DataSettingRecord& record);

// The display a "<signed decimal ID>ColorEx" name stands for.
std::optional<ULONG> ColorExDisplayOf(const std::u16string& name);

}  // namespace ovra::kit
