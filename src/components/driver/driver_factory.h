// The class factory and the DllGetClassObject answer that every driver
// component (the simulated one, the Linux one) exports: objects of
// `Component` are made while `Ready()` says the component's driver exists.
#pragma once

#include "com/object.h"
#include "driver_abi/driver_interface.h"

namespace ovra {

template <class Component, bool (*Ready)()>
class CDriverComponentFactory : public ComObject<CDriverComponentFactory<Component, Ready>, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready()) return E_FAIL;
    return CreateComInstance<Component>(outer, iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) CoAddRefServerProcess();
    else CoReleaseServerProcess();
    return S_OK;
  }
};

// The body of DllGetClassObject: the factory for the driver's CLSID only.
template <class Factory>
HRESULT GetDriverClassObject(const CLSID* clsid, const IID* iid, void** out) {
  if (!clsid || !iid || !out) return E_POINTER;
  *out = nullptr;
  if (*clsid != CLSID_DriverInterface) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = MakeComObject<Factory>();
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(*iid, out);
}

}  // namespace ovra
