// SAFEARRAY: creation, element access, copy, redimension and destruction.
// Each descriptor carries a hidden prefix (element type and record information)
// in the same allocation, just before the SAFEARRAY itself.
#include "com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "com/bstr.h"
#include "com/recordinfo.h"
#include "com/result.h"
#include "com/unknown.h"
#include "com/variant.h"

namespace ovra {
namespace {

struct ArrayPrefix {
  IRecordInfo* record_info;  // one reference, FADF_RECORD arrays only
  VARTYPE vt;
};

constexpr std::size_t kPrefixSize = 16;
static_assert(sizeof(ArrayPrefix) <= kPrefixSize);
static_assert(alignof(SAFEARRAY) <= kPrefixSize);

constexpr ULONG kMaxLocks = 0xFFFF;
constexpr USHORT kTypeFeatures = FADF_RECORD | FADF_HAVEIID | FADF_HAVEVARTYPE | FADF_BSTR |
                                 FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
// Elements that own a string, a reference or a record.
constexpr USHORT kOwningFeatures =
    FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
// The descriptor or the data belong to someone else.
constexpr USHORT kForeignStorage = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

ArrayPrefix* PrefixOf(SAFEARRAY* array) {
  return reinterpret_cast<ArrayPrefix*>(reinterpret_cast<unsigned char*>(array) - kPrefixSize);
}

// rgsabound is declared with one entry; index it through a pointer so the extra
// entries allocated behind it are reached without indexing past a declared bound.
SAFEARRAYBOUND* Bounds(SAFEARRAY* array) { return array->rgsabound; }
const SAFEARRAYBOUND* Bounds(const SAFEARRAY* array) { return array->rgsabound; }

// Bound of a dimension numbered from 1, first dimension first.
const SAFEARRAYBOUND& DimensionBound(const SAFEARRAY* array, UINT dim) {
  return Bounds(array)[array->cDims - dim];
}

USHORT FeaturesFor(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
      return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    case VT_DISPATCH:
      return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_VARIANT:
      return FADF_VARIANT | FADF_HAVEVARTYPE;
    case VT_RECORD:
      return FADF_RECORD;
    default:
      return FADF_HAVEVARTYPE;
  }
}

IRecordInfo* RecordInfoOf(SAFEARRAY* array) {
  return (array->fFeatures & FADF_RECORD) ? PrefixOf(array)->record_info : nullptr;
}

// Total element count, or false when it, its byte size or an upper bound does
// not fit the types that describe it.
bool CheckedCellCount(const SAFEARRAY* array, ULONG* count) {
  std::uint64_t cells = 1;
  for (UINT i = 0; i < array->cDims; ++i) {
    const SAFEARRAYBOUND& bound = Bounds(array)[i];
    if (std::int64_t{bound.lLbound} + bound.cElements - 1 > std::numeric_limits<LONG>::max()) {
      return false;
    }
    // One empty dimension empties the array, whichever it is.
    if (bound.cElements == 0) cells = 0;
  }
  for (UINT i = 0; i < array->cDims && cells != 0; ++i) {
    cells *= Bounds(array)[i].cElements;
    if (cells > std::numeric_limits<ULONG>::max()) return false;
  }
  if (array->cbElements != 0 &&
      cells > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) /
                  array->cbElements) {
    return false;
  }
  *count = static_cast<ULONG>(cells);
  return true;
}

unsigned char* CellAt(SAFEARRAY* array, std::size_t cell) {
  return static_cast<unsigned char*>(array->pvData) + cell * array->cbElements;
}

// Zeroed descriptor with room for `dims` bounds, prefix included.
SAFEARRAY* AllocateDescriptor(UINT dims) {
  const std::size_t size = kPrefixSize + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  void* block = std::calloc(1, size);
  if (!block) return nullptr;
  auto* bytes = static_cast<unsigned char*>(block);
  new (bytes) ArrayPrefix{nullptr, VT_EMPTY};
  auto* array = reinterpret_cast<SAFEARRAY*>(bytes + kPrefixSize);
  array->cDims = static_cast<USHORT>(dims);
  return array;
}

void FreeDescriptor(SAFEARRAY* array) {
  if (IRecordInfo* info = RecordInfoOf(array)) info->Release();
  std::free(PrefixOf(array));
}

