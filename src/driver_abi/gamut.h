// Wide gamut expansion (driver operation 103) and the narrow gamut switch
// (operation 140) of a display.
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr ULONG kWideGamutLevelMin = 1;
inline constexpr ULONG kWideGamutLevelMax = 5;
inline constexpr ULONG kWideGamutLevelOff = 5;  // the level at which expansion is off

struct WideGamutRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU16 supported;  // non-zero when supported
  Reserved<2> reserved0;
  LeU32 expansion_on;  // 1 when the level is not 5
  Reserved<4> reserved1;
  LeU32 level;  // 1..5
  LeU32 use_custom_matrix;
  Reserved<4> reserved2;
  LeArray<LeF32, 9> custom_matrix;  // row by row: (i, j) at 4 * (3i + j)
};
OVRA_RECORD_SIZE(WideGamutRecord, kWideGamutRecordSize);
OVRA_RECORD_OFFSET(WideGamutRecord, display_id, 24);
OVRA_RECORD_OFFSET(WideGamutRecord, supported, 28);
OVRA_RECORD_OFFSET(WideGamutRecord, expansion_on, 32);
OVRA_RECORD_OFFSET(WideGamutRecord, level, 40);
OVRA_RECORD_OFFSET(WideGamutRecord, use_custom_matrix, 44);
OVRA_RECORD_OFFSET(WideGamutRecord, custom_matrix, 52);

struct NarrowGamutRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 supported;  // low 16 bits: the supported value
  LeI32 enable;     // VARIANT_BOOL sign-extended: -1 or 0
  Reserved<4> reserved0;
};
OVRA_RECORD_SIZE(NarrowGamutRecord, kNarrowGamutRecordSize);
OVRA_RECORD_OFFSET(NarrowGamutRecord, display_id, 24);
OVRA_RECORD_OFFSET(NarrowGamutRecord, supported, 28);
OVRA_RECORD_OFFSET(NarrowGamutRecord, enable, 32);

}  // namespace ovra
