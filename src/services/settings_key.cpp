// The settings key search over the device tree.
#include "services/settings_key.h"

#include <optional>
#include <vector>

#include "platform/devices.h"

namespace ovra {

namespace {

constexpr std::string_view kInstanceValueName = "Inst";

REGSAM AccessRights(SettingsKeyAccess access) {
  return access == SettingsKeyAccess::kReadWrite ? (KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY)
                                                 : KEY_READ;
}

// True when the device's driver key has a non-zero "Inst".
bool HasInstanceMarker(const DeviceInfo& device, REGSAM access) {
  RegistryKey driver_key;
  if (OpenDeviceDriverKey(device, access, &driver_key) != ERROR_SUCCESS) return false;
  DWORD instance = 0;
  return driver_key.GetDword(kInstanceValueName, &instance) == ERROR_SUCCESS && instance != 0;
}

// The class whose devices carry the marker: the display adapter class when its
// first present device has it, else the software component class.
GUID SettingsDeviceClass() {
  std::vector<DeviceInfo> adapters;
  if (EnumeratePresentDevices(kDisplayAdapterClass, &adapters) == ERROR_SUCCESS &&
      !adapters.empty() && HasInstanceMarker(adapters.front(), KEY_READ)) {
    return kDisplayAdapterClass;
  }
  return kSoftwareComponentClass;
}

std::optional<DeviceInfo> MarkedDevice(REGSAM access) {
  std::vector<DeviceInfo> devices;
  if (EnumeratePresentDevices(SettingsDeviceClass(), &devices) != ERROR_SUCCESS)
    return std::nullopt;
  for (const DeviceInfo& device : devices)
    if (HasInstanceMarker(device, access)) return device;
  return std::nullopt;
}

LONG OpenThroughDeviceTree(REGSAM access, RegistryKey* key) {
  const std::optional<DeviceInfo> marked = MarkedDevice(access);
  if (!marked) return ERROR_FILE_NOT_FOUND;
  DeviceInfo device;
  if (LONG error = FindDevice(marked->instance_id, &device); error != ERROR_SUCCESS) return error;
  if (device.parent_id.empty()) return ERROR_FILE_NOT_FOUND;
  DeviceInfo parent;
  if (LONG error = FindDevice(device.parent_id, &parent); error != ERROR_SUCCESS) return error;
  return OpenDeviceHardwareKey(parent, access, key);
}

}  // namespace

LONG OpenSettingsKey(SettingsKeyAccess access, RegistryKey* key) {
  const REGSAM rights = AccessRights(access);
  if (OpenThroughDeviceTree(rights, key) == ERROR_SUCCESS) return ERROR_SUCCESS;
  return key->Open(HKEY_LOCAL_MACHINE, kDesktopGammaDefaultKey, rights);
}

}  // namespace ovra
