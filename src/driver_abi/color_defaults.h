// Driver default desktop color curves of driver operation 119.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

struct ColorDefaultsRecord {
  DriverHeader header;
  LeI32 brightness;
  LeI32 contrast;
  LeI32 gamma;  // hundredths: 220 is a gamma of 2.2
  Reserved<4> reserved0;
};
OVRA_RECORD_SIZE(ColorDefaultsRecord, 40);
OVRA_RECORD_OFFSET(ColorDefaultsRecord, brightness, 24);
OVRA_RECORD_OFFSET(ColorDefaultsRecord, contrast, 28);
OVRA_RECORD_OFFSET(ColorDefaultsRecord, gamma, 32);

}  // namespace ovra
