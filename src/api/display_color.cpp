// The dispatch maps of the desktop color interfaces, and their piece of the type library.
#include "api/library_piece.h"

namespace ovra {

void AddColorPiece(TypeLibrary&) {}

}  // namespace ovra
