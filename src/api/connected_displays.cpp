// The dispatch maps of IConnectedDisplays and their piece of the type library.
#include "api/connected_displays.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IConnectedDisplays, OVRA_DISPATCH_ROWS(OVRA_ICONNECTEDDISPLAYS_MEMBERS));

void AddConnectedDisplaysPiece(TypeLibrary& library) { AddInterfaces<IConnectedDisplays>(library); }

}  // namespace ovra
