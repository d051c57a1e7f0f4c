// The xvYCC and YCbCr output formats.
#include "color/output_format.h"

#include <algorithm>

#include "color/color_arrays.h"
#include "feature/hdmi_display.h"

namespace ovra {

// Switches an HDMI display between output formats, with one body compiled for xvYCC and one for
// YCbCr. Get and Set both go through ReadOwnFormat, which calls CheckDisplay, reads the driver's
// record and requires it to offer the row's own format. Get then copies the record into the
// fields, while Set copies the fields into that record and sends it back. Failed checks are
// reported as error bits with an S_OK result, so callers have to read Error. The gamut boundary
// block takes part for xvYCC alone.
template <class Row>
bool COutputFormat<Row>::CheckDisplay(ULONG display_id) {
  if (!IsConnectedDisplayId(display_id)) {
    error_.Add(kInvalidDisplayId);
    return false;
  }
  // Without the identity service the type is unknown too.
  if (CheckHdmiDisplay(display_id) != S_OK) {
    error_.Add(kInvalidDisplayType);
    return false;
  }
  return true;
}

template <class Row>
bool COutputFormat<Row>::ReadOwnFormat(IDIAccessor* accessor, ULONG display_id, Codes failed,
                                       OutputFormatRecord* record) {
  if (!CheckDisplay(display_id)) return false;
  *record = OutputFormatRecord{};
  record->display_id = display_id;
  if (FAILED(accessor->GetYCbCrSettings(record))) {
    error_.Add(failed);
    return false;
  }
  supported_ = record->supported_format == Row::kFormat ? VARIANT_TRUE : VARIANT_FALSE;
  if (supported_ == VARIANT_FALSE) {
    error_.Add(kNotSupported);
    return false;
  }
  return true;
}

template <class Row>
HRESULT COutputFormat<Row>::Get(ULONG display_id) {
  error_.Clear(kNotSupported, kInvalidDisplayId, kInvalidDisplayType, kGetFailed);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  OutputFormatRecord record;
  if (!ReadOwnFormat(accessor.Get(), display_id, kGetFailed, &record)) return S_OK;
  enable_ = record.enable != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  // Replaces the whole block, so data put by the client but not yet sent with Set is lost here.
  if constexpr (Row::kCarriesGbd) gbd_ = record.gbd;
  return S_OK;
}

template <class Row>
HRESULT COutputFormat<Row>::Set(ULONG display_id) {
  error_.Clear(kNotSupported, kInvalidDisplayId, kInvalidDisplayType, kSetFailed);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  OutputFormatRecord record;
  if (!ReadOwnFormat(accessor.Get(), display_id, kSetFailed, &record)) return S_OK;
  record.enable = enable_ == VARIANT_TRUE ? 1 : 0;
  if constexpr (Row::kCarriesGbd) record.gbd = gbd_;
  record.header = DriverHeader{};
  if (accessor->SetYCbCrSettings(&record) != S_OK) error_.Add(kSetFailed);
  return S_OK;
}

template <class Row>
HRESULT COutputFormat<Row>::get_Supported(ULONG display_id, VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  error_.Clear(kInvalidDisplayId, kInvalidDisplayType);
  supported_ = VARIANT_FALSE;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (CheckDisplay(display_id)) {
    OutputFormatRecord record{};
    record.display_id = display_id;
    accessor->GetYCbCrSettings(&record);  // only the format counts
    if (record.supported_format == Row::kFormat) supported_ = VARIANT_TRUE;
  }
  *supported = supported_;
  return S_OK;
}

template <class Row>
HRESULT COutputFormat<Row>::get_HDMI_GBD_Data(SAFEARRAY** data) requires Row::kCarriesGbd {
  if (!data) return E_POINTER;
  // The block holds 28 data bytes, whatever length the driver reported.
  const std::size_t length = std::min<std::size_t>(gbd_.length, kGbdDataCapacity);
  // An empty block is a success that leaves *data untouched, so the caller should initialise it.
  if (length == 0) return S_OK;
  return MakeVector<BYTE>(VT_UI1, std::span<const BYTE>(gbd_.data.bytes, length), data);
}

template <class Row>
HRESULT COutputFormat<Row>::put_HDMI_GBD_Data(SAFEARRAY* data) requires Row::kCarriesGbd {
  error_.Clear(XVYCC_HDMI_GBD_DATA_EXCEEDED_MAXSIZE);
  OwnedSafeArray copy;
  OVRA_TRY(CopyArrayAs(data, VT_UI1, &copy));
  ULONG count = 0;
  if (copy) {
    const UINT dims = SafeArrayGetDim(copy.get());
    LONG lower = 0, upper = -1;
    if (dims >= 1 && SUCCEEDED(SafeArrayGetLBound(copy.get(), dims, &lower)) &&
        SUCCEEDED(SafeArrayGetUBound(copy.get(), dims, &upper)) && upper >= lower) {
      count = static_cast<ULONG>(upper - lower + 1);
    }
  }
  if (count == 0 || count > kGbdDataCapacity)
    return error_.Add(XVYCC_HDMI_GBD_DATA_EXCEEDED_MAXSIZE);
  ArrayDataAccess bytes(copy.get());
  OVRA_TRY(bytes.status());
  std::copy_n(bytes.As<BYTE>(), count, gbd_.data.bytes);
  return S_OK;
}

// Both formats are instantiated here because the bodies are not visible to other sources. The
// members marked requires exist for xvYCC alone, so the YCbCr instantiation leaves them out.
template class COutputFormat<XvYCCFormat>;
template class COutputFormat<YCbCrFormat>;

}  // namespace ovra
