// The custom color matrix. No Error bit is ever cleared and there is no
// display check: the driver answers for the display.
#include "color/custom_matrix.h"

#include "color/color_arrays.h"
#include "driver_abi/color_control.h"

namespace ovra {
namespace {

HRESULT ReadMatrixRecord(IDIAccessor* accessor, ULONG display_id, ColorControlRecord* record) {
  *record = ColorControlRecord{};
  record->display_id = display_id;
  record->request_kind = kColorRequestCustomMatrix;
  return accessor->GetColorSettings(record);
}

// Column by column: element (i, j) at 4i + 12j.
void PlaceMatrix(const Matrix3& matrix, ColorMatrix& field) {
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) field[i + 3 * j] = matrix.at[i][j];
}

}  // namespace

HRESULT CCustomMatrix::Supported(ULONG display_id, VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  *supported = VARIANT_FALSE;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ColorControlRecord record;
  if (FAILED(ReadMatrixRecord(accessor.Get(), display_id, &record))) {
    return error_.Add(CUSTOM_MATRIX_NOT_SUPPORTED);
  }
  *supported = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCustomMatrix::Get(ULONG display_id) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ColorControlRecord record;
  if (FAILED(ReadMatrixRecord(accessor.Get(), display_id, &record))) {
    return error_.Add(CUSTOM_MATRIX_GET_FAILED);
  }
  enable_ = static_cast<VARIANT_BOOL>(record.matrix_enable.Get() & 0xFFFF);
  // The driver's matrices are not read back: both become zero matrices.
  SAFEARRAY* zero601 = nullptr;
  OVRA_TRY(MakeZeroMatrix(&zero601));
  matrix601_.reset(zero601);
  SAFEARRAY* zero709 = nullptr;
  OVRA_TRY(MakeZeroMatrix(&zero709));
  matrix709_.reset(zero709);
  return S_OK;
}

HRESULT CCustomMatrix::Set(ULONG display_id) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ColorControlRecord record{};
  record.display_id = display_id;
  record.request_kind = kColorRequestCustomMatrix;
  record.matrix_enable = static_cast<LONG>(enable_);
  record.matrix_target = static_cast<ULONG>(target_);
  for (auto [kept, field] :
       {std::pair{&matrix601_, &record.matrix601}, std::pair{&matrix709_, &record.matrix709}}) {
    if (!*kept) continue;  // no matrix given: zeros
    Matrix3 matrix;
    // The record holds nine floats per matrix: anything else is refused.
    if (ReadMatrix(kept->get(), &matrix) != MatrixShape::kMatrix)
      return error_.Add(CUSTOM_MATRIX_SET_FAILED);
    PlaceMatrix(matrix, *field);
  }
  if (FAILED(accessor->SetColorSettings(&record))) error_.Add(CUSTOM_MATRIX_SET_FAILED);
  return S_OK;
}

HRESULT CCustomMatrix::CopyOut(const OwnedSafeArray& kept, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!kept) return S_OK;
  return SafeArrayCopy(kept.get(), out);
}

HRESULT CCustomMatrix::put_Matrix601(SAFEARRAY* matrix) {
  return CopyArrayAs(matrix, VT_R4, &matrix601_);
}
HRESULT CCustomMatrix::put_Matrix709(SAFEARRAY* matrix) {
  return CopyArrayAs(matrix, VT_R4, &matrix709_);
}

}  // namespace ovra
