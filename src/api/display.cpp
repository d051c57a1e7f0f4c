// The dispatch maps of IDisplay and their piece of the type library.
#include "api/display.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IDisplay, OVRA_DISPATCH_ROWS(OVRA_IDISPLAY_MEMBERS));

// Adds the interface together with the enumerations of the display family.
void AddDisplayPiece(TypeLibrary& library) {
  AddInterfaces<IDisplay>(library);
  // The last two also serve IConnectedDisplays, whose own piece adds no enumerations; dropping
  // them here would leave its DisplayType and Status without their enumeration entries from either
  // piece.
  AddEnumerations<DISPLAY_ERROR_CODES, MONITOR_POWER_STATE, OVRA_DISPLAYTYPE, OVRA_DISPLAY_STATUS>(
      library);
}

}  // namespace ovra
