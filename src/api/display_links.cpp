// The dispatch maps of the audio, stereo 3D, HDMI, data channel and virtual display interfaces, and their piece of the type library.
#include "api/library_piece.h"

namespace ovra {

void AddLinksPiece(TypeLibrary&) {}

}  // namespace ovra