// Zeroed data for every cell; zero bytes are an empty BSTR, a null interface,
// a VT_EMPTY variant and an initialised record alike. Never null on success.
HRESULT AllocateData(SAFEARRAY* array) {
  ULONG cells = 0;
  if (!CheckedCellCount(array, &cells)) return E_OUTOFMEMORY;
  const std::size_t bytes = std::size_t{cells} * array->cbElements;
  array->pvData = std::calloc(bytes == 0 ? 1 : bytes, 1);
  return array->pvData ? S_OK : E_OUTOFMEMORY;
}

// Frees what the cells [first, first + count) own; their bytes stay as they are.
void ReleaseCells(SAFEARRAY* array, std::size_t first, std::size_t count) {
  if (!array->pvData) return;
  const USHORT features = array->fFeatures;
  if (!(features & kOwningFeatures)) return;
  IRecordInfo* info = RecordInfoOf(array);
  for (std::size_t i = first; i < first + count; ++i) {
    unsigned char* cell = CellAt(array, i);
    if (features & FADF_BSTR) {
      BSTR s;
      std::memcpy(&s, cell, sizeof s);
      SysFreeString(s);
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
      // IDispatch derives from IUnknown at offset zero, so both are called alike.
      IUnknown* p;
      std::memcpy(&p, cell, sizeof p);
      if (p) p->Release();
    } else if (features & FADF_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT*>(cell));
    } else if (info) {
      info->RecordClear(cell);
    }
  }
}

// Copies one element out of `cell` into caller memory `out` (fresh references).
HRESULT CopyElementOut(SAFEARRAY* array, const unsigned char* cell, void* out) {
  const USHORT features = array->fFeatures;
  if (features & FADF_BSTR) {
    BSTR s;
    std::memcpy(&s, cell, sizeof s);
    BSTR copy = nullptr;
    if (s) {
      copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
      if (!copy) return E_OUTOFMEMORY;
    }
    std::memcpy(out, &copy, sizeof copy);
    return S_OK;
  }
  if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p;
    std::memcpy(&p, cell, sizeof p);
    if (p) p->AddRef();
    std::memcpy(out, &p, sizeof p);
    return S_OK;
  }
  if (features & FADF_VARIANT) {
    auto* v = static_cast<VARIANT*>(out);
    VariantInit(v);
    return VariantCopy(v, reinterpret_cast<const VARIANT*>(cell));
  }
  if (features & FADF_RECORD) {
    IRecordInfo* info = RecordInfoOf(array);
    if (!info) return E_INVALIDARG;
    return info->RecordCopy(cell, out);
  }
  std::memcpy(out, cell, array->cbElements);
  return S_OK;
}

// Lock held for the duration of one element operation, so that a Release or
// record callback cannot destroy the array under it.
class ScopedLock {
 public:
  explicit ScopedLock(SAFEARRAY* array) : array_(array) { ++array_->cLocks; }
  ~ScopedLock() { --array_->cLocks; }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  SAFEARRAY* array_;
};

SAFEARRAY* CreateArray(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, IRecordInfo* info) {
  if (dims == 0 || dims > std::numeric_limits<USHORT>::max() || !bounds) return nullptr;
  ULONG element_size = 0;
  if (vt == VT_RECORD) {
    if (!info || FAILED(info->GetSize(&element_size)) || element_size == 0) return nullptr;
  } else {
    element_size = ElementSizeOf(vt);
    if (element_size == 0) return nullptr;
  }
  SAFEARRAY* array = AllocateDescriptor(dims);
  if (!array) return nullptr;
  array->fFeatures = FeaturesFor(vt);
  array->cbElements = element_size;
  // Stored last dimension first.
  for (UINT i = 0; i < dims; ++i) Bounds(array)[i] = bounds[dims - 1 - i];
  ArrayPrefix* prefix = PrefixOf(array);
  prefix->vt = vt;
  if (vt == VT_RECORD) {
    info->AddRef();
    prefix->record_info = info;
  }
  if (FAILED(AllocateData(array))) {
    FreeDescriptor(array);
    return nullptr;
  }
  return array;
}

}  // namespace

UINT ScalarSizeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
      return 8;
    default:
      return 0;
  }
}

