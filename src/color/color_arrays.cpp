// Array helpers of the color objects.
#include "color/color_arrays.h"

#include <cstring>

#include "com/dispatch_detail.h"

namespace ovra {

// Converts between client SAFEARRAYs and the plain values the color objects work with. CopyArrayAs
// brings an incoming array to one element type, which is what lets ReadMatrix fetch elements
// straight into floats. MakeVector and MakeZeroMatrix go the other way and give the caller a new
// array to own.
HRESULT CopyArrayAs(SAFEARRAY* source, VARTYPE element, OwnedSafeArray* copy) {
  copy->reset();
  if (!source) return S_OK;
  SAFEARRAY* converted = nullptr;
  OVRA_TRY(dispatch_detail::CoerceArray(source, element, &converted));
  // A null result with a success code means no conversion took place, so the source is duplicated
  // as it is.
  if (converted) {
    copy->reset(converted);
    return S_OK;
  }
  SAFEARRAY* duplicate = nullptr;
  OVRA_TRY(SafeArrayCopy(source, &duplicate));
  copy->reset(duplicate);
  return S_OK;
}

template <class T>
HRESULT MakeVector(VARTYPE element, std::span<const T> values, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  OwnedSafeArray array(SafeArrayCreateVector(element, 0, static_cast<ULONG>(values.size())));
  if (!array) return E_OUTOFMEMORY;
  if (!values.empty()) {
    // The accessor's scope ends before the array is released to the caller.
    ArrayDataAccess data(array.get());
    OVRA_TRY(data.status());
    std::memcpy(data.As<T>(), values.data(), values.size_bytes());
  }
  *out = array.release();
  return S_OK;
}
// The template body lives in this source file, so another element type needs its own instantiation
// here to link.
template HRESULT MakeVector<std::uint16_t>(VARTYPE, std::span<const std::uint16_t>, SAFEARRAY**);
template HRESULT MakeVector<BYTE>(VARTYPE, std::span<const BYTE>, SAFEARRAY**);

ULONG VectorLength(SAFEARRAY* array) {
  if (!array || SafeArrayGetDim(array) != 1) return 0;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return 0;
  // Bounds are inclusive: 2..5 gives 4 elements, and an empty array with bounds 0..-1 gives 0.
  return upper < lower ? 0 : static_cast<ULONG>(upper - lower + 1);
}

MatrixShape ReadMatrix(SAFEARRAY* array, Matrix3* matrix) {
  *matrix = Matrix3{};
  if (!array || SafeArrayGetDim(array) != 2) return MatrixShape::kNotTwoDimensional;
  LONG lower[2] = {}, upper[2] = {};
  for (UINT dim = 0; dim < 2; ++dim) {
    if (FAILED(SafeArrayGetLBound(array, dim + 1, &lower[dim])) ||
        FAILED(SafeArrayGetUBound(array, dim + 1, &upper[dim])))
      return MatrixShape::kNotTwoDimensional;
    // Counts elements, not indices: bounds 1..3 pass, 0..3 are refused.
    if (upper[dim] - lower[dim] + 1 > 3) return MatrixShape::kTooLarge;
  }
  for (LONG i = 0; i <= upper[0] - lower[0]; ++i) {
    for (LONG j = 0; j <= upper[1] - lower[1]; ++j) {
      const LONG indices[2] = {lower[0] + i, lower[1] + j};
      float value = 0;
      if (SUCCEEDED(SafeArrayGetElement(array, indices, &value))) matrix->at[i][j] = value;
    }
  }
  return MatrixShape::kMatrix;
}

HRESULT MakeZeroMatrix(SAFEARRAY** out) {
  if (!out) return E_POINTER;
  // Each pair is element count, then lower bound. SafeArrayCreate zeroes the data.
  const SAFEARRAYBOUND bounds[2] = {{3, 0}, {3, 0}};
  *out = SafeArrayCreate(VT_R4, 2, bounds);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ovra
