// Creators of the service classes, for the server's class table: each makes a
// new instance as a standard factory would (the singleton factories keep the
// first one).
#pragma once

#include <span>

#include "api/classes.h"
#include "com/unknown.h"

namespace ovra {

HRESULT CreateDIAccessor(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateInternal(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateInstanceProvider(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateQVLRegistry(IUnknown* outer, REFIID iid, void** out);

// The same creators by registered name ("DIAccessor" ...).
std::span<const ClassCreatorRow> ServiceClassCreators();

}  // namespace ovra
