// The device tree in the registry store: the default simulated adapter, the
// lookups the settings key search makes, and trees that tests describe.
#include "platform/devices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace ovra {
namespace {

namespace fs = std::filesystem;

// Checks how device entries in the registry store are written, listed, looked up and removed.
// SetUp gives each test a new store in its own temporary directory, so driver key numbers and
// device lists start from nothing. Devices get in through WriteDevice or WriteDefaultDeviceTree,
// or as raw keys set by hand, and are read back through the enumeration, lookup and key-opening
// calls. Some checks open the full registry path instead, which pins where the data is kept and
// not just that writer and reader agree.
class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array, and dir_ can
    // be taken from it only after the call.
    char pattern[] = "/tmp/ovra-devices-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(OpenRegistryStore(dir_ / "registry.db"), ERROR_SUCCESS);
  }
  void TearDown() override {
    // The store's database file lies inside dir_, so the store is closed before the directory is
    // removed.
    CloseRegistryStore();
    fs::remove_all(dir_);
  }

  // Keeps the order of the enumeration, so callers check ordering as well as membership. The
  // status is checked with EXPECT because ASSERT can't be used in a function that returns a value.
  static std::vector<std::string> Ids(const GUID& class_guid) {
    std::vector<DeviceInfo> devices;
    EXPECT_EQ(EnumeratePresentDevices(class_guid, &devices), ERROR_SUCCESS);
    std::vector<std::string> ids;
    for (const DeviceInfo& device : devices) ids.push_back(device.instance_id);
    return ids;
  }

  // Gives 0 when the driver key can't be opened, so a result of 0 does not tell a missing key from
  // a stored zero; a non-zero result proves that the value was read.
  static DWORD Inst(const DeviceInfo& device) {
    RegistryKey driver;
    DWORD inst = 0;
    if (OpenDeviceDriverKey(device, KEY_READ, &driver) != ERROR_SUCCESS) return 0;
    driver.GetDword("Inst", &inst);
    return inst;
  }

  fs::path dir_;
};

// Listing an empty class succeeds with no entries, since Ids expects ERROR_SUCCESS, while asking
// for one device by ID is an error.
TEST_F(DevicesTest, EmptyTreeHasNoDevices) {
  EXPECT_TRUE(Ids(kDisplayAdapterClass).empty());
  DeviceInfo device;
  EXPECT_EQ(FindDevice(kSimulatedAdapterInstanceId, &device), ERROR_FILE_NOT_FOUND);
}

// Walks the tree the way the settings service finds the desktop color defaults:
// adapter class unless its first device's driver key says "Inst", then the first
// device with "Inst", its parent, and the parent's hardware key.
TEST_F(DevicesTest, DefaultTreeLeadsToTheAdaptersHardwareKey) {
  ASSERT_EQ(WriteDefaultDeviceTree(), ERROR_SUCCESS);

  std::vector<DeviceInfo> adapters;
  ASSERT_EQ(EnumeratePresentDevices(kDisplayAdapterClass, &adapters), ERROR_SUCCESS);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].instance_id, kSimulatedAdapterInstanceId);
  // The 0 here is what sends the walk on to the software component class, where the device's
  // driver key answers 1.
  EXPECT_EQ(Inst(adapters[0]), 0u);

  std::vector<DeviceInfo> components;
  ASSERT_EQ(EnumeratePresentDevices(kSoftwareComponentClass, &components), ERROR_SUCCESS);
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(Inst(components[0]), 1u);

  DeviceInfo picked;
  ASSERT_EQ(FindDevice(components[0].instance_id, &picked), ERROR_SUCCESS);
  EXPECT_EQ(picked.parent_id, kSimulatedAdapterInstanceId);
  DeviceInfo parent;
  ASSERT_EQ(FindDevice(picked.parent_id, &parent), ERROR_SUCCESS);

  RegistryKey writable;
  // The value is written through the device call and read back through the literal path, which
  // fixes where a device's hardware key lives: "Device Parameters" under its instance key.
  ASSERT_EQ(OpenDeviceHardwareKey(parent, KEY_READ | KEY_WRITE, &writable), ERROR_SUCCESS);
  ASSERT_EQ(writable.SetDword("HueDefault", 42), ERROR_SUCCESS);
  RegistryKey direct;
  ASSERT_EQ(direct.Open(HKEY_LOCAL_MACHINE,
                        "System\\CurrentControlSet\\Enum\\ROOT\\DISPLAY\\0000\\Device Parameters"),
            ERROR_SUCCESS);
  DWORD hue = 0;
  EXPECT_EQ(direct.GetDword("HueDefault", &hue), ERROR_SUCCESS);
  EXPECT_EQ(hue, 42u);

  // Access is bound to the handle and not to the key: the same value that was just written through
  // the other handle is refused here.
  RegistryKey read_only;
  ASSERT_EQ(OpenDeviceHardwareKey(parent, KEY_READ, &read_only), ERROR_SUCCESS);
  EXPECT_EQ(read_only.SetDword("HueDefault", 1), ERROR_ACCESS_DENIED);
}

