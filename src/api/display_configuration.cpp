// The dispatch maps of the display configuration, collage and mode-list interfaces, and their piece of the type library.
#include "api/library_piece.h"

namespace ovra {

void AddConfigurationPiece(TypeLibrary&) {}

}  // namespace ovra
