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

HRESULT RootProvider::GetAll(std::span<const BatchGet> gets, BatchGetMode mode,
                             std::vector<BatchGetResult>* results) {
  return GetOneByOne(gets, mode, results);
}

HRESULT GetOneByOne(std::span<const BatchGet> gets, BatchGetMode mode,
                    std::vector<BatchGetResult>* results) {
  const bool stop = mode == BatchGetMode::kStopAtFailure;
  results->clear();
  results->resize(gets.size());
  for (std::size_t i = 0; i < gets.size(); ++i) {
    const BatchGet& get = gets[i];
    IDispatch* object = get.object;
    if (!object && get.from < i && (*results)[get.from].value->vt == VT_DISPATCH) {
      object = (*results)[get.from].value->pdispVal;
    }
    BatchGetResult& result = (*results)[i];
    if (!object) {
      result.hr = E_POINTER;
      if (stop) return S_OK;
      continue;
    }
    DISPPARAMS none{};
    result.hr = object->Invoke(get.dispid, GUID_NULL, LOCALE_USER_DEFAULT, kBatchGetFlags, &none,
                               result.value.Get(), nullptr, nullptr);
    if (FAILED(result.hr) && stop) return S_OK;
  }
  return S_OK;
}

HRESULT LocalServerRootProvider::CreateInstance(REFCLSID clsid, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid,
                          reinterpret_cast<void**>(object));
}

}  // namespace ovra::script
