// The server's class table: every class of the class list with the creator of
// its objects. Classes whose objects are not built yet stay in the table (they
// are registered and get a class object) but cannot be created.
//
// How a class gets its creator: one call per class, made once at start before
// serving, from RegisterBuiltClassCreators() (server/built_classes.cpp), e.g.
//   RegisterClassCreator(clsid, &CreateComInstance<CZendor>);
// The factories look the creator up on every CreateInstance, so nothing else
// changes when a class is added.
#pragma once

#include <span>

#include "api/classes.h"
#include "com/unknown.h"

namespace ovra {

// Creates one object as a standard factory does: with an outer object an
// aggregated instance, else a plain one, queried for iid (CreateComInstance<T>).

// The rows of the class table, in registry script order.
std::span<const ClassInfo> ServerClasses();

// Sets (or replaces) the creator of a class of the table. E_INVALIDARG for a
// class that is not in the table or a null creator.
HRESULT RegisterClassCreator(REFCLSID clsid, ClassCreatorFunction creator);
// Takes a class's creator away again (tests that plug in their own).
void UnregisterClassCreator(REFCLSID clsid);
// The creator of a class, or null while its objects are not built.
ClassCreatorFunction FindClassCreator(REFCLSID clsid);

// Plugs in the creators of every class that is built. Defined beside main(), so
// the host library and its tests start with an empty table.
void RegisterBuiltClassCreators();

}  // namespace ovra
