// The dispatch maps of IOvraUtilities and their piece of the type library.
#include "api/utilities.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(
    IOvraUtilities,
    Method<&IOvraUtilities::GetElementFromSafeArrayAt>(
        1, "GetElementFromSafeArrayAt", Arg("index"),
        Arg("safeArray").Array(VT_DISPATCH, "IConnectedDisplays"), Arg("connectedDisplay")),
    Method<&IOvraUtilities::GetCount>(2, "GetCount",
                                      Arg("safeArray").Array(VT_DISPATCH, "IConnectedDisplays"),
                                      Arg("count")));

void AddUtilitiesPiece(TypeLibrary& library) { AddInterfaces<IOvraUtilities>(library); }

}  // namespace ovra
