// Child creation and the late-bound Error read shared by the feature objects.
#include "feature/feature_object.h"

#include "com/variant.h"

namespace ovra {

namespace feature_detail {

ULONG ReadErrorByName(IDispatch* object) {
  if (!object) return 0;
  std::u16string name = u"Error";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid))) return 0;
  DISPPARAMS no_arguments;
  Variant result;
  if (FAILED(object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                            &no_arguments, result.Get(), nullptr, nullptr))) {
    return 0;
  }
  Variant mask;
  if (FAILED(VariantChangeType(mask.Get(), result.Get(), 0, VT_UI4))) return 0;
  return mask->ulVal;
}

}  // namespace feature_detail

}  // namespace ovra
