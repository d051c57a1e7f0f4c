// IRecordInfo over a static RecordDescription: creates, copies and clears
// records field by field and reads or writes fields by name. Fields are read
// and written with memcpy at their offsets, as records need not be aligned.
#include "com/recordinfo.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/result.h"
#include "com/safearray.h"
#include "com/typeinfo.h"

namespace ovra {
namespace {

// How a field is kept in the record: enumerations are 32-bit integers.
VARTYPE StorageType(const TypeDescription& type) {
  return type.vt == VT_USERDEFINED ? static_cast<VARTYPE>(VT_I4) : type.vt;
}

// Bytes of a field of storage type vt; 0 when records cannot hold it.
std::size_t FieldSize(VARTYPE vt) {
  if (vt & VT_ARRAY) {
    const auto element = static_cast<VARTYPE>(vt & ~VT_ARRAY);
    return element == VT_RECORD || ElementSizeOf(element) != 0 ? sizeof(SAFEARRAY*) : 0;
  }
  return ElementSizeOf(vt);
}

// Field types whose value the record owns.
bool IsOwning(VARTYPE vt) {
  return (vt & VT_ARRAY) || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN ||
         vt == VT_VARIANT;
}

template <class T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* at, const T& value) {
  std::memcpy(at, &value, sizeof value);
}

// Frees what the field owns and leaves it null (or VT_EMPTY).
void ClearField(unsigned char* at, VARTYPE vt) {
  if (vt & VT_ARRAY) {
    // A locked array cannot be destroyed; it stays, still referenced.
    if (SUCCEEDED(SafeArrayDestroy(Load<SAFEARRAY*>(at)))) Store<SAFEARRAY*>(at, nullptr);
    return;
  }
  switch (vt) {
    case VT_BSTR:
      SysFreeString(Load<BSTR>(at));
      Store<BSTR>(at, nullptr);
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (auto* object = Load<IUnknown*>(at)) object->Release();
      Store<IUnknown*>(at, nullptr);
      break;
    case VT_VARIANT: {
      auto value = Load<VARIANT>(at);
      VariantClear(&value);
      Store(at, value);
      break;
    }
    default:
      break;
  }
}

// Turns the bitwise copy of an owning field into an independent one.
HRESULT DuplicateField(unsigned char* at, VARTYPE vt) {
  if (vt & VT_ARRAY) {
    SAFEARRAY* copy = nullptr;
    OVRA_TRY(SafeArrayCopy(Load<SAFEARRAY*>(at), &copy));
    Store(at, copy);
    return S_OK;
  }
  switch (vt) {
    case VT_BSTR: {
      BSTR s = Load<BSTR>(at);
      if (!s) return S_OK;
      BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
      if (!copy) return E_OUTOFMEMORY;
      Store(at, copy);
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (auto* object = Load<IUnknown*>(at)) object->AddRef();
      return S_OK;
    case VT_VARIANT: {
      const auto source = Load<VARIANT>(at);
      VARIANT copy;
      VariantInit(&copy);
      OVRA_TRY(VariantCopy(&copy, &source));
      Store(at, copy);
      return S_OK;
    }
    default:
      return S_OK;
  }
}

// Null or VT_EMPTY, without freeing anything (the bits are someone else's).
void ForgetField(unsigned char* at, VARTYPE vt) {
  if (vt == VT_VARIANT) {
    VARIANT empty;
    VariantInit(&empty);
    Store(at, empty);
  } else {
    Store<void*>(at, nullptr);
  }
}

bool FieldNameMatches(LPCOLESTR wanted, std::string_view name) {
  auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  std::size_t i = 0;
  for (; wanted[i] != 0; ++i) {
    if (i >= name.size()) return false;
    if (lower(wanted[i]) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return i == name.size();
}

class RecordInfo final : public IRecordInfo {
 public:
  explicit RecordInfo(const RecordDescription& description) : description_(description) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IUnknown::kIid || iid == IRecordInfo::kIid) {
      AddRef();
      *out = static_cast<IRecordInfo*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT RecordInit(void* record) override {
    if (!record) return E_INVALIDARG;
    std::memset(record, 0, description_.size);
    return S_OK;
  }

  HRESULT RecordClear(void* record) override {
    if (!record) return E_INVALIDARG;
    auto* bytes = static_cast<unsigned char*>(record);
    for (const auto& field : description_.fields) {
      const VARTYPE vt = StorageType(field.type);
      if (IsOwning(vt)) ClearField(bytes + field.offset, vt);
    }
    return S_OK;
  }

  // dest is raw memory: it is overwritten, not cleared first. On failure dest
  // is left cleared and owns nothing of source.
  HRESULT RecordCopy(const void* source, void* dest) override {
    if (!source || !dest) return E_INVALIDARG;
    if (source == dest) return S_OK;
    std::memmove(dest, source, description_.size);
    auto* bytes = static_cast<unsigned char*>(dest);
    const auto& fields = description_.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const VARTYPE vt = StorageType(fields[i].type);
      if (!IsOwning(vt)) continue;
      if (HRESULT hr = DuplicateField(bytes + fields[i].offset, vt); FAILED(hr)) {
        // Fields from i on still alias source: drop them before clearing.
        for (std::size_t j = i; j < fields.size(); ++j) {
          const VARTYPE later = StorageType(fields[j].type);
          if (IsOwning(later)) ForgetField(bytes + fields[j].offset, later);
        }
        RecordClear(dest);
        return hr;
      }
    }
    return S_OK;
  }

  HRESULT GetGuid(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = description_.guid;
    return S_OK;
  }

  HRESULT GetName(BSTR* name) override {
    if (!name) return E_INVALIDARG;
    *name = BstrFromUtf8(description_.name);
    return *name ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetSize(ULONG* size) override {
    if (!size) return E_INVALIDARG;
    *size = description_.size;
    return S_OK;
  }

  HRESULT GetField(const void* record, LPCOLESTR name, VARIANT* value) override {
    if (!record || !name || !value) return E_INVALIDARG;
    VariantInit(value);
    const FieldDescription* field = FindField(name);
    if (!field) return DISP_E_UNKNOWNNAME;
    const VARTYPE vt = StorageType(field->type);
    const auto* at = static_cast<const unsigned char*>(record) + field->offset;
    // A borrowed view of the field; VariantCopy hands out an owned copy.
    VARIANT view;
    VariantInit(&view);
    if (vt == VT_VARIANT) {
      view = Load<VARIANT>(at);
    } else {
      view.vt = vt;
      std::memcpy(&view.llVal, at, FieldSize(vt));
    }
    return VariantCopy(value, &view);
  }

  HRESULT PutField(void* record, LPCOLESTR name, const VARIANT* value) override {
    if (!record || !name || !value) return E_INVALIDARG;
    const FieldDescription* field = FindField(name);
    if (!field) return DISP_E_UNKNOWNNAME;
    const VARTYPE vt = StorageType(field->type);
    VARIANT converted;
    VariantInit(&converted);
    OVRA_TRY(vt == VT_VARIANT ? VariantCopyInd(&converted, value)
                              : VariantChangeType(&converted, value, 0, vt));
    auto* at = static_cast<unsigned char*>(record) + field->offset;
    if (IsOwning(vt)) ClearField(at, vt);
    if (vt == VT_VARIANT) {
      Store(at, converted);
    } else {
      std::memcpy(at, &converted.llVal, FieldSize(vt));
    }
    return S_OK;
  }

  BOOL IsMatchingType(IRecordInfo* other) override {
    if (!other) return FALSE;
    if (other == this) return TRUE;
    GUID guid;
    return SUCCEEDED(other->GetGuid(&guid)) && guid == description_.guid ? TRUE : FALSE;
  }

  void* RecordCreate() override {
    void* record = std::calloc(1, description_.size == 0 ? 1 : description_.size);
    return record;  // zeroed is initialised
  }

  HRESULT RecordDestroy(void* record) override {
    if (!record) return S_OK;
    RecordClear(record);
    std::free(record);
    return S_OK;
  }

  const RecordDescription* Description() override { return &description_; }

 private:
  ~RecordInfo() = default;

  const FieldDescription* FindField(LPCOLESTR name) const {
    for (const auto& field : description_.fields) {
      if (FieldNameMatches(name, field.name)) return &field;
    }
    return nullptr;
  }

  std::atomic<ULONG> refs_{1};
  const RecordDescription& description_;
};

}  // namespace

// E_INVALIDARG when a field lies outside the record or has a type a record
// cannot hold (records nested by value are not supported).
HRESULT CreateRecordInfo(const RecordDescription& description, IRecordInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  for (const auto& field : description.fields) {
    const std::size_t size = FieldSize(StorageType(field.type));
    if (size == 0 || field.offset > description.size || size > description.size - field.offset) {
      return E_INVALIDARG;
    }
  }
  auto* created = new (std::nothrow) RecordInfo(description);
  if (!created) return E_OUTOFMEMORY;
  *info = created;
  return S_OK;
}

}  // namespace ovra
