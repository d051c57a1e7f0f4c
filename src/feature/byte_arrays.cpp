// Value arrays of the feature objects; see byte_arrays.h.
#include "feature/byte_arrays.h"

#include <cstring>

#include "com/owned_safearray.h"

namespace ovra {
namespace {

// `vt` and `T` must describe the same element size, because the values are copied as raw bytes:
// three ULONGs fill 12 bytes of a VT_UI4 array.
template <class T>
HRESULT NewVector(VARTYPE vt, std::span<const T> values, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  OwnedSafeArray array(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(values.size())));
  if (!array) return E_OUTOFMEMORY;
  // An empty span still yields an array, one with zero elements; only the copy is skipped.
  if (!values.empty()) {
    ArrayDataAccess data(array.get());
    if (FAILED(data.status())) return data.status();
    std::memcpy(data.As<T>(), values.data(), values.size_bytes());
  }
  *out = array.release();
  return S_OK;
}

}  // namespace

HRESULT NewByteArray(std::span<const BYTE> values, SAFEARRAY** out) {
  return NewVector<BYTE>(VT_UI1, values, out);
}

HRESULT NewUlongArray(std::span<const ULONG> values, SAFEARRAY** out) {
  return NewVector<ULONG>(VT_UI4, values, out);
}

std::optional<std::vector<BYTE>> BytesOfArray(SAFEARRAY* array) {
  if (!array || SafeArrayGetDim(array) != 1) return std::nullopt;
  VARTYPE vt = VT_EMPTY;
  // The copy below takes one byte per element, so wider element types must be turned away here.
  if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_UI1) return std::nullopt;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return std::nullopt;
  // Both bounds are inclusive: 2 to 5 gives 4 bytes, while 0 to -1 gives an empty vector, which is
  // distinct from nullopt.
  std::vector<BYTE> bytes(upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0);
  if (bytes.empty()) return bytes;
  ArrayDataAccess data(array);
  if (FAILED(data.status())) return std::nullopt;
  std::memcpy(bytes.data(), data.As<BYTE>(), bytes.size());
  return bytes;
}

HRESULT HandOutBytes(const std::optional<std::vector<BYTE>>& stored, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Nothing stored is success with a null array, whereas a stored empty vector comes out as a
  // zero-element array.
  if (!stored) return S_OK;
  return NewByteArray(*stored, out);
}

HRESULT StoreBytes(SAFEARRAY* array, std::optional<std::vector<BYTE>>* stored) {
  if (!array) {
    stored->reset();
    return S_OK;
  }
  auto bytes = BytesOfArray(array);
  // Returning before the assignment keeps the earlier bytes when the new array is rejected.
  if (!bytes) return E_INVALIDARG;
  *stored = std::move(*bytes);
  return S_OK;
}

}  // namespace ovra
