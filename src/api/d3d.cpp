// The dispatch maps of the 3D setting interfaces, and their piece of the type library.
#include "api/d3d.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IApplicationOptimalMode, Method<&IApplicationOptimalMode::Get>(1, "Get"),
                  Method<&IApplicationOptimalMode::Set>(2, "Set"),
                  PropGet<&IApplicationOptimalMode::get_ENABLE>(3, "ENABLE"),
                  PropPut<&IApplicationOptimalMode::put_ENABLE>(3, "ENABLE", Arg("ENABLE")),
                  PropGet<&IApplicationOptimalMode::get_Default>(4, "Default"),
                  ErrorGet<&IApplicationOptimalMode::get_Error>(5),
                  PropGet<&IApplicationOptimalMode::get_Supported>(6, "Supported"));

OVRA_DISPATCH_MAP(ID3D, Method<&ID3D::Get>(1, "Get"), Method<&ID3D::Set>(2, "Set"),
                  PropGet<&ID3D::get_ApplicationOptimalMode>(3, "ApplicationOptimalMode"),
                  PropPut<&ID3D::put_ApplicationOptimalMode>(3, "ApplicationOptimalMode",
                                                             Arg("ApplicationOptimalMode")),
                  ErrorGet<&ID3D::get_Error>(9));

void AddD3DPiece(TypeLibrary& library) {
  AddInterfaces<ID3D, IApplicationOptimalMode>(library);
  AddEnumerations<D3D_AIL_SETTINGS, D3D_ERROR_CODES>(library);
}

}  // namespace ovra
