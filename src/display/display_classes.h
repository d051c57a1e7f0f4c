// Creators of the classes of this folder, for the server's class table: each
// creates a new instance as a standard class factory does (aggregated with an
// outer object, plain without) and queries it for iid.
#pragma once

#include <span>
#include <string_view>

#include "api/classes.h"
#include "com/guid.h"
#include "com/unknown.h"

namespace ovra {

HRESULT CreateZendor(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateDisplay(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateConnectedDisplays(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateInformation(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateGraphicsOutputProtocol(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateVideoBIOS(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateSwitchableGraphics(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateOvraUtilities(IUnknown* outer, REFIID iid, void** out);

// The same creators by registered name ("Zendor", "Display" ...).
std::span<const ClassCreatorRow> DisplayClassCreators();

}  // namespace ovra
