// Registration and removal of the server's registry entries: one key tree per
// class of the class table, the type library, and the in-process components
// that ship next to the server. Machine-wide in the machine layer of
// HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE\Software\Classes), per user under
// HKEY_CURRENT_USER\Software\Classes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "com/guid.h"

namespace ovra {

inline constexpr GUID kServerAppId = MakeGuid("{A4F75D5C-55DF-4556-B27F-F4B8C17EE920}");

// The server executable's paths are limited to this many characters (less one).
inline constexpr std::size_t kMaxServerPathLength = 260;

// The key below TypeLib\{LIBID}\1.0\0 that names the file holding the library,
// for this platform (the counterpart of "win32"/"win64").
inline constexpr std::string_view kTypeLibPlatformKey = sizeof(void*) == 8 ? "linux64" : "linux32";

// An in-process component registered with the server:
// CLSID\{clsid} = name, InprocServer32 = library_path, ThreadingModel = Both.
struct InprocComponent {
  CLSID clsid;
  std::string name;
  std::string library_path;  // absolute
};

// The CLSID every driver component is registered under.
inline constexpr CLSID kDriverComponentClsid = MakeGuid("{223A2D27-0448-4247-B4AC-DE846A23C71E}");
inline constexpr std::string_view kSimulatedDriverLibrary = "libovra_sim_driver.so";
// One library serves every Video Settings Component (api/video_components.h).
inline constexpr std::string_view kSimulatedVideoSettingsLibrary = "libovra_sim_video.so";
inline constexpr CLSID kSimulatedD3DSettingsClsid =
    MakeGuid("{17145609-51B3-4DE6-A384-F049646F85AB}");
inline constexpr std::string_view kSimulatedD3DSettingsLibrary = "libovra_sim_d3d.so";

// The driver components that ship with the server, each registered under the
// driver's CLSID; "/Driver:<option>" picks the one a registration installs.
struct DriverComponent {
  std::string_view option;
  std::string_view name;     // the class key's default value, what `ovractl status` names
  std::string_view library;  // in ShippedComponentDirectory
  bool drives_simulated_adapter;
};
inline constexpr DriverComponent kDriverComponents[] = {
    {"simulated", "Simulated Driver Interface Component", kSimulatedDriverLibrary, true},
    {"linux", "Linux Driver Interface Component", "libovra_linux_driver.so", false},
};
// The row of an option (any letter case); nullptr for an unknown one.
const DriverComponent* FindDriverComponent(std::string_view option);

// Where the installed components lie, relative to the installed executable's
// directory: ${libdir}/ovra seen from ${bindir}, compiled in.
#ifndef OVRA_COMPONENT_DIR_FROM_BINDIR
#define OVRA_COMPONENT_DIR_FROM_BINDIR "../lib/ovra"
#endif
inline constexpr std::string_view kInstalledComponentDirectory = OVRA_COMPONENT_DIR_FROM_BINDIR;

// The directory the shipped components are registered from: beside the
// executable when the driver's library is there (the build tree), else the
// installed one (kInstalledComponentDirectory from the executable's directory,
// so a tree installed under a DESTDIR or moved as a whole registers its own).
std::filesystem::path ShippedComponentDirectory(std::string_view executable_path,
                                                const DriverComponent& driver);

// The components that ship with the server, their libraries in
// ShippedComponentDirectory, the driver being `driver`. The files need not
// exist yet.
std::vector<InprocComponent> ShippedInprocComponents(
    std::string_view executable_path, const DriverComponent& driver = kDriverComponents[0]);

enum class RegistrationScope { kMachine, kPerUser };

struct RegistrationOptions {
  std::string executable_path;  // absolute path of the server executable
  RegistrationScope scope = RegistrationScope::kMachine;
  std::vector<InprocComponent> components;
  // The help-file path stored in the type library; the help directory is its
  // directory part. Ours stores none.
  std::string type_library_help_file;
  // Registration installs the simulated driver together with the display adapter
  // it drives: when the device tree describes no display adapter, the simulated
  // machine's one is written (platform/devices.h). Removal leaves the tree.
  bool describe_simulated_adapter = false;
};

// The AppID script (empty), every class of the class table, the type library,
// then the components (and the simulated adapter, when asked). Stops at the first failure and
// returns it: a registry error as HRESULT_FROM_WIN32, STRSAFE_E_INSUFFICIENT_BUFFER for an
// executable path of 260 or more characters, E_INVALIDARG for a relative one.
HRESULT RegisterServer(const RegistrationOptions& options);

// Removes the class keys, the type library and the components (keys already
// gone count as removed), then runs the (empty) AppID removal script. The
// result of the removal if it failed, else that of the AppID script.
HRESULT UnregisterServer(const RegistrationOptions& options);

// The class registrations alone, for the class-table part of both.
HRESULT RegisterClasses(const RegistrationOptions& options);
HRESULT UnregisterClasses(const RegistrationOptions& options);
HRESULT RegisterServerTypeLibrary(const RegistrationOptions& options);
HRESULT UnregisterServerTypeLibrary(const RegistrationOptions& options);

// The absolute path of the running executable (/proc/self/exe), or empty.
std::string CurrentExecutablePath();

}  // namespace ovra
