// Named 32-bit driver setting of driver operation 121.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

// Value names hold at most this many UTF-16 units, the terminator included.
inline constexpr std::size_t kSettingNameCapacity = 260;

// Selectors (the settings group a name belongs to).
inline constexpr ULONG kSettingSelectorGeneral =
    5;  // "ConnectedStandbyPlatform", "NumGammaBits" ...
inline constexpr ULONG kSettingSelectorPostProcessing = 8;  // display post-processing values

struct DriverSettingRecord {
  DriverHeader header;
  LeU32 selector;
  LeUtf16Text<kSettingNameCapacity> name;
  LeU32 value;
};
OVRA_RECORD_SIZE(DriverSettingRecord, 552);
OVRA_RECORD_OFFSET(DriverSettingRecord, selector, 24);
OVRA_RECORD_OFFSET(DriverSettingRecord, name, 28);
OVRA_RECORD_OFFSET(DriverSettingRecord, value, 548);

}  // namespace ovra
