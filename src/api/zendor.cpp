// The dispatch maps of IZendor and their piece of the type library.
#include "api/zendor.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IZendor, OVRA_DISPATCH_ROWS(OVRA_IZENDOR_MEMBERS));

void AddRootPiece(TypeLibrary& library) { AddInterfaces<IZendor>(library); }

}  // namespace ovra
