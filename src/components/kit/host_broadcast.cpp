// The host's broadcast service, found by name; see host_broadcast.h.
#include "components/kit/host_broadcast.h"

#include <dlfcn.h>

namespace ovra::kit {

void PostHostBroadcast(SystemBroadcast broadcast) {
  static const auto post =
      reinterpret_cast<SystemBroadcastFunction>(dlsym(RTLD_DEFAULT, kSystemBroadcastSymbol));
  if (post) post(broadcast);
}

}  // namespace ovra::kit
