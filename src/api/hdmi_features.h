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

// clang-format off
#define OVRA_IHDMIFEATURES_MEMBERS(MEMBER)                                                         \
  MEMBER(Method, Get, (ULONG device_id), 1, "Get", Arg("DeviceID"))                                \
  /* Writes the fields listed in HDMIFields that the display supports. */                          \
  MEMBER(Method, Set, (ULONG device_id), 2, "Set", Arg("DeviceID"))                                \
  MEMBER(PropGet, get_ITContent, (VARIANT_BOOL* it_content), 3, "ITContent")                       \
  MEMBER(PropPut, put_ITContent, (VARIANT_BOOL it_content), 3, "ITContent", Arg("ITContent"))      \
  /* Eight bytes; put keeps a copy, get returns one. */                                            \
  MEMBER(PropGet, get_BarInformation, (SAFEARRAY** bar_information), 4, "BarInformation",          \
         Arg("BarInformation").Array(VT_UI1))                                                      \
  MEMBER(PropPut, put_BarInformation, (SAFEARRAY* bar_information), 4, "BarInformation",           \
         Arg("BarInformation").Array(VT_UI1))                                                      \
  MEMBER(PropGet, get_AspectRatio, (HDMI_ASPECT_RATIO* aspect_ratio), 5, "AspectRatio")            \
  MEMBER(PropPut, put_AspectRatio, (HDMI_ASPECT_RATIO aspect_ratio), 5, "AspectRatio",             \
         Arg("AspectRatio"))                                                                       \
  MEMBER(PropGet, get_QuantizationRange, (HDMI_QUANTIZATION_RANGE* range), 6,                      \
         "QuantizationRange")                                                                      \
  MEMBER(PropPut, put_QuantizationRange, (HDMI_QUANTIZATION_RANGE range), 6, "QuantizationRange",  \
         Arg("QuantizationRange"))                                                                 \
  MEMBER(PropGet, get_ScanInformation, (ULONG* scan_information), 7, "ScanInformation")            \
  MEMBER(PropPut, put_ScanInformation, (ULONG scan_information), 7, "ScanInformation",             \
         Arg("ScanInformation"))                                                                   \
  /* After Get: the fields the display supports; before Set: the fields to write. */               \
  MEMBER(PropGet, get_HDMIFields, (ULONG* fields), 8, "HDMIFields")                                \
  MEMBER(PropPut, put_HDMIFields, (ULONG fields), 8, "HDMIFields", Arg("HDMIFields"))              \
  MEMBER(PropGet, get_SupportedAspectRatios, (ULONG* aspect_ratios), 9, "SupportedAspectRatios")   \
  MEMBER(PropGet, get_SupportedITContentTypes, (ULONG* content_types), 10,                         \
         "SupportedITContentTypes")                                                                \
  MEMBER(PropGet, get_ITContentType, (HDMI_IT_CONTENT_TYPE* content_type), 11, "ITContentType")    \
  MEMBER(PropPut, put_ITContentType, (HDMI_IT_CONTENT_TYPE content_type), 11, "ITContentType",     \
         Arg("ITContentType"))                                                                     \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 12)
// clang-format on

struct IHDMIFeatures : IDispatch {
  static constexpr IID kIid = MakeGuid("{E7833287-4EC9-485F-B788-8FD8CE0F17A1}");
  static constexpr std::string_view kName = "IHDMIFeatures";
  using Base = IDispatch;
  using Codes = HDMI_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IHDMIFEATURES_MEMBERS)

 protected:
  ~IHDMIFeatures() = default;
};

}  // namespace ovra
