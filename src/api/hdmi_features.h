// IHDMIFeatures: the AVI InfoFrame fields the driver sends to an HDMI display.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(HDMI_ASPECT_RATIO, LONG, NO_ASPECT_RATIO = 0, ASPECT_RATIO_4_3 = 1,
          ASPECT_RATIO_16_9 = 2);

OVRA_ENUM(HDMI_QUANTIZATION_RANGE, LONG, Default = 0, LIMITED_RANGE = 1, FULL_RANGE = 2);

OVRA_ENUM(HDMI_IT_CONTENT_TYPE, LONG, GRAPHICS_CONTENT_TYPE = 0, PHOTO_CONTENT_TYPE = 1,
          CINEMA_CONTENT_TYPE = 2, GAME_CONTENT_TYPE = 3);

OVRA_ENUM(HDMI_ERROR_CODES, ULONG, DISPLAY_HDMI_SUCCESS = 0, DISPLAY_HDMI_GET_FAILED = 1,
          DISPLAY_HDMI_SET_FAILED = 2, DISPLAY_HDMI_NOT_SUPPORTED = 4,
          DISPLAY_HDMI_IT_CONTENT_NOT_SUPPORTED = 8,
          DISPLAY_HDMI_QUANTIZATION_RANGE_NOT_SUPPORTED = 16,
          DISPLAY_HDMI_PICTURE_ASPECT_RATIO_NOT_SUPPORTED = 32,
          DISPLAY_HDMI_SCAN_INFORMATION_NOT_SUPPORTED = 64,
          DISPLAY_HDMI_BAR_INFORMATION_NOT_SUPPORTED = 8388736,
          DISPLAY_HDMI_BAR_INFORMATION_INVALID_SIZE = 256, DISPLAY_HDMI_INVALID_DISPLAY_ID = 512);

struct IHDMIFeatures : IDispatch {
  static constexpr IID kIid = MakeGuid("{E7833287-4EC9-485F-B788-8FD8CE0F17A1}");
  static constexpr std::string_view kName = "IHDMIFeatures";
  using Base = IDispatch;
  using Codes = HDMI_ERROR_CODES;

  virtual HRESULT Get(ULONG device_id) = 0;
  // Writes the fields listed in HDMIFields that the display supports.
  virtual HRESULT Set(ULONG device_id) = 0;
  virtual HRESULT get_ITContent(VARIANT_BOOL* it_content) = 0;
  virtual HRESULT put_ITContent(VARIANT_BOOL it_content) = 0;
  // Eight bytes; put keeps a copy, get returns one.
  virtual HRESULT get_BarInformation(SAFEARRAY** bar_information) = 0;
  virtual HRESULT put_BarInformation(SAFEARRAY* bar_information) = 0;
  virtual HRESULT get_AspectRatio(HDMI_ASPECT_RATIO* aspect_ratio) = 0;
  virtual HRESULT put_AspectRatio(HDMI_ASPECT_RATIO aspect_ratio) = 0;
  virtual HRESULT get_QuantizationRange(HDMI_QUANTIZATION_RANGE* range) = 0;
  virtual HRESULT put_QuantizationRange(HDMI_QUANTIZATION_RANGE range) = 0;
  virtual HRESULT get_ScanInformation(ULONG* scan_information) = 0;
  virtual HRESULT put_ScanInformation(ULONG scan_information) = 0;
  // After Get: the fields the display supports; before Set: the fields to write.
  virtual HRESULT get_HDMIFields(ULONG* fields) = 0;
  virtual HRESULT put_HDMIFields(ULONG fields) = 0;
  virtual HRESULT get_SupportedAspectRatios(ULONG* aspect_ratios) = 0;
  virtual HRESULT get_SupportedITContentTypes(ULONG* content_types) = 0;
  virtual HRESULT get_ITContentType(HDMI_IT_CONTENT_TYPE* content_type) = 0;
  virtual HRESULT put_ITContentType(HDMI_IT_CONTENT_TYPE content_type) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IHDMIFeatures() = default;
};

}  // namespace ovra
