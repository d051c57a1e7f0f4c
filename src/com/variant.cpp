// VARIANT lifetime: init, clear, deep copy and copy through VT_BYREF, and the
// constructors of the Variant holder.
#include "com/variant.h"

#include <cstring>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/recordinfo.h"
#include "com/result.h"
#include "com/safearray.h"
#include "com/unknown.h"

namespace ovra {
namespace {

// Types a VARIANT may hold by value.
bool IsValueType(VARTYPE base) {
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_ERROR:
    case VT_BOOL:
    case VT_RECORD:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Bits outside the type mask, VT_ARRAY and VT_BYREF make a type invalid. With VT_ARRAY set the
// element type alone decides, whether or not VT_BYREF is set too. A record passes without asking
// ElementSizeOf.
bool IsValidVariantType(VARTYPE vt) {
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_ARRAY) return base == VT_RECORD || ElementSizeOf(base) != 0;
  if (vt & VT_BYREF) {
    // VT_VARIANT and VT_DECIMAL are valid by reference but not by value. VT_EMPTY and VT_NULL are
    // the reverse, since they have no data to point at.
    return base == VT_VARIANT || base == VT_DECIMAL ||
           (IsValueType(base) && base != VT_EMPTY && base != VT_NULL);
  }
  return IsValueType(base);
}

namespace {

// Copies by byte length rather than up to a terminator, so embedded nulls and an odd trailing byte
// survive. The caller has already ruled out null.
BSTR DuplicateBstr(BSTR s) {
  return SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
}

// Copies src's value into the VT_EMPTY variant out; on failure out stays empty.
HRESULT CopyValue(VARIANT* out, const VARIANT* src) {
  // Starts from a bitwise copy; the cases below then replace or AddRef what it would otherwise
  // share with src. The result reaches out only once nothing can fail any more.
  VARIANT copy = *src;
  // A reference owns nothing, so the pointer is simply shared and both variants refer to the same
  // storage.
  if (src->vt & VT_BYREF) {
    *out = copy;
    return S_OK;
  }
  if (src->vt & VT_ARRAY) {
    OVRA_TRY(SafeArrayCopy(src->parray, &copy.parray));
    *out = copy;
    return S_OK;
  }
  switch (src->vt) {
    case VT_BSTR:
      if (src->bstrVal) {
        copy.bstrVal = DuplicateBstr(src->bstrVal);
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN:
      if (src->punkVal) src->punkVal->AddRef();
      break;
    case VT_DISPATCH:
      if (src->pdispVal) src->pdispVal->AddRef();
      break;
    case VT_RECORD: {
      IRecordInfo* info = src->record.pRecInfo;
      if (src->record.pvRecord) {
        // Record data can't be duplicated without its IRecordInfo. The opposite case, an info with
        // no data, is accepted and just gains a reference.
        if (!info) return E_INVALIDARG;
        void* record = info->RecordCreate();
        if (!record) return E_OUTOFMEMORY;
        if (HRESULT hr = info->RecordCopy(src->record.pvRecord, record); FAILED(hr)) {
          info->RecordDestroy(record);
          return hr;
        }
        copy.record.pvRecord = record;
      }
      // Taken last, so the failure returns above have no reference to give back.
      if (info) info->AddRef();
      break;
    }
    default:
      break;
  }
  *out = copy;
  return S_OK;
}

}  // namespace

// The record is the widest union member, so nulling its two pointers clears the whole union.
// Nothing is released here; use VariantClear on a variant that owns something.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->record.pvRecord = nullptr;
  v->record.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // An unknown type is refused with the variant untouched, because there is no telling what its
  // payload owns.
  if (!IsValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt & VT_BYREF) {
    // A reference owns nothing.
  } else if (v->vt & VT_ARRAY) {
    // A locked array stays where it is, still owned by the variant.
    OVRA_TRY(SafeArrayDestroy(v->parray));
  } else {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
      case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
      case VT_RECORD:
        if (IRecordInfo* info = v->record.pRecInfo) {
          // The data must go before the Release below, as that may drop the last reference to the
          // info that knows how to destroy it.
          if (v->record.pvRecord) info->RecordDestroy(v->record.pvRecord);
          info->Release();
        }
        break;
      default:
        break;
    }
  }
  // Reached only when everything was freed; resetting to VT_EMPTY makes a second clear harmless.
  VariantInit(v);
  return S_OK;
}

// The copy is built before dest is cleared, so a failed copy leaves dest as it
// was and src may point into what dest owns.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  VARIANT copy;
  VariantInit(&copy);
  OVRA_TRY(CopyValue(&copy, src));
  // Fails for example when dest holds a locked array. The new copy is then freed, so nothing leaks
  // and dest keeps its array.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  if (!IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  if (!src->byref) return E_INVALIDARG;
  const auto target = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
  // A by-value view of what src points at; VariantCopy then duplicates it.
  VARIANT view;
  VariantInit(&view);
  view.vt = target;
  if (target == VT_VARIANT) {
    // One level only: a reference to a reference is not a value.
    if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    return VariantCopy(dest, src->pvarVal);
  }
  if (target & VT_ARRAY) {
    // An array by reference is a pointer to the array pointer, hence the extra dereference.
    view.parray = *src->pparray;
  } else if (target == VT_RECORD) {
    // A record carries its two pointers in the variant itself even with VT_BYREF, so they are
    // taken over directly, not read through byref.
    view.record = src->record;
  } else {
    const UINT size = ElementSizeOf(target);
    if (size == 0) return DISP_E_BADVARTYPE;
    std::memcpy(&view.llVal, src->byref, size);
  }
  // The view only borrows pointers and must not be cleared; dest receives its own duplicate.
  return VariantCopy(dest, &view);
}

Variant Variant::FromLong(LONG value) {
  Variant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}

Variant Variant::FromULong(ULONG value) {
  Variant v;
  v.v_.vt = VT_UI4;
  v.v_.ulVal = value;
  return v;
}

Variant Variant::FromDouble(DOUBLE value) {
  Variant v;
  v.v_.vt = VT_R8;
  v.v_.dblVal = value;
  return v;
}

Variant Variant::FromBool(bool value) {
  Variant v;
  v.v_.vt = VT_BOOL;
  // True is stored as -1, all sixteen bits set, not as 1.
  v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::FromUtf8(std::string_view text) {
  Variant v;
  v.v_.vt = VT_BSTR;
  v.v_.bstrVal = BstrFromUtf8(text);
  return v;
}

Variant Variant::FromDispatch(IDispatch* object) {
  Variant v;
  v.v_.vt = VT_DISPATCH;
  v.v_.pdispVal = object;
  // Balances the Release that VariantClear makes when the holder is destroyed. A null object gives
  // a VT_DISPATCH variant holding null.
  if (object) object->AddRef();
  return v;
}

}  // namespace ovra
