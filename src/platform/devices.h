// Device enumeration over the device tree kept in the registry store: present
// devices of a setup class, their driver keys, parents and hardware keys. The
// layout is described in docs/registry.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/guid.h"
#include "com/types.h"
#include "platform/registry.h"

namespace ovra {

inline constexpr GUID kDisplayAdapterClass = MakeGuid("{4D36E968-E325-11CE-BFC1-08002BE10318}");
inline constexpr GUID kSoftwareComponentClass = MakeGuid("{5C4C3332-344D-483C-8739-259E934C9CC8}");

// Key paths under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kDeviceEnumKey = "System\\CurrentControlSet\\Enum";
inline constexpr std::string_view kDeviceClassKey = "System\\CurrentControlSet\\Control\\Class";
// The subkey of a device's instance key that is its hardware key.
inline constexpr std::string_view kHardwareKeyName = "Device Parameters";

// One device as the tree describes it.
struct DeviceInfo {
  std::string instance_id;  // "ENUMERATOR\DEVICE\INSTANCE": the instance ID property
  std::string parent_id;    // the parent's instance ID (Parent property); empty for none
  GUID class_guid{};
  std::string driver;  // "{class guid}\NNNN", relative to kDeviceClassKey; empty for none
  std::vector<std::string> hardware_ids;
  std::string description;
};

// The present devices of a class, in case-insensitive instance ID order. A device
// is present unless its "Present" DWORD is 0. Devices whose keys cannot be read
// are skipped; only a failure to read the tree itself is returned.
LONG EnumeratePresentDevices(const GUID& class_guid, std::vector<DeviceInfo>* devices);

// The device with this instance ID (letter case ignored; the result keeps the
// caller's spelling); ERROR_FILE_NOT_FOUND when there is none. Devices that are
// not present are found too.
LONG FindDevice(std::string_view instance_id, DeviceInfo* device);

// ERROR_FILE_NOT_FOUND when the device has no driver key (or no hardware key).
LONG OpenDeviceDriverKey(const DeviceInfo& device, REGSAM access, RegistryKey* key);
LONG OpenDeviceHardwareKey(const DeviceInfo& device, REGSAM access, RegistryKey* key);

// --- Writing the tree --------------------------------------------------------

struct DeviceDescription {
  std::string instance_id;  // exactly three backslash-separated names
  std::string parent_id;
  GUID class_guid{};
  std::string class_name;  // the class key's "Class" value, written when the class is new
  std::vector<std::string> hardware_ids;
  std::string description;
  bool present = true;
};

// Writes (or rewrites) a device's instance key, its hardware key and its driver
// key, and the class key. A device that already has a driver key keeps it;
// otherwise the first free NNNN of its class is taken. `driver_key` (optional)
// receives the driver key opened for all access, for the caller's values.
LONG WriteDevice(const DeviceDescription& description, RegistryKey* driver_key = nullptr);

// Deletes a device's instance key and its driver key; ERROR_FILE_NOT_FOUND when
// there is no such device.
LONG RemoveDevice(std::string_view instance_id);

// The simulated machine's tree: one display adapter (driver key without "Inst")
// and, as its child, the display settings software component (driver key with
// "Inst" = 1), so that the display adapter's hardware key holds the desktop color
// defaults. Writing it again changes nothing.
inline constexpr std::string_view kSimulatedAdapterInstanceId = "ROOT\\DISPLAY\\0000";
inline constexpr std::string_view kSimulatedSettingsInstanceId = "SWD\\OVRA_DISPLAY_SETTINGS\\0000";
LONG WriteDefaultDeviceTree();

}  // namespace ovra
