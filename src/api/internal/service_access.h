// Reaching the shared services: each call creates the process's instance
// provider (a singleton), asks it for one service and releases the provider.
// Services obtained this way are held only for the caller's own call.
#pragma once

#include "api/internal/instance_provider.h"
#include "com/comptr.h"

namespace ovra {

// S_OK with the service in *service, or E_POINTER (and null) when the provider
// cannot be created or hands out no service.
HRESULT AcquireDIAccessor(ComPtr<IDIAccessor>* service);
HRESULT AcquireInternal(ComPtr<IInternal>* service);
HRESULT AcquireQVLRegistry(ComPtr<IQVLRegistry>* service);

// True when `display_id` is one of the connected displays the driver lists
// (at most 35 entries are examined; the status byte is not). False when there
// is no accessor or the list cannot be read.
bool IsConnectedDisplayId(ULONG display_id);

}  // namespace ovra
