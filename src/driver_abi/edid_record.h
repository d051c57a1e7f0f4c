// EDID record of driver operation 96: two 128-byte blocks of one display.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

inline constexpr std::size_t kEdidBlockSize = 128;

struct EdidRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 block_number;  // in: the block asked for (0 or 1)
  Reserved<2> reserved0;
  ByteField<kEdidBlockSize> block0;
  ByteField<kEdidBlockSize> block1;
  Reserved<6> reserved1;
};
OVRA_RECORD_SIZE(EdidRecord, 296);
OVRA_RECORD_OFFSET(EdidRecord, display_id, 24);
OVRA_RECORD_OFFSET(EdidRecord, block_number, 28);
OVRA_RECORD_OFFSET(EdidRecord, block0, 34);
OVRA_RECORD_OFFSET(EdidRecord, block1, 162);

}  // namespace ovra
