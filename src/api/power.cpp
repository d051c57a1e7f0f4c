// The dispatch maps of the power root, power feature and power plan interfaces, and their piece of the type library.
#include "api/library_piece.h"

namespace ovra {

void AddPowerPiece(TypeLibrary&) {}

}  // namespace ovra
