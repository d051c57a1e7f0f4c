// The dispatch maps of the 3D setting interfaces, and their piece of the type library.
#include "api/library_piece.h"

namespace ovra {

void AddD3DPiece(TypeLibrary&) {}

}  // namespace ovra
