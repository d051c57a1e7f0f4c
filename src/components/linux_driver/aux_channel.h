// DPCD transfers on the kernel's AUX channel device (/dev/drm_dp_auxN): the
// file offset is the DPCD address, so a read or write at an address is one
// pread or pwrite. In tests a regular file stands in for the device.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "com/types.h"

namespace ovra::linux_driver {

struct DpcdTransfer {
  int open_error = 0;    // errno of opening the device (ENOTTY: it is no AUX device)
  int error = 0;         // errno of the transfer
  std::size_t done = 0;  // bytes moved before it stopped
};

// `regular_file_allowed`: a regular file may stand in for the device (a fake tree).
DpcdTransfer ReadDpcd(const std::filesystem::path& device, bool regular_file_allowed, ULONG address,
                      std::span<BYTE> out);
DpcdTransfer WriteDpcd(const std::filesystem::path& device, bool regular_file_allowed,
                       ULONG address, std::span<const BYTE> bytes);

}  // namespace ovra::linux_driver
