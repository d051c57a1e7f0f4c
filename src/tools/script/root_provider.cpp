// Root and class instances through local-server activation.
#include "tools/script/root_provider.h"

#include "api/classes.h"
#include "com/class_registry.h"

namespace ovra::script {

namespace {
constexpr std::string_view kRootClass = "Zendor";
}  // namespace

std::string_view LocalServerRootProvider::RootName() const { return kRootClass; }

std::string_view LocalServerRootProvider::RootInterface() const {
  const ClassInfo* info = FindClassInfo(kRootClass);
  return info ? info->default_interface : std::string_view();
}

HRESULT LocalServerRootProvider::CreateRoot(IDispatch** root) {
  const ClassInfo* info = FindClassInfo(kRootClass);
  if (!info) return REGDB_E_CLASSNOTREG;
  return CreateInstance(info->clsid, root);
}

HRESULT LocalServerRootProvider::CreateInstance(REFCLSID clsid, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid,
                          reinterpret_cast<void**>(object));
}

}  // namespace ovra::script
