// DPCD reads and writes; see aux_channel.h.
#include "components/linux_driver/aux_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "components/linux_driver/kernel_files.h"

namespace ovra::linux_driver {
namespace {

// Moves the whole span unless the device stops: the kernel may split a
// transfer, and a sink may answer part of it.
template <class Span, class Step>
DpcdTransfer Transfer(const std::filesystem::path& device, bool regular_file_allowed, int flags,
                      ULONG address, Span bytes, Step step) {
  DpcdTransfer result;
  const int fd = OpenDeviceNode(device, flags, regular_file_allowed, result.open_error);
  if (fd < 0) return result;
  while (result.done < bytes.size()) {
    const ssize_t n = step(fd, bytes.data() + result.done, bytes.size() - result.done,
                           static_cast<off_t>(address + result.done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result.error = errno;
    if (n <= 0) break;
    result.done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return result;
}

}  // namespace

DpcdTransfer ReadDpcd(const std::filesystem::path& device, bool regular_file_allowed, ULONG address,
                      std::span<BYTE> out) {
  return Transfer(device, regular_file_allowed, O_RDONLY, address, out, ::pread);
}

DpcdTransfer WriteDpcd(const std::filesystem::path& device, bool regular_file_allowed,
                       ULONG address, std::span<const BYTE> bytes) {
  return Transfer(device, regular_file_allowed, O_WRONLY, address, bytes, ::pwrite);
}

}  // namespace ovra::linux_driver
