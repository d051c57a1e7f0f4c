// The creators of the classes whose objects are built, plugged into the class
// table at start: one row per class, by registered name. Each feature folder
// offers its creators; a class without a row stays CLASS_E_CLASSNOTAVAILABLE.
#include <array>

#include "api/classes.h"
#include "display/display_classes.h"
#include "server/class_table.h"
#include "services/service_classes.h"

namespace ovra {
namespace {

struct BuiltClass {
  std::string_view registered_name;
  HRESULT (*create)(IUnknown* outer, REFIID iid, void** out);
};

constexpr std::array kServiceClasses = {
    BuiltClass{"DIAccessor", &CreateDIAccessor},
    BuiltClass{"Internal", &CreateInternal},
    BuiltClass{"InstanceProvider", &CreateInstanceProvider},
    BuiltClass{"QVLRegistry", &CreateQVLRegistry},
};

void Plug(std::string_view registered_name, HRESULT (*create)(IUnknown*, REFIID, void**)) {
  const ClassInfo* info = FindClassInfo(registered_name);
  if (info) RegisterClassCreator(info->clsid, create);
}

}  // namespace

void RegisterBuiltClassCreators() {
  for (const BuiltClass& row : kServiceClasses) Plug(row.registered_name, row.create);
  for (const DisplayClassCreator& row : DisplayClassCreators()) Plug(row.registered_name, row.create);
}

}  // namespace ovra
