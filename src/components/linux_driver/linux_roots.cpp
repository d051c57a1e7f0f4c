// The component's roots from the environment; see linux_roots.h.
#include "components/linux_driver/linux_roots.h"

#include <cstdlib>

namespace ovra::linux_driver {

LinuxRoots LinuxRootsFromEnvironment() {
  LinuxRoots roots;
  if (const char* root = std::getenv(kRootVariable); root && *root) roots.root = root;
  return roots;
}

}  // namespace ovra::linux_driver
