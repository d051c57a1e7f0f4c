// Virtual display request of driver operation 173. This record has no header:
// its status byte is at +528.
#pragma once

#include "com/le.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr std::size_t kVirtualDisplayEdidCapacity = 512;
inline constexpr ULONG kVirtualDisplayRemove = 0;
inline constexpr ULONG kVirtualDisplayAdd = 1;

struct VirtualDisplayRecord {
  LeU32 display_id;  // out of an add, in for a remove
  LeU32 edid_size;
  LeU32 edid_present;
  LeU32 operation;
  ByteField<kVirtualDisplayEdidCapacity> edid;
  LeU8 status;  // non-zero: the driver failed the request
  Reserved<23> reserved0;
};
OVRA_RECORD_SIZE(VirtualDisplayRecord, kVirtualDisplayRecordSize);
OVRA_RECORD_OFFSET(VirtualDisplayRecord, edid_size, 4);
OVRA_RECORD_OFFSET(VirtualDisplayRecord, edid_present, 8);
OVRA_RECORD_OFFSET(VirtualDisplayRecord, operation, 12);
OVRA_RECORD_OFFSET(VirtualDisplayRecord, edid, 16);
OVRA_RECORD_OFFSET(VirtualDisplayRecord, status, 528);

}  // namespace ovra
