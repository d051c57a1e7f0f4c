// Dispatch of driver calls to the operation table; see simulated_driver.h.
#include "components/driver/simulated_driver.h"

#include <cstdlib>
#include <cstring>

#include "components/driver/saved_state.h"

namespace ovra::sim {

// Answers driver calls from a machine model that starts as the profile, with the saved state laid
// over it. Read and Write both go through Call, which checks the arguments, lets an injected fault
// answer first, and otherwise runs the operation's handler under the machine lock. Handlers can
// save through the context they are given, and the broadcasts they raise are sent only after that
// lock is released. The machine and the broadcast callback have separate mutexes, and neither is
// held while the callback runs.
SimulatedDriver::SimulatedDriver(MachineProfile profile, std::filesystem::path state_file, std::string* warning)
    : machine_(std::move(profile.machine)), store_(std::move(state_file)) {
  // Seeded with the profile's settings, so that Load overwrites just the ones that were saved.
  StoredSettings saved{machine_.driver_settings, machine_.data_settings, {}};
  store_.Load(saved, warning);
  machine_.driver_settings = std::move(saved.driver_settings);
  machine_.data_settings = std::move(saved.data_settings);
  for (const SavedStateSection& section : SavedStateSections()) {
    const auto found = saved.sections.find(section.name);
    // A section absent from the file leaves the profile's values in place.
    if (found == saved.sections.end()) continue;
    std::string problem;
    // The load comes first in the condition, so it runs even when no warning is wanted.
    if (!section.load(found->second, machine_, problem) && warning) {
      *warning = store_.file().string() + ": section " + section.name + ": " + problem +
                 "; it starts from the profile";
    }
  }
  for (const auto& rule : profile.faults) faults_.Add(rule);
}

SimulatedDriverResult SimulatedDriver::Create(const SimulatedDriverOptions& options) {
  SimulatedDriverResult result;
  ProfileResult loaded = LoadMachineProfileOrDefault(options.machine_file);
  if (!loaded.profile) {
    result.error = loaded.error;
    return result;
  }
  // The constructor writes its warning straight into the result, so a driver can be returned
  // together with a warning.
  result.driver =
      std::make_unique<SimulatedDriver>(std::move(*loaded.profile), DriverStateFile(options.home), &result.warning);
  if (!options.journal_file.empty()) result.driver->journal().SetFile(options.journal_file);
  return result;
}

SimulatedDriverResult SimulatedDriver::CreateFromEnvironment() {
  SimulatedDriverOptions options;
  if (const char* machine = std::getenv("OVRA_MACHINE"); machine && *machine) options.machine_file = machine;
  options.home = ResolveOvraHome();
  if (const char* journal = std::getenv("OVRA_SIM_JOURNAL"); journal && *journal) options.journal_file = journal;
  return Create(options);
}

HRESULT SimulatedDriver::Read(ULONG operation, ULONG size, BYTE* record) {
  return Call(CallKind::kRead, operation, size, record);
}

HRESULT SimulatedDriver::Write(ULONG operation, ULONG size, BYTE* record) {
  return Call(CallKind::kWrite, operation, size, record);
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

// Takes no lock, because Call hands it to handlers while it holds mutex_; locking here would
// deadlock. Every section is written anew each time, and the caller learns only whether the save
// succeeded.
bool SimulatedDriver::PersistSettings() {
  StoredSettings settings{machine_.driver_settings, machine_.data_settings, {}};
  for (const SavedStateSection& section : SavedStateSections()) {
    settings.sections[section.name] = section.save(machine_);
  }
  return store_.Save(settings, nullptr);
}

HRESULT SimulatedDriver::Call(CallKind kind, ULONG operation, ULONG size, BYTE* record) {
  JournalEntry entry;
  entry.operation = operation;
  entry.call = kind;
  entry.size = size;
  std::vector<Broadcast> broadcasts;

  // Every return goes through here, so each call is journaled once, refused ones included. The
  // status is taken from the record's first byte, and so must be in place before this runs.
  const auto finish = [&](HRESULT result, bool has_header) {
    entry.result = result;
    if (has_header && record && size >= kDriverHeaderSize) entry.status = record[0];
    journal_.Record(entry);
    if (!broadcasts.empty()) {
      std::function<void(Broadcast)> callback;
      {
        // The callback is copied under its lock and called without it, so it may call the driver
        // or set another callback.
        std::lock_guard lock(callback_mutex_);
        callback = broadcast_;
      }
      if (callback)
        for (Broadcast b : broadcasts) callback(b);
    }
    return result;
  };

  if (!record && size != 0) return finish(E_POINTER, false);
  const OperationRow* row = FindOperation(operation);
  const OperationHandler handler = row ? (kind == CallKind::kRead ? row->read : row->write) : nullptr;
  // Tested before the handler, so a known operation with a wrong size gives E_INVALIDARG even when
  // it lacks this direction.
  if (row && size != row->size) return finish(E_INVALIDARG, false);
  // For an unknown operation only the size can tell whether there is room for a header.
  const bool has_header = row ? row->has_header : size >= kDriverHeaderSize;
  if (!handler) {
    // Not supported: only the status byte is touched, and only in a record
    // large enough to begin with a header.
    if (has_header && size >= kDriverHeaderSize) record[0] = 1;
    return finish(E_NOTIMPL, has_header);
  }

  const std::span<BYTE> bytes(record, size);
  // Taken before the handler runs, since the handler may overwrite the record.
  entry.keys = row->keys(bytes);
  // A fault answers in place of the handler, so the machine stays unchanged.
  if (auto fault = faults_.Take(operation, kind, entry.keys)) {
    entry.injected = true;
    if (row->has_header) {
      // The header is copied out, changed and copied back, which keeps its other fields as the
      // caller sent them.
      DriverHeader header = *RecordFromBytes<DriverHeader>(bytes.first(kDriverHeaderSize));
      header.status = fault->status;
      header.result_code = fault->result;
      header.driver_error_code = fault->driver_error;
      RecordToBytes(header, bytes.first(kDriverHeaderSize));
    }
    return finish(fault->result, row->has_header);
  }

  HRESULT result;
  {
    // Held from the header reset to the final result, so handlers run one at a time and saves made
    // through the context are serialized too.
    std::lock_guard lock(mutex_);
    if (row->has_header) {
      // A reply header starts clean whatever the caller left in it.
      DriverHeader header = *RecordFromBytes<DriverHeader>(bytes.first(kDriverHeaderSize));
      header.status = 0;
      header.result_code = 0;
      header.driver_error_code = 0;
      RecordToBytes(header, bytes.first(kDriverHeaderSize));
    }
    OperationContext context(machine_, [this] { return PersistSettings(); });
    result = handler(context, bytes);
    // Copied out because the context ends with this block, while finish sends them after the
    // unlock.
    broadcasts = context.broadcasts();
    if (row->has_header) {
      DriverHeader header = *RecordFromBytes<DriverHeader>(bytes.first(kDriverHeaderSize));
      // A status the handler set itself is kept; a failure with status 0 becomes 1, so the header
      // does not report success.
      if (FAILED(result) && header.status == 0) header.status = 1;
      header.result_code = result;
      RecordToBytes(header, bytes.first(kDriverHeaderSize));
    }
  }
  return finish(result, row->has_header);
}

}  // namespace ovra::sim
