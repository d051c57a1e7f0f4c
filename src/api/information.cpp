// The dispatch maps of the information objects and their piece of the type library.
#include "api/information.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IGraphicsOutputProtocol,
                  PropGet<&IGraphicsOutputProtocol::get_MajorVersion>(1, "MajorVersion"),
                  PropGet<&IGraphicsOutputProtocol::get_MinorVersion>(2, "MinorVersion"),
                  PropGet<&IGraphicsOutputProtocol::get_ACTIVE>(3, "ACTIVE"),
                  Method<&IGraphicsOutputProtocol::Get>(4, "Get"),
                  PropGet<&IGraphicsOutputProtocol::get_BuildNumber>(5, "BuildNumber"),
                  ErrorGet<&IGraphicsOutputProtocol::get_Error>(6));

OVRA_DISPATCH_MAP(IVideoBIOS, PropGet<&IVideoBIOS::get_MajorVersion>(1, "MajorVersion"),
                  PropGet<&IVideoBIOS::get_MinorVersion>(2, "MinorVersion"),
                  PropGet<&IVideoBIOS::get_ACTIVE>(3, "ACTIVE"), Method<&IVideoBIOS::Get>(4, "Get"),
                  ErrorGet<&IVideoBIOS::get_Error>(5));

OVRA_DISPATCH_MAP(ISwitchableGraphics,
                  PropGet<&ISwitchableGraphics::get_GPUSwitchInProgress>(1, "GPUSwitchInProgress"),
                  PropGet<&ISwitchableGraphics::get_ConfigurationType>(2, "ConfigurationType"),
                  PropGet<&ISwitchableGraphics::get_TPVType>(3, "TPVType"),
                  PropGet<&ISwitchableGraphics::get_MuxlessScheme>(4, "MuxlessScheme"),
                  PropGet<&ISwitchableGraphics::get_Display>(5, "Display"),
                  PropGet<&ISwitchableGraphics::get_Render>(6, "Render"),
                  Method<&ISwitchableGraphics::Get>(7, "Get"),
                  ErrorGet<&ISwitchableGraphics::get_Error>(8));

OVRA_DISPATCH_MAP(IInformation,
                  PropGet<&IInformation::get_GraphicsOutputProtocol>(1, "GraphicsOutputProtocol"),
                  PropGet<&IInformation::get_VideoBIOS>(2, "VideoBIOS"),
                  PropGet<&IInformation::get_SwitchableGraphics>(3, "SwitchableGraphics"),
                  Method<&IInformation::GetChipset>(4, "GetChipset", Arg("Chipset")),
                  ErrorGet<&IInformation::get_Error>(5),
                  PropGet<&IInformation::get_GetCPUType>(6, "GetCPUType"),
                  PropGet<&IInformation::get_GetPlatformType>(7, "GetPlatformType"));

void AddInformationPiece(TypeLibrary& library) {
  AddInterfaces<IInformation, IGraphicsOutputProtocol, IVideoBIOS, ISwitchableGraphics>(library);
  AddEnumerations<INFORMATION_ERROR_CODES, _PLATFORM_TYPE_INFO, _CPU_TYPE_INFO, CHIPSET_FAMILY_ENUM,
                  SwitchableGraphicsConfigurationType, SwitchableGraphicsTPVType,
                  SwitchableGraphicsMuxlessScheme>(library);
}

}  // namespace ovra
