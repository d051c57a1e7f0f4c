// Where the component finds the kernel's trees. One setting moves all of them,
// so a test (or a copy of another machine's trees) stands in for "/".
#pragma once

#include <filesystem>
#include <string>

namespace ovra::linux_driver {

inline constexpr char kRootVariable[] = "OVRA_LINUX_ROOT";

struct LinuxRoots {
  std::filesystem::path root = "/";

  std::filesystem::path Drm() const { return root / "sys/class/drm"; }
  std::filesystem::path Dmi() const { return root / "sys/class/dmi/id"; }
  std::filesystem::path Efi() const { return root / "sys/firmware/efi"; }
  std::filesystem::path Dev() const { return root / "dev"; }
};

// $OVRA_LINUX_ROOT when set and not empty, else "/".
LinuxRoots LinuxRootsFromEnvironment();

// What the component reads, as `ovractl status` shows it:
// "kernel: /sys, /dev", or "kernel: /t/sys, /t/dev (OVRA_LINUX_ROOT=/t)".
std::string DescribeRoots(const LinuxRoots& roots);

}  // namespace ovra::linux_driver
