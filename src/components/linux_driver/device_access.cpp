// File reads and access messages; see device_access.h.
#include "components/linux_driver/device_access.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "components/linux_driver/kernel_files.h"

namespace ovra::linux_driver {
namespace {

// Reads kernel files as text and turns the errno of a failed open into a message for the user.
// ReadAttribute builds on ReadWholeFile but drops the errno, so a failed read and an empty
// attribute look the same to its caller. AccessProblem takes its advice from a table keyed by
// device kind, and uses it just for EACCES, EPERM and ENOENT; a few other codes have fixed texts.
struct DeviceAdvice {
  DeviceKind kind;
  std::string_view not_allowed;  // EACCES / EPERM
  std::string_view missing;      // ENOENT
};

constexpr DeviceAdvice kAdvice[] = {
    {DeviceKind::kSysfsFile,
     "the files under /sys/class/drm are readable by every user: is sysfs mounted?",
     "the connector is gone: it was unplugged or its driver unloaded"},
    {DeviceKind::kDrmNode,
     "add the user to the \"video\" group (sudo usermod -aG video $USER) and log in again",
     "no DRM device node: is a graphics driver loaded?"},
    {DeviceKind::kI2cBus,
     "add the user to the \"i2c\" group (sudo usermod -aG i2c $USER) and log in again",
     "load the I2C device interface (sudo modprobe i2c-dev)"},
    {DeviceKind::kAuxChannel,
     "the AUX channels are root's by default: a udev rule giving them to the \"video\" group lets "
     "the user open them",
     "the kernel offers no AUX channel for this connector (DisplayPort only, with "
     "CONFIG_DRM_DP_AUX_CHARDEV)"},
};

}  // namespace

bool ReadWholeFile(const std::filesystem::path& file, std::string& contents, int& error) {
  return ReadKernelFile(file, KernelFileOf(file), contents, error);
}

std::string ReadAttribute(const std::filesystem::path& file) {
  std::string text;
  int error = 0;
  // Callers compare the text with an expected word, so an unreadable file simply does not match.
  if (!ReadWholeFile(file, text, error)) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string AccessProblem(DeviceKind kind, const std::filesystem::path& device, int error) {
  // Starting at the first row keeps the pointer valid even for a kind without a row.
  const DeviceAdvice* advice = &kAdvice[0];
  for (const DeviceAdvice& row : kAdvice)
    if (row.kind == kind) advice = &row;
  std::string text = "cannot open " + device.string() + ": ";
  // These codes stand for failed checks on the file itself, where the system's wording would not
  // help: ENOTTY, for one, would read as an ioctl error.
  switch (error) {
    case EXDEV:
      return text +
             "it leads out of the tree through a link (on the machine's own root: a link sysfs did "
             "not make)";
    case EFBIG:
      return text + "it holds more than such a kernel file can";
    case EINVAL:
      return text + "it is not a regular file";
    case ENOTTY:
      return text + "it is no device node of its kind";
    default:
      break;
  }
  // Any other code gets the system's text; EIO, for example, ends there, as no advice belongs to
  // it.
  text += std::strerror(error);
  if (error == EACCES || error == EPERM)
    text += "; " + std::string(advice->not_allowed);
  else if (error == ENOENT)
    text += "; " + std::string(advice->missing);
  return text;
}

}  // namespace ovra::linux_driver
