// A display's I2C bus: the kernel's /dev/i2c-N (the connector's `ddc` link),
// or in tests an in-memory DDC/CI monitor. The component reaches the bus
// through this interface only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "com/types.h"
#include "components/kit/ddc_monitor.h"

namespace ovra::linux_driver {

class I2cBus {
 public:
  virtual ~I2cBus() = default;
  // One transaction with the device at a 7-bit address: the `write` bytes,
  // then after a repeated start `read.size()` bytes; either may be empty.
  // 0, or the errno of the failure (ENXIO or EREMOTEIO: nothing acknowledged).
  virtual int Transfer(std::uint8_t address, std::span<const BYTE> write, std::span<BYTE> read) = 0;
};

// Opens the bus of a device node.
class I2cBuses {
 public:
  virtual ~I2cBuses() = default;
  // nullptr, with `error` an errno, when the node cannot be opened or is no
  // I2C adapter (ENOTTY).
  virtual std::unique_ptr<I2cBus> Open(const std::filesystem::path& device, int& error) = 0;
};

// The kernel's I2C device interface (i2c-dev), with I2C_RDWR where the
// adapter offers plain I2C and I2C_SLAVE with write/read where it does not.
std::unique_ptr<I2cBuses> MakeDeviceI2cBuses();

// A DDC/CI monitor at 0x37 (0x6E in 8-bit form) on an in-memory bus, the same
// protocol peer the simulated driver serves; no other address answers.
class DdcPeerBus : public I2cBus {
 public:
  explicit DdcPeerBus(kit::DdcMonitorState& state) : monitor_(state) {}
  int Transfer(std::uint8_t address, std::span<const BYTE> write, std::span<BYTE> read) override;
  // Whether a written message changed a feature value.
  bool changed() const { return changed_; }

 private:
  kit::DdcMonitor monitor_;
  bool changed_ = false;
};

}  // namespace ovra::linux_driver
