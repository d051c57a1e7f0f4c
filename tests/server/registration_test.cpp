// Registry entries written and removed by registration, machine-wide and per
// user, the path limits, and the in-process component entries.
#include "server/registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "api/type_library.h"
#include "platform/devices.h"
#include "server/class_table.h"
#include "server/inproc_locator.h"
#include "server_test_support.h"

namespace ovra {
namespace {

using testing_support::KeyExists;
using testing_support::ReadString;
using testing_support::SubKeys;
using testing_support::Values;

// Registers and unregisters the server against a registry store that is fresh for each test, then
// reads the keys back and compares them with literal expectations. RegistrationTest builds the
// options for a scope and a path, and its two Expect helpers walk the server's class table to
// check that the class entries are present or gone. Machine scope lands under HKEY_LOCAL_MACHINE
// and per-user scope under HKEY_CURRENT_USER, while HKEY_CLASSES_ROOT shows the merged result.
// Further tests cover path limits, type library keys and how in-process components are chosen and
// located. SimulatedAdapterTest checks the display adapter that registration can describe as a
// device.
constexpr const char* kServerPath = "/opt/ovra/bin/ovraSDK";
// Both scopes use the same subpath and differ only in the root key, which is why the tests that
// loop over scopes can use this constant with either root.
const std::string kMachineClasses = "Software\\Classes";
const std::string kUserClasses = "Software\\Classes";

std::string ClassKey(const ClassInfo& info) { return "CLSID\\" + FormatGuid(info.clsid); }

// Takes a copy and sorts it, so that comparisons of key and value names do not depend on the order
// in which the registry lists them.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The base fixture opens a new store before each test and closes it afterwards, so no test sees
// keys left by another.
class RegistrationTest : public testing_support::RegistryStoreFixture {
 protected:
  // The components are derived from the executable path, so a test that passes another path also
  // changes where component libraries are looked for.
  RegistrationOptions Options(RegistrationScope scope, std::string path = kServerPath) {
    RegistrationOptions options;
    options.executable_path = std::move(path);
    options.scope = scope;
    options.components = ShippedInprocComponents(options.executable_path);
    return options;
  }

  // Every entry of every class under `root`\`prefix`.
  void ExpectClassEntries(HKEY root, const std::string& prefix, const std::string& path) {
    // Walks the same table for each root, so one helper serves the machine tree, the user tree and
    // the merged view. Pass an empty prefix for HKEY_CLASSES_ROOT, where CLSID sits directly below
    // the root, and "Software\Classes\" for the other two.
    for (const ClassInfo& info : ServerClasses()) {
      SCOPED_TRACE(std::string(info.name));
      const std::string key = prefix + ClassKey(info);
      // VirtualDisplay is the exception in the table: it is expected to have neither an AppID nor
      // a ThreadingModel, and the branches below check both differences.
      const bool virtual_display = info.name == "VirtualDisplay";
      EXPECT_EQ(ReadString(root, key), std::string(info.name) + " Class");
      // Comparing the full list, not just looking for each name, makes a leftover or additional
      // subkey fail the test.
      EXPECT_EQ(Sorted(SubKeys(root, key)),
                (std::vector<std::string>{"LocalServer32", "Programmable", "TypeLib", "Version"}));
      EXPECT_TRUE(SubKeys(root, key + "\\Programmable").empty());
      EXPECT_TRUE(Values(root, key + "\\Programmable").empty());
      // The default value of LocalServer32 is a command line, so the path is quoted to stay one
      // argument when it holds spaces. ServerExecutable holds the bare path.
      EXPECT_EQ(ReadString(root, key + "\\LocalServer32"), "\"" + path + "\"");
      EXPECT_EQ(ReadString(root, key + "\\LocalServer32", "ServerExecutable"), path);
      if (virtual_display) {
        // The empty name stands for the key's default value, so this list means that nothing but
        // the default value is set.
        EXPECT_EQ(Values(root, key), (std::vector<std::string>{""}));
        EXPECT_EQ(Values(root, key + "\\LocalServer32"),
                  (std::vector<std::string>{"", "ServerExecutable"}));
      } else {
        EXPECT_EQ(Sorted(Values(root, key)), (std::vector<std::string>{"", "AppID"}));
        EXPECT_EQ(ReadString(root, key, "AppID"), "{A4F75D5C-55DF-4556-B27F-F4B8C17EE920}");
        EXPECT_EQ(ReadString(root, key + "\\LocalServer32", "ThreadingModel"), "Both");
      }
      // A class points at either the public or the internal library, by its table entry. The GUIDs
      // are written out so that an accidental change of the library constants shows up here.
      const char* library = info.library == LibraryKind::kPublic
                                ? "{B9B176D4-052F-40AB-95C3-5DFE502AFE47}"
                                : "{140B2C8B-D4C0-41ED-950A-9435C80CCAB9}";
      EXPECT_EQ(ReadString(root, key + "\\TypeLib"), library);
      EXPECT_EQ(ReadString(root, key + "\\Version"), "1.0");
    }
  }

