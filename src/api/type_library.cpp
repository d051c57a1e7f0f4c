// Assembles ovraSDKLib from the interfaces' dispatch maps, the enumerations and
// the records. Each interface header adds its line here.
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

TypeLibrary BuildLibrary() {
  TypeLibrary library;
  library.name = "ovraSDKLib";
  library.libid = kOvraSdkLibId;
  library.major_version = 1;
  library.minor_version = 0;
  library.interfaces.push_back(&DescribeInterface<IZendor>());
  library.interfaces.push_back(&DescribeInterface<IDisplay>());
  library.interfaces.push_back(&DescribeInterface<IConnectedDisplays>());
  library.interfaces.push_back(&DescribeInterface<IInformation>());
  library.interfaces.push_back(&DescribeInterface<IGraphicsOutputProtocol>());
  library.interfaces.push_back(&DescribeInterface<IVideoBIOS>());
  library.interfaces.push_back(&DescribeInterface<ISwitchableGraphics>());
  library.interfaces.push_back(&DescribeInterface<IOvraUtilities>());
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
