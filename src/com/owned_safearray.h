// Owning a SAFEARRAY and reaching its data, with the failures of the release
// steps logged as the server logs them ("SafeArrayDestroy failed with error ...").
#pragma once

#include <memory>

#include "com/safearray.h"

namespace ovra {

// SafeArrayDestroy / SafeArrayUnaccessData whose failure is logged; null is S_OK.
HRESULT DestroyArrayLogged(SAFEARRAY* array);
HRESULT UnaccessArrayLogged(SAFEARRAY* array);

struct LoggedSafeArrayDestroyer {
  void operator()(SAFEARRAY* array) const { DestroyArrayLogged(array); }
};

// Owns an array until it is handed on with release().
using OwnedSafeArray = std::unique_ptr<SAFEARRAY, LoggedSafeArrayDestroyer>;

// The data of an array while the object lives: SafeArrayAccessData on
// construction (check status()), a logged SafeArrayUnaccessData on destruction.
class ArrayDataAccess {
 public:
  explicit ArrayDataAccess(SAFEARRAY* array) : array_(array) {
    status_ = SafeArrayAccessData(array, &data_);
    if (FAILED(status_)) data_ = nullptr;
  }
  ~ArrayDataAccess() {
    if (data_) UnaccessArrayLogged(array_);
  }
  ArrayDataAccess(const ArrayDataAccess&) = delete;
  ArrayDataAccess& operator=(const ArrayDataAccess&) = delete;

  HRESULT status() const { return status_; }
  template <class T>
  T* As() const {
    return static_cast<T*>(data_);
  }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
  HRESULT status_;
};

}  // namespace ovra