  // Checks just the class key itself, since a missing key cannot have subkeys.
  void ExpectNoClassEntries(HKEY root, const std::string& prefix) {
    for (const ClassInfo& info : ServerClasses()) {
      EXPECT_FALSE(KeyExists(root, prefix + ClassKey(info))) << info.name;
    }
  }
};

TEST_F(RegistrationTest, MachineRegistrationWritesEveryClassUnderTheMachineClasses) {
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kMachine)), S_OK);
  ExpectClassEntries(HKEY_LOCAL_MACHINE, kMachineClasses + "\\", kServerPath);
  // The merged view must show the machine entries too, because no per-user entry hides them.
  ExpectClassEntries(HKEY_CLASSES_ROOT, "", kServerPath);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + "\\CLSID"));
  // The AppID script writes nothing.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
}

// The machine tree must not even gain the empty parent keys CLSID and TypeLib, so their absence is
// checked rather than that of single classes.
TEST_F(RegistrationTest, PerUserRegistrationWritesUnderTheUsersClasses) {
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kPerUser)), S_OK);
  ExpectClassEntries(HKEY_CURRENT_USER, kUserClasses + "\\", kServerPath);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineClasses + "\\CLSID"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineClasses + "\\TypeLib"));
}

// Registers from an old path, plants a stray subkey, then registers again from the usual path. The
// second run has to replace the class key as a whole: overwriting values alone would leave
// InprocServer32 behind, and the exact subkey list in ExpectClassEntries would fail.
TEST_F(RegistrationTest, RegisteringTwiceLeavesOneSetOfKeys) {
  for (RegistrationScope scope : {RegistrationScope::kMachine, RegistrationScope::kPerUser}) {
    SCOPED_TRACE(scope == RegistrationScope::kMachine ? "machine" : "per user");
    HKEY root = scope == RegistrationScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    ASSERT_EQ(RegisterServer(Options(scope, "/old/place/ovraSDK")), S_OK);
    // Leftovers a second registration must not keep.
    const std::string zendor = kMachineClasses + "\\" + ClassKey(kClassList[0]);
    RegistryKey stray;
    ASSERT_EQ(stray.Create(root, zendor + "\\InprocServer32"), ERROR_SUCCESS);
    ASSERT_EQ(stray.SetString("Stray", "x"), ERROR_SUCCESS);
    stray.Close();

    ASSERT_EQ(RegisterServer(Options(scope)), S_OK);
    ExpectClassEntries(root, kMachineClasses + "\\", kServerPath);
    // Every class of the class list and the simulated components.
    EXPECT_EQ(SubKeys(root, kMachineClasses + "\\CLSID").size(),
              kClassList.size() + ShippedInprocComponents(kServerPath).size());
    EXPECT_EQ(SubKeys(root, kMachineClasses + "\\TypeLib\\" + FormatGuid(kOvraSdkLibId)),
              (std::vector<std::string>{"1.0"}));
  }
}

