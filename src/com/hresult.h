// Result codes of the runtime and their names, for messages ("0x80004003 E_POINTER").
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "com/types.h"

namespace ovra {

// Gives the runtime two families of result codes, HRESULT values and positive system error codes,
// and a bridge between them. MakeHResult reinterprets a 32-bit pattern as a signed HRESULT, so a
// pattern with the top bit set comes out negative and reads as a failure: 0x80004005 becomes
// -2147467259. HRESULT_FROM_WIN32 carries a system code into that form, which is what HResultName
// and FormatHResult take.
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
// A success code although it is not zero, so comparing a result with S_OK is stricter than testing
// it with SUCCEEDED.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
// The 0x8007 values from here to E_INVALIDARG equal HRESULT_FROM_WIN32 of a system code below: 5,
// 6, 14 and 87.
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);

// CreateComInstance returns this before allocating anything when an outer object is given and the
// requested interface is not IUnknown.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FD);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005);
inline constexpr HRESULT CO_E_WRONG_SERVER_IDENTITY = MakeHResult(0x80004015);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105);
inline constexpr HRESULT RPC_E_INVALID_DATA = MakeHResult(0x8001010F);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011F);
inline constexpr HRESULT RPC_E_WRONG_THREAD = MakeHResult(0x8001010E);
inline constexpr HRESULT RPC_E_ACCESS_DENIED = MakeHResult(0x8001011B);
inline constexpr HRESULT RPC_E_VERSION_MISMATCH = MakeHResult(0x80010110);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
// GetIDsOfNames in InternalDispatchImpl returns this after setting each id to DISPID_UNKNOWN;
// RecordInfo uses it for a field name it cannot find.
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801D);
inline constexpr HRESULT TYPE_E_WRONGTYPEKIND = MakeHResult(0x8002802A);

// The same value as HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), since 122 is 0x7A.
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = MakeHResult(0x8007007A);

// System error codes of the registry and window layers.
inline constexpr LONG ERROR_SUCCESS = 0;
// These failures are positive numbers, so SUCCEEDED would accept them; convert them with
// HRESULT_FROM_WIN32 before returning them as an HRESULT.
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
// Converts to 0x80070008, which differs from E_OUTOFMEMORY; ERROR_OUTOFMEMORY, 14, is the code
// that converts to that one.
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_BAD_FORMAT = 11;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG ERROR_INVALID_FLAGS = 1004;
inline constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr LONG ERROR_INVALID_INDEX = 1413;
inline constexpr LONG ERROR_CONTROL_ID_NOT_FOUND = 1421;
inline constexpr LONG ERROR_INVALID_THREAD_ID = 1444;
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
// Despite the RPC prefix this is a plain system code, not an HRESULT: it converts to 0x800706BB.
inline constexpr LONG RPC_S_SERVER_TOO_BUSY = 1723;

// Zero stays S_OK, and a negative value is taken to be an HRESULT already, so converting twice
// changes nothing.
constexpr HRESULT HRESULT_FROM_WIN32(LONG code) {
  // A positive code keeps its low 16 bits under the 0x8007 prefix, so 5 gives 0x80070005,
  // E_ACCESSDENIED. The mask stops higher bits from altering that prefix.
  return code <= 0 ? static_cast<HRESULT>(code)
                   : MakeHResult((static_cast<std::uint32_t>(code) & 0xFFFF) | 0x80070000u);
}

// The symbolic name of a known code ("E_POINTER"), or an empty view.
std::string_view HResultName(HRESULT hr);

struct NamedHResult {
  HRESULT code;
  // A view that does not own its characters, so the text must outlive the entry and its copies.
  std::string_view name;
};

// Every code HResultName knows, for clients that keep their own table.
std::span<const NamedHResult> NamedHResults();

// "0x80004003 E_POINTER"; unknown codes give the hexadecimal value alone.
std::string FormatHResult(HRESULT hr);

}  // namespace ovra
