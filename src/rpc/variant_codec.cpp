// VARIANT encoding and decoding (docs/wire-protocol.md, "Values").
#include "rpc/variant_codec.h"

#include <cstring>
#include <vector>

#include "com/bstr.h"
#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/owned_safearray.h"
#include "com/recordinfo.h"
#include "com/result.h"
#include "com/typeinfo.h"

namespace ovra::rpc {

namespace {

// Converts VARIANT values to and from their wire bytes. EncodeVariant and DecodeVariant are thin
// entry points over an Encoder and a Decoder that mirror each other: a type code comes first, then
// the payload, with records and arrays recursing through Variant and a depth count bounding the
// nesting. Both sides use the same record and size helpers, so a change in what one writes has to
// be matched in what the other reads. The encoder writes straight into the caller's buffer and
// relies on the entry point to roll back. The decoder checks counts against the bytes left and
// charges a memory budget before it allocates strings and arrays.
constexpr std::uint32_t kNullBstr = 0xFFFFFFFF;
// The outermost record is checked at nesting 0 and a depth of 4 still passes, so five levels are
// accepted. The bound also ends the recursion if record descriptions refer to each other in a
// circle.
constexpr int kMaxRecordNesting = 4;

// Bytes one element of this type takes in a SAFEARRAY.
std::size_t InMemoryElementSize(VARTYPE vt, ULONG record_size) {
  if (std::size_t size = ScalarSizeOf(vt)) return size;
  switch (vt) {
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(IUnknown*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_RECORD:
      return record_size;
    default:
      return 0;
  }
}

bool IsObjectType(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

const IID& ObjectIid(VARTYPE vt) { return vt == VT_DISPATCH ? IDispatch::kIid : IUnknown::kIid; }

// Fewest wire bytes an array element of this type takes.
std::size_t MinElementWireSize(VARTYPE vt, ULONG record_size) {
  if (std::size_t size = ScalarSizeOf(vt)) return size;
  switch (vt) {
    case VT_BSTR:
      return 4;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return 8;
    case VT_VARIANT:
      return 2;
    case VT_RECORD:
      return record_size;
    default:
      return 1;
  }
}

// An array by reference does not count as an array field. It falls through to the plain-record
// test, which refuses anything with VT_BYREF.
bool IsArrayField(const FieldDescription& field) {
  return (field.type.vt & VT_ARRAY) != 0 && (field.type.vt & VT_BYREF) == 0;
}

// Records cross as their bytes, which is only sound when no field is a pointer.
bool IsPlainRecord(const RecordDescription& record, int nesting) {
  if (record.size == 0 || nesting > kMaxRecordNesting) return false;
  for (const FieldDescription& field : record.fields) {
    const VARTYPE vt = field.type.vt;
    if (vt & (VT_ARRAY | VT_BYREF)) return false;
    if (ScalarSizeOf(vt) || vt == VT_USERDEFINED || vt == VT_CY || vt == VT_DATE ||
        vt == VT_HRESULT)
      continue;
    if (vt == VT_RECORD) {
      const RecordDescription* inner = FindRecordDescription(field.type.type_name);
      if (inner && IsPlainRecord(*inner, nesting + 1)) continue;
    }
    return false;
  }
  return true;
}

// A record that crosses: plain, or whose only pointer fields are arrays, which
// follow its bytes (their pointer slots travel as zero).
bool IsWireRecord(const RecordDescription& record, int nesting) {
  if (IsPlainRecord(record, nesting)) return true;
  if (record.size == 0 || nesting > kMaxRecordNesting) return false;
  for (const FieldDescription& field : record.fields) {
    if (!IsArrayField(field)) {
      // Wraps the one field in a description of its own so that IsPlainRecord can judge it. A
      // record nested by value must therefore be plain: RecordBytes zeroes array slots of the
      // outer record's own fields and would not reach a pointer inside an inner one.
      RecordDescription single{record.name, record.guid, record.size, {&field, 1}};
      if (!IsPlainRecord(single, nesting)) return false;
      continue;
    }
    // The slot must lie wholly inside the record, since RecordBytes and both RecordBody methods
    // write or read a pointer at this offset unchecked. Testing the offset first keeps the
    // unsigned subtraction from wrapping. With 8-byte pointers and a record of 24 bytes, offset 16
    // fits and offset 20 is refused.
    if (field.offset > record.size || record.size - field.offset < sizeof(SAFEARRAY*)) return false;
    const VARTYPE element = field.type.vt & static_cast<VARTYPE>(~VT_ARRAY);
    if (element == VT_RECORD) {
      const RecordDescription* inner = FindRecordDescription(field.type.type_name);
      // Records held in an array may have array fields themselves, unlike records nested by value,
      // because RecordBody runs for each element and sends that element's arrays after its bytes.
      if (!inner || !IsWireRecord(*inner, nesting + 1)) return false;
    } else if (!IsWireElementType(element) || element == VT_EMPTY || element == VT_NULL) {
      return false;
    }
  }
  return true;
}

// The record's bytes with its array slots zeroed: what crosses before the arrays.
std::vector<std::uint8_t> RecordBytes(const RecordDescription& description, const void* record) {
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  std::vector<std::uint8_t> out(bytes, bytes + description.size);
  for (const FieldDescription& field : description.fields) {
    if (IsArrayField(field)) std::memset(out.data() + field.offset, 0, sizeof(SAFEARRAY*));
  }
  return out;
}

// The memory a string of `length` characters takes: its block (prefix, text and
// terminator) rounded to the allocator's 16-byte granules, plus the allocator's
// own header. An empty string costs 32 bytes for its 4 bytes on the wire.
std::uint64_t BstrCost(std::uint32_t length) {
  const std::uint64_t block =
      sizeof(UINT) + std::uint64_t{length} * sizeof(OLECHAR) + sizeof(OLECHAR);
  return (block + 16 + 15) / 16 * 16;
}

// Walks the indices of an array in element order, the first dimension varying
// fastest. Offsets from the lower bounds are counted, so an index at the top of
// the LONG range is never incremented past it.
class IndexWalk {
 public:
  // dims must not exceed kMaxArrayDimensions, the size of the member arrays; both callers check
  // that before they build a walk.
  IndexWalk(UINT dims, const LONG* lower, const ULONG* count) : dims_(dims) {
    for (UINT d = 0; d < dims; ++d) {
      lower_[d] = lower[d];
      count_[d] = count[d];
      offset_[d] = 0;
      index_[d] = lower[d];
    }
  }

  const LONG* index() const { return index_; }

  // Works like an odometer: a dimension that reaches its count goes back to its lower bound and
  // carries into the next. With counts 2 and 3 and lower bounds 0 and 5 the order is (0,5), (1,5),
  // (0,6), (1,6), (0,7), (1,7). A step past the last element wraps to the first, so the loops'
  // final call does no harm.
  void Next() {
    for (UINT d = 0; d < dims_; ++d) {
      if (++offset_[d] < count_[d]) {
        // Widened because the offset may exceed what a LONG holds: lower bound -2147483648 with
        // offset 4294967295 gives 2147483647.
        index_[d] = static_cast<LONG>(std::int64_t{lower_[d]} + offset_[d]);
        return;
      }
      offset_[d] = 0;
      index_[d] = lower_[d];
    }
  }

 private:
  UINT dims_;
  LONG lower_[kMaxArrayDimensions];
  ULONG count_[kMaxArrayDimensions];
  ULONG offset_[kMaxArrayDimensions];
  LONG index_[kMaxArrayDimensions];
};

// Records the reason in the reader and hands back the matching code, so a caller can do both in
// one return statement. DecodeVariant sees the recorded failure and does not replace its message.
HRESULT Invalid(ByteReader* in, std::string what) {
  in->Fail(std::move(what));
  return RPC_E_INVALID_DATA;
}

// Reader failures are malformed input; anything else keeps its own code.
HRESULT ReadFailure(ByteReader* in) { return in->ok() ? S_OK : RPC_E_INVALID_DATA; }

// Writes as it goes and undoes nothing: after a failure the writer may hold half a value, which
// EncodeVariant cuts off. Any new entry point into this class needs the same rollback.
class Encoder {
 public:
  Encoder(ByteWriter* out, ObjectReferenceMapper* mapper) : out_(out), mapper_(mapper) {}

  // References are followed, not sent: VT_BYREF is stripped from the type code, so the receiver
  // gets a plain value of its own.
  HRESULT Variant(const VARIANT& value, std::uint32_t depth) {
    if (depth > kMaxVariantDepth) return DISP_E_BADVARTYPE;
    const VARTYPE vt = value.vt;
    const bool by_ref = (vt & VT_BYREF) != 0;
    const VARTYPE type = vt & static_cast<VARTYPE>(~VT_BYREF);
    if (by_ref && !value.byref) return E_INVALIDARG;
    if (type == VT_VARIANT) {
      if (!by_ref) return DISP_E_BADVARTYPE;
      // A reference to a VARIANT writes nothing itself; the VARIANT it points to takes its place.
      // Each hop still counts as a level, so one that refers to itself ends at the depth limit
      // instead of recursing for ever.
      return Variant(*value.pvarVal, depth + 1);
    }
    if (type & VT_ARRAY) {
      const VARTYPE element = type & static_cast<VARTYPE>(~VT_ARRAY);
      if (!IsWireElementType(element) || element == VT_EMPTY || element == VT_NULL)
        return DISP_E_BADVARTYPE;
      out_->U16(type);
      return Array(by_ref ? *value.pparray : value.parray, element, depth);
    }
    if (type != VT_EMPTY && type != VT_NULL && !IsWireElementType(type)) return DISP_E_BADVARTYPE;
    if (by_ref && (type == VT_EMPTY || type == VT_NULL)) return DISP_E_BADVARTYPE;
    out_->U16(type);
    if (type == VT_EMPTY || type == VT_NULL) return S_OK;
    // A record VARIANT holds its data by pointer with or without VT_BYREF, so both forms read the
    // same two members.
    if (type == VT_RECORD) return Record(value.record.pRecInfo, value.record.pvRecord, depth);
    // By-value members of the union share one address, so a pointer to llVal serves for whichever
    // scalar, string or object type is stored.
    const void* data = by_ref ? value.byref : static_cast<const void*>(&value.llVal);
    if (type == VT_BSTR) return Bstr(*static_cast<const BSTR*>(data));
    return Element(type, data);
  }

 private:
  // One element of a scalar, string or object type, stored at data.
  HRESULT Element(VARTYPE type, const void* data) {
    if (std::size_t size = ScalarSizeOf(type)) {
      // Scalars cross as their in-memory bytes. ScalarSizeOf must stay within these 8 bytes; a
      // larger scalar type would need a larger buffer here.
      std::uint8_t bytes[8];
      std::memcpy(bytes, data, size);
      out_->Bytes(std::span<const std::uint8_t>(bytes, size));
      return S_OK;
    }
    if (type == VT_BSTR) return Bstr(*static_cast<const BSTR*>(data));
    if (IsObjectType(type)) {
      IUnknown* object = type == VT_DISPATCH ? *static_cast<IDispatch* const*>(data)
                                             : *static_cast<IUnknown* const*>(data);
      // A null pointer travels as reference 0 and needs no mapper. The decoder reads 0 back as
      // null, so 0 cannot stand for a live object.
      ObjectRef ref = 0;
      if (object) {
        if (!mapper_) return E_NOTIMPL;
        OVRA_TRY(mapper_->ExportObject(object, ObjectIid(type), &ref));
      }
      out_->U64(ref);
      return S_OK;
    }
    return DISP_E_BADVARTYPE;
  }

  // Null and empty strings stay distinct: null is the kNullBstr marker with nothing after it,
  // empty is length 0. The length counts characters, so zeros inside the text cross as well.
  HRESULT Bstr(BSTR text) {
    if (!text) {
      out_->U32(kNullBstr);
      return S_OK;
    }
    const UINT length = SysStringLen(text);
    out_->U32(length);
    for (UINT i = 0; i < length; ++i) out_->U16(static_cast<std::uint16_t>(text[i]));
    return S_OK;
  }

  // Writes the GUID and size that identify a record. A single record has them before its bytes; an
  // array has them once, after its bounds and before the first element, even when it has no
  // elements.
  HRESULT RecordType(IRecordInfo* info, const RecordDescription** description) {
    if (!info) return E_INVALIDARG;
    *description = info->Description();
    if (!*description || !IsWireRecord(**description, 0)) return DISP_E_BADVARTYPE;
    out_->Guid((*description)->guid);
    out_->U32((*description)->size);
    return S_OK;
  }

  HRESULT Record(IRecordInfo* info, const void* record, std::uint32_t depth) {
    const RecordDescription* description = nullptr;
    OVRA_TRY(RecordType(info, &description));
    if (!record) return E_INVALIDARG;
    return RecordBody(*description, record, depth);
  }

  // The bytes, then each array field as a VARIANT of the field's type.
  HRESULT RecordBody(const RecordDescription& description, const void* record,
                     std::uint32_t depth) {
    out_->Bytes(RecordBytes(description, record));
    for (const FieldDescription& field : description.fields) {
      if (!IsArrayField(field)) continue;
      // Borrows the record's array pointer just to pass it to Variant. It must not be cleared,
      // because the record still owns the array.
      VARIANT array;
      VariantInit(&array);
      array.vt = field.type.vt;
      std::memcpy(&array.parray, static_cast<const std::uint8_t*>(record) + field.offset,
                  sizeof(SAFEARRAY*));
      // Variant will write the field's declared type, so the array must really hold that type or
      // its elements would be read as something else. A null slot has no type to compare and
      // crosses as an array of zero dimensions.
      if (array.parray) {
        VARTYPE actual = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(array.parray, &actual)) ||
            actual != (field.type.vt & static_cast<VARTYPE>(~VT_ARRAY)))
          return DISP_E_BADVARTYPE;
      }
      OVRA_TRY(Variant(array, depth + 1));
    }
    return S_OK;
  }

  HRESULT Array(SAFEARRAY* array, VARTYPE element, std::uint32_t depth) {
    if (!array) {
      out_->U16(0);
      return S_OK;
    }
    const UINT dims = SafeArrayGetDim(array);
    // Zero dimensions is the wire form of a null array, so a real array may not use it.
    if (dims == 0 || dims > kMaxArrayDimensions) return E_INVALIDARG;
    out_->U16(static_cast<std::uint16_t>(dims));
    LONG lower[kMaxArrayDimensions];
    ULONG count[kMaxArrayDimensions];
    std::uint64_t total = 1;
    for (UINT d = 0; d < dims; ++d) {
      LONG upper = 0;
      if (FAILED(SafeArrayGetLBound(array, d + 1, &lower[d])) ||
          FAILED(SafeArrayGetUBound(array, d + 1, &upper)))
        return E_INVALIDARG;
      // Computed in 64 bits, as the span of two LONGs can exceed a LONG. Bounds -1 to 2 give 4,
      // and an empty dimension with lower bound 5 and upper bound 4 gives 0.
      count[d] = static_cast<ULONG>(static_cast<std::int64_t>(upper) - lower[d] + 1);
      out_->U32(count[d]);
      out_->I32(lower[d]);
      total *= count[d];
    }
    const UINT element_size = SafeArrayGetElemsize(array);
    // For records this is a placeholder of 0, replaced below by the size in the record's
    // description.
    std::size_t expected_size = InMemoryElementSize(element, 0);
    const RecordDescription* record_description = nullptr;
    if (element == VT_RECORD) {
      IRecordInfo* raw_info = nullptr;
      if (FAILED(SafeArrayGetRecordInfo(array, &raw_info))) return E_INVALIDARG;
      ComPtr<IRecordInfo> info = ComPtr<IRecordInfo>::Attach(raw_info);
      const RecordDescription* description = nullptr;
      OVRA_TRY(RecordType(info.Get(), &description));
      expected_size = description->size;
      record_description = description;
    }
    if (element_size != expected_size) return DISP_E_BADVARTYPE;
    if (total == 0) return S_OK;

    IndexWalk walk(dims, lower, count);
    for (std::uint64_t n = 0; n < total; ++n, walk.Next()) {
      void* data = nullptr;
      OVRA_TRY(SafeArrayPtrOfIndex(array, walk.index(), &data));
      if (element == VT_VARIANT) {
        OVRA_TRY(Variant(*static_cast<const VARIANT*>(data), depth + 1));
      } else if (element == VT_RECORD) {
        // RecordBody rather than Record, since the type was already written once for the whole
        // array.
        OVRA_TRY(RecordBody(*record_description, data, depth));
      } else {
        OVRA_TRY(Element(element, data));
      }
    }
    return S_OK;
  }

  ByteWriter* out_;
  ObjectReferenceMapper* mapper_;
};

// Reads what Encoder writes, in the same order. Each helper frees its own partial result on
// failure or leaves it in storage whose owner will free it.
class Decoder {
 public:
  Decoder(ByteReader* in, ObjectReferenceMapper* mapper) : in_(in), mapper_(mapper) {}

