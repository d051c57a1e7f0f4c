// The server process reference count: every object instance and every
// LockServer(TRUE) holds one. The host installs a handler that runs when the
// count falls back to zero (it starts the shutdown of a local server).
#pragma once

#include <functional>

#include "com/types.h"

namespace ovra {

ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();
ULONG ServerProcessReferenceCount();

// Called (on the releasing thread) each time CoReleaseServerProcess brings the count to zero.
void SetServerProcessReleasedHandler(std::function<void()> handler);

}  // namespace ovra
