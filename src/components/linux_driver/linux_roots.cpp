// The component's roots from the environment; see linux_roots.h.
#include "components/linux_driver/linux_roots.h"

#include <cstdlib>

namespace ovra::linux_driver {

// Turns one environment variable into the root that the kernel's trees hang from, and words that
// root for a status line; setting it to "/" reads the same as leaving it unset.
LinuxRoots LinuxRootsFromEnvironment() {
  LinuxRoots roots;
  if (const char* root = std::getenv(kRootVariable); root && *root) roots.root = root;
  return roots;
}

std::string DescribeRoots(const LinuxRoots& roots) {
  std::string text = "kernel: " + (roots.root / "sys").string() + ", " + roots.Dev().string();
  if (roots.root != "/")
    text += " (" + std::string(kRootVariable) + "=" + roots.root.string() + ")";
  return text;
}

}  // namespace ovra::linux_driver
