// The logged release steps of arrays.
#include "com/owned_safearray.h"

#include "com/status_log.h"

namespace ovra {

// Wraps the array release calls so that a failure is logged and the result still reaches the
// caller.
HRESULT DestroyArrayLogged(SAFEARRAY* array) {
  if (!array) return S_OK;
  const HRESULT hr = SafeArrayDestroy(array);
  if (FAILED(hr)) LogFailedArrayOperation(ArrayOperation::kDestroy, hr);
  return hr;
}

// The destructor of ArrayDataAccess drops this result, leaving the log to report it.
HRESULT UnaccessArrayLogged(SAFEARRAY* array) {
  const HRESULT hr = SafeArrayUnaccessData(array);
  if (FAILED(hr)) LogFailedArrayOperation(ArrayOperation::kUnaccessData, hr);
  return hr;
}

}  // namespace ovra
