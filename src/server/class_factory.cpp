// Standard and singleton class factories over the class table's creators.
#include "server/class_factory.h"

#include "com/server_process.h"
#include "server/class_table.h"
#include "server/status_window.h"

namespace ovra {
namespace {

// Shared by both factories, so each lock made through either must be matched by one unlock.
HRESULT LockModule(BOOL lock) {
  if (lock) {
    CoAddRefServerProcess();
  } else {
    CoReleaseServerProcess();
  }
  return S_OK;
}

}  // namespace

HRESULT StandardClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ClassCreatorFunction creator = FindClassCreator(clsid_);
  if (creator == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  HRESULT hr = creator(outer, iid, out);
  // Only a successfully created, non-aggregated object gets the hold; with an outer object none is
  // taken here.
  if (SUCCEEDED(hr) && outer == nullptr) HoldServerForPlainInstance();
  return hr;
}

HRESULT StandardClassFactory::LockServer(BOOL lock) { return LockModule(lock); }

HRESULT SingletonClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  {
    // Concurrent first calls wait here, so the creator runs at most once.
    std::lock_guard lock(mutex_);
    if (!created_) {
      ClassCreatorFunction creator = FindClassCreator(clsid_);
      // Not an attempt at creation, so nothing is remembered.
      if (creator == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
      // Set before the outcome is known, so a failure is remembered too and the creator is not
      // tried again.
      created_ = true;
      // Asks for IUnknown rather than the caller's iid, so a first caller wanting an unsupported
      // interface fails only its own query below.
      creation_result_ = creator(nullptr, IUnknown::kIid, instance_.PutVoid());
      if (FAILED(creation_result_)) {
        instance_.Reset();
      } else {
        // Taken once with the instance, not on each call.
        HoldServerForPlainInstance();
      }
    }
  }
  // Read outside the lock: once created_ is set, neither the result nor instance_ is written again
  // here.
  if (FAILED(creation_result_)) return creation_result_;
  return instance_->QueryInterface(iid, out);
}

HRESULT SingletonClassFactory::LockServer(BOOL lock) { return LockModule(lock); }

ComPtr<IClassFactory> CreateClassFactory(const ClassInfo& info) {
  if (info.factory == FactoryKind::kSingleton) {
    return ComPtr<IClassFactory>(MakeComObject<SingletonClassFactory>(info.clsid));
  }
  return ComPtr<IClassFactory>(MakeComObject<StandardClassFactory>(info.clsid));
}

}  // namespace ovra