// Registers and removes in each scope in turn. The shared CLSID key has to outlive the removal
// because other software keeps its classes there, which the foreign class created first stands
// for.
TEST_F(RegistrationTest, RemovalDeletesClassesTypeLibraryAndComponentsButKeepsClsid) {
  for (RegistrationScope scope : {RegistrationScope::kMachine, RegistrationScope::kPerUser}) {
    SCOPED_TRACE(scope == RegistrationScope::kMachine ? "machine" : "per user");
    HKEY root = scope == RegistrationScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::string prefix = kMachineClasses + "\\";
    // A class of someone else stays.
    RegistryKey other;
    ASSERT_EQ(other.Create(root, prefix + "CLSID\\{00000000-1111-2222-3333-444444444444}"),
              ERROR_SUCCESS);
    other.Close();

    ASSERT_EQ(RegisterServer(Options(scope)), S_OK);
    ASSERT_EQ(UnregisterServer(Options(scope)), S_OK);
    ExpectNoClassEntries(root, prefix);
    EXPECT_FALSE(KeyExists(root, prefix + "CLSID\\" + FormatGuid(kDriverComponentClsid)));
    EXPECT_FALSE(KeyExists(root, prefix + "TypeLib\\" + FormatGuid(kOvraSdkLibId)));
    EXPECT_TRUE(KeyExists(root, prefix + "CLSID"));
    EXPECT_TRUE(KeyExists(root, prefix + "CLSID\\{00000000-1111-2222-3333-444444444444}"));
    // Removing what is not there succeeds.
    EXPECT_EQ(UnregisterServer(Options(scope)), S_OK);
  }
}

// With both scopes registered, the merged view shows the user's path. Once the user's entries are
// removed, the machine's path shows through again, which proves that the machine tree was not
// touched.
TEST_F(RegistrationTest, PerUserRemovalLeavesMachineRegistration) {
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kMachine)), S_OK);
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kPerUser, "/home/u/ovraSDK")), S_OK);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ClassKey(kClassList[0]) + "\\LocalServer32",
                       "ServerExecutable"),
            "/home/u/ovraSDK");
  // The options name the default path although the user entries were written with /home/u/ovraSDK:
  // removal does not depend on the registered path matching.
  ASSERT_EQ(UnregisterServer(Options(RegistrationScope::kPerUser)), S_OK);
  ExpectNoClassEntries(HKEY_CURRENT_USER, kUserClasses + "\\");
  ExpectClassEntries(HKEY_CLASSES_ROOT, "", kServerPath);
}

// The store is new here, so neither the class keys nor their parents exist, and removal still has
// to return S_OK.
TEST_F(RegistrationTest, RemovalWithoutAnyPerUserTreeSucceeds) {
  EXPECT_EQ(UnregisterServer(Options(RegistrationScope::kPerUser)), S_OK);
  EXPECT_EQ(UnregisterServer(Options(RegistrationScope::kMachine)), S_OK);
}

// Single quotes stay as they are: the registered path must name the real file
// so that the server can be started from it.
TEST_F(RegistrationTest, PathWithSingleQuotesIsRegisteredUnchanged) {
  const std::string path = "/home/o'brien/it's here/ovraSDK";
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kPerUser, path)), S_OK);
  const std::string key = ClassKey(kClassList[0]) + "\\LocalServer32";
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key), "\"" + path + "\"");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key, "ServerExecutable"), path);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "TypeLib\\" + FormatGuid(kOvraSdkLibId) + "\\1.0\\0\\" +
                                              std::string(kTypeLibPlatformKey)),
            path);
}

// Builds an absolute path of exactly `length` characters, for lengths of 2 or more. A slash goes
// in at index 50, 100 and so on, which keeps each component at 49 characters or fewer, so only the
// total length can be the reason for a refusal.
std::string PathOfLength(std::size_t length) {
  std::string path = "/";
  while (path.size() < length) path += path.size() % 50 == 0 ? '/' : 'd';
  // Replacing the last character keeps the length and makes sure that the path ends in a file
  // name, not in a slash.
  path.back() = 'x';
  return path;
}

