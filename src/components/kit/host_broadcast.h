// Device and display broadcasts of a driver component through the host's
// system broadcast service, when the host offers one (the server does); a
// host without it hears none. Safe from any thread: the host posts them.
#pragma once

#include "platform/system_broadcast.h"

namespace ovra::kit {

void PostHostBroadcast(SystemBroadcast broadcast);

}  // namespace ovra::kit
