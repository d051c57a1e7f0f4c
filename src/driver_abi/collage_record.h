// The collage block carried inside both configuration records, and the
// collage on/off record of driver operation 149.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

inline constexpr ULONG kCollageOrientationHorizontal = 1;
inline constexpr ULONG kCollageOrientationVertical = 2;

// One gap between two neighbouring displays of a collage.
struct CollageBezelEntry {
  LeU32 right_correction;
  LeU32 bottom_correction;
  LeU32 max_bezel_x;
  LeU32 max_bezel_y;
};
OVRA_RECORD_SIZE(CollageBezelEntry, 16);

struct CollageRecord {
  LeU32 orientation;                     // kCollageOrientation...
  LeU32 enabled;                         // 1: collage enabled
  LeU32 bezel_correction;                // 1: bezel correction enabled
  LeArray<CollageBezelEntry, 2> bezels;  // entry j: the display at index j of the Displays array
};
OVRA_RECORD_SIZE(CollageRecord, 44);
OVRA_RECORD_OFFSET(CollageRecord, orientation, 0);
OVRA_RECORD_OFFSET(CollageRecord, enabled, 4);
OVRA_RECORD_OFFSET(CollageRecord, bezel_correction, 8);
OVRA_RECORD_OFFSET(CollageRecord, bezels, 12);
OVRA_RECORD_OFFSET(CollageRecord, bezels.items[1], 28);

struct CollageStateRecord {
  DriverHeader header;
  LeU32 enabled;  // 1 enabled, 0 disabled
  Reserved<4> reserved0;
};
OVRA_RECORD_SIZE(CollageStateRecord, 32);
OVRA_RECORD_OFFSET(CollageStateRecord, enabled, 24);

}  // namespace ovra
