// Assembles ovraSDKLib from the interfaces' dispatch maps, the enumerations and
// the records. Each interface header adds its line here.
#include "api/type_library.h"

#include "api/classes.h"
#include "com/dispatch_map.h"

namespace ovra {
namespace {

TypeLibrary BuildLibrary() {
  TypeLibrary library;
  library.name = "ovraSDKLib";
  library.libid = kOvraSdkLibId;
  library.major_version = 1;
  library.minor_version = 0;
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
