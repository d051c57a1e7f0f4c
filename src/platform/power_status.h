// The system power status: power source and battery state, read from the
// kernel's power supply class (/sys/class/power_supply).
#pragma once

#include <filesystem>

#include "com/types.h"

namespace ovra {

inline constexpr BYTE AC_LINE_OFFLINE = 0;
inline constexpr BYTE AC_LINE_ONLINE = 1;
inline constexpr BYTE AC_LINE_UNKNOWN = 255;

inline constexpr BYTE BATTERY_FLAG_HIGH = 1;      // above 66 %
inline constexpr BYTE BATTERY_FLAG_LOW = 2;       // below 33 %
inline constexpr BYTE BATTERY_FLAG_CRITICAL = 4;  // below 5 %
inline constexpr BYTE BATTERY_FLAG_CHARGING = 8;
inline constexpr BYTE BATTERY_FLAG_NO_BATTERY = 128;
inline constexpr BYTE BATTERY_FLAG_UNKNOWN = 255;

inline constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 255;
inline constexpr DWORD BATTERY_LIFE_UNKNOWN = 0xFFFFFFFF;

struct SYSTEM_POWER_STATUS {
  BYTE ACLineStatus = AC_LINE_UNKNOWN;
  BYTE BatteryFlag = BATTERY_FLAG_UNKNOWN;
  BYTE BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  BYTE SystemStatusFlag = 0;                         // battery saver: always off here
  DWORD BatteryLifeTime = BATTERY_LIFE_UNKNOWN;      // seconds left, when discharging
  DWORD BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;  // seconds on a full charge
};

// Reads the power supplies under `root` (one directory per supply, as sysfs has
// them). Mains-type supplies decide the AC line; without any, a battery's
// charging state does; a machine with neither is a desktop on mains. A missing
// or unreadable root gives AC_LINE_UNKNOWN and unknown battery fields. Returns
// FALSE (leaving *status alone) only for a null `status`.
BOOL ReadSystemPowerStatus(const std::filesystem::path& root, SYSTEM_POWER_STATUS* status);

// As above with $OVRA_POWER_SUPPLY_ROOT, else /sys/class/power_supply.
BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status);

}  // namespace ovra
