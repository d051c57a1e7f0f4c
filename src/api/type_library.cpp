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
  library.enums.push_back(&kDisplayErrorCodesEnum);
  library.enums.push_back(&kMonitorPowerStateEnum);
  library.enums.push_back(&kOvraDisplayTypeEnum);
  library.enums.push_back(&kOvraDisplayStatusEnum);
  library.enums.push_back(&kInformationErrorCodesEnum);
  library.enums.push_back(&kPlatformTypeInfoEnum);
  library.enums.push_back(&kCpuTypeInfoEnum);
  library.enums.push_back(&kChipsetFamilyEnum);
  library.enums.push_back(&kSwitchableGraphicsConfigurationTypeEnum);
  library.enums.push_back(&kSwitchableGraphicsTPVTypeEnum);
  library.enums.push_back(&kSwitchableGraphicsMuxlessSchemeEnum);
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
