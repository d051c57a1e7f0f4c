// The HDMI features object; see hdmi_features.h.
#include "display/hdmi_features.h"

#include "feature/byte_arrays.h"
#include "feature/hdmi_display.h"

namespace ovra {

// Moves HDMI settings between this object's members and the display driver. Both directions first
// check that the display is HDMI, then exchange a fixed record through the driver accessor.
// Reading copies only the fields the driver flags; writing first reads the current record to learn
// what is supported, then sends the requested fields or nothing. Error codes gathered in the
// shared mask make later reads and writes on the same object stop early or fail.
HRESULT CHDMIFeatures::CheckHdmi(ULONG device_id) {
  const HRESULT hr = CheckHdmiDisplay(device_id);
  if (hr == S_FALSE) error_.Add(DISPLAY_HDMI_INVALID_DISPLAY_ID);
  return hr;
}

HRESULT CHDMIFeatures::Get(ULONG device_id) {
  const HRESULT hdmi = CheckHdmi(device_id);
  if (hdmi != S_OK) return FAILED(hdmi) ? hdmi : S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  HdmiFeaturesRecord record{};
  record.display_id = device_id;
  const HRESULT hr = accessor->GetHdmiFeatures(&record);
  if (FAILED(hr) || record.header.status.Get() != 0 || error_.Value() != 0) {
    return error_.Add(DISPLAY_HDMI_GET_FAILED);
  }
  fields_ = record.fields;
  if (fields_ == 0) return error_.Assign(DISPLAY_HDMI_NOT_SUPPORTED);
  if (fields_ & kHdmiFieldITContent) {
    it_content_ = static_cast<VARIANT_BOOL>(record.it_content.Get() & 0xFFFF);
    supported_it_content_types_ = record.supported_it_content_types;
    it_content_type_ = static_cast<HDMI_IT_CONTENT_TYPE>(record.it_content_type.Get());
  }
  if (fields_ & kHdmiFieldQuantizationRange) {
    quantization_range_ = static_cast<HDMI_QUANTIZATION_RANGE>(record.quantization_range.Get());
  }
  if (fields_ & kHdmiFieldScanInformation) scan_information_ = record.scan_information;
  if (fields_ & kHdmiFieldAspectRatio) {
    const ULONG ratio = record.aspect_ratio;
    if (ratio == ASPECT_RATIO_4_3 || ratio == ASPECT_RATIO_16_9) {
      aspect_ratio_ = static_cast<HDMI_ASPECT_RATIO>(ratio);
    }
    supported_aspect_ratios_ = record.supported_aspect_ratios;
  }
  if (fields_ & kHdmiFieldBarInformation) {
    const auto bar = record.bar_information.Span();
    bar_information_ = std::vector<BYTE>(bar.begin(), bar.end());
  }
  return S_OK;
}

bool CHDMIFeatures::FillWrite(ULONG supported, HdmiFeaturesRecord& write) {
  ULONG joined = 0;
  bool refused = false;
  const auto field = [&](ULONG bit, HDMI_ERROR_CODES not_supported, auto&& fill) {
    if (!(fields_ & bit)) return;
    if (supported & bit) {
      if (fill())
        joined |= bit;
      else
        refused = true;
    } else {
      error_.Add(not_supported);
      refused = true;
    }
  };
  // The content type goes out whether or not the display takes the flag.
  if (fields_ & kHdmiFieldITContent) write.it_content_type = static_cast<ULONG>(it_content_type_);
  field(kHdmiFieldITContent, DISPLAY_HDMI_IT_CONTENT_NOT_SUPPORTED, [&] {
    write.it_content = it_content_ != VARIANT_FALSE ? -1 : 0;
    return true;
  });
  field(kHdmiFieldQuantizationRange, DISPLAY_HDMI_QUANTIZATION_RANGE_NOT_SUPPORTED, [&] {
    write.quantization_range = static_cast<ULONG>(quantization_range_);
    return true;
  });
  field(kHdmiFieldAspectRatio, DISPLAY_HDMI_PICTURE_ASPECT_RATIO_NOT_SUPPORTED, [&] {
    write.aspect_ratio = static_cast<ULONG>(aspect_ratio_);
    return true;
  });
  field(kHdmiFieldScanInformation, DISPLAY_HDMI_SCAN_INFORMATION_NOT_SUPPORTED, [&] {
    write.scan_information = scan_information_;
    return true;
  });
  field(kHdmiFieldBarInformation, DISPLAY_HDMI_BAR_INFORMATION_NOT_SUPPORTED, [&] {
    // Eight bytes are sent: a missing or shorter array is refused, not read past.
    if (!bar_information_ || bar_information_->size() < kHdmiBarInformationSize) {
      error_.Add(DISPLAY_HDMI_BAR_INFORMATION_INVALID_SIZE);
      return false;
    }
    write.bar_information.Assign(*bar_information_);
    return true;
  });
  write.fields = joined;
  return joined != 0 && !refused;
}

HRESULT CHDMIFeatures::Set(ULONG device_id) {
  const HRESULT hdmi = CheckHdmi(device_id);
  if (hdmi != S_OK) return FAILED(hdmi) ? hdmi : S_OK;
  if (error_.Value() != 0) return S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  HdmiFeaturesRecord current{};
  current.display_id = device_id;
  if (FAILED(accessor->GetHdmiFeatures(&current))) return S_OK;
  if (current.header.status.Get() != 0) return error_.Add(DISPLAY_HDMI_SET_FAILED);

  HdmiFeaturesRecord write{};
  write.display_id = device_id;
  if (!FillWrite(current.fields, write)) return error_.Add(DISPLAY_HDMI_SET_FAILED);
  if (FAILED(accessor->SetHdmiFeatures(&write))) error_.Add(DISPLAY_HDMI_SET_FAILED);
  return S_OK;
}

HRESULT CHDMIFeatures::get_BarInformation(SAFEARRAY** bar_information) {
  return HandOutBytes(bar_information_, bar_information);
}

HRESULT CHDMIFeatures::put_BarInformation(SAFEARRAY* bar_information) {
  return StoreBytes(bar_information, &bar_information_);
}

}  // namespace ovra