  // Decodes into *value (which holds nothing); on failure *value holds nothing.
  HRESULT Variant(VARIANT* value, std::uint32_t depth) {
    if (depth > kMaxVariantDepth)
      return Invalid(in_, "VARIANTs nested deeper than " + std::to_string(kMaxVariantDepth));
    std::uint16_t vt;
    if (!in_->U16(&vt)) return RPC_E_INVALID_DATA;
    VARIANT result;
    VariantInit(&result);
    // Clears the whole union, so a type narrower than 8 bytes leaves zeros in the rest.
    result.ullVal = 0;
    HRESULT hr = S_OK;
    if (vt & VT_ARRAY) {
      const VARTYPE element = vt & static_cast<VARTYPE>(~VT_ARRAY);
      if (!IsWireElementType(element) || element == VT_EMPTY || element == VT_NULL)
        return Invalid(in_, "unsupported array element type " + std::to_string(element));
      hr = Array(element, depth, &result.parray);
    } else if (vt == VT_EMPTY || vt == VT_NULL) {
    } else if (!IsWireElementType(vt) || vt == VT_VARIANT) {
      return Invalid(in_, "unsupported VARIANT type " + std::to_string(vt));
    } else if (vt == VT_RECORD) {
      hr = Record(&result, depth);
    } else {
      hr = Element(vt, &result.llVal);
    }
    if (FAILED(hr)) {
      // The type is still VT_EMPTY here, so this releases no payload; the helper that failed must
      // already have done so. The real type is set only after success, which keeps a half-built
      // value from being freed as a finished one.
      VariantClear(&result);
      return hr;
    }
    result.vt = vt;
    *value = result;
    return S_OK;
  }

