// Platform information of driver operation 1 (no header).
#pragma once

#include "com/le.h"

namespace ovra {

inline constexpr ULONG kPlatformInfoRequestVersion = 1;

struct PlatformInfoRecord {
  LeU32 chipset_family;  // out: CHIPSET_FAMILY_ENUM value
  Reserved<8> reserved0;
  LeU32 request_version;  // in: kPlatformInfoRequestVersion
  LeU32 platform_type;    // out: _PLATFORM_TYPE_INFO value
  LeU32 processor_type;   // out: _CPU_TYPE_INFO value
};
OVRA_RECORD_SIZE(PlatformInfoRecord, 24);
OVRA_RECORD_OFFSET(PlatformInfoRecord, chipset_family, 0);
OVRA_RECORD_OFFSET(PlatformInfoRecord, request_version, 12);
OVRA_RECORD_OFFSET(PlatformInfoRecord, platform_type, 16);
OVRA_RECORD_OFFSET(PlatformInfoRecord, processor_type, 20);

}  // namespace ovra
