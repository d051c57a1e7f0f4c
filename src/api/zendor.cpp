// The dispatch maps of IZendor and their piece of the type library.
#include "api/zendor.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IZendor, PropGet<&IZendor::get_Display>(1, "Display"),
                  PropGet<&IZendor::get_Video>(2, "Video"), PropGet<&IZendor::get_D3D>(3, "D3D"),
                  PropGet<&IZendor::get_Power>(4, "Power"),
                  PropGet<&IZendor::get_Utilities>(5, "Utilities"),
                  PropGet<&IZendor::get_Information>(6, "Information"));

void AddRootPiece(TypeLibrary& library) { AddInterfaces<IZendor>(library); }

}  // namespace ovra
