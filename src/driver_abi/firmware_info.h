// Firmware information of driver operation 123: GOP driver or video BIOS version.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

struct FirmwareInfoRecord {
  DriverHeader header;
  Reserved<64> reserved0;
  LeU32 major_version;
  LeU32 minor_version;
  LeU32 build_number;
  LeU32 gop_active;  // non-zero: the graphics output protocol driver is in use, else the video BIOS
};
OVRA_RECORD_SIZE(FirmwareInfoRecord, 104);
OVRA_RECORD_OFFSET(FirmwareInfoRecord, major_version, 88);
OVRA_RECORD_OFFSET(FirmwareInfoRecord, minor_version, 92);
OVRA_RECORD_OFFSET(FirmwareInfoRecord, build_number, 96);
OVRA_RECORD_OFFSET(FirmwareInfoRecord, gop_active, 100);

}  // namespace ovra