// The second call must succeed without adding anything; a repeated write of the adapter would show
// up as another driver key beside "0000".
TEST_F(DevicesTest, DefaultTreeIsWrittenOnce) {
  ASSERT_EQ(WriteDefaultDeviceTree(), ERROR_SUCCESS);
  ASSERT_EQ(WriteDefaultDeviceTree(), ERROR_SUCCESS);
  RegistryKey adapter_class;
  ASSERT_EQ(adapter_class.Open(HKEY_LOCAL_MACHINE,
                               "System\\CurrentControlSet\\Control\\Class\\"
                               "{4D36E968-E325-11CE-BFC1-08002BE10318}"),
            ERROR_SUCCESS);
  std::vector<std::string> driver_keys;
  ASSERT_EQ(adapter_class.SubKeyNames(&driver_keys), ERROR_SUCCESS);
  EXPECT_EQ(driver_keys, std::vector<std::string>{"0000"});
  std::string class_name;
  EXPECT_EQ(adapter_class.GetString("Class", &class_name), ERROR_SUCCESS);
  EXPECT_EQ(class_name, "Display");
}

TEST_F(DevicesTest, DescribedAdaptersAreListedPresentOnlyInIdOrder) {
  // Written in reverse ID order, so a listing in writing order would fail. The third entry has the
  // right class but is not present, and the last is present but of another class; both must stay
  // out of the list.
  const DeviceDescription devices[] = {
      {"PCI\\VEN_0000&DEV_0002\\B",
       "",
       kDisplayAdapterClass,
       "Display",
       {"PCI\\VEN_0000&DEV_0002"},
       "second",
       true},
      {"PCI\\VEN_0000&DEV_0001\\A",
       "",
       kDisplayAdapterClass,
       "Display",
       {"PCI\\VEN_0000&DEV_0001"},
       "first",
       true},
      {"PCI\\VEN_0000&DEV_0003\\C", "", kDisplayAdapterClass, "Display", {}, "unplugged", false},
      {"USB\\OTHER\\0", "", kSoftwareComponentClass, "", {}, "other class", true},
  };
  for (const DeviceDescription& device : devices) {
    ASSERT_EQ(WriteDevice(device), ERROR_SUCCESS) << device.instance_id;
  }
  EXPECT_EQ(Ids(kDisplayAdapterClass),
            (std::vector<std::string>{"PCI\\VEN_0000&DEV_0001\\A", "PCI\\VEN_0000&DEV_0002\\B"}));

  std::vector<DeviceInfo> adapters;
  ASSERT_EQ(EnumeratePresentDevices(kDisplayAdapterClass, &adapters), ERROR_SUCCESS);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].hardware_ids, std::vector<std::string>{"PCI\\VEN_0000&DEV_0001"});
  EXPECT_EQ(adapters[0].description, "first");
  // Driver keys are numbered in the order the devices were written.
  EXPECT_EQ(adapters[0].driver, "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001");
  // B was written first and holds 0000 although it is listed second.
  EXPECT_EQ(adapters[1].driver, "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000");

  DeviceInfo unplugged;
  EXPECT_EQ(FindDevice("pci\\ven_0000&dev_0003\\c", &unplugged), ERROR_SUCCESS)
      << "lookups by instance ID ignore letter case and presence";
  EXPECT_EQ(unplugged.description, "unplugged");

  // Removing a device also removes its driver key, here 0001, and a second removal reports that
  // the device is gone.
  ASSERT_EQ(RemoveDevice("PCI\\VEN_0000&DEV_0001\\A"), ERROR_SUCCESS);
  EXPECT_EQ(Ids(kDisplayAdapterClass), std::vector<std::string>{"PCI\\VEN_0000&DEV_0002\\B"});
  RegistryKey freed;
  EXPECT_EQ(freed.Open(HKEY_LOCAL_MACHINE,
                       "System\\CurrentControlSet\\Control\\Class\\"
                       "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RemoveDevice("PCI\\VEN_0000&DEV_0001\\A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(DevicesTest, HandWrittenTreeIsReadLeniently) {
  // A user may write the tree with any tool: lower-case GUIDs are the same class,
  // and an instance key with an unreadable class is skipped, not fatal.
  RegistryKey key;
  // The one key object is pointed at a new key by each Create, so the Set calls that follow apply
  // to the key created last.
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Enum\\PCI\\GPU\\1"),
            ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("ClassGUID", "{4d36e968-e325-11ce-bfc1-08002be10318}"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Driver", "{4d36e968-e325-11ce-bfc1-08002be10318}\\0007"), ERROR_SUCCESS);
  // PCI\GPU\0 sorts ahead of PCI\GPU\1, so a listing in ID order that stopped at the unreadable
  // class would miss the good device.
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Enum\\PCI\\GPU\\0"),
            ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("ClassGUID", "not a guid"), ERROR_SUCCESS);
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE,
                       "System\\CurrentControlSet\\Control\\Class\\"
                       "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0007"),
            ERROR_SUCCESS);
  // The Driver value spells the GUID in lower case and this key was created in upper case, so
  // reading 3 through Inst shows that the driver path is matched without regard to case.
  ASSERT_EQ(key.SetDword("Inst", 3), ERROR_SUCCESS);

  std::vector<DeviceInfo> adapters;
  ASSERT_EQ(EnumeratePresentDevices(kDisplayAdapterClass, &adapters), ERROR_SUCCESS);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].instance_id, "PCI\\GPU\\1");
  EXPECT_EQ(Inst(adapters[0]), 3u);
  RegistryKey hardware;
  EXPECT_EQ(OpenDeviceHardwareKey(adapters[0], KEY_READ, &hardware), ERROR_FILE_NOT_FOUND)
      << "a hardware key is opened, never made, by a reader";
}

TEST_F(DevicesTest, BadInstanceIds) {
  DeviceDescription device;
  device.class_guid = kDisplayAdapterClass;
  // A valid ID has three non-empty parts between backslashes. These have none, one, two, four, and
  // three with an empty middle. Writing one is an invalid parameter; looking one up is merely not
  // found.
  for (const char* id : {"", "ONE", "ONE\\TWO", "A\\B\\C\\D", "A\\\\C"}) {
    SCOPED_TRACE(id);
    device.instance_id = id;
    EXPECT_EQ(WriteDevice(device), ERROR_INVALID_PARAMETER);
    DeviceInfo found;
    EXPECT_EQ(FindDevice(id, &found), ERROR_FILE_NOT_FOUND);
  }
  // The instance ID is now well formed, so the rejection comes from the parent ID.
  device.instance_id = "A\\B\\C";
  device.parent_id = "bad";
  EXPECT_EQ(WriteDevice(device), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace ovra
