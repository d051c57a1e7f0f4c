// Connected-display list of driver operation 117.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

// Readers look at no more entries than this, whatever the count says.
inline constexpr ULONG kMaxConnectedDisplays = 35;

struct ConnectedDisplayListRecord {
  DriverHeader header;
  Reserved<8> reserved0;
  LeU32 count;
  LeArray<LeU32, kMaxConnectedDisplays> display_ids;
};
OVRA_RECORD_SIZE(ConnectedDisplayListRecord, 176);
OVRA_RECORD_OFFSET(ConnectedDisplayListRecord, header, 0);
OVRA_RECORD_OFFSET(ConnectedDisplayListRecord, count, 32);
OVRA_RECORD_OFFSET(ConnectedDisplayListRecord, display_ids, 36);

}  // namespace ovra
