// The service classes' creators.
#include "services/service_classes.h"

#include "services/di_accessor.h"
#include "services/display_identity.h"
#include "services/instance_provider.h"
#include "services/qvl_registry.h"

namespace ovra {

HRESULT CreateDIAccessor(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CDIAccessor>(outer, iid, out);
}
HRESULT CreateInternal(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CInternal>(outer, iid, out);
}
HRESULT CreateInstanceProvider(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CInstanceProvider>(outer, iid, out);
}
HRESULT CreateQVLRegistry(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CQVLRegistry>(outer, iid, out);
}

std::span<const ClassCreatorRow> ServiceClassCreators() {
  static constexpr ClassCreatorRow kCreators[] = {
      {"DIAccessor", &CreateDIAccessor},
      {"Internal", &CreateInternal},
      {"InstanceProvider", &CreateInstanceProvider},
      {"QVLRegistry", &CreateQVLRegistry},
  };
  return kCreators;
}

}  // namespace ovra
