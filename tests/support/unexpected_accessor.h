// A driver accessor on which every call is a test failure: fakes derive from it
// and override the calls their tests expect.
#pragma once

#include <gtest/gtest.h>

#include "api/internal/di_accessor.h"
#include "com/internal_dispatch.h"

namespace ovra::testing {

inline HRESULT UnexpectedAccessorCall(const char* method) {
  ADD_FAILURE() << "unexpected call of IDIAccessor::" << method;
  return E_NOTIMPL;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class UnexpectedDIAccessor : public InternalDispatchImpl<IDIAccessor> {
 public:
#define OVRA_UNEXPECTED_CALL(name, parameters) \
  HRESULT name parameters override { return UnexpectedAccessorCall(#name); }
#define OVRA_UNEXPECTED_RECORD(name, kind, operation, Record) \
  HRESULT name(Record*) override { return UnexpectedAccessorCall(#name); }
  OVRA_DI_ACCESSOR_METHODS(OVRA_UNEXPECTED_CALL, OVRA_UNEXPECTED_RECORD)
#undef OVRA_UNEXPECTED_CALL
#undef OVRA_UNEXPECTED_RECORD

 protected:
  ~UnexpectedDIAccessor() = default;
};
#pragma GCC diagnostic pop

}  // namespace ovra::testing
