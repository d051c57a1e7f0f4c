// The array helpers of the utilities object.
#include "display/utilities.h"

#include <cstdint>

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
  if (HRESULT hr = SafeArrayGetLBound(array, last, &lower); FAILED(hr)) return hr;
  if (HRESULT hr = SafeArrayGetUBound(array, last, &upper); FAILED(hr)) return hr;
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
  if (HRESULT hr = LastDimensionCount(safe_array, &count); FAILED(hr)) return hr;
  // The element is taken from the start of the data, so the index must also
  // lie within the data (an empty other dimension leaves none).
  if (index >= count || index >= SafeArrayElementCount(safe_array)) return E_FAIL;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(safe_array, &vt)) || vt != VT_DISPATCH) return S_OK;

  void* data = nullptr;
  if (HRESULT hr = SafeArrayAccessData(safe_array, &data); FAILED(hr)) return hr;
  IDispatch* element = static_cast<IDispatch**>(data)[index];
  const HRESULT hr = element ? QueryInterfaceOf(element, connected_display) : E_POINTER;
  SafeArrayUnaccessData(safe_array);
  return hr;
}

}  // namespace ovra