// Pins the boundary from both sides: 259 characters register, 260 do not.
TEST_F(RegistrationTest, PathOf260CharactersOrMoreIsRefused) {
  EXPECT_EQ(RegisterServer(Options(RegistrationScope::kMachine, PathOfLength(260))),
            STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(RegisterServer(Options(RegistrationScope::kMachine, PathOfLength(400))),
            STRSAFE_E_INSUFFICIENT_BUFFER);
  // A refused path must leave no class entry behind, so the length has to be checked before class
  // keys are written or the writes have to be undone.
  ExpectNoClassEntries(HKEY_CLASSES_ROOT, "");

  const std::string longest = PathOfLength(259);
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kMachine, longest)), S_OK);
  ExpectClassEntries(HKEY_CLASSES_ROOT, "", longest);
}

TEST_F(RegistrationTest, LimitCountsCharactersNotBytes) {
  // 258 characters, 2 of them two bytes long.
  std::string path = PathOfLength(256) + "\xC3\xA9\xC3\xA9";
  // The path takes 256 + 2 * 2 = 260 bytes, a count that would be refused if bytes were measured,
  // but it has 258 characters and is accepted.
  EXPECT_EQ(RegisterServer(Options(RegistrationScope::kMachine, path)), S_OK);
}

// A wrong kind of path gives E_INVALIDARG, unlike one that is too long, and it also leaves no
// class entries.
TEST_F(RegistrationTest, RelativeOrEmptyPathIsRefused) {
  EXPECT_EQ(RegisterServer(Options(RegistrationScope::kMachine, "")), E_INVALIDARG);
  EXPECT_EQ(RegisterServer(Options(RegistrationScope::kMachine, "bin/ovraSDK")), E_INVALIDARG);
  ExpectNoClassEntries(HKEY_CLASSES_ROOT, "");
}

TEST_F(RegistrationTest, TypeLibraryKeys) {
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kMachine)), S_OK);
  const std::string version = "TypeLib\\" + FormatGuid(kOvraSdkLibId) + "\\1.0";
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, version), "ovraSDKLib");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, version + "\\FLAGS"), "0");
  // Below the version come the locale, 0 for neutral, and the platform. The value there is the
  // executable itself, as the type library is embedded in it.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, version + "\\0\\" + std::string(kTypeLibPlatformKey)),
            kServerPath);
  // The library stores no help file, so there is no help directory.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, version + "\\HELPDIR"));
  EXPECT_EQ(Sorted(SubKeys(HKEY_CLASSES_ROOT, version)), (std::vector<std::string>{"0", "FLAGS"}));
  // The internal library is not embedded and not registered.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + FormatGuid(kOvraInternalLibId)));
}

// Only the directory part of the help file is stored, without a trailing slash:
// /usr/share/doc/ovra/ovraSDK.txt gives /usr/share/doc/ovra.
TEST_F(RegistrationTest, HelpDirectoryIsTheDirectoryOfTheHelpFile) {
  RegistrationOptions options = Options(RegistrationScope::kPerUser);
  options.type_library_help_file = "/usr/share/doc/ovra/ovraSDK.txt";
  ASSERT_EQ(RegisterServer(options), S_OK);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER,
                       kUserClasses + "\\TypeLib\\" + FormatGuid(kOvraSdkLibId) + "\\1.0\\HELPDIR"),
            "/usr/share/doc/ovra");
}

// Removal takes away version 1.0 and leaves the library's key in place while another version is
// below it. When no other version exists the library key goes as well, as the removal test above
// checks.
TEST_F(RegistrationTest, TypeLibraryRemovalKeepsOtherVersions) {
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kMachine)), S_OK);
  const std::string library = "TypeLib\\" + FormatGuid(kOvraSdkLibId);
  RegistryKey other;
  ASSERT_EQ(other.Create(HKEY_CLASSES_ROOT, library + "\\2.0"), ERROR_SUCCESS);
  other.Close();
  ASSERT_EQ(UnregisterServer(Options(RegistrationScope::kMachine)), S_OK);
  EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, library), (std::vector<std::string>{"2.0"}));
}

