// OutputFormatRecord: the YCbCr / xvYCC output color format of an HDMI display
// and its gamut boundary description (GBD), driver operation 100.
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr ULONG kOutputFormatNone = 0;
inline constexpr ULONG kOutputFormatYCbCr = 1;
inline constexpr ULONG kOutputFormatXvYCC = 2;

inline constexpr std::size_t kGbdDataCapacity = 28;

// The GBD block as the driver carries it: header word, length, data.
struct GbdBlock {
  LeU32 header;  // carried through unchanged
  LeU32 length;  // data bytes in use
  ByteField<kGbdDataCapacity> data;
};
OVRA_RECORD_SIZE(GbdBlock, 36);

struct OutputFormatRecord {
  DriverHeader header;
  Reserved<4> reserved0;
  LeU32 display_id;
  LeU32 enable;            // 1 or 0
  LeU32 supported_format;  // 1 YCbCr, 2 xvYCC
  GbdBlock gbd;
  Reserved<4> reserved1;
};
OVRA_RECORD_SIZE(OutputFormatRecord, kYCbCrSettingsRecordSize);
OVRA_RECORD_OFFSET(OutputFormatRecord, display_id, 28);
OVRA_RECORD_OFFSET(OutputFormatRecord, enable, 32);
OVRA_RECORD_OFFSET(OutputFormatRecord, supported_format, 36);
OVRA_RECORD_OFFSET(OutputFormatRecord, gbd, 40);

}  // namespace ovra