 private:
  // One scalar, string or object element into the storage at data.
  HRESULT Element(VARTYPE type, void* data) {
    if (std::size_t size = ScalarSizeOf(type)) {
      std::span<const std::uint8_t> bytes;
      if (!in_->Bytes(size, &bytes)) return RPC_E_INVALID_DATA;
      std::memcpy(data, bytes.data(), size);
      return S_OK;
    }
    if (type == VT_BSTR) {
      std::uint32_t length;
      if (!in_->U32(&length)) return RPC_E_INVALID_DATA;
      if (length == kNullBstr) {
        *static_cast<BSTR*>(data) = nullptr;
        return S_OK;
      }
      std::span<const std::uint8_t> bytes;
      // Dividing the bytes left avoids overflow in the multiplication and refuses a false length
      // before any memory is taken. With 10 bytes left, 5 characters fit and 6 are refused.
      if (length > in_->remaining() / 2 || !in_->Bytes(std::size_t{length} * 2, &bytes))
        return Invalid(in_, "truncated string of " + std::to_string(length) + " characters");
      // Charged before the allocation, because many tiny strings take far more memory than their
      // wire bytes suggest.
      if (!in_->Spend(BstrCost(length))) return RPC_E_INVALID_DATA;
      BSTR text = SysAllocStringLen(nullptr, length);
      if (!text) return E_OUTOFMEMORY;
      // Low byte first, whatever the host's byte order: 0x41 then 0x00 gives the letter A.
      for (std::uint32_t i = 0; i < length; ++i)
        text[i] = static_cast<OLECHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      *static_cast<BSTR*>(data) = text;
      return S_OK;
    }
    if (IsObjectType(type)) {
      ObjectRef ref;
      if (!in_->U64(&ref)) return RPC_E_INVALID_DATA;
      void* object = nullptr;
      if (ref != 0) {
        if (!mapper_) return Invalid(in_, "object reference where none can be resolved");
        HRESULT hr = mapper_->ImportObject(ref, ObjectIid(type), &object);
        if (FAILED(hr)) {
          // The resolver's own error code is returned, while the reader is marked failed with a
          // message that names the reference.
          in_->Fail("object reference " + std::to_string(ref) +
                    " cannot be resolved: " + FormatHResult(hr));
          return hr;
        }
      }
      // The mapper returns an untyped pointer for the interface asked for, so it has to be cast to
      // exactly that interface. No reference is added here; the one the pointer came with is
      // released when the VARIANT is cleared.
      if (type == VT_DISPATCH)
        *static_cast<IDispatch**>(data) = static_cast<IDispatch*>(object);
      else
        *static_cast<IUnknown**>(data) = static_cast<IUnknown*>(object);
      return S_OK;
    }
    return Invalid(in_, "unsupported element type " + std::to_string(type));
  }

