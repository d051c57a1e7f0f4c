// The dispatch maps of the information objects and their piece of the type library.
#include "api/information.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IGraphicsOutputProtocol,
                  OVRA_DISPATCH_ROWS(OVRA_IGRAPHICSOUTPUTPROTOCOL_MEMBERS));

OVRA_DISPATCH_MAP(IVideoBIOS, OVRA_DISPATCH_ROWS(OVRA_IVIDEOBIOS_MEMBERS));

OVRA_DISPATCH_MAP(ISwitchableGraphics, OVRA_DISPATCH_ROWS(OVRA_ISWITCHABLEGRAPHICS_MEMBERS));

OVRA_DISPATCH_MAP(IInformation, OVRA_DISPATCH_ROWS(OVRA_IINFORMATION_MEMBERS));

void AddInformationPiece(TypeLibrary& library) {
  AddInterfaces<IInformation, IGraphicsOutputProtocol, IVideoBIOS, ISwitchableGraphics>(library);
  // These include the types the getters above hand out, so a client can read the values by name.
  AddEnumerations<INFORMATION_ERROR_CODES, _PLATFORM_TYPE_INFO, _CPU_TYPE_INFO, CHIPSET_FAMILY_ENUM,
                  SwitchableGraphicsConfigurationType, SwitchableGraphicsTPVType,
                  SwitchableGraphicsMuxlessScheme>(library);
}

}  // namespace ovra
