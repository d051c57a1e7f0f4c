// Assembles ovraSDKLib from the interfaces' dispatch maps, the enumerations and
// the records. Each interface joins the list of AddDualInterfaces.
#include "api/type_library.h"

#include "api/classes.h"
#include "api/connected_displays.h"
#include "api/display.h"
#include "api/information.h"
#include "api/utilities.h"
#include "api/zendor.h"
#include "com/dispatch_map.h"

namespace ovra {
namespace {

// A dual interface joins the library with its description, and its facade is
// registered so a client reaching it through IDispatch can use its vtable.
template <class... I>
void AddDualInterfaces(TypeLibrary* library) {
  (library->interfaces.push_back(&DescribeInterface<I>()), ...);
  (DualFacadeOf<I>::Register(), ...);
}

template <class... E>
void AddEnumerations(TypeLibrary* library) {
  (library->enums.push_back(&DescribeEnum<E>()), ...);
}

TypeLibrary BuildLibrary() {
  TypeLibrary library;
  library.name = "ovraSDKLib";
  library.libid = kOvraSdkLibId;
  library.major_version = 1;
  library.minor_version = 0;
  AddDualInterfaces<IZendor, IDisplay, IConnectedDisplays, IInformation, IGraphicsOutputProtocol,
                    IVideoBIOS, ISwitchableGraphics, IOvraUtilities>(&library);
  AddEnumerations<DISPLAY_ERROR_CODES, MONITOR_POWER_STATE, OVRA_DISPLAYTYPE, OVRA_DISPLAY_STATUS,
                  INFORMATION_ERROR_CODES, _PLATFORM_TYPE_INFO, _CPU_TYPE_INFO, CHIPSET_FAMILY_ENUM,
                  SwitchableGraphicsConfigurationType, SwitchableGraphicsTPVType,
                  SwitchableGraphicsMuxlessScheme>(&library);
  for (const ClassInfo& info : kClassList) {
    library.classes.push_back({info.name, info.clsid, info.default_interface});
  }
  return library;
}

}  // namespace

const TypeLibrary& OvraSdkTypeLibrary() {
  static const TypeLibrary library = BuildLibrary();
  static const bool registered = (RegisterTypeLibrary(&library), true);
  (void)registered;
  return library;
}

}  // namespace ovra
