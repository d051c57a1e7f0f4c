// The side-channel operations of the Linux driver: I2C transfers on a
// connector's DDC bus (operation 107, with the pace DDC/CI monitors need) and
// DisplayPort AUX transfers (operation 108: native DPCD reads and writes on
// the connector's AUX channel device, I2C-over-AUX on its DDC bus).
#pragma once

#include "components/linux_driver/linux_driver.h"
#include "driver_abi/data_channel_records.h"

namespace ovra::linux_driver {

HRESULT ReadI2C(LinuxDriver::State& state, I2CTransferRecord& record);
HRESULT WriteI2C(LinuxDriver::State& state, I2CTransferRecord& record);
HRESULT ReadAux(LinuxDriver::State& state, AuxTransferRecord& record);
HRESULT WriteAux(LinuxDriver::State& state, AuxTransferRecord& record);

}  // namespace ovra::linux_driver
