// The dispatch maps of IConnectedDisplays and their piece of the type library.
#include "api/connected_displays.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IConnectedDisplays, PropGet<&IConnectedDisplays::get_DisplayID>(1, "DisplayID"),
                  PropPut<&IConnectedDisplays::put_DisplayID>(1, "DisplayID", Arg("DisplayID")),
                  PropGet<&IConnectedDisplays::get_DisplayType>(2, "DisplayType"),
                  PropPut<&IConnectedDisplays::put_DisplayType>(2, "DisplayType",
                                                                Arg("DisplayType")),
                  PropGet<&IConnectedDisplays::get_Status>(3, "Status"),
                  PropPut<&IConnectedDisplays::put_Status>(3, "Status", Arg("Status")),
                  PropGet<&IConnectedDisplays::get_DisplayModel>(4, "DisplayModel"),
                  PropGet<&IConnectedDisplays::get_DisplaySerialNumber>(5, "DisplaySerialNumber"));

void AddConnectedDisplaysPiece(TypeLibrary& library) { AddInterfaces<IConnectedDisplays>(library); }

}  // namespace ovra
