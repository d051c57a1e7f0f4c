// The array helpers of the utilities object.
#include "display/utilities.h"

#include <cstdint>

#include "com/owned_safearray.h"
#include "com/result.h"

namespace ovra {
namespace {

// Element count of the array's last dimension (its dimension count used as the
// dimension index). E_INVALIDARG for a null array, the bounds' failure for an
// array without dimensions.
HRESULT LastDimensionCount(SAFEARRAY* array, ULONG* count) {
  if (!array) return E_INVALIDARG;
  const UINT last = SafeArrayGetDim(array);
  LONG lower = 0;
  LONG upper = 0;
  OVRA_TRY(SafeArrayGetLBound(array, last, &lower));
  OVRA_TRY(SafeArrayGetUBound(array, last, &upper));
  *count = static_cast<ULONG>(std::int64_t{upper} - lower + 1);
  return S_OK;
}

}  // namespace

HRESULT COvraUtilities::GetCount(SAFEARRAY* safe_array, ULONG* count) {
  if (!count) return E_POINTER;
  return LastDimensionCount(safe_array, count);
}

HRESULT COvraUtilities::GetElementFromSafeArrayAt(ULONG index, SAFEARRAY* safe_array,
                                                  IConnectedDisplays** connected_display) {
  if (!connected_display) return E_POINTER;
  *connected_display = nullptr;
  ULONG count = 0;
  OVRA_TRY(LastDimensionCount(safe_array, &count));
  // The element is taken from the start of the data, so the index must also
  // lie within the data (an empty other dimension leaves none).
  if (index >= count || index >= SafeArrayElementCount(safe_array)) return E_FAIL;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(safe_array, &vt)) || vt != VT_DISPATCH) return S_OK;

  ArrayDataAccess data(safe_array);
  OVRA_TRY(data.status());
  IDispatch* element = data.As<IDispatch*>()[index];
  return element ? QueryInterfaceOf(element, connected_display) : E_POINTER;
}

}  // namespace ovra
