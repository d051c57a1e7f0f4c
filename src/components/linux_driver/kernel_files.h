// The one way the component reaches the kernel's files and devices. Files are
// opened without blocking, only regular files are read where a file is meant,
// and no more is read than a file of its kind can hold, so a FIFO, a device or
// a huge file put in the place of an attribute neither stalls nor grows the
// server.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ovra::linux_driver {

// What a file is, and so the most of it that is read.
enum class KernelFile {
  kAttribute,          // a sysfs attribute of one line or a few: kMaxAttributeBytes
  kModes,              // a connector's `modes`: kMaxModesBytes
  kEdid,               // a connector's `edid`: kMaxEdidBytes
  kDeviceDescription,  // a fake tree's file standing in for a device: kMaxDescriptionBytes
};

// The attributes read are a line or a few; sysfs fills at most a page.
inline constexpr std::size_t kMaxAttributeBytes = 4096;
inline constexpr std::size_t kMaxModesBytes = 64 * 1024;
// 256 blocks of 128 bytes: the most an EDID can announce.
inline constexpr std::size_t kMaxEdidBytes = 32768;
inline constexpr std::size_t kMaxDescriptionBytes = 1024 * 1024;

// The kind a file's name says: `edid`, `modes`, else an attribute.
KernelFile KernelFileOf(const std::filesystem::path& file);

// Reads a regular file, at most what a file of `kind` holds. False with
// `error`: the errno of opening it, EINVAL when it is no regular file, EFBIG
// when it holds more than its kind can.
bool ReadKernelFile(const std::filesystem::path& file, KernelFile kind, std::string& contents, int& error);

// A device node for transfers with `flags`: a character device, or with
// `regular_file_allowed` (a fake tree) also a regular file; blocking again once
// it is known to be one. -1 with `error`: ENOTTY when it is neither.
int OpenDeviceNode(const std::filesystem::path& device, int flags, bool regular_file_allowed, int& error);

}  // namespace ovra::linux_driver
