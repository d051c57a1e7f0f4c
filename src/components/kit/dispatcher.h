// How every driver component answers a Read or Write call: the checks before
// any handler runs, the header rules, and the handler's run. A component finds
// the row, calls CheckCall, answers a checked-out call as it is, and otherwise
// runs the handler under its own lock with RunHandler (faults, journals and
// logs go between the two).
//
// The header rules: a record whose row says it begins with a header (an
// operation without a row: a record of at least a header's size) gets a
// clean header before its handler runs, and afterwards the handler's result
// as the result code, with status 1 when the handler failed. An operation
// that is not supported answers E_NOTIMPL with the whole header a refusing
// handler would give it: status 1, result code E_NOTIMPL, driver error 3
// (not supported), the rest zero. A record without a header is never touched.
#pragma once

#include <span>

#include "com/hresult.h"
#include "components/kit/call_keys.h"
#include "components/kit/operation_row.h"

namespace ovra::kit {

// Writes a whole header: the given status, result and driver error, the rest zero.
void WriteHeader(std::span<BYTE> record, BYTE status, HRESULT result, ULONG driver_error);
// After a handler: its result as the result code, status 1 when it failed
// without setting one.
void FinishHeader(std::span<BYTE> record, HRESULT result);

template <class Context>
struct CheckedCall {
  CallKind kind = CallKind::kRead;
  ULONG operation = 0;
  const OperationRow<Context>* row = nullptr;  // nullptr: an operation the component does not know
  typename OperationRow<Context>::Handler handler = nullptr;
  std::span<BYTE> record;
  bool has_header = false;
  // E_POINTER: null record of non-zero size; E_INVALIDARG: a size other than
  // the row's (record untouched); E_NOTIMPL: no handler (header written).
  // S_OK: the handler is to run.
  HRESULT answer = S_OK;
  const char* refusal = nullptr;  // for E_NOTIMPL: the row's reason, if it gives one

  bool answered() const { return answer != S_OK; }
};

template <class Context>
CheckedCall<Context> CheckCall(const OperationRow<Context>* row, CallKind kind, ULONG operation,
                               ULONG size, BYTE* record) {
  CheckedCall<Context> call;
  call.kind = kind;
  call.operation = operation;
  call.row = row;
  if (!record && size != 0) {
    call.answer = E_POINTER;
    return call;
  }
  if (row && size != row->size) {
    call.answer = E_INVALIDARG;
    return call;
  }
  call.record = std::span<BYTE>(record, size);
  call.has_header = row ? row->has_header : size >= kDriverHeaderSize;
  call.handler = row ? row->HandlerFor(kind) : nullptr;
  if (!call.handler) {
    call.answer = E_NOTIMPL;
    call.refusal = row ? row->RefusalFor(kind) : nullptr;
    if (call.has_header) WriteHeader(call.record, 1, E_NOTIMPL, kDriverErrorNotSupported);
  }
  return call;
}

// Runs the handler of a call CheckCall let through.
template <class Context>
HRESULT RunHandler(const CheckedCall<Context>& call, Context& context) {
  if (call.has_header) WriteHeader(call.record, 0, S_OK, kDriverErrorNone);
  const HRESULT result = call.handler(context, call.record);
  if (call.has_header) FinishHeader(call.record, result);
  return result;
}

}  // namespace ovra::kit
