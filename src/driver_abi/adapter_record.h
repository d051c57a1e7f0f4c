// Adapter record of driver operation 60. Only its size is fixed by the server;
// the fields after the header are this driver family's PCI identity.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

struct AdapterRecord {
  DriverHeader header;
  LeU16 vendor_id;      // PCI vendor ID of the graphics adapter
  LeU16 device_id;      // PCI device ID
  LeU16 revision_id;    // PCI revision
  LeU16 adapter_index;  // position of the adapter among the system's adapters
};
OVRA_RECORD_SIZE(AdapterRecord, 32);
OVRA_RECORD_OFFSET(AdapterRecord, vendor_id, 24);
OVRA_RECORD_OFFSET(AdapterRecord, device_id, 26);
OVRA_RECORD_OFFSET(AdapterRecord, revision_id, 28);
OVRA_RECORD_OFFSET(AdapterRecord, adapter_index, 30);

}  // namespace ovra
