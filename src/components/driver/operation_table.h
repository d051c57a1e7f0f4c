// The simulated driver's operations: one row per operation code with its
// record size, its read and write handlers and the key fields of a call.
// Adding an operation is one handler function and one row in operations.cpp.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "com/hresult.h"
#include "components/driver/call_keys.h"
#include "components/driver/machine.h"
#include "driver_abi/driver_header.h"

namespace ovra::sim {

enum class Broadcast { kDeviceChange, kDisplayChange };

// What a handler may use besides its record.
class OperationContext {
 public:
  OperationContext(Machine& machine, std::function<bool()> persist_settings)
      : machine_(machine), persist_settings_(std::move(persist_settings)) {}

  Machine& machine() { return machine_; }
  // Saves the named and data settings; false when they could not be made
  // persistent (the handler then undoes its change and refuses the call).
  bool PersistSettings() { return persist_settings_ ? persist_settings_() : true; }
  // Queued and delivered after the call, outside the driver's lock.
  void Raise(Broadcast broadcast) { broadcasts_.push_back(broadcast); }
  const std::vector<Broadcast>& broadcasts() const { return broadcasts_; }

 private:
  Machine& machine_;
  std::function<bool()> persist_settings_;
  std::vector<Broadcast> broadcasts_;
};

using OperationHandler = HRESULT (*)(OperationContext& context, std::span<BYTE> record);
using KeyReader = CallKeys (*)(std::span<const BYTE> record);

struct OperationRow {
  ULONG code = 0;
  ULONG size = 0;
  bool has_header = false;     // the record starts with a DriverHeader
  OperationHandler read = nullptr;   // nullptr: reads are not supported
  OperationHandler write = nullptr;  // nullptr: writes are not supported
  KeyReader keys = nullptr;
};

// The row of an operation code; nullptr for an unknown operation.
const OperationRow* FindOperation(ULONG code);
std::span<const OperationRow> Operations();

// Marks a header as failed with a driver error code and returns `result`.
inline HRESULT Refuse(DriverHeader& header, ULONG driver_error, HRESULT result = E_FAIL) {
  header.status = 1;
  header.driver_error_code = driver_error;
  return result;
}

}  // namespace ovra::sim
