// Reading the kernel's files, and saying what to do when a device cannot be
// opened: the message names the device and the fix.
#pragma once

#include <filesystem>
#include <string>

#include "components/linux_driver/kernel_files.h"

namespace ovra::linux_driver {

// Reads a whole kernel file of the kind its name says, beneath the root, at
// most what such a file holds (ReadKernelFile). False with `error` set to the
// errno of the failing step.
bool ReadWholeFile(const std::filesystem::path& file, std::string& contents, int& error);

// A sysfs attribute's text without its trailing newline; empty when the file
// is missing, unreadable, no regular file or longer than its kind.
std::string ReadAttribute(const std::filesystem::path& file);

enum class DeviceKind { kSysfsFile, kDrmNode, kI2cBus, kAuxChannel };

// "cannot open /dev/dri/card0: Permission denied; <what to do>", the advice
// chosen by the kind of device and the error.
std::string AccessProblem(DeviceKind kind, const std::filesystem::path& device, int error);

}  // namespace ovra::linux_driver
