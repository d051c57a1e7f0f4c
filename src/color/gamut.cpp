// Wide and narrow gamut.
#include "color/gamut.h"

#include "color/color_arrays.h"
#include "color/stored_color.h"

namespace ovra {

// ---- wide gamut -----------------------------------------------------------------

HRESULT CWideGamut::Supported(ULONG display_id, VARIANT_BOOL* supported) {
  error_.Clear(WIDE_GAMUT_GET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  WideGamutRecord record{};
  record.display_id = display_id;
  if (FAILED(accessor->GetWideGamut(&record)) || record.header.status == 1) {
    return error_.Add(WIDE_GAMUT_GET_FAILED);
  }
  supported_ = record.supported;
  if (supported) *supported = static_cast<VARIANT_BOOL>(supported_);
  return S_OK;
}

HRESULT CWideGamut::Get(ULONG display_id) {
  error_.Clear(WIDE_GAMUT_NOT_SUPPORTED, WIDE_GAMUT_INVALID_DISPLAY_ID, WIDE_GAMUT_GET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(WIDE_GAMUT_INVALID_DISPLAY_ID);
  if (error_.Value() != 0) return error_.Add(WIDE_GAMUT_GET_FAILED);
  WideGamutRecord record{};
  record.display_id = display_id;
  if (FAILED(accessor->GetWideGamut(&record)) || record.header.status == 1) {
    return error_.Add(WIDE_GAMUT_GET_FAILED);
  }
  supported_ = record.supported;
  if (supported_ == 0) return error_.Add(WIDE_GAMUT_NOT_SUPPORTED);
  ColorCurvesRecord stored{};
  level_ = kWideGamutLevelOff;
  if (SUCCEEDED(registry->GetColorEx(display_id, &stored))) {
    // A record stored before the gamut ever wrote its level holds 0 there:
    // that reads as no expansion rather than as a level the driver refuses.
    const ULONG level = DecodeWideGamutLevel(stored.wide_gamut);
    if (level >= kWideGamutLevelMin && level <= kWideGamutLevelMax) level_ = level;
  }
  return S_OK;
}

HRESULT CWideGamut::put_ExpansionLevel(ULONG level) {
  if (level < kWideGamutLevelMin || level > kWideGamutLevelMax)
    return error_.Add(WIDE_GAMUT_INVALID_VALUE);
  level_ = level;
  return S_OK;
}

HRESULT CWideGamut::put_CustomMatrix(SAFEARRAY* matrix) {
  return CopyArrayAs(matrix, VT_R4, &matrix_);
}

HRESULT CWideGamut::Set(ULONG display_id) {
  error_.Clear(WIDE_GAMUT_NOT_SUPPORTED, WIDE_GAMUT_INVALID_DISPLAY_ID, WIDE_GAMUT_SET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  VARIANT_BOOL supported = VARIANT_FALSE;
  OVRA_TRY(Supported(display_id, &supported));
  if (supported != 1) return error_.Add(WIDE_GAMUT_NOT_SUPPORTED);
  if (!IsConnectedDisplayId(display_id)) return error_.Add(WIDE_GAMUT_INVALID_DISPLAY_ID);

  WideGamutRecord record{};
  record.display_id = display_id;
  record.expansion_on = level_ != kWideGamutLevelOff ? 1 : 0;
  record.level = level_;
  record.use_custom_matrix = use_matrix_ == VARIANT_TRUE ? 1 : 0;
  if (use_matrix_ == VARIANT_TRUE) {
    Matrix3 matrix;
    // Not a matrix (or larger than the record's 3x3): the record goes out with zeros.
    if (ReadMatrix(matrix_.get(), &matrix) != MatrixShape::kMatrix) {
      error_.Add(WIDE_GAMUT_INVALID_VALUE);
    } else {
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) record.custom_matrix[3 * i + j] = matrix.at[i][j];
    }
  }
  if (FAILED(accessor->SetWideGamut(&record))) return error_.Add(WIDE_GAMUT_SET_FAILED);

  StoredColor update = LoadStoredColorForUpdate(accessor.Get(), registry.Get(), display_id);
  if (!update.stored) {
    LONG hue = 0, saturation = 0;
    registry->GetHueDefault(&hue);
    registry->GetSaturationDefault(&saturation);
    FillChannels(update.record.saturation, saturation);
    update.record.hue = EncodeHue(hue);
  }
  update.record.wide_gamut = EncodeWideGamutLevel(level_);
  if (FAILED(registry->SetColorEx(display_id, &update.record))) error_.Add(WIDE_GAMUT_SET_FAILED);
  return S_OK;
}

// ---- narrow gamut ---------------------------------------------------------------

HRESULT CNarrowGamut::Supported(ULONG display_id, VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id)) {
    error_.Add(NARROW_GAMUT_INVALID_DISPLAY_ID);
  } else {
    NarrowGamutRecord record{};
    record.display_id = display_id;
    if (FAILED(accessor->GetNarrowGamut(&record)) || record.header.status == 1) {
      error_.Add(NARROW_GAMUT_GET_FAILED);
    } else {
      supported_ = static_cast<std::uint16_t>(record.supported.Get() & 0xFFFF);
    }
  }
  *supported = static_cast<VARIANT_BOOL>(supported_);
  return S_OK;
}

HRESULT CNarrowGamut::Get(ULONG display_id) {
  error_.Clear(NARROW_GAMUT_NOT_SUPPORTED, NARROW_GAMUT_INVALID_DISPLAY_ID,
               NARROW_GAMUT_GET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(NARROW_GAMUT_INVALID_DISPLAY_ID);
  if (error_.Value() != 0) return error_.Add(NARROW_GAMUT_GET_FAILED);
  NarrowGamutRecord record{};
  record.display_id = display_id;
  if (FAILED(accessor->GetNarrowGamut(&record)) || record.header.status == 1) {
    return error_.Add(NARROW_GAMUT_GET_FAILED);
  }
  supported_ = static_cast<std::uint16_t>(record.supported.Get() & 0xFFFF);
  if (record.supported == 0) return error_.Add(NARROW_GAMUT_NOT_SUPPORTED);
  enable_ = static_cast<VARIANT_BOOL>(record.enable.Get() & 0xFFFF);
  return S_OK;
}

HRESULT CNarrowGamut::Set(ULONG display_id) {
  error_.Clear(NARROW_GAMUT_NOT_SUPPORTED, NARROW_GAMUT_INVALID_DISPLAY_ID,
               NARROW_GAMUT_SET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  VARIANT_BOOL supported = VARIANT_FALSE;
  OVRA_TRY(Supported(display_id, &supported));
  if (supported != 1) return error_.Add(NARROW_GAMUT_NOT_SUPPORTED);
  NarrowGamutRecord record{};
  record.display_id = display_id;
  record.enable = static_cast<LONG>(enable_);
  if (FAILED(accessor->SetNarrowGamut(&record))) error_.Add(NARROW_GAMUT_SET_FAILED);
  return S_OK;
}

}  // namespace ovra
