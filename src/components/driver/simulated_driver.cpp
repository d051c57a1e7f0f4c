// Dispatch of driver calls to the operation table; see simulated_driver.h.
#include "components/driver/simulated_driver.h"

#include <cstdlib>

#include "components/driver/saved_state.h"
#include "components/kit/dispatcher.h"

namespace ovra::sim {

SimulatedDriver::SimulatedDriver(MachineProfile profile, std::filesystem::path state_file,
                                 std::string* warning)
    : machine_(std::move(profile.machine)), store_(std::move(state_file)) {
  kit::StoredSettings saved{machine_.driver_settings, machine_.data_settings, {}};
  store_.Load(saved, warning);
  machine_.driver_settings = std::move(saved.driver_settings);
  machine_.data_settings = std::move(saved.data_settings);
  std::vector<kit::DamagedSection> damaged;
  for (const SavedStateSection& section : SavedStateSections()) {
    const auto found = saved.sections.find(section.name);
    if (found == saved.sections.end()) continue;
    std::string problem;
    if (!section.load(found->second, machine_, problem)) damaged.push_back({section.name, problem});
  }
  const std::string kept = store_.KeepDamagedSections(damaged);
  if (!kept.empty() && warning) *warning = kept;
  for (const auto& rule : profile.faults) faults_.Add(rule);
}

SimulatedDriverResult SimulatedDriver::Create(const SimulatedDriverOptions& options) {
  SimulatedDriverResult result;
  ProfileResult loaded = LoadMachineProfileOrDefault(options.machine_file);
  if (!loaded.profile) {
    result.error = loaded.error;
    return result;
  }
  result.driver = std::make_unique<SimulatedDriver>(std::move(*loaded.profile),
                                                    DriverStateFile(options.home), &result.warning);
  if (!options.journal_file.empty()) result.driver->journal().SetFile(options.journal_file);
  return result;
}

std::filesystem::path DriverStateFile(const std::filesystem::path& home) {
  if (home.empty()) return {};
  return home / "sim-driver" / "state.json";
}

SimulatedDriverResult SimulatedDriver::CreateFromEnvironment() {
  SimulatedDriverOptions options;
  if (const char* machine = std::getenv("OVRA_MACHINE"); machine && *machine)
    options.machine_file = machine;
  options.home = kit::ResolveOvraHome();
  if (const char* journal = std::getenv("OVRA_SIM_JOURNAL"); journal && *journal)
    options.journal_file = journal;
  return Create(options);
}

HRESULT SimulatedDriver::Read(ULONG operation, ULONG size, BYTE* record) {
  return Call(kit::CallKind::kRead, operation, size, record);
}

HRESULT SimulatedDriver::Write(ULONG operation, ULONG size, BYTE* record) {
  return Call(kit::CallKind::kWrite, operation, size, record);
}

void SimulatedDriver::SetBroadcastCallback(std::function<void(Broadcast)> callback) {
  std::lock_guard lock(callback_mutex_);
  broadcast_ = std::move(callback);
}

Machine SimulatedDriver::Snapshot() const {
  std::lock_guard lock(mutex_);
  return machine_;
}

// `change` runs with the lock held and must not call Read, Write or Snapshot, which would lock the
// same non-recursive mutex again. Nothing is saved here.
void SimulatedDriver::ChangeMachine(const std::function<void(Machine&)>& change) {
  std::lock_guard lock(mutex_);
  change(machine_);
}

bool SimulatedDriver::PersistSettings() {
  kit::StoredSettings settings{machine_.driver_settings, machine_.data_settings, {}};
  for (const SavedStateSection& section : SavedStateSections()) {
    settings.sections[section.name] = section.save(machine_);
  }
  return store_.Save(settings, nullptr);
}

HRESULT SimulatedDriver::Call(kit::CallKind kind, ULONG operation, ULONG size, BYTE* record) {
  JournalEntry entry;
  entry.operation = operation;
  entry.call = kind;
  entry.size = size;
  std::vector<Broadcast> broadcasts;

  const kit::CheckedCall<OperationContext> call =
      kit::CheckCall(FindOperation(operation), kind, operation, size, record);
  const auto finish = [&](HRESULT result) {
    entry.result = result;
    if (call.has_header) entry.status = call.record[0];
    journal_.Record(entry);
    if (!broadcasts.empty()) {
      std::function<void(Broadcast)> callback;
      {
        std::lock_guard lock(callback_mutex_);
        callback = broadcast_;
      }
      if (callback)
        for (Broadcast b : broadcasts) callback(b);
    }
    return result;
  };
  if (call.answered()) return finish(call.answer);

  entry.keys = call.row->keys(call.record);
  if (auto fault = faults_.Take(operation, kind, entry.keys)) {
    entry.injected = true;
    if (call.has_header)
      kit::WriteHeader(call.record, fault->status, fault->result, fault->driver_error);
    return finish(fault->result);
  }

  HRESULT result;
  {
    std::lock_guard lock(mutex_);
    OperationContext context(machine_, [this] { return PersistSettings(); });
    result = kit::RunHandler(call, context);
    broadcasts = context.broadcasts();
  }
  return finish(result);
}

}  // namespace ovra::sim
