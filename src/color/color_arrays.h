// Arrays the color objects take from and hand to clients.
#pragma once

#include <span>

#include "com/owned_safearray.h"

namespace ovra {

// A copy of `source` with elements of type `element` (converted when the
// client sent another numeric type). Null source: an empty owner and S_OK.
HRESULT CopyArrayAs(SAFEARRAY* source, VARTYPE element, OwnedSafeArray* copy);

// A new one-dimensional array of `values`, lower bound 0.
template <class T>
HRESULT MakeVector(VARTYPE element, std::span<const T> values, SAFEARRAY** out);

// The element count of a one-dimensional array (0 for null or another shape).
ULONG VectorLength(SAFEARRAY* array);

// A 3x3 float matrix from a two-dimensional array: (i, j) with i over the
// first dimension, each counted from 0 whatever the lower bounds. Smaller
// arrays leave the missing elements 0.
struct Matrix3 {
  float at[3][3] = {};
};
enum class MatrixShape { kMatrix, kNotTwoDimensional, kTooLarge };
MatrixShape ReadMatrix(SAFEARRAY* array, Matrix3* matrix);

// A new 3x3 VT_R4 array, bounds 0..2 in both dimensions, all zero.
HRESULT MakeZeroMatrix(SAFEARRAY** out);

}  // namespace ovra
