// Monitor power state of driver operation 68.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

inline constexpr LONG kMonitorPowerOff = 0;
inline constexpr LONG kMonitorPowerOn = 1;
inline constexpr LONG kMonitorPowerQuery = -1;  // sent in a read request

struct MonitorPowerRecord {
  DriverHeader header;
  LeU32 display_id;
  LeI32 power_state;
  Reserved<8> reserved0;
};
OVRA_RECORD_SIZE(MonitorPowerRecord, 40);
OVRA_RECORD_OFFSET(MonitorPowerRecord, display_id, 24);
OVRA_RECORD_OFFSET(MonitorPowerRecord, power_state, 28);

}  // namespace ovra