  // Record GUID and size, checked against the record's description.
  HRESULT RecordType(ComPtr<IRecordInfo>* info, ULONG* size) {
    GUID guid;
    if (!in_->Guid(&guid) || !in_->U32(size)) return RPC_E_INVALID_DATA;
    // The layout comes from the local description, found by GUID. The size on the wire only has to
    // agree with it and never decides how much is copied.
    const RecordDescription* description = FindRecordDescription(guid);
    if (!description) return Invalid(in_, "unknown record type " + FormatGuid(guid));
    if (!IsWireRecord(*description, 0))
      return Invalid(in_, "record type " + FormatGuid(guid) + " cannot cross the wire");
    if (*size != description->size)
      return Invalid(in_, "record " + FormatGuid(guid) + " of " + std::to_string(*size) +
                              " bytes, expected " + std::to_string(description->size));
    HRESULT hr = CreateRecordInfo(*description, info->Put());
    if (FAILED(hr)) in_->Fail("record information for " + FormatGuid(guid) + " failed");
    return hr;
  }

  HRESULT Record(VARIANT* value, std::uint32_t depth) {
    ComPtr<IRecordInfo> info;
    ULONG size = 0;
    OVRA_TRY(RecordType(&info, &size));
    void* record = info->RecordCreate();
    if (!record) return E_OUTOFMEMORY;
    HRESULT hr = RecordBody(*info->Description(), record, depth);
    if (FAILED(hr)) {
      // Destroying the record also releases arrays already decoded into its slots; the slots not
      // reached yet are still null.
      info->RecordDestroy(record);
      return hr;
    }
    value->record.pvRecord = record;
    // Detach passes the reference on to the VARIANT, which now owns both the record and its type
    // information.
    value->record.pRecInfo = info.Detach();
    return S_OK;
  }

