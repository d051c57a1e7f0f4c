// The class objects of the server: a standard factory that makes a new object
// per call, and the singleton factory of the service classes that makes one
// object and hands out that one from then on.
#pragma once

#include <mutex>

#include "api/classes.h"
#include "com/comptr.h"
#include "com/object.h"

namespace ovra {

// CreateInstance: E_POINTER for a null out; CLASS_E_CLASSNOTAVAILABLE while the
// class has no creator; otherwise the creator's result (aggregation rules,
// E_OUTOFMEMORY, a failed query destroying the new object). LockServer locks or
// unlocks the module. Class objects themselves do not lock the server.
class StandardClassFactory final : public ComObject<StandardClassFactory, IClassFactory> {
 public:
  static constexpr bool kLocksServer = false;

  explicit StandardClassFactory(REFCLSID clsid) : clsid_(clsid) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  const CLSID clsid_;
};

// CreateInstance: E_POINTER for a null out, CLASS_E_NOAGGREGATION for any outer
// object, CLASS_E_CLASSNOTAVAILABLE while the class has no creator. The first
// creation runs under the factory's mutex and its outcome is kept: later calls
// query the one instance for iid, or return the failure of that first creation.
// The instance lives, and locks the module, until the factory is destroyed.
class SingletonClassFactory final : public ComObject<SingletonClassFactory, IClassFactory> {
 public:
  static constexpr bool kLocksServer = false;

  explicit SingletonClassFactory(REFCLSID clsid) : clsid_(clsid) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  const CLSID clsid_;
  std::mutex mutex_;
  bool created_ = false;            // the first creation has run
  HRESULT creation_result_ = S_OK;  // its outcome
  ComPtr<IUnknown> instance_;       // set when it succeeded; never changes after
};

// The class object for a row of the class table, of the row's factory kind.
ComPtr<IClassFactory> CreateClassFactory(const ClassInfo& info);

}  // namespace ovra
