// The dispatch maps of IOvraUtilities and their piece of the type library.
#include "api/utilities.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IOvraUtilities, OVRA_DISPATCH_ROWS(OVRA_IOVRAUTILITIES_MEMBERS));

void AddUtilitiesPiece(TypeLibrary& library) { AddInterfaces<IOvraUtilities>(library); }

}  // namespace ovra