  // Into zeroed storage: the bytes (array slots forced to zero, whatever came),
  // then each array field. On failure the storage owns what was decoded.
  HRESULT RecordBody(const RecordDescription& description, void* record, std::uint32_t depth) {
    std::span<const std::uint8_t> bytes;
    if (!in_->Bytes(description.size, &bytes)) return RPC_E_INVALID_DATA;
    std::memcpy(record, RecordBytes(description, bytes.data()).data(), description.size);
    for (const FieldDescription& field : description.fields) {
      if (!IsArrayField(field)) continue;
      VARIANT array;
      VariantInit(&array);
      OVRA_TRY(Variant(&array, depth + 1));
      if (array.vt != field.type.vt) {
        VariantClear(&array);
        return Invalid(in_, "record field " + std::string(field.name) + " of the wrong type");
      }
      // Ownership of the array moves into the record's slot, so the local VARIANT is deliberately
      // not cleared.
      std::memcpy(static_cast<std::uint8_t*>(record) + field.offset, &array.parray,
                  sizeof(SAFEARRAY*));
    }
    return S_OK;
  }

  HRESULT Array(VARTYPE element, std::uint32_t depth, SAFEARRAY** out) {
    std::uint16_t dims;
    if (!in_->U16(&dims)) return RPC_E_INVALID_DATA;
    if (dims == 0) {
      *out = nullptr;
      return S_OK;
    }
    if (dims > kMaxArrayDimensions)
      return Invalid(in_, "array of " + std::to_string(dims) + " dimensions");
    SAFEARRAYBOUND bounds[kMaxArrayDimensions];
    bool empty = false;
    for (UINT d = 0; d < dims; ++d) {
      if (!in_->U32(&bounds[d].cElements) || !in_->I32(&bounds[d].lLbound))
        return RPC_E_INVALID_DATA;
      // The last index, lower bound + count - 1, must fit a LONG. Lower bound 2147483647 with one
      // element just passes; with two it is refused.
      if (static_cast<std::int64_t>(bounds[d].lLbound) + bounds[d].cElements >
          std::int64_t{INT32_MAX} + 1)
        return Invalid(in_, "array bounds overflow");
      if (bounds[d].cElements == 0) empty = true;
    }
    // One empty dimension empties the array, wherever it stands.
    std::uint64_t total = empty ? 0 : 1;
    for (UINT d = 0; d < dims && total != 0; ++d) {
      total *= bounds[d].cElements;
      // Tested after each dimension, so an oversized product is caught before the next
      // multiplication can make it larger.
      if (total > ByteReader::kMaxDecodedBytes) return Invalid(in_, "array too large");
    }
    ComPtr<IRecordInfo> info;
    ULONG record_size = 0;
    if (element == VT_RECORD) {
      OVRA_TRY(RecordType(&info, &record_size));
    }
    const std::size_t min_size = MinElementWireSize(element, record_size);
    // Refuses a count the remaining bytes cannot hold before anything is allocated: with 100 bytes
    // left, an array of strings at 4 bytes or more each can have at most 25.
    if (total > in_->remaining() / min_size)
      return Invalid(in_, "array of " + std::to_string(total) + " elements does not fit in the " +
                              std::to_string(in_->remaining()) + " bytes left");
    // Charges the size in memory, which can be well above the wire size: an empty VARIANT is 2
    // bytes in the message but sizeof(VARIANT) in the array.
    if (!in_->Spend(total * InMemoryElementSize(element, record_size))) return RPC_E_INVALID_DATA;

    // The owner destroys the array, with the elements decoded so far, on any return before
    // release().
    OwnedSafeArray array(element == VT_RECORD
                             ? SafeArrayCreateEx(VT_RECORD, dims, bounds, info.Get())
                             : SafeArrayCreate(element, dims, bounds));
    if (!array) return E_OUTOFMEMORY;
    const UINT element_size = SafeArrayGetElemsize(array.get());
    if (element_size != InMemoryElementSize(element, record_size)) return E_UNEXPECTED;
    OVRA_TRY(Elements(array.get(), element, dims, bounds, total, depth));
    *out = array.release();
    return S_OK;
  }

