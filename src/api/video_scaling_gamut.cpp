// The dispatch maps of the video scaling and gamut interfaces and their piece
// of the type library.
#include "api/library_piece.h"
#include "api/video_gamut.h"
#include "api/video_scaling.h"

namespace ovra {

OVRA_DISPATCH_MAP(IVideoScaling, OVRA_DISPATCH_ROWS(OVRA_IVIDEOSCALING_MEMBERS));

OVRA_DISPATCH_MAP(IVideoGamut, OVRA_DISPATCH_ROWS(OVRA_IVIDEOGAMUT_MEMBERS));

OVRA_DISPATCH_MAP(IGamutCompression, OVRA_DISPATCH_ROWS(OVRA_IGAMUTCOMPRESSION_MEMBERS));

void AddVideoScalingAndGamutPiece(TypeLibrary& library) {
  AddInterfaces<IVideoScaling, IVideoGamut, IGamutCompression>(library);
  AddEnumerations<VIDEO_SCALING_ERROR_CODES, GAMUT_COMPRESSION_SETTINGS, VIDEO_GAMUT_ERROR_CODES>(
      library);
}

}  // namespace ovra
