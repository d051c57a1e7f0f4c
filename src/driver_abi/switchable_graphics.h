// Switchable-graphics facts of driver operation 112.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

struct SwitchableGraphicsRecord {
  DriverHeader header;
  LeU16 switch_in_progress;
  Reserved<2> reserved0;
  LeU8 configuration_type;  // SwitchableGraphicsConfigurationType
  LeU8 discrete_vendor;     // SwitchableGraphicsTPVType
  LeU8 muxless_scheme;      // SwitchableGraphicsMuxlessScheme
  LeU8 display;             // 1: the integrated adapter drives the display
  LeU8 render;              // 1: the integrated adapter renders
  Reserved<7> reserved1;
};
OVRA_RECORD_SIZE(SwitchableGraphicsRecord, 40);
OVRA_RECORD_OFFSET(SwitchableGraphicsRecord, switch_in_progress, 24);
OVRA_RECORD_OFFSET(SwitchableGraphicsRecord, configuration_type, 28);
OVRA_RECORD_OFFSET(SwitchableGraphicsRecord, discrete_vendor, 29);
OVRA_RECORD_OFFSET(SwitchableGraphicsRecord, muxless_scheme, 30);
OVRA_RECORD_OFFSET(SwitchableGraphicsRecord, display, 31);
OVRA_RECORD_OFFSET(SwitchableGraphicsRecord, render, 32);

}  // namespace ovra
