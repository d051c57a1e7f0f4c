// Reads and opens beneath the root; see kernel_files.h.
#include "components/linux_driver/kernel_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ovra::linux_driver {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::size_t LimitOf(KernelFile kind) {
  switch (kind) {
    case KernelFile::kAttribute:
      return kMaxAttributeBytes;
    case KernelFile::kModes:
      return kMaxModesBytes;
    case KernelFile::kEdid:
      return kMaxEdidBytes;
    case KernelFile::kDeviceDescription:
      return kMaxDescriptionBytes;
  }
  return kMaxAttributeBytes;
}

int OpenWithoutBlocking(const std::filesystem::path& path, int flags, int& error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) error = errno;
  return fd;
}

}  // namespace

KernelFile KernelFileOf(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name == "edid") return KernelFile::kEdid;
  if (name == "modes") return KernelFile::kModes;
  return KernelFile::kAttribute;
}

bool ReadKernelFile(const std::filesystem::path& file, KernelFile kind, std::string& contents, int& error) {
  contents.clear();
  const Descriptor fd(OpenWithoutBlocking(file, O_RDONLY, error));
  if (fd.get() < 0) return false;
  const std::size_t limit = LimitOf(kind);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
    return false;
  }
  // Sizes say little (sysfs gives 0 or a page): the reading stops at the bound.
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      contents.clear();
      return false;
    }
    if (n == 0) break;
    if (contents.size() + static_cast<std::size_t>(n) > limit) {
      error = EFBIG;
      contents.clear();
      return false;
    }
    contents.append(chunk, static_cast<std::size_t>(n));
  }
  error = 0;
  return true;
}

int OpenDeviceNode(const std::filesystem::path& device, int flags, bool regular_file_allowed, int& error) {
  Descriptor fd(OpenWithoutBlocking(device, flags, error));
  if (fd.get() < 0) return -1;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !(S_ISCHR(info.st_mode) || (regular_file_allowed && S_ISREG(info.st_mode)))) {
    error = ENOTTY;
    return -1;
  }
  // Opened without blocking so that a FIFO in its place could not stall the
  // open; transfers on the device wait as it needs.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = errno;
    return -1;
  }
  return fd.release();
}

}  // namespace ovra::linux_driver
