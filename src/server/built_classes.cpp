// The creators of the classes whose objects are built, plugged into the class
// table at start. Each feature folder lists its creators by registered name; a
// class without a row stays CLASS_E_CLASSNOTAVAILABLE.
#include "api/classes.h"
#include "display/display_classes.h"
#include "server/class_table.h"
#include "services/service_classes.h"

namespace ovra {

void RegisterBuiltClassCreators() {
  for (auto rows : {ServiceClassCreators(), DisplayClassCreators()}) {
    for (const ClassCreatorRow& row : rows) {
      if (const ClassInfo* info = FindClassInfo(row.registered_name)) {
        RegisterClassCreator(info->clsid, row.create);
      }
    }
  }
}

}  // namespace ovra
