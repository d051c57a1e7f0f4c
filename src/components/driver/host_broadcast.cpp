// The host's broadcast service, found by name; see host_broadcast.h.
#include "components/driver/host_broadcast.h"

#include <dlfcn.h>

namespace ovra::sim {

void PostHostBroadcast(SystemBroadcast broadcast) {
  static const auto post = reinterpret_cast<SystemBroadcastFunction>(dlsym(RTLD_DEFAULT, kSystemBroadcastSymbol));
  if (post) post(broadcast);
}

}  // namespace ovra::sim
