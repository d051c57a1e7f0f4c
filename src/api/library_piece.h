// The type library is assembled from pieces, one per interface family, each
// defined in the family's translation unit beside its dispatch maps:
//
//   void AddInformationPiece(TypeLibrary& library) {
//     AddInterfaces<IInformation, IGraphicsOutputProtocol>(library);
//     AddEnumerations<INFORMATION_ERROR_CODES>(library);
//   }
//
// A new family adds its piece here and to the list in type_library.cpp.
#pragma once

#include "com/dispatch_rows.h"
#include "com/enumeration.h"
#include "com/typeinfo.h"

namespace ovra {

// Each interface joins with its description, and its dual facade is
// registered so a client reaching it through IDispatch can use its vtable.
template <class... I>
void AddInterfaces(TypeLibrary& library) {
  (library.interfaces.push_back(&DescribeInterface<I>()), ...);
  (RegisterDualFacade(IidOf<I>(), BindingOf<I>().facade), ...);
}

template <class... E>
void AddEnumerations(TypeLibrary& library) {
  (library.enums.push_back(&DescribeEnum<E>()), ...);
}

// The pieces, in the library's order.
void AddRootPiece(TypeLibrary& library);
void AddDisplayPiece(TypeLibrary& library);
void AddConnectedDisplaysPiece(TypeLibrary& library);
void AddInformationPiece(TypeLibrary& library);
void AddUtilitiesPiece(TypeLibrary& library);
void AddConfigurationPiece(TypeLibrary& library);  // configuration, collage, modes
void AddColorPiece(TypeLibrary& library);          // desktop color
void AddLinksPiece(TypeLibrary& library);          // audio, 3D, HDMI, data channel, virtual display
void AddPowerPiece(TypeLibrary& library);          // power root, features, plan
void AddD3DPiece(TypeLibrary& library);            // 3D setting
void AddVideoPiece(TypeLibrary& library);          // video settings

}  // namespace ovra
