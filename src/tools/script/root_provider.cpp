// Root and class instances through local-server activation.
#include "tools/script/root_provider.h"

#include "api/classes.h"
#include "com/class_registry.h"

namespace ovra::script {

namespace {
// Creates the session's objects in a local server through COM and runs batches of calls through
// Invoke. RootInterface and CreateRoot look up the same class name, so the interface reported and
// the instance created come from one registry entry. RootProvider's default CallAll hands over to
// CallOneByOne, which issues the calls in order and lets a later call use an object returned by an
// earlier one.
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

HRESULT RootProvider::CallAll(std::span<const BatchCall> calls, BatchCallMode mode,
                              std::vector<BatchCallResult>* results) {
  return CallOneByOne(calls, mode, results);
}

// Returns S_OK even when calls fail; callers must look at each result's hr.
HRESULT CallOneByOne(std::span<const BatchCall> calls, BatchCallMode mode,
                     std::vector<BatchCallResult>* results) {
  const bool stop = mode == BatchCallMode::kStopAtFailure;
  // Clearing first gives every slot its default E_ABORT, which calls after a stop then keep.
  results->clear();
  results->resize(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const BatchCall& call = calls[i];
    IDispatch* object = call.object;
    // Only an earlier call can supply the object. The first call has none before it, so a null
    // object there ends as E_POINTER, as does a source that returned something other than an
    // object.
    if (!object && call.from < i && (*results)[call.from].value->vt == VT_DISPATCH) {
      object = (*results)[call.from].value->pdispVal;
    }
    BatchCallResult& result = (*results)[i];
    if (!object) {
      result.hr = E_POINTER;
      if (stop) return S_OK;
      continue;
    }
    // Invoke takes the arguments as writable; they are only read.
    std::vector<VARIANT> args(call.args.begin(), call.args.end());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    // These are shallow copies: strings and objects in them still belong to the caller, so they
    // are not cleared here.
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    // Automation expects the assigned value of a put to be named DISPID_PROPERTYPUT. A put has no
    // result, so Invoke gets a null result pointer below.
    if (IsPut(call.flags)) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    result.hr =
        object->Invoke(call.dispid, GUID_NULL, LOCALE_USER_DEFAULT, call.flags, &params,
                       IsPut(call.flags) ? nullptr : result.value.Get(), nullptr, &result.arg_err);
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
