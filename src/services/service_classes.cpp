// The service classes' creators.
#include "services/service_classes.h"

#include "services/di_accessor.h"
#include "services/display_identity.h"
#include "services/instance_provider.h"
#include "services/qvl_registry.h"

namespace ovra {

// Hands out the fixed list that pairs class names with functions making new instances; the array
// is static, so the returned span stays valid for the whole run.
std::span<const ClassCreatorRow> ServiceClassCreators() {
  static constexpr ClassCreatorRow kCreators[] = {
      {"DIAccessor", &CreateComInstance<CDIAccessor>},
      {"Internal", &CreateComInstance<CInternal>},
      {"InstanceProvider", &CreateComInstance<CInstanceProvider>},
      {"QVLRegistry", &CreateComInstance<CQVLRegistry>},
  };
  return kCreators;
}

}  // namespace ovra
