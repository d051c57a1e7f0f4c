// SAFEARRAY: bounded arrays of automation values, one or more dimensions, with a
// lock count; element ownership (BSTR, interfaces, records) follows the features.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"
#include "com/types.h"

namespace ovra {

struct IRecordInfo;

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// Feature flags.
inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// rgsabound holds cDims entries; in memory the last dimension comes first, as
// the runtime lays it out. The array header is allocated with room for them.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements);
// vt VT_RECORD with extra = IRecordInfo*; otherwise as SafeArrayCreate.
SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, void* extra);
SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lower_bound, ULONG elements, void* extra);
// DISP_E_ARRAYISLOCKED while locked; frees the elements and the array. A null
// array is S_OK.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayDestroyData(SAFEARRAY* array);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);  // E_UNEXPECTED when not locked
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// indices: one per dimension, in the order of the dimensions (first dimension first).
// GetElement writes a copy to value: a new BSTR, an AddRef'd interface, a VARIANT
// (initialised, then copied) or a record copied into raw memory. PutElement takes
// the BSTR or interface pointer itself as value, else a pointer to the value.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
// dim is 1-based; DISP_E_BADINDEX when out of range.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lower_bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upper_bound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
HRESULT SafeArrayGetRecordInfo(SAFEARRAY* array, IRecordInfo** info);
// Deep copy: BSTRs duplicated, interface elements AddRef'd, records copied.
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
// Changes the element count of the last-added (first in memory) dimension.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* new_bound);

// Number of elements over all dimensions.
ULONG SafeArrayElementCount(const SAFEARRAY* array);

// Bytes one element of type vt takes in an array, which is also the size of the
// value a VT_BYREF variant of vt points at; 0 for types an array cannot hold and
// for VT_RECORD, whose size comes from its record information.
UINT ElementSizeOf(VARTYPE vt);
// The size of a plain number or boolean type (VT_I1 ... VT_R8, VT_BOOL, VT_ERROR); 0 for others.
UINT ScalarSizeOf(VARTYPE vt);

}  // namespace ovra
