// The one way the component reaches the kernel's files and devices. Every
// path is resolved name by name beneath the root of the trees
// (OVRA_LINUX_ROOT): a link is followed only while it stays beneath it, and on
// the machine's own root only where sysfs itself made it. Files are opened
// without blocking, only regular files are read where a file is meant, and no
// more is read than a file of its kind can hold, so a FIFO, a device or a huge
// file put in the place of an attribute neither stalls nor grows the server.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "components/linux_driver/linux_roots.h"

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

// The roots that paths are resolved beneath while it lives, on this thread:
// a driver call holds one for its roots. Outside any, the roots of the
// environment (LinuxRootsFromEnvironment).
class KernelRootScope {
 public:
  // Roots given by reference must outlive the scope; temporaries are kept.
  explicit KernelRootScope(const LinuxRoots& roots);
  explicit KernelRootScope(LinuxRoots&& roots);
  ~KernelRootScope();
  KernelRootScope(const KernelRootScope&) = delete;
  KernelRootScope& operator=(const KernelRootScope&) = delete;

 private:
  std::optional<LinuxRoots> owned_;
  const LinuxRoots* previous_;
};

// A hot-plug: each thread looks at its roots' paths again on its next call,
// so a tree put in the place of another is read from then on. Between
// hot-plugs the roots' folders are kept open and trusted (a path that fails
// beneath one still has its root looked at).
void RecheckKernelRoots();

// The roots in force on this thread.
const LinuxRoots& CurrentRoots();

// Each of the below takes a path under the current root and resolves it
// beneath it. Its errors are those of opening, and EXDEV for a path or link
// that leads out of the root (or, on the machine's own root, through a link
// that sysfs did not make), ELOOP for too many links.

// Reads a regular file, at most what a file of `kind` holds. False with
// `error`: the errno of opening it, EINVAL when it is no regular file, EFBIG
// when it holds more than its kind can.
bool ReadKernelFile(const std::filesystem::path& file, KernelFile kind, std::string& contents,
                    int& error);

// A device node for transfers with `flags`: a character device, or with
// `regular_file_allowed` (a fake tree) also a regular file; blocking again once
// it is known to be one. -1 with `error`: ENOTTY when it is neither.
int OpenDeviceNode(const std::filesystem::path& device, int flags, bool regular_file_allowed,
                   int& error);

// Whether the path, resolved beneath the root, is a regular file.
bool IsRegularFile(const std::filesystem::path& path);

// The names in a folder (without "." and ".."). False with `error`.
bool ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names, int& error);

// Whether the current root is a tree of its own rather than the machine's "/":
// only there may regular files stand in for devices.
bool IsFakeTree();

}  // namespace ovra::linux_driver
