// Connector information of driver operation 22: the connector kind of a
// display and its preferred (native) mode.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

struct ConnectorInfoRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 hdmi;  // non-zero: HDMI connector
  Reserved<4> reserved0;
  LeU32 wireless;  // non-zero: wireless display
  Reserved<4> reserved1;
  LeU32 display_port;  // non-zero: DisplayPort connector
  Reserved<28> reserved2;
  LeU16 preferred_width;
  LeU16 preferred_height;
  LeU16 preferred_refresh_rate;
  Reserved<10> reserved3;
  LeU16 preferred_interlaced;  // 1 = interlaced
  Reserved<2> reserved4;
};
OVRA_RECORD_SIZE(ConnectorInfoRecord, 96);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, display_id, 24);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, hdmi, 28);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, wireless, 36);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, display_port, 44);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, preferred_width, 76);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, preferred_height, 78);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, preferred_refresh_rate, 80);
OVRA_RECORD_OFFSET(ConnectorInfoRecord, preferred_interlaced, 92);

}  // namespace ovra
