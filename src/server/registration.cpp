// The registry entries of the server: class keys, type library keys and the
// shipped in-process components, written and removed key by key.
#include "server/registration.h"

#include <unistd.h>

#include <filesystem>

#include "api/type_library.h"
#include "api/video_components.h"
#include "com/result.h"
#include "com/typeinfo.h"
#include "platform/devices.h"
#include "platform/registry.h"
#include "server/class_table.h"

namespace ovra {
namespace {

// Writes and removes the server's registry entries below Software\Classes, for the machine or the
// current user as options.scope says. RegisterServer writes the classes, then the type library,
// then the in-process components and, if asked, a default device tree; UnregisterServer removes
// the first three and leaves the device tree alone. The first failure ends the run and nothing is
// rolled back, so entries already written stay. Running a registration again replaces them.
constexpr std::string_view kVirtualDisplayName = "VirtualDisplay";

// Success (0) becomes S_OK, so a registry result can be returned directly; ERROR_FILE_NOT_FOUND
// (2) becomes 0x80070002.
HRESULT FromRegistry(LONG code) { return HRESULT_FROM_WIN32(code); }

// Deleting what is not there is not a failure of removal.
HRESULT DeleteTreeIfPresent(RegistryKey& parent, std::string_view sub_key) {
  LONG code = parent.DeleteTree(sub_key);
  if (code == ERROR_FILE_NOT_FOUND) return S_OK;
  return FromRegistry(code);
}

// The root the class tree is written under: the machine layer of
// HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE\Software\Classes) or the user's layer
// (HKEY_CURRENT_USER\Software\Classes). Writing through the merged view instead
// would send a machine registration into the user's tree wherever a per-user
// registration already exists.
class ClassesRootKey {
 public:
  // For writing: creates the key when missing.
  LONG Create(RegistrationScope scope) { return key_.Create(RootOf(scope), kClassesPath); }
  // For removal: ERROR_FILE_NOT_FOUND when there is no such tree at all.
  LONG Open(RegistrationScope scope) {
    // Full access because subkeys are deleted through this key. Opening instead of creating keeps
    // a removal from leaving an empty tree behind.
    return key_.Open(RootOf(scope), kClassesPath, KEY_ALL_ACCESS);
  }
  HKEY Handle() const { return key_.Handle(); }

 private:
  static constexpr std::string_view kClassesPath = "Software\\Classes";
  static HKEY RootOf(RegistrationScope scope) {
    return scope == RegistrationScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  }
  RegistryKey key_;
};

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx). For the two bytes C3
// A9 of one accented letter, C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so the result
// is 1.
std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

HRESULT CheckExecutablePath(std::string_view path) {
  // The longest accepted path has kMaxServerPathLength - 1 characters, not bytes. Length is tested
  // first, so an overlong relative path reports the length error.
  if (CharacterCount(path) >= kMaxServerPathLength) return STRSAFE_E_INSUFFICIENT_BUFFER;
  // The empty case also catches a failed CurrentExecutablePath, which returns an empty string.
  if (path.empty() || path.front() != '/') return E_INVALIDARG;
  return S_OK;
}

// The AppID scripts write and remove nothing; the AppID value on each class key
// is part of the class registration.
HRESULT RunAppIdScript(bool /*registering*/) { return S_OK; }

std::string LibraryIdFor(const ClassInfo& info) {
  return FormatGuid(info.library == LibraryKind::kPublic ? kOvraSdkLibId : kOvraInternalLibId);
}

// Writes `name` = `value` (the default value for an empty name) on a new subkey.
HRESULT CreateKeyWithDefault(RegistryKey& parent, std::string_view sub_key, std::string_view value,
                             RegistryKey* created = nullptr) {
  RegistryKey key;
  if (LONG code = key.Create(parent.Handle(), sub_key); code != ERROR_SUCCESS) {
    return FromRegistry(code);
  }
  if (LONG code = key.SetString("", value); code != ERROR_SUCCESS) return FromRegistry(code);
  // Hands the open key to the caller for further values and subkeys; after a failure *created is
  // left as it was.
  if (created != nullptr) *created = std::move(key);
  return S_OK;
}

HRESULT RegisterClassKeys(HKEY root, const ClassInfo& info, const std::string& path) {
  const bool with_threading_and_app_id = info.name != kVirtualDisplayName;
  const std::string clsid = FormatGuid(info.clsid);

  RegistryKey clsid_root;
  if (LONG code = clsid_root.Create(root, "CLSID"); code != ERROR_SUCCESS)
    return FromRegistry(code);
  // Re-created from scratch, so a second registration leaves one set of keys.
  OVRA_TRY(DeleteTreeIfPresent(clsid_root, clsid));

  RegistryKey class_key;
  std::string class_name = std::string(info.name) + " Class";
  if (HRESULT hr = CreateKeyWithDefault(clsid_root, clsid, class_name, &class_key); FAILED(hr)) {
    return hr;
  }
  RegistryKey programmable;
  if (LONG code = programmable.Create(class_key.Handle(), "Programmable"); code != ERROR_SUCCESS) {
    return FromRegistry(code);
  }
  RegistryKey local_server;
  if (HRESULT hr =
          CreateKeyWithDefault(class_key, "LocalServer32", "\"" + path + "\"", &local_server);
      FAILED(hr)) {
    return hr;
  }
  if (LONG code = local_server.SetString("ServerExecutable", path); code != ERROR_SUCCESS) {
    return FromRegistry(code);
  }
  if (with_threading_and_app_id) {
    if (LONG code = local_server.SetString("ThreadingModel", "Both"); code != ERROR_SUCCESS) {
      return FromRegistry(code);
    }
    if (LONG code = class_key.SetString("AppID", FormatGuid(kServerAppId)); code != ERROR_SUCCESS) {
      return FromRegistry(code);
    }
  }
  if (HRESULT hr = CreateKeyWithDefault(class_key, "TypeLib", LibraryIdFor(info)); FAILED(hr)) {
    return hr;
  }
  return CreateKeyWithDefault(class_key, "Version", "1.0");
}

// A missing CLSID key and a missing class key both count as removed, so removal can be repeated.
HRESULT RemoveClsidKey(HKEY root, const CLSID& clsid) {
  RegistryKey clsid_root;
  LONG code = clsid_root.Open(root, "CLSID", KEY_ALL_ACCESS);
  if (code == ERROR_FILE_NOT_FOUND) return S_OK;
  if (code != ERROR_SUCCESS) return FromRegistry(code);
  return DeleteTreeIfPresent(clsid_root, FormatGuid(clsid));
}

std::string TypeLibVersion(const TypeLibrary& library) {
  return std::to_string(library.major_version) + "." + std::to_string(library.minor_version);
}

HRESULT RegisterComponentKeys(HKEY root, const InprocComponent& component) {
  if (component.library_path.empty() || component.library_path.front() != '/') return E_INVALIDARG;
  const std::string clsid = FormatGuid(component.clsid);
  RegistryKey clsid_root;
  if (LONG code = clsid_root.Create(root, "CLSID"); code != ERROR_SUCCESS)
    return FromRegistry(code);
  OVRA_TRY(DeleteTreeIfPresent(clsid_root, clsid));
  RegistryKey class_key;
  if (HRESULT hr = CreateKeyWithDefault(clsid_root, clsid, component.name, &class_key);
      FAILED(hr)) {
    return hr;
  }
  RegistryKey inproc;
  if (HRESULT hr =
          CreateKeyWithDefault(class_key, "InprocServer32", component.library_path, &inproc);
      FAILED(hr)) {
    return hr;
  }
  return FromRegistry(inproc.SetString("ThreadingModel", "Both"));
}

}  // namespace

