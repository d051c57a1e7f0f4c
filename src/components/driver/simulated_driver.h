// The simulated Driver Interface Component: answers the driver operations
// (Read/Write of an operation code and a fixed-size record) from a machine
// model, keeps named settings under $OVRA_HOME, injects faults on request and
// journals every call. The COM component wraps one instance of this class.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "com/hresult.h"
#include "components/driver/call_journal.h"
#include "components/driver/fault_injector.h"
#include "components/driver/machine_profile.h"
#include "components/driver/operation_table.h"
#include "components/kit/settings_store.h"

namespace ovra::sim {

struct SimulatedDriverOptions {
  std::optional<std::filesystem::path> machine_file;  // nullopt: the built-in machine
  std::filesystem::path home;                         // empty: settings are not kept
  std::filesystem::path journal_file;                 // empty: in-memory journal only
};

class SimulatedDriver;

// The state file of the simulated driver under a home directory.
std::filesystem::path DriverStateFile(const std::filesystem::path& home);

struct SimulatedDriverResult {
  std::unique_ptr<SimulatedDriver> driver;
  std::string error;    // why no driver was made (a bad profile names its field)
  std::string warning;  // set when a damaged state file was put aside
};

class SimulatedDriver {
 public:
  // `state_file` empty: settings live in memory only. The profile's fault rules
  // are installed; saved settings are loaded over the profile's.
  explicit SimulatedDriver(MachineProfile profile, std::filesystem::path state_file = {},
                           std::string* warning = nullptr);

  SimulatedDriver(const SimulatedDriver&) = delete;
  SimulatedDriver& operator=(const SimulatedDriver&) = delete;

  static SimulatedDriverResult Create(const SimulatedDriverOptions& options);
  // Options from OVRA_MACHINE, OVRA_HOME (or its defaults) and OVRA_SIM_JOURNAL.
  static SimulatedDriverResult CreateFromEnvironment();

  // The two calls of the component. Both answer:
  //   E_POINTER     record is null while size is not 0;
  //   E_NOTIMPL     unknown operation, or no read/write for it (the header says
  //                 not supported, components/kit/dispatcher.h);
  //   E_INVALIDARG  size differs from the operation's record size (record untouched);
  //   E_FAIL        the input was refused: status byte 1, driver error code why;
  //   or what an injected fault says.
  HRESULT Read(ULONG operation, ULONG size, BYTE* record);
  HRESULT Write(ULONG operation, ULONG size, BYTE* record);

  FaultInjector& faults() { return faults_; }
  CallJournal& journal() { return journal_; }

  // Called after a call that changed what broadcasts announce (a configuration
  // was applied), outside the driver's lock. Set by the component wrapper.
  void SetBroadcastCallback(std::function<void(Broadcast)> callback);

  // A copy of the current machine, for inspection.
  Machine Snapshot() const;
  // Changes the machine under the driver's lock (tests; hotplug later).
  void ChangeMachine(const std::function<void(Machine&)>& change);

 private:
  HRESULT Call(kit::CallKind kind, ULONG operation, ULONG size, BYTE* record);
  bool PersistSettings();

  mutable std::mutex mutex_;
  Machine machine_;
  kit::SettingsStore store_;
  FaultInjector faults_;
  CallJournal journal_;
  std::mutex callback_mutex_;
  std::function<void(Broadcast)> broadcast_;
};

}  // namespace ovra::sim