// /opt/ovra/bin/ovraSDK has no components beside it: the installed ones are registered.
TEST_F(RegistrationTest, ShippedComponentsAreRegisteredInProcess) {
  ASSERT_EQ(RegisterServer(Options(RegistrationScope::kPerUser)), S_OK);
  // The joined path is normalised because the registered value is compared as text, and two
  // spellings of one directory would not match.
  const std::string installed =
      (std::filesystem::path("/opt/ovra/bin") / kInstalledComponentDirectory)
          .lexically_normal()
          .string();
  // The key is spelled out instead of being built from a constant, so this check does not follow a
  // change of the constants.
  const std::string key = "CLSID\\{223A2D27-0448-4247-B4AC-DE846A23C71E}";
  EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, key).has_value());
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32"),
            installed + "/libovra_sim_driver.so");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Both");
  // The locator has to find the same library that was just read from the key, which ties what
  // registration writes to what loading looks up.
  EXPECT_EQ(FindRegisteredInprocServer(kDriverComponentClsid),
            installed + "/libovra_sim_driver.so");
  EXPECT_EQ(FindRegisteredInprocServer(kSimulatedD3DSettingsClsid),
            installed + "/libovra_sim_d3d.so");
}

// The build tree and the installed tree: components beside the executable are
// the ones registered; without them, those in ${libdir}/ovra seen from ${bindir}.
TEST_F(RegistrationTest, ComponentsAreFoundBesideTheExecutableOrInTheInstalledDirectory) {
  // The tree lies in the fixture's temporary directory, so the test decides which files exist
  // beside the executable. The executable itself is never created, as only its path matters.
  const std::filesystem::path tree = Directory() / "tree";
  const std::filesystem::path bin = tree / "bin";
  std::filesystem::create_directories(bin);
  const std::string executable = (bin / "ovraSDK").string();
  const std::filesystem::path installed = (bin / kInstalledComponentDirectory).lexically_normal();
  EXPECT_EQ(ShippedComponentDirectory(executable, kDriverComponents[0]), installed);
  EXPECT_TRUE(installed.string().starts_with(tree.string())) << installed;
  // An empty file is enough: the choice depends on the library being there, not on whether it can
  // be loaded.
  std::ofstream(bin / "libovra_sim_driver.so") << "";
  EXPECT_EQ(ShippedComponentDirectory(executable, kDriverComponents[0]), bin);
  // Beside is decided by the chosen driver's library.
  EXPECT_EQ(ShippedComponentDirectory(executable, *FindDriverComponent("linux")), installed);
  EXPECT_EQ(ShippedInprocComponents(executable).front().library_path,
            (bin / "libovra_sim_driver.so").string());
}

// Both drivers share one CLSID, so the second round registers over the first in the same store,
// and the name and library read back must be those of the latest choice.
TEST_F(RegistrationTest, TheChosenDriverComponentIsRegisteredUnderTheDriverClsid) {
  struct Row {
    const char* option;
    const char* name;
    const char* library;
  } rows[] = {
      {"linux", "Linux Driver Interface Component", "libovra_linux_driver.so"},
      {"SIMULATED", "Simulated Driver Interface Component", "libovra_sim_driver.so"},
  };
  const std::filesystem::path installed =
      (std::filesystem::path("/opt/ovra/bin") / kInstalledComponentDirectory).lexically_normal();
  for (const Row& row : rows) {
    const DriverComponent* driver = FindDriverComponent(row.option);
    ASSERT_NE(driver, nullptr) << row.option;
    RegistrationOptions options = Options(RegistrationScope::kPerUser);
    options.components = ShippedInprocComponents(options.executable_path, *driver);
    ASSERT_EQ(RegisterServer(options), S_OK) << row.option;
    const std::string key = "CLSID\\" + FormatGuid(kDriverComponentClsid);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key), row.name);
    const std::string library = (installed / row.library).string();
    EXPECT_EQ(FindRegisteredInprocServer(kDriverComponentClsid), library);
    // The description joins name, library and state. Nothing has created the component in this
    // test, hence "not loaded yet".
    EXPECT_EQ(DescribeInprocServerInUse(kDriverComponentClsid),
              std::string(row.name) + " (" + library + "), not loaded yet");
  }
  EXPECT_EQ(FindDriverComponent("bogus"), nullptr);
}

