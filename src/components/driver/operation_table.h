// The simulated driver's operations: one row per operation code with its
// record size, its read and write handlers and the key fields of a call.
// Adding an operation is one handler function and one row in its area's table.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "com/hresult.h"
#include "com/le.h"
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

// The row of an operation code, from any area's table; nullptr for an unknown operation.
const OperationRow* FindOperation(ULONG code);

// The tables, one per area of the driver (each in its operations_<area>.cpp).
std::span<const OperationRow> CoreOperations();   // operations.cpp
std::span<const OperationRow> ModeOperations();   // modes, rotations, scalings, custom modes
std::span<const OperationRow> ColorOperations();  // gamma, color settings, gamut, YCbCr
std::span<const OperationRow> LinkOperations();   // audio, 3D, HDMI, AUX, I2C, virtual displays

namespace operation_detail {

template <class R>
constexpr bool kHasHeader = requires(R record) { record.header; };

template <class R, auto Handler>
HRESULT Typed(OperationContext& context, std::span<BYTE> bytes) {
  R record = *RecordFromBytes<R>(bytes);
  const HRESULT result = Handler(context, record);
  RecordToBytes(record, bytes);
  return result;
}

template <class R, auto Keys>
CallKeys TypedKeys(std::span<const BYTE> bytes) {
  return Keys(*RecordFromBytes<R>(bytes));
}

inline CallKeys NoKeys(std::span<const BYTE>) { return {}; }

// One row: the record type gives the size and whether it has a header; a
// handler or key reader given as nullptr is absent.
template <class R, auto Read, auto Write, auto Keys = nullptr>
constexpr OperationRow Row(ULONG code) {
  if constexpr (kHasHeader<R>) static_assert(offsetof(R, header) == 0);
  OperationRow row;
  row.code = code;
  row.size = sizeof(R);
  row.has_header = kHasHeader<R>;
  if constexpr (!std::is_null_pointer_v<decltype(Read)>) row.read = &Typed<R, Read>;
  if constexpr (!std::is_null_pointer_v<decltype(Write)>) row.write = &Typed<R, Write>;
  if constexpr (!std::is_null_pointer_v<decltype(Keys)>) row.keys = &TypedKeys<R, Keys>;
  else row.keys = &NoKeys;
  return row;
}

}  // namespace operation_detail

using operation_detail::Row;

// Marks a header as failed with a driver error code and returns `result`.
inline HRESULT Refuse(DriverHeader& header, ULONG driver_error, HRESULT result = E_FAIL) {
  header.status = 1;
  header.driver_error_code = driver_error;
  return result;
}

}  // namespace ovra::sim
