// GammaRampRecord: a display's gamma lookup table, driver operations 122
// (read and write) and 163 (the driver's check before a write).
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr std::size_t kGammaRampCapacity = 1024;  // entries per channel
inline constexpr std::size_t kRelativeGammaPoints = 256;
inline constexpr std::size_t kAbsoluteGammaPoints = 1024;

inline constexpr ULONG kGammaTableRelative = 0;  // 256 points, the desktop ramp
inline constexpr ULONG kGammaTableAbsolute = 1;  // 1024 points, 10-bit gamma only

using GammaChannel = LeArray<LeU16, kGammaRampCapacity>;

struct GammaRampRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 table_type;
  GammaChannel red;
  GammaChannel green;
  GammaChannel blue;
};
OVRA_RECORD_SIZE(GammaRampRecord, kGammaRampRecordSize);
OVRA_RECORD_OFFSET(GammaRampRecord, display_id, 24);
OVRA_RECORD_OFFSET(GammaRampRecord, table_type, 28);
OVRA_RECORD_OFFSET(GammaRampRecord, red, 32);
OVRA_RECORD_OFFSET(GammaRampRecord, green, 2080);
OVRA_RECORD_OFFSET(GammaRampRecord, blue, 4128);

}  // namespace ovra
