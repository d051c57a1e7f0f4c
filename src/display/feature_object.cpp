// Child creation and the late-bound Error read shared by the feature objects.
#include "display/feature_object.h"

#include "com/variant.h"

namespace ovra {

namespace feature_detail {

// Creates a registered COM object and reads an object's Error property by name. Creation goes
// through IUnknown so that OleRun can put the object in its running state before the caller's
// interface is requested. The two functions share no state.
HRESULT CreateRegisteredObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IUnknown> unknown;
  OVRA_TRY(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid()));
  if (!unknown) return E_POINTER;
  OVRA_TRY(OleRun(unknown.Get()));
  return unknown->QueryInterface(iid, out);
}

ULONG ReadErrorByName(IDispatch* object) {
  if (!object) return 0;
  std::u16string name = u"Error";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = DISPID_UNKNOWN;
  // A 0 from here on can mean a failed read as well as no errors.
  if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid))) return 0;
  DISPPARAMS no_arguments;
  Variant result;
  if (FAILED(object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                            &no_arguments, result.Get(), nullptr, nullptr))) {
    return 0;
  }
  Variant mask;
  // Coerces the returned type to VT_UI4, which makes ulVal the valid union member.
  if (FAILED(VariantChangeType(mask.Get(), result.Get(), 0, VT_UI4))) return 0;
  return mask->ulVal;
}

}  // namespace feature_detail

}  // namespace ovra
