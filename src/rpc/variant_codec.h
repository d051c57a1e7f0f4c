// VARIANTs on the wire: values with their types, arrays with their bounds,
// records with their record GUID, and interface pointers as object references.
#pragma once

#include <cstdint>

#include "com/unknown.h"
#include "com/variant.h"
#include "rpc/wire_format.h"

namespace ovra::rpc {

// Names an object held in a connection's stub table; 0 is the null pointer.
using ObjectRef = std::uint64_t;

// Turns interface pointers into references and back, so the codec need not
// know the stub table (server) or the proxies (client).
class ObjectReferenceMapper {
 public:
  virtual ~ObjectReferenceMapper() = default;
  // The reference that stands for `object` (never null) on this connection;
  // iid is IDispatch's or IUnknown's, after the VARIANT's type.
  virtual HRESULT ExportObject(IUnknown* object, REFIID iid, ObjectRef* ref) = 0;
  // A new reference (the caller owns it) to the object `ref` (never 0) stands
  // for, as the interface iid. A failure fails the decoding with its HRESULT.
  virtual HRESULT ImportObject(ObjectRef ref, REFIID iid, void** object) = 0;
};

// Whether a type (without VT_ARRAY and VT_BYREF) can cross the wire as a value
// or an array element.
bool IsWireElementType(VARTYPE vt);

// Appends value. VT_BYREF values go as the values they point at. A null
// mapper refuses non-null interface pointers with E_NOTIMPL. Unsupported types
// give DISP_E_BADVARTYPE, records that hold pointers DISP_E_BADVARTYPE too.
HRESULT EncodeVariant(ByteWriter* out, const VARIANT& value, ObjectReferenceMapper* mapper);

// Reads one VARIANT into *value, which must hold nothing (it is overwritten).
// On failure *value is VT_EMPTY, nothing leaks, and in->error() says what was
// wrong; the result is RPC_E_INVALID_DATA for malformed input, else the
// mapper's or the runtime's failure.
HRESULT DecodeVariant(ByteReader* in, VARIANT* value, ObjectReferenceMapper* mapper);

}  // namespace ovra::rpc
