// A tiny in-process component for the loader tests: one class whose objects
// answer IUnknown only, created by a class factory from DllGetClassObject.
#include "com/class_registry.h"
#include "com/object.h"

namespace ovra {
namespace {

constexpr CLSID kTestComponentClsid = MakeGuid("{5E0F4B7A-2C1D-4E3F-8A9B-0C1D2E3F4A5B}");

class CTestObject : public ComObject<CTestObject, IUnknown> {};

class CTestFactory : public ComObject<CTestFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    return CreateComInstance<CTestObject>(outer, iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace
}  // namespace ovra

extern "C" __attribute__((visibility("default"))) ovra::HRESULT DllGetClassObject(
    const ovra::CLSID* clsid, const ovra::IID* iid, void** out) {
  if (!clsid || !iid || !out) return ovra::E_POINTER;
  *out = nullptr;
  if (*clsid != ovra::kTestComponentClsid) return ovra::CLASS_E_CLASSNOTAVAILABLE;
  auto factory = ovra::MakeComObject<ovra::CTestFactory>();
  return factory->QueryInterface(*iid, out);
}