UINT ElementSizeOf(VARTYPE vt) {
  if (UINT size = ScalarSizeOf(vt)) return size;
  switch (vt) {
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  return CreateArray(vt, dims, bounds, nullptr);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) {
  const SAFEARRAYBOUND bound{elements, lower_bound};
  return CreateArray(vt, 1, &bound, nullptr);
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, void* extra) {
  return CreateArray(vt, dims, bounds,
                     vt == VT_RECORD ? static_cast<IRecordInfo*>(extra) : nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lower_bound, ULONG elements, void* extra) {
  const SAFEARRAYBOUND bound{elements, lower_bound};
  return SafeArrayCreateEx(vt, 1, &bound, extra);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  ReleaseCells(array, 0, SafeArrayElementCount(array));
  if (!(array->fFeatures & kForeignStorage)) {
    std::free(array->pvData);
    array->pvData = nullptr;
  }
  return S_OK;
}

// Destroying no array succeeds, so that cleanup paths need no test.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  OVRA_TRY(SafeArrayDestroyData(array));
  if (!(array->fFeatures & kForeignStorage)) FreeDescriptor(array);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks >= kMaxLocks) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  OVRA_TRY(SafeArrayLock(array));
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

// Cells are laid out with the first dimension varying fastest, so the last
// dimension (rgsabound[0]) is the slowest and can grow or shrink in place.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element) {
  if (!array || !indices || !element) return E_INVALIDARG;
  if (!array->pvData) return E_UNEXPECTED;
  std::uint64_t cell = 0;
  std::uint64_t stride = 1;
  for (UINT dim = 1; dim <= array->cDims; ++dim) {
    const SAFEARRAYBOUND& bound = DimensionBound(array, dim);
    const std::int64_t offset = std::int64_t{indices[dim - 1]} - bound.lLbound;
    if (offset < 0 || offset >= std::int64_t{bound.cElements}) return DISP_E_BADINDEX;
    cell += static_cast<std::uint64_t>(offset) * stride;
    stride *= bound.cElements;
  }
  *element = CellAt(array, static_cast<std::size_t>(cell));
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) {
  if (!array || !indices || !value) return E_INVALIDARG;
  void* cell = nullptr;
  OVRA_TRY(SafeArrayPtrOfIndex(array, indices, &cell));
  ScopedLock lock(array);
  return CopyElementOut(array, static_cast<unsigned char*>(cell), value);
}