const DriverComponent* FindDriverComponent(std::string_view option) {
  for (const DriverComponent& driver : kDriverComponents) {
    // The loop variable is a reference, so the address returned is that of the table row and not
    // of a copy.
    if (NamesEqual(driver.option, option)) return &driver;
  }
  return nullptr;
}

std::filesystem::path ShippedComponentDirectory(std::string_view executable_path,
                                                const DriverComponent& driver) {
  const std::filesystem::path beside = std::filesystem::path(executable_path).parent_path();
  std::error_code ignored;
  if (std::filesystem::exists(beside / driver.library, ignored)) return beside;
  return (beside / kInstalledComponentDirectory).lexically_normal();
}

std::vector<InprocComponent> ShippedInprocComponents(std::string_view executable_path,
                                                     const DriverComponent& driver) {
  const std::filesystem::path directory = ShippedComponentDirectory(executable_path, driver);
  std::vector<InprocComponent> components = {
      {kDriverComponentClsid, std::string(driver.name), (directory / driver.library).string()},
      {kSimulatedD3DSettingsClsid, "Simulated 3D Settings Component",
       (directory / kSimulatedD3DSettingsLibrary).string()},
  };
  for (const VideoSettingsComponentInfo& video : kVideoSettingsComponents) {
    components.push_back({video.clsid, "Simulated " + std::string(video.name),
                          (directory / kSimulatedVideoSettingsLibrary).string()});
  }
  return components;
}

