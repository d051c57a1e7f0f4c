// The device tree in the registry store: reading devices from
// HKLM\System\CurrentControlSet\Enum and their driver keys under ...\Control\Class.
#include "platform/devices.h"

#include <algorithm>
#include <cstdio>

#include "platform/registry_store.h"

namespace ovra {
namespace {

// Keeps devices as registry keys: an instance key three levels below the Enum key, and a driver
// key below the class key, tied together by the instance's "Driver" value. The read functions open
// the keys again on each call and build a DeviceInfo through ReadDevice, so no state is held in
// memory between calls. WriteDevice creates both keys and links them, and RemoveDevice first reads
// the device back to learn which driver key belongs to it. Instance IDs from callers are checked
// for their three-name shape before they become part of a path.
constexpr int kMaxDriverKeys = 10000;  // NNNN

std::string Join(std::string_view a, std::string_view b) {
  std::string path(a);
  path += '\\';
  path += b;
  return path;
}

// Exactly ENUMERATOR\DEVICE\INSTANCE, each name non-empty.
bool IsValidInstanceId(std::string_view id) {
  int names = 0;
  std::size_t start = 0;
  // Each pass measures one name. "ROOT\DISPLAY\0000" gives lengths 4, 7 and 4, so three names. An
  // empty ID, a doubled backslash or a trailing one yields a length of 0 and fails.
  while (true) {
    std::size_t end = id.find('\\', start);
    std::size_t length = (end == std::string_view::npos ? id.size() : end) - start;
    if (length == 0 || length > kMaxKeyNameLength) return false;
    ++names;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return names == 3;
}

// ClassGUID is the one value a device must have: without it, or with text that does not parse, the
// device counts as unreadable. The result is gathered in a local, so *device is untouched on
// failure.
LONG ReadDevice(const RegistryKey& key, std::string instance_id, DeviceInfo* device) {
  std::string class_text;
  if (LONG code = key.GetString("ClassGUID", &class_text); code != ERROR_SUCCESS) return code;
  std::optional<GUID> class_guid = ParseGuid(class_text);
  if (!class_guid) return ERROR_INVALID_DATA;
  DeviceInfo info;
  info.instance_id = std::move(instance_id);
  info.class_guid = *class_guid;
  // The remaining values are optional.
  key.GetString("Parent", &info.parent_id);
  key.GetString("Driver", &info.driver);
  key.GetMultiString("HardwareID", &info.hardware_ids);
  key.GetString("DeviceDesc", &info.description);
  *device = std::move(info);
  return ERROR_SUCCESS;
}

// The starting value of 1 stands for a key without "Present"; the read's result code is ignored on
// purpose of that default.
bool IsPresent(const RegistryKey& key) {
  DWORD present = 1;
  key.GetDword("Present", &present);
  return present != 0;
}

}  // namespace

// Walks enumerator, device and instance keys in three nested loops. The output is cleared first
// and filled only at the end, so a caller that gets an error code sees an empty list, not a
// partial one.
LONG EnumeratePresentDevices(const GUID& class_guid, std::vector<DeviceInfo>* devices) {
  if (devices == nullptr) return ERROR_INVALID_PARAMETER;
  devices->clear();
  RegistryKey enum_key;
  LONG code = enum_key.Open(HKEY_LOCAL_MACHINE, kDeviceEnumKey, KEY_READ);
  if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // no devices at all
  if (code != ERROR_SUCCESS) return code;

  std::vector<DeviceInfo> found;
  std::vector<std::string> enumerators;
  // A failure at this top level is returned, while one further down only skips the branch it
  // occurs in.
  if (code = enum_key.SubKeyNames(&enumerators); code != ERROR_SUCCESS) return code;
  for (const std::string& enumerator : enumerators) {
    RegistryKey enumerator_key;
    std::vector<std::string> device_names;
    // An enumerator that cannot be opened or listed drops out with all its devices; the others are
    // still visited.
    if (enumerator_key.Open(enum_key.Handle(), enumerator) != ERROR_SUCCESS ||
        enumerator_key.SubKeyNames(&device_names) != ERROR_SUCCESS) {
      continue;
    }
    for (const std::string& device_name : device_names) {
      RegistryKey device_key;
      std::vector<std::string> instances;
      if (device_key.Open(enumerator_key.Handle(), device_name) != ERROR_SUCCESS ||
          device_key.SubKeyNames(&instances) != ERROR_SUCCESS) {
        continue;
      }
      for (const std::string& instance : instances) {
        RegistryKey instance_key;
        if (instance_key.Open(device_key.Handle(), instance) != ERROR_SUCCESS) continue;
        DeviceInfo info;
        // The three tests run in order, so an absent device is passed over before its other values
        // are read, and the class is compared only once ReadDevice has filled info.
        if (!IsPresent(instance_key) ||
            ReadDevice(instance_key, enumerator + '\\' + device_name + '\\' + instance, &info) !=
                ERROR_SUCCESS ||
            !(info.class_guid == class_guid)) {
          continue;
        }
        found.push_back(std::move(info));
      }
    }
  }
  // The registry lists each level in folded order already; sort the whole ID so
  // "A\B" and "A_\B" cannot interleave by level.
  std::stable_sort(found.begin(), found.end(), [](const DeviceInfo& a, const DeviceInfo& b) {
    return FoldName(a.instance_id) < FoldName(b.instance_id);
  });
  *devices = std::move(found);
  return ERROR_SUCCESS;
}

LONG FindDevice(std::string_view instance_id, DeviceInfo* device) {
  if (device == nullptr) return ERROR_INVALID_PARAMETER;
  // Without this check a shorter ID such as "ROOT\DISPLAY" would open a device-level key, which is
  // no instance. A malformed ID is reported like one that does not exist.
  if (!IsValidInstanceId(instance_id)) return ERROR_FILE_NOT_FOUND;
  RegistryKey key;
  if (LONG code = key.Open(HKEY_LOCAL_MACHINE, Join(kDeviceEnumKey, instance_id), KEY_READ);
      code != ERROR_SUCCESS) {
    return code;
  }
  return ReadDevice(key, std::string(instance_id), device);
}

LONG OpenDeviceDriverKey(const DeviceInfo& device, REGSAM access, RegistryKey* key) {
  if (key == nullptr) return ERROR_INVALID_PARAMETER;
  // Closed before any other test, so a failed call does not leave the caller holding the key of an
  // earlier device.
  key->Close();
  if (device.driver.empty()) return ERROR_FILE_NOT_FOUND;
  return key->Open(HKEY_LOCAL_MACHINE, Join(kDeviceClassKey, device.driver), access);
}

LONG OpenDeviceHardwareKey(const DeviceInfo& device, REGSAM access, RegistryKey* key) {
  if (key == nullptr) return ERROR_INVALID_PARAMETER;
  key->Close();
  if (!IsValidInstanceId(device.instance_id)) return ERROR_FILE_NOT_FOUND;
  // For ROOT\DISPLAY\0000 the path is System\CurrentControlSet\Enum\ROOT\DISPLAY\0000\Device
  // Parameters.
  return key->Open(HKEY_LOCAL_MACHINE,
                   Join(Join(kDeviceEnumKey, device.instance_id), kHardwareKeyName), access);
}

LONG WriteDevice(const DeviceDescription& description, RegistryKey* driver_key) {
  if (!IsValidInstanceId(description.instance_id) ||
      (!description.parent_id.empty() && !IsValidInstanceId(description.parent_id))) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::string class_text = FormatGuid(description.class_guid);

  RegistryKey class_key;
  DWORD disposition = 0;
  if (LONG code = class_key.Create(HKEY_LOCAL_MACHINE, Join(kDeviceClassKey, class_text),
                                   KEY_ALL_ACCESS, &disposition);
      code != ERROR_SUCCESS) {
    return code;
  }
  if (disposition == REG_CREATED_NEW_KEY && !description.class_name.empty()) {
    if (LONG code = class_key.SetString("", description.class_name); code != ERROR_SUCCESS) {
      return code;
    }
    if (LONG code = class_key.SetString("Class", description.class_name); code != ERROR_SUCCESS) {
      return code;
    }
  }

  RegistryKey instance_key;
  if (LONG code =
          instance_key.Create(HKEY_LOCAL_MACHINE, Join(kDeviceEnumKey, description.instance_id));
      code != ERROR_SUCCESS) {
    return code;
  }

  // Keep an existing driver key of the same class; otherwise take the first free number.
  std::string driver;
  if (instance_key.GetString("Driver", &driver) == ERROR_SUCCESS) {
    std::string prefix = FoldName(class_text + '\\');
    if (FoldName(driver).rfind(prefix, 0) != 0) driver.clear();
  }
  if (driver.empty()) {
    for (int number = 0; number < kMaxDriverKeys && driver.empty(); ++number) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d", number);
      RegistryKey probe;
      LONG code = probe.Open(class_key.Handle(), name, KEY_READ);
      if (code == ERROR_FILE_NOT_FOUND) {
        driver = class_text + '\\' + name;
      } else if (code != ERROR_SUCCESS) {
        return code;
      }
    }
    if (driver.empty()) return ERROR_NO_MORE_ITEMS;
  }
  RegistryKey new_driver_key;
  if (LONG code = new_driver_key.Create(HKEY_LOCAL_MACHINE, Join(kDeviceClassKey, driver));
      code != ERROR_SUCCESS) {
    return code;
  }