// BSTR and interface arrays take the BSTR or interface pointer itself as
// `value` (null allowed); every other type takes a pointer to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) {
  if (!array || !indices) return E_INVALIDARG;
  const USHORT features = array->fFeatures;
  if (!value && !(features & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))) return E_INVALIDARG;
  void* slot = nullptr;
  OVRA_TRY(SafeArrayPtrOfIndex(array, indices, &slot));
  auto* cell = static_cast<unsigned char*>(slot);
  ScopedLock lock(array);
  if (features & FADF_BSTR) {
    auto source = static_cast<BSTR>(const_cast<void*>(value));
    BSTR copy = nullptr;
    if (source) {
      copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
      if (!copy) return E_OUTOFMEMORY;
    }
    BSTR old;
    std::memcpy(&old, cell, sizeof old);
    std::memcpy(cell, &copy, sizeof copy);
    SysFreeString(old);
    return S_OK;
  }
  if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* object = static_cast<IUnknown*>(const_cast<void*>(value));
    if (object) object->AddRef();
    IUnknown* old;
    std::memcpy(&old, cell, sizeof old);
    std::memcpy(cell, &object, sizeof object);
    if (old) old->Release();
    return S_OK;
  }
  if (features & FADF_VARIANT) {
    return VariantCopy(reinterpret_cast<VARIANT*>(cell), static_cast<const VARIANT*>(value));
  }
  if (features & FADF_RECORD) {
    IRecordInfo* info = RecordInfoOf(array);
    if (!info) return E_INVALIDARG;
    // Copy aside first so that a failed copy leaves the old element intact.
    void* copy = std::calloc(1, array->cbElements);
    if (!copy) return E_OUTOFMEMORY;
    HRESULT hr = info->RecordCopy(value, copy);
    if (SUCCEEDED(hr)) {
      info->RecordClear(cell);
      std::memcpy(cell, copy, array->cbElements);
    }
    std::free(copy);
    return hr;
  }
  std::memmove(cell, value, array->cbElements);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lower_bound) {
  if (!array || !lower_bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *lower_bound = DimensionBound(array, dim).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upper_bound) {
  if (!array || !upper_bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& bound = DimensionBound(array, dim);
  // An empty dimension reports lower bound - 1; only that case can wrap.
  *upper_bound = static_cast<LONG>(std::int64_t{bound.lLbound} + bound.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  const USHORT features = array->fFeatures;
  if (features & (FADF_HAVEVARTYPE | FADF_RECORD)) {
    *vt = PrefixOf(array)->vt;
  } else if (features & FADF_BSTR) {
    *vt = VT_BSTR;
  } else if (features & FADF_DISPATCH) {
    *vt = VT_DISPATCH;
  } else if (features & FADF_UNKNOWN) {
    *vt = VT_UNKNOWN;
  } else if (features & FADF_VARIANT) {
    *vt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* array, IRecordInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (!array) return E_INVALIDARG;
  IRecordInfo* record_info = RecordInfoOf(array);
  if (!record_info) return E_INVALIDARG;
  record_info->AddRef();
  *info = record_info;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!source) return S_OK;
  if (source->cDims == 0) return E_INVALIDARG;
  SAFEARRAY* target = AllocateDescriptor(source->cDims);
  if (!target) return E_OUTOFMEMORY;
  target->fFeatures = source->fFeatures & kTypeFeatures;
  target->cbElements = source->cbElements;
  for (UINT i = 0; i < source->cDims; ++i) Bounds(target)[i] = Bounds(source)[i];
  if (source->fFeatures & (FADF_HAVEVARTYPE | FADF_RECORD)) *PrefixOf(target) = *PrefixOf(source);
  if (IRecordInfo* info = RecordInfoOf(target)) info->AddRef();
  if (HRESULT hr = AllocateData(target); FAILED(hr)) {
    FreeDescriptor(target);
    return hr;
  }
  const ULONG cells = SafeArrayElementCount(source);
  if (source->pvData) {
    if (!(target->fFeatures & kOwningFeatures)) {
      std::memcpy(target->pvData, source->pvData, std::size_t{cells} * source->cbElements);
    } else {
      ScopedLock lock(source);
      for (ULONG i = 0; i < cells; ++i) {
        // Cells not reached yet are zero, so destroying a partial copy is safe.
        HRESULT hr = CopyElementOut(source, CellAt(source, i), CellAt(target, i));
        if (FAILED(hr)) {
          if (target->fFeatures & FADF_RECORD)
            std::memset(CellAt(target, i), 0, target->cbElements);
          SafeArrayDestroy(target);
          return hr;
        }
      }
    }
  }
  *copy = target;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* new_bound) {
  if (!array || !new_bound || array->cDims == 0) return E_INVALIDARG;
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  if (array->fFeatures & kForeignStorage) return E_INVALIDARG;
  const ULONG old_cells = SafeArrayElementCount(array);
  const SAFEARRAYBOUND old_bound = Bounds(array)[0];
  Bounds(array)[0] = *new_bound;
  ULONG new_cells = 0;
  if (!CheckedCellCount(array, &new_cells)) {
    Bounds(array)[0] = old_bound;
    return E_OUTOFMEMORY;
  }
  const std::size_t new_bytes = std::size_t{new_cells} * array->cbElements;
  if (new_cells < old_cells) ReleaseCells(array, new_cells, old_cells - new_cells);
  void* data = std::realloc(array->pvData, new_bytes == 0 ? 1 : new_bytes);
  if (!data) {
    if (new_cells < old_cells) {
      // Shrinking in place failed: keep the larger block, the freed tail is unused.
      return S_OK;
    }
    Bounds(array)[0] = old_bound;
    return E_OUTOFMEMORY;
  }
  array->pvData = data;
  if (new_cells > old_cells) {
    std::memset(CellAt(array, old_cells), 0,
                std::size_t{new_cells - old_cells} * array->cbElements);
  }
  return S_OK;
}

ULONG SafeArrayElementCount(const SAFEARRAY* array) {
  if (!array || array->cDims == 0) return 0;
  ULONG cells = 1;
  for (UINT i = 0; i < array->cDims; ++i) cells *= Bounds(array)[i].cElements;
  return cells;
}

}  // namespace ovra
