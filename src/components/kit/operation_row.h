// The rows of a driver component's operation table: one per operation code,
// with its record's size, whether the record begins with a header, the read
// and write handlers, the key fields of a call and, for a direction without a
// handler, why it is not supported. A component's table is an array of rows
// made with Row and Refused; its handlers are functions of (Context&, Record&).
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

#include "com/hresult.h"
#include "com/le.h"
#include "components/kit/call_keys.h"
#include "driver_abi/driver_header.h"

namespace ovra::kit {

// Whether a record of the driver's ABI begins with the driver header: as its
// `header`, or as the header of the configuration record it begins with (the
// mode table). The platform information, supported-configuration and virtual
// display records have none.
template <class R>
constexpr bool kRecordHasHeader = requires(R record) {
  record.header;
}
|| requires(R record) { record.configuration.header; };

template <class Context>
struct OperationRow {
  using Handler = HRESULT (*)(Context& context, std::span<BYTE> record);
  using KeyReader = CallKeys (*)(std::span<const BYTE> record);

  ULONG code = 0;
  ULONG size = 0;
  bool has_header = false;
  Handler read = nullptr;   // nullptr: reads are not supported
  Handler write = nullptr;  // nullptr: writes are not supported
  KeyReader keys = nullptr;
  const char* read_refusal = nullptr;   // why reads are not supported (nullptr: not said)
  const char* write_refusal = nullptr;  // why writes are not supported

  Handler HandlerFor(CallKind kind) const { return kind == CallKind::kRead ? read : write; }
  const char* RefusalFor(CallKind kind) const {
    return kind == CallKind::kRead ? read_refusal : write_refusal;
  }
};

namespace row_detail {

template <class Context, class R, auto Handler>
HRESULT Typed(Context& context, std::span<BYTE> bytes) {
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

template <class R>
constexpr void CheckHeaderPlace() {
  if constexpr (requires(R record) { record.header; })
    static_assert(offsetof(R, header) == 0);
  else if constexpr (requires(R record) { record.configuration.header; })
    static_assert(offsetof(R, configuration) == 0);
}

}  // namespace row_detail

// The row of an operation on records of type R: the record type gives the
// size and the header. Read, Write and Keys are functions, or nullptr for
// none; the refusals say why a direction without a handler is not supported.
template <class Context, class R, auto Read, auto Write, auto Keys = nullptr>
constexpr OperationRow<Context> RowOf(ULONG code, const char* read_refusal = nullptr,
                                      const char* write_refusal = nullptr) {
  row_detail::CheckHeaderPlace<R>();
  OperationRow<Context> row;
  row.code = code;
  row.size = sizeof(R);
  row.has_header = kRecordHasHeader<R>;
  if constexpr (!std::is_null_pointer_v<decltype(Read)>)
    row.read = &row_detail::Typed<Context, R, Read>;
  if constexpr (!std::is_null_pointer_v<decltype(Write)>)
    row.write = &row_detail::Typed<Context, R, Write>;
  if constexpr (!std::is_null_pointer_v<decltype(Keys)>)
    row.keys = &row_detail::TypedKeys<R, Keys>;
  else
    row.keys = &row_detail::NoKeys;
  row.read_refusal = read_refusal;
  row.write_refusal = write_refusal;
  return row;
}

// An operation the component answers in neither direction, with the reasons.
template <class Context, class R>
constexpr OperationRow<Context> RefusedRowOf(ULONG code, const char* read_refusal,
                                             const char* write_refusal) {
  return RowOf<Context, R, nullptr, nullptr>(code, read_refusal, write_refusal);
}

// The row of `code` in any of `tables`; nullptr for an operation none has.
template <class Context>
const OperationRow<Context>* FindRow(
    std::initializer_list<std::span<const OperationRow<Context>>> tables, ULONG code) {
  for (const auto& table : tables)
    for (const auto& row : table)
      if (row.code == code) return &row;
  return nullptr;
}

// Marks a header as failed with a driver error code and returns `result`
// (the dispatcher then writes `result` as the header's result code).
inline HRESULT Refuse(DriverHeader& header, ULONG driver_error, HRESULT result = E_FAIL) {
  header.status = 1;
  header.driver_error_code = driver_error;
  return result;
}

}  // namespace ovra::kit