  HRESULT Elements(SAFEARRAY* array, VARTYPE element, UINT dims, const SAFEARRAYBOUND* bounds,
                   std::uint64_t total, std::uint32_t depth) {
    LONG lower[kMaxArrayDimensions];
    ULONG count[kMaxArrayDimensions];
    for (UINT d = 0; d < dims; ++d) {
      lower[d] = bounds[d].lLbound;
      count[d] = bounds[d].cElements;
    }
    IndexWalk walk(dims, lower, count);
    for (std::uint64_t n = 0; n < total; ++n, walk.Next()) {
      void* data = nullptr;
      OVRA_TRY(SafeArrayPtrOfIndex(array, walk.index(), &data));
      if (element == VT_VARIANT) {
        OVRA_TRY(Variant(static_cast<VARIANT*>(data), depth + 1));
      } else if (element == VT_RECORD) {
        // Taken from the array itself, which was created with it. The call hands out a reference,
        // so Attach adopts it and it is released after each element.
        IRecordInfo* raw_info = nullptr;
        OVRA_TRY(SafeArrayGetRecordInfo(array, &raw_info));
        ComPtr<IRecordInfo> info = ComPtr<IRecordInfo>::Attach(raw_info);
        OVRA_TRY(RecordBody(*info->Description(), data, depth));
      } else {
        OVRA_TRY(Element(element, data));
      }
    }
    return ReadFailure(in_);
  }

