// VARIANT: the tagged value of automation calls, with init/clear/copy and the
// coercion rules of VariantChangeType (variant_convert.cpp).
#pragma once

#include "com/guid.h"
#include "com/hresult.h"
#include "com/types.h"

namespace ovra {

struct IUnknown;
struct IDispatch;
struct IRecordInfo;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_USERDEFINED = 29,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// A record held by a VARIANT: its data and the record information that owns its layout.
struct VariantRecord {
  void* pvRecord;
  IRecordInfo* pRecInfo;
};

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  WORD wReserved1 = 0;
  WORD wReserved2 = 0;
  WORD wReserved3 = 0;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    BYTE bVal;
    char cVal;
    SHORT iVal;
    USHORT uiVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    ULONG* pulVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    VariantRecord record;
  };
};

using VARIANTARG = VARIANT;

// Whether vt is a type a VARIANT can hold (by value, as an array or by reference).
bool IsValidVariantType(VARTYPE vt);

void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, interface, array, record) and sets VT_EMPTY.
// DISP_E_BADVARTYPE for an unknown type; DISP_E_ARRAYISLOCKED for a locked array.
HRESULT VariantClear(VARIANT* v);
// Deep copy: BSTRs and arrays are duplicated, interfaces AddRef'd, records copied.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but follows VT_BYREF to the value it points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);

// Flags of VariantChangeType.
inline constexpr unsigned short VARIANT_NOVALUEPROP = 0x1;
inline constexpr unsigned short VARIANT_ALPHABOOL = 0x2;

// Coerces src to vt into dest (which may be src). Integers, floats, booleans and
// strings convert as automation does: doubles round half to even, out-of-range
// values give DISP_E_OVERFLOW, unparsable strings DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, unsigned short flags, VARTYPE vt);

// Owns one VARIANT.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant& other) {
    VariantInit(&v_);
    VariantCopy(&v_, &other.v_);
  }
  Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  explicit Variant(const VARIANT& other) {
    VariantInit(&v_);
    VariantCopy(&v_, &other);
  }
  ~Variant() { VariantClear(&v_); }
  Variant& operator=(Variant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }

  static Variant FromLong(LONG value);
  static Variant FromULong(ULONG value);
  static Variant FromDouble(DOUBLE value);
  static Variant FromBool(bool value);
  static Variant FromUtf8(std::string_view text);
  static Variant FromDispatch(IDispatch* object);  // adds a reference

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  VARIANT* operator->() { return &v_; }
  const VARIANT* operator->() const { return &v_; }
  VARIANT Detach() {
    VARIANT v = v_;
    VariantInit(&v_);
    return v;
  }
  void Clear() { VariantClear(&v_); }

 private:
  VARIANT v_;
};

}  // namespace ovra
