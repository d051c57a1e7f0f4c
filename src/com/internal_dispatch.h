// IDispatch for the internal interfaces, whose type library is not installed
// with the server: there is no type information and no member is known by name,
// so late-bound callers get clear failures while compiled callers use the vtable.
#pragma once

#include "com/dispatch.h"

namespace ovra {

template <class I>
class InternalDispatchImpl : public I {
 public:
  using Interface = I;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    if (!ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  ~InternalDispatchImpl() = default;
};

}  // namespace ovra
