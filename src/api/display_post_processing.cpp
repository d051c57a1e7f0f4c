// The dispatch maps of the post-processing interfaces. They stay outside the
// type library's public description, yet join it so scripts reach them by name.
#include "api/display_post_processing.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IDisplayPostProcessing, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYPOSTPROCESSING_MEMBERS));

OVRA_DISPATCH_MAP(IAmbientColorControl, OVRA_DISPATCH_ROWS(OVRA_IAMBIENTCOLORCONTROL_MEMBERS));

// Buffer is a raw pointer and has no row: it cannot cross the process
// boundary, so only in-process clients reach it through the vtable.
OVRA_DISPATCH_MAP(ICustomLUT, OVRA_DISPATCH_ROWS(OVRA_ICUSTOMLUT_MEMBERS)
                                  OVRA_DISPATCH_ROWS(OVRA_ICUSTOMLUT_ERROR_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IPostProcessingSwitch,
                         OVRA_DISPATCH_ROWS(OVRA_IPOSTPROCESSINGSWITCH_MEMBERS));
OVRA_DISPATCH_MAP_INSTANCE(IColorCorrection);
OVRA_DISPATCH_MAP_INSTANCE(IDisplaySharpness);

void AddPostProcessingPiece(TypeLibrary& library) {
  // The children are listed beside the container because each is an interface of its own, with its
  // own IID and map.
  AddInterfaces<IDisplayPostProcessing, IAmbientColorControl, ICustomLUT, IColorCorrection,
                IDisplaySharpness>(library);
  // The five interfaces share this one enumeration as their Codes type, so it is added once.
  AddEnumerations<DISPLAY_DPP_ERROR_CODES>(library);
}

}  // namespace ovra
