// The dispatch maps of the 3D setting interfaces, and their piece of the type library.
#include "api/d3d.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IApplicationOptimalMode,
                  OVRA_DISPATCH_ROWS(OVRA_IAPPLICATIONOPTIMALMODE_MEMBERS));

OVRA_DISPATCH_MAP(ID3D, OVRA_DISPATCH_ROWS(OVRA_ID3D_MEMBERS));

// Both interfaces name D3D_ERROR_CODES as their Codes, so it is listed once for the two of them.
void AddD3DPiece(TypeLibrary& library) {
  AddInterfaces<ID3D, IApplicationOptimalMode>(library);
  AddEnumerations<D3D_AIL_SETTINGS, D3D_ERROR_CODES>(library);
}

}  // namespace ovra
