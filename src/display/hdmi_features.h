// CHDMIFeatures: the AVI InfoFrame fields of an HDMI display. Get loads the
// fields the display supports; Set writes those listed in HDMIFields. No
// member clears Error: after any failure a client uses a new object.
#pragma once

#include <optional>
#include <vector>

#include "api/hdmi_features.h"
#include "com/object.h"
#include "driver_abi/hdmi_infoframe.h"
#include "feature/feature_object.h"

namespace ovra {

class CHDMIFeatures : public ComObject<CHDMIFeatures, DispatchImpl<IHDMIFeatures>> {
 public:
  HRESULT Get(ULONG device_id) override;
  HRESULT Set(ULONG device_id) override;
  HRESULT get_ITContent(VARIANT_BOOL* it_content) override {
    return HandOut(it_content_, it_content);
  }
  HRESULT put_ITContent(VARIANT_BOOL it_content) override {
    it_content_ = it_content;
    return S_OK;
  }
  HRESULT get_BarInformation(SAFEARRAY** bar_information) override;
  HRESULT put_BarInformation(SAFEARRAY* bar_information) override;
  HRESULT get_AspectRatio(HDMI_ASPECT_RATIO* aspect_ratio) override {
    return HandOut(aspect_ratio_, aspect_ratio);
  }
  HRESULT put_AspectRatio(HDMI_ASPECT_RATIO aspect_ratio) override {
    aspect_ratio_ = aspect_ratio;
    return S_OK;
  }
  HRESULT get_QuantizationRange(HDMI_QUANTIZATION_RANGE* range) override {
    return HandOut(quantization_range_, range);
  }
  HRESULT put_QuantizationRange(HDMI_QUANTIZATION_RANGE range) override {
    quantization_range_ = range;
    return S_OK;
  }
  HRESULT get_ScanInformation(ULONG* scan_information) override {
    return HandOut(scan_information_, scan_information);
  }
  HRESULT put_ScanInformation(ULONG scan_information) override {
    scan_information_ = scan_information;
    return S_OK;
  }
  HRESULT get_HDMIFields(ULONG* fields) override { return HandOut(fields_, fields); }
  HRESULT put_HDMIFields(ULONG fields) override {
    fields_ = fields;
    return S_OK;
  }
  HRESULT get_SupportedAspectRatios(ULONG* aspect_ratios) override {
    return HandOut(supported_aspect_ratios_, aspect_ratios);
  }
  HRESULT get_SupportedITContentTypes(ULONG* content_types) override {
    return HandOut(supported_it_content_types_, content_types);
  }
  HRESULT get_ITContentType(HDMI_IT_CONTENT_TYPE* content_type) override {
    return HandOut(it_content_type_, content_type);
  }
  HRESULT put_ITContentType(HDMI_IT_CONTENT_TYPE content_type) override {
    it_content_type_ = content_type;
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  // E_POINTER without the display mapping; S_FALSE (and the invalid-display
  // bit) when the display is not HDMI.
  HRESULT CheckHdmi(ULONG device_id);
  // Fills the write record from the requested fields the display supports;
  // false when a requested field cannot be written (its bit is then set).
  bool FillWrite(ULONG supported, HdmiFeaturesRecord& write);

  ErrorMask<IHDMIFeatures::Codes> error_;
  VARIANT_BOOL it_content_ = VARIANT_FALSE;
  std::optional<std::vector<BYTE>> bar_information_;
  HDMI_ASPECT_RATIO aspect_ratio_ = NO_ASPECT_RATIO;
  HDMI_QUANTIZATION_RANGE quantization_range_ = Default;
  ULONG scan_information_ = 0;
  ULONG fields_ = 0;
  ULONG supported_aspect_ratios_ = 0;
  ULONG supported_it_content_types_ = 0;
  HDMI_IT_CONTENT_TYPE it_content_type_ = GRAPHICS_CONTENT_TYPE;
};

}  // namespace ovra
