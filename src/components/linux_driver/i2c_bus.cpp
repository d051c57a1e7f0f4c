// The I2C buses; see i2c_bus.h.
#include "components/linux_driver/i2c_bus.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "components/linux_driver/kernel_files.h"
#include "driver_abi/ddc_ci.h"

namespace ovra::linux_driver {
namespace {

// Carries I2C transfers either to a kernel device node or, in DdcPeerBus, to a monitor object in
// memory. Open asks the adapter what it can do once, and the bus it returns then uses one combined
// transaction or a separate write and read. Both kinds of bus return 0 or an errno, and skip a
// direction whose span is empty. A device bus owns its descriptor and closes it when destroyed, so
// it cannot be copied.
class DeviceI2cBus : public I2cBus {
 public:
  DeviceI2cBus(int fd, bool plain_i2c) : fd_(fd), plain_i2c_(plain_i2c) {}
  ~DeviceI2cBus() override { ::close(fd_); }
  DeviceI2cBus(const DeviceI2cBus&) = delete;
  DeviceI2cBus& operator=(const DeviceI2cBus&) = delete;

  int Transfer(std::uint8_t address, std::span<const BYTE> write, std::span<BYTE> read) override {
    if (plain_i2c_) return Combined(address, write, read);
    // Without plain I2C the write and the read are two transactions.
    if (::ioctl(fd_, I2C_SLAVE, static_cast<unsigned long>(address)) < 0) return errno;
    if (!write.empty())
      if (const int error = Outcome(::write(fd_, write.data(), write.size()), write.size()))
        return error;
    if (!read.empty()) return Outcome(::read(fd_, read.data(), read.size()), read.size());
    return 0;
  }

 private:
  // Hands both messages to the kernel in one ioctl, so the read follows the write within a single
  // transaction.
  int Combined(std::uint8_t address, std::span<const BYTE> write, std::span<BYTE> read) {
    i2c_msg messages[2] = {};
    unsigned count = 0;
    // The const_cast is sound because a message without I2C_M_RD is only read by the kernel.
    if (!write.empty())
      messages[count++] = {address, 0, static_cast<__u16>(write.size()),
                           const_cast<__u8*>(write.data())};
    if (!read.empty())
      messages[count++] = {address, I2C_M_RD, static_cast<__u16>(read.size()), read.data()};
    // With both spans empty there is nothing to send, and this counts as success.
    if (count == 0) return 0;
    i2c_rdwr_ioctl_data data{messages, count};
    if (::ioctl(fd_, I2C_RDWR, &data) < 0) return errno;
    return 0;
  }

  // A short transfer: the device stopped acknowledging.
  static int Outcome(ssize_t done, std::size_t wanted) {
    if (done < 0) return errno;
    return done == static_cast<ssize_t>(wanted) ? 0 : EREMOTEIO;
  }

  int fd_;
  bool plain_i2c_;
};

class DeviceI2cBuses : public I2cBuses {
 public:
  std::unique_ptr<I2cBus> Open(const std::filesystem::path& device, int& error) override {
    const int fd = OpenDeviceNode(device, O_RDWR, false, error);
    if (fd < 0) return nullptr;
    unsigned long functions = 0;
    if (::ioctl(fd, I2C_FUNCS, &functions) < 0) {
      ::close(fd);
      // Set after the close, whatever errno the ioctl left, so that AccessProblem reports a node
      // of the wrong kind.
      error = ENOTTY;
      return nullptr;
    }
    // From here the bus object owns the descriptor; until then the failure path has to close it by
    // hand. Adapters that offer just SMBus calls lack I2C_FUNC_I2C.
    return std::make_unique<DeviceI2cBus>(fd, (functions & I2C_FUNC_I2C) != 0);
  }
};

}  // namespace

std::unique_ptr<I2cBuses> MakeDeviceI2cBuses() { return std::make_unique<DeviceI2cBuses>(); }

int DdcPeerBus::Transfer(std::uint8_t address, std::span<const BYTE> write, std::span<BYTE> read) {
  // Any other 7-bit address answers as if no device were there.
  if (address != ddc::kMonitorAddress >> 1) return ENXIO;
  // A monitor acknowledges every byte, also of a message it then ignores.
  if (!write.empty()) {
    monitor_.Write(write);
    // Once set, the flag stays set, even when a later message changes nothing.
    changed_ = changed_ || monitor_.changed();
  }
  // The read comes after the write, so one call can carry a request and fetch what the monitor
  // then returns.
  if (!read.empty()) monitor_.Read(read);
  return 0;
}

}  // namespace ovra::linux_driver
