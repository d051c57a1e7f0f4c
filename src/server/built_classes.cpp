// The creators of the classes whose objects are built, plugged into the class
// table at start: one table per folder. A class without a row stays
// CLASS_E_CLASSNOTAVAILABLE; a row naming no registered class does not compile.
#include "api/classes.h"
#include "color/color_classes.h"
#include "d3d/d3d_classes.h"
#include "display/display_classes.h"
#include "power/power_classes.h"
#include "server/class_table.h"
#include "services/service_classes.h"
#include "video/video_classes.h"

namespace ovra {

void RegisterBuiltClassCreators() {
  for (auto rows : {ServiceClassCreators(), DisplayClassCreators(), ColorClassCreators(),
                    PowerClassCreators(), D3DClassCreators(), VideoClassCreators()}) {
    for (const ClassCreatorRow& row : rows) RegisterClassCreator(row.clsid, row.create);
  }
}

}  // namespace ovra
