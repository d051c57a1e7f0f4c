// The Linux Driver Interface Component's driver: answers the driver operations
// (Read/Write of an operation code and a fixed-size record) from the kernel's
// display interfaces. What the kernel cannot do for an ordinary user is
// answered "not supported" (E_NOTIMPL, status byte 1, driver error 3) with its
// reason logged once, never with a success that did nothing. Named and data
// settings are kept in its own state file under $OVRA_HOME.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "com/hresult.h"
#include "components/kit/operation_row.h"
#include "components/kit/settings_operations.h"
#include "components/kit/settings_store.h"
#include "components/linux_driver/kms_source.h"
#include "components/linux_driver/link_state.h"
#include "components/linux_driver/linux_roots.h"
#include "components/linux_driver/session/session_backend.h"

namespace ovra::linux_driver {

struct LinuxDriverOptions {
  LinuxRoots roots;
  std::filesystem::path state_file;  // empty: settings live in memory only
  std::unique_ptr<KmsSource> kms;    // nullptr: KMS through libdrm
  LinkSeams links;                   // the I2C buses and the clock of their waits
};

// The state file under a home directory.
std::filesystem::path LinuxDriverStateFile(const std::filesystem::path& home);

class LinuxDriver {
 public:
  // `warning` is set when a damaged state file was put aside.
  explicit LinuxDriver(LinuxDriverOptions options, std::string* warning = nullptr);
  // Roots from OVRA_LINUX_ROOT, the state under OVRA_HOME (or its defaults).
  static std::unique_ptr<LinuxDriver> CreateFromEnvironment(std::string* warning);

  LinuxDriver(const LinuxDriver&) = delete;
  LinuxDriver& operator=(const LinuxDriver&) = delete;

  // Both answer E_POINTER for a null record of non-zero size, E_INVALIDARG for
  // a size other than the operation's (record untouched), E_NOTIMPL for what
  // is not supported, E_FAIL with status byte 1 and a driver error code for a
  // refused input.
  HRESULT Read(ULONG operation, ULONG size, BYTE* record);
  HRESULT Write(ULONG operation, ULONG size, BYTE* record);

  // What the operations work on; public for the handlers of the table.
  struct State final : kit::SettingsOwner {
    State(LinuxRoots kernel_roots, std::unique_ptr<KmsSource> kms_source,
          kit::SettingsStore settings_store, LinkState link_state)
        : roots(std::move(kernel_roots)),
          kms(std::move(kms_source)),
          store(std::move(settings_store)),
          links(std::move(link_state)) {}

    LinuxRoots roots;
    std::unique_ptr<KmsSource> kms;
    kit::SettingsStore store;
    kit::StoredSettings settings;
    std::set<std::string> logged;  // reasons already logged, each said once
    LinkState links;
    // The display server of the session, when one was chosen (session/).
    std::unique_ptr<session::SessionBackend> session;
    // The edid file of each display ID read, kept until a hot-plug (at most
    // kMaxKeptEdidFiles), and the storage of the EDID read last.
    std::map<ULONG, std::filesystem::path> edid_files;
    std::string edid;
    // The edid file of a display ID's connector; nullptr when no connector could have it.
    const std::filesystem::path* EdidFileOf(ULONG display_id);
    void LogOnce(const std::string& line);
    // Saves the settings; false, with the reason logged, when that fails.
    bool Persist();

    std::map<kit::SettingKey, ULONG>& DriverSettings() override { return settings.driver_settings; }
    std::map<kit::SettingKey, std::vector<BYTE>>& DataSettings() override {
      return settings.data_settings;
    }
    bool PersistSettings() override { return Persist(); }
    bool DisplayConnected(ULONG display_id) override;
  };

  // The operations, a row each (components/kit/operation_row.h).
  using OperationRow = kit::OperationRow<State>;

  // Rows of a display server's backend, asked before the kernel's: a call
  // goes to the backend's row when it has a handler for the call's direction,
  // else to the kernel's row. The rows must outlive the driver.
  void SetSessionOperations(std::span<const OperationRow> rows);

  // Sends what the display server owns through `backend`: its rows
  // (session_operations.h) go before the kernel's.
  void SetSession(std::unique_ptr<session::SessionBackend> backend);
  // A connector reported a hot-plug: the monitors' kept capability replies are
  // dropped (another monitor may stand there now), and so are the kept
  // connector paths; the kernel's roots are looked at again (RecheckKernelRoots).
  void Hotplugged();

 private:
  HRESULT Call(kit::CallKind kind, ULONG operation, ULONG size, BYTE* record);

  std::mutex mutex_;
  State state_;
  std::span<const OperationRow> session_operations_;
};

// The kernel's row of an operation (nullptr when it has none), for a session
// row that hands a call on.
const LinuxDriver::OperationRow* KernelOperationRow(ULONG code);

}  // namespace ovra::linux_driver