HRESULT RegisterClasses(const RegistrationOptions& options) {
  // Comes before the root is created, so a rejected path changes nothing in the registry.
  OVRA_TRY(CheckExecutablePath(options.executable_path));
  ClassesRootKey root;
  if (LONG code = root.Create(options.scope); code != ERROR_SUCCESS) return FromRegistry(code);
  for (const ClassInfo& info : ServerClasses()) {
    if (HRESULT hr = RegisterClassKeys(root.Handle(), info, options.executable_path); FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterClasses(const RegistrationOptions& options) {
  ClassesRootKey root;
  LONG code = root.Open(options.scope);
  // Without a classes tree in this scope there is nothing to remove, which counts as success.
  if (code == ERROR_FILE_NOT_FOUND) return S_OK;
  if (code != ERROR_SUCCESS) return FromRegistry(code);
  for (const ClassInfo& info : ServerClasses()) {
    OVRA_TRY(RemoveClsidKey(root.Handle(), info.clsid));
  }
  return S_OK;
}

HRESULT RegisterServerTypeLibrary(const RegistrationOptions& options) {
  OVRA_TRY(CheckExecutablePath(options.executable_path));
  const TypeLibrary& library = OvraSdkTypeLibrary();
  ClassesRootKey root;
  if (LONG code = root.Create(options.scope); code != ERROR_SUCCESS) return FromRegistry(code);
  RegistryKey library_key;
  if (LONG code = library_key.Create(root.Handle(), "TypeLib\\" + FormatGuid(library.libid));
      code != ERROR_SUCCESS) {
    return FromRegistry(code);
  }
  const std::string version = TypeLibVersion(library);
  OVRA_TRY(DeleteTreeIfPresent(library_key, version));
  RegistryKey version_key;
  if (HRESULT hr = CreateKeyWithDefault(library_key, version, library.name, &version_key);
      FAILED(hr)) {
    return hr;
  }
  OVRA_TRY(CreateKeyWithDefault(version_key, "FLAGS", "0"));
  std::string file_key = "0\\" + std::string(kTypeLibPlatformKey);
  if (HRESULT hr = CreateKeyWithDefault(version_key, file_key, options.executable_path);
      FAILED(hr)) {
    return hr;
  }
  std::string help_directory =
      std::filesystem::path(options.type_library_help_file).parent_path().string();
  if (!help_directory.empty()) {
    if (HRESULT hr = CreateKeyWithDefault(version_key, "HELPDIR", help_directory); FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterServerTypeLibrary(const RegistrationOptions& options) {
  const TypeLibrary& library = OvraSdkTypeLibrary();
  ClassesRootKey root;
  LONG code = root.Open(options.scope);
  if (code == ERROR_FILE_NOT_FOUND) return S_OK;
  if (code != ERROR_SUCCESS) return FromRegistry(code);
  RegistryKey type_libs;
  code = type_libs.Open(root.Handle(), "TypeLib", KEY_ALL_ACCESS);
  if (code == ERROR_FILE_NOT_FOUND) return S_OK;
  if (code != ERROR_SUCCESS) return FromRegistry(code);
  const std::string libid = FormatGuid(library.libid);
  {
    RegistryKey library_key;
    code = library_key.Open(type_libs.Handle(), libid, KEY_ALL_ACCESS);
    if (code == ERROR_FILE_NOT_FOUND) return S_OK;
    if (code != ERROR_SUCCESS) return FromRegistry(code);
    OVRA_TRY(DeleteTreeIfPresent(library_key, TypeLibVersion(library)));
    std::vector<std::string> remaining;
    if (code = library_key.SubKeyNames(&remaining); code != ERROR_SUCCESS)
      return FromRegistry(code);
    // Other versions of the library keep the shared key.
    if (!remaining.empty()) return S_OK;
  }
  return DeleteTreeIfPresent(type_libs, libid);
}

namespace {

// A device tree that already describes a display adapter is the user's or a
// test's description of the machine and is left as it is.
HRESULT DescribeSimulatedAdapter() {
  std::vector<DeviceInfo> adapters;
  LONG code = EnumeratePresentDevices(kDisplayAdapterClass, &adapters);
  // A device class that is not found means no adapter is described yet, so the default tree is
  // written below.
  if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return FromRegistry(code);
  if (!adapters.empty()) return S_OK;
  return FromRegistry(WriteDefaultDeviceTree());
}

}  // namespace

HRESULT RegisterServer(const RegistrationOptions& options) {
  OVRA_TRY(RunAppIdScript(true));
  OVRA_TRY(RegisterClasses(options));
  OVRA_TRY(RegisterServerTypeLibrary(options));
  ClassesRootKey root;
  if (LONG code = root.Create(options.scope); code != ERROR_SUCCESS) return FromRegistry(code);
  for (const InprocComponent& component : options.components) {
    // Runs after the executable path has passed its check in RegisterClasses, so paths derived
    // from it by ShippedInprocComponents start from an absolute directory.
    OVRA_TRY(RegisterComponentKeys(root.Handle(), component));
  }
  if (options.describe_simulated_adapter) return DescribeSimulatedAdapter();
  return S_OK;
}

HRESULT UnregisterServer(const RegistrationOptions& options) {
  OVRA_TRY(UnregisterClasses(options));
  OVRA_TRY(UnregisterServerTypeLibrary(options));
  ClassesRootKey root;
  LONG code = root.Open(options.scope);
  if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return FromRegistry(code);
  // A missing tree skips the components but does not return, so the AppID step below still runs.
  if (code == ERROR_SUCCESS) {
    for (const InprocComponent& component : options.components) {
      // Only the CLSID matters here; the component's name and library path are not compared with
      // what is registered.
      OVRA_TRY(RemoveClsidKey(root.Handle(), component.clsid));
    }
  }
  return RunAppIdScript(false);
}

std::string CurrentExecutablePath() {
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminating zero and cuts a long path without an error, so a completely
  // filled buffer is treated as a failure. The longest path returned is therefore 4095 bytes.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace ovra
