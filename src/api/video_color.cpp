// The dispatch maps of the video color interfaces and their piece of the type library.
#include "api/video_color.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IVideoColor, OVRA_DISPATCH_ROWS(OVRA_IVIDEOCOLOR_MEMBERS));

OVRA_DISPATCH_MAP(IStandardColorCorrection,
                  OVRA_DISPATCH_ROWS(OVRA_ISTANDARDCOLORCORRECTION_MEMBERS));

OVRA_DISPATCH_MAP(ITotalColorCorrection, OVRA_DISPATCH_ROWS(OVRA_ITOTALCOLORCORRECTION_MEMBERS));

OVRA_DISPATCH_MAP(IInputRange, OVRA_DISPATCH_ROWS(OVRA_IINPUTRANGE_MEMBERS));

void AddVideoColorPiece(TypeLibrary& library) {
  AddInterfaces<IVideoColor, IStandardColorCorrection, ITotalColorCorrection, IInputRange>(library);
  AddEnumerations<VIDEO_COLOR_ERROR_CODES, FEATURE_SETTINGS_APP_DRIVER, INPUT_RANGE>(library);
}

}  // namespace ovra