  RegistryKey hardware_key;
  LONG code = hardware_key.Create(instance_key.Handle(), kHardwareKeyName);
  if (code == ERROR_SUCCESS) code = instance_key.SetString("ClassGUID", class_text);
  if (code == ERROR_SUCCESS && !description.class_name.empty()) {
    code = instance_key.SetString("Class", description.class_name);
  }
  if (code == ERROR_SUCCESS) code = instance_key.SetString("Driver", driver);
  if (code == ERROR_SUCCESS) {
    code = description.parent_id.empty() ? instance_key.DeleteValue("Parent")
                                         : instance_key.SetString("Parent", description.parent_id);
    if (code == ERROR_FILE_NOT_FOUND) code = ERROR_SUCCESS;
  }
  if (code == ERROR_SUCCESS && !description.hardware_ids.empty()) {
    code = instance_key.SetMultiString("HardwareID", description.hardware_ids);
  }
  if (code == ERROR_SUCCESS) code = instance_key.SetString("DeviceDesc", description.description);
  if (code == ERROR_SUCCESS) code = instance_key.SetDword("Present", description.present ? 1 : 0);
  if (code == ERROR_SUCCESS && !description.description.empty()) {
    code = new_driver_key.SetString("DriverDesc", description.description);
  }
  if (code == ERROR_SUCCESS && driver_key != nullptr) *driver_key = std::move(new_driver_key);
  return code;
}

LONG RemoveDevice(std::string_view instance_id) {
  DeviceInfo device;
  if (LONG code = FindDevice(instance_id, &device); code != ERROR_SUCCESS) return code;
  if (!device.driver.empty()) {
    // The driver key goes first because its path is stored in the instance key. If this deletion
    // fails, the instance key is still there and the call can be repeated. A driver key that is
    // already gone is no error.
    LONG code = RegDeleteTree(HKEY_LOCAL_MACHINE, Join(kDeviceClassKey, device.driver));
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return code;
  }
  return RegDeleteTree(HKEY_LOCAL_MACHINE, Join(kDeviceEnumKey, device.instance_id));
}

// Both devices go through WriteDevice, which keeps a driver key of the same class, so a second run
// reuses the same driver numbers.
LONG WriteDefaultDeviceTree() {
  DeviceDescription adapter;
  adapter.instance_id = kSimulatedAdapterInstanceId;
  adapter.parent_id = "HTREE\\ROOT\\0";
  adapter.class_guid = kDisplayAdapterClass;
  adapter.class_name = "Display";
  adapter.hardware_ids = {"OVRA\\SIMULATED_DISPLAY_ADAPTER"};
  adapter.description = "Simulated Display Adapter";
  if (LONG code = WriteDevice(adapter); code != ERROR_SUCCESS) return code;

  DeviceDescription settings;
  settings.instance_id = kSimulatedSettingsInstanceId;
  settings.parent_id = kSimulatedAdapterInstanceId;
  settings.class_guid = kSoftwareComponentClass;
  settings.class_name = "SoftwareComponent";
  settings.hardware_ids = {"SWC\\OVRA_DISPLAY_SETTINGS"};
  settings.description = "Display Settings Component";
  RegistryKey driver_key;
  if (LONG code = WriteDevice(settings, &driver_key); code != ERROR_SUCCESS) return code;
  // "Inst" belongs in the driver key, not the instance key, which is why the settings component
  // asks WriteDevice for that key and the adapter does not.
  return driver_key.SetDword("Inst", 1);
}

}  // namespace ovra