  ByteReader* in_;
  ObjectReferenceMapper* mapper_;
};

}  // namespace

// VT_VARIANT counts because arrays may hold VARIANTs; as the type of a single value, both Variant
// methods refuse it or follow its reference. Callers test VT_EMPTY and VT_NULL separately.
bool IsWireElementType(VARTYPE vt) {
  return ScalarSizeOf(vt) != 0 || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN ||
         vt == VT_VARIANT || vt == VT_RECORD;
}

// mapper may be null as long as the value contains no object other than null ones. Because of the
// rollback, a caller can keep values already in out when one more fails.
HRESULT EncodeVariant(ByteWriter* out, const VARIANT& value, ObjectReferenceMapper* mapper) {
  // Straight into out; a failure takes back what it wrote, so out is as it was.
  const std::size_t start = out->size();
  HRESULT hr = Encoder(out, mapper).Variant(value, 0);
  if (FAILED(hr)) out->Truncate(start);
  return hr;
}

HRESULT DecodeVariant(ByteReader* in, VARIANT* value, ObjectReferenceMapper* mapper) {
  // Initialises without clearing, so whatever *value held before must already have been released
  // by the caller.
  VariantInit(value);
  HRESULT hr = Decoder(in, mapper).Variant(value, 0);
  // Failures such as running out of memory return a code without marking the reader. Marking it
  // here means a caller that looks at the reader alone still sees the failure, and an earlier,
  // more exact message is kept.
  if (FAILED(hr) && in->ok()) in->Fail("VARIANT could not be decoded: " + FormatHResult(hr));
  return hr;
}

}  // namespace ovra::rpc
