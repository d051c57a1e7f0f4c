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

TypeLibrary BuildLibrary() {
  TypeLibrary library;
  library.name = "ovraSDKLib";
  library.libid = kOvraSdkLibId;
  library.major_version = 1;
  library.minor_version = 0;
  AddDualInterfaces<IZendor, IDisplay, IConnectedDisplays, IInformation, IGraphicsOutputProtocol, IVideoBIOS, ISwitchableGraphics, IOvraUtilities>(&library);
  library.enums.push_back(&DescribeEnum<DISPLAY_ERROR_CODES>());
  library.enums.push_back(&DescribeEnum<MONITOR_POWER_STATE>());
  library.enums.push_back(&DescribeEnum<OVRA_DISPLAYTYPE>());
  library.enums.push_back(&DescribeEnum<OVRA_DISPLAY_STATUS>());
  library.enums.push_back(&DescribeEnum<INFORMATION_ERROR_CODES>());
  library.enums.push_back(&DescribeEnum<_PLATFORM_TYPE_INFO>());
  library.enums.push_back(&DescribeEnum<_CPU_TYPE_INFO>());
  library.enums.push_back(&DescribeEnum<CHIPSET_FAMILY_ENUM>());
  library.enums.push_back(&DescribeEnum<SwitchableGraphicsConfigurationType>());
  library.enums.push_back(&DescribeEnum<SwitchableGraphicsTPVType>());
  library.enums.push_back(&DescribeEnum<SwitchableGraphicsMuxlessScheme>());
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
