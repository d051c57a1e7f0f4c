// The class factory and the DllGetClassObject answer that every in-process
// component exports (the driver components, the 3D settings component):
// objects of `Component` are made while `Ready()` says the component's model
// or driver exists.
#pragma once

#include "com/object.h"
#include "driver_abi/driver_interface.h"

namespace ovra {

template <class Component, bool (*Ready)()>
class CComponentFactory : public ComObject<CComponentFactory<Component, Ready>, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready()) return E_FAIL;
    return CreateComInstance<Component>(outer, iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      CoAddRefServerProcess();
    else
      CoReleaseServerProcess();
    return S_OK;
  }
};

// The body of DllGetClassObject: the factory for the `served` CLSID only.
template <class Factory>
HRESULT GetComponentClassObject(const CLSID& served, const CLSID* clsid, const IID* iid,
                                void** out) {
  if (!clsid || !iid || !out) return E_POINTER;
  *out = nullptr;
  if (*clsid != served) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = MakeComObject<Factory>();
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(*iid, out);
}

// A driver component's: the Driver Interface Component's CLSID.
template <class Factory>
HRESULT GetDriverClassObject(const CLSID* clsid, const IID* iid, void** out) {
  return GetComponentClassObject<Factory>(CLSID_DriverInterface, clsid, iid, out);
}

}  // namespace ovra
