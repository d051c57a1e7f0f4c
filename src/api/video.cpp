// The dispatch maps of the video settings interfaces, and their piece of the type library.
#include "api/library_piece.h"

namespace ovra {

void AddVideoPiece(TypeLibrary&) {}

}  // namespace ovra