// The executable path is valid here, so the refusal comes from the component's library path alone.
TEST_F(RegistrationTest, ComponentWithRelativeLibraryPathIsRefused) {
  RegistrationOptions options = Options(RegistrationScope::kPerUser);
  options.components = {{kDriverComponentClsid, "Driver", "libovra_sim_driver.so"}};
  EXPECT_EQ(RegisterServer(options), E_INVALIDARG);
}

// An unknown class and an unusable path give the same answer, nothing. The key is missing at
// first, then its default value is overwritten in each round.
TEST_F(RegistrationTest, LocatorAcceptsOnlyAbsolutePaths) {
  const CLSID clsid = MakeGuid("{5E1F0000-0000-0000-0000-000000000001}");
  const std::string key = "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32";
  EXPECT_EQ(FindRegisteredInprocServer(clsid), std::nullopt);
  RegistryKey inproc;
  ASSERT_EQ(inproc.Create(HKEY_CLASSES_ROOT, key), ERROR_SUCCESS);
  // The quoted entry is refused because its first character is a quote, not a slash. The quoting
  // used for LocalServer32 therefore must not be copied to InprocServer32.
  for (const char* relative : {"libthing.so", "./libthing.so", "\"/quoted/libthing.so\"", ""}) {
    ASSERT_EQ(inproc.SetString("", relative), ERROR_SUCCESS);
    EXPECT_EQ(FindRegisteredInprocServer(clsid), std::nullopt) << relative;
  }
  ASSERT_EQ(inproc.SetString("", "/usr/lib/ovra/libthing.so"), ERROR_SUCCESS);
  EXPECT_EQ(FindRegisteredInprocServer(clsid), "/usr/lib/ovra/libthing.so");
}

}  // namespace
}  // namespace ovra

namespace ovra {
namespace {

class SimulatedAdapterTest : public testing_support::RegistryStoreFixture {
 protected:
  // No components are listed, so these tests deal with the adapter description and the server's
  // own entries only.
  static RegistrationOptions Options() {
    RegistrationOptions options;
    options.executable_path = kServerPath;
    options.scope = RegistrationScope::kPerUser;
    options.describe_simulated_adapter = true;
    return options;
  }
  static std::vector<DeviceInfo> Adapters() {
    std::vector<DeviceInfo> adapters;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one. On failure the callers see the size mismatch as well.
    EXPECT_EQ(EnumeratePresentDevices(kDisplayAdapterClass, &adapters), ERROR_SUCCESS);
    return adapters;
  }
};

// The second registration has to notice the adapter described by the first, or two devices would
// be listed. Removal does not undo the description.
TEST_F(SimulatedAdapterTest, RegistrationDescribesTheSimulatedAdapterOnce) {
  ASSERT_EQ(RegisterServer(Options()), S_OK);
  ASSERT_EQ(RegisterServer(Options()), S_OK);
  const auto adapters = Adapters();
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].instance_id, kSimulatedAdapterInstanceId);
  ASSERT_EQ(UnregisterServer(Options()), S_OK);
  EXPECT_EQ(Adapters().size(), 1u) << "removal leaves the machine's description";
}

// Any present adapter of the display class counts as a description, even with another instance id,
// so registration must not add the simulated one next to it.
TEST_F(SimulatedAdapterTest, ADescribedAdapterIsLeftAlone) {
  DeviceDescription own;
  own.instance_id = "PCI\\VEN_1234&DEV_5678\\3&1";
  own.class_guid = kDisplayAdapterClass;
  own.description = "a test adapter";
  ASSERT_EQ(WriteDevice(own, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegisterServer(Options()), S_OK);
  const auto adapters = Adapters();
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].instance_id, own.instance_id);
}

}  // namespace
}  // namespace ovra
