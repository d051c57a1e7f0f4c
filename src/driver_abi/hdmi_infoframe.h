// HDMI AVI InfoFrame fields of driver operation 106 and the field mask bits
// that say which of them a display supports or a write changes.
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr ULONG kHdmiFieldScanInformation = 0x1;
inline constexpr ULONG kHdmiFieldBarInformation = 0x10;
inline constexpr ULONG kHdmiFieldAspectRatio = 0x1000;
inline constexpr ULONG kHdmiFieldQuantizationRange = 0x40000;
inline constexpr ULONG kHdmiFieldITContent = 0x800000;  // flag and content type
inline constexpr ULONG kHdmiAllFields = kHdmiFieldScanInformation | kHdmiFieldBarInformation |
                                        kHdmiFieldAspectRatio | kHdmiFieldQuantizationRange |
                                        kHdmiFieldITContent;
inline constexpr std::size_t kHdmiBarInformationSize = 8;

struct HdmiFeaturesRecord {
  DriverHeader header;
  Reserved<16> reserved0;
  LeI32 it_content;  // read as a 16-bit VARIANT_BOOL; written as -1 or 0
  ByteField<kHdmiBarInformationSize> bar_information;
  LeU32 display_id;
  Reserved<28> reserved1;
  LeU32 aspect_ratio;
  LeU32 quantization_range;
  Reserved<4> reserved2;
  LeU32 scan_information;
  LeU32 fields;  // read: supported; write: being written
  LeU32 supported_aspect_ratios;
  LeU32 supported_it_content_types;
  LeU32 it_content_type;
  Reserved<4> reserved3;
};
OVRA_RECORD_SIZE(HdmiFeaturesRecord, kHdmiFeaturesRecordSize);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, it_content, 40);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, bar_information, 44);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, display_id, 52);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, aspect_ratio, 84);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, quantization_range, 88);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, scan_information, 96);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, fields, 100);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, supported_aspect_ratios, 104);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, supported_it_content_types, 108);
OVRA_RECORD_OFFSET(HdmiFeaturesRecord, it_content_type, 112);

}  // namespace ovra
