// CInstanceProvider: the one place the feature objects obtain their services
// from. Creates each service on first request and keeps it; a caller holding
// the service replacement key may swap a service for its own object.
#pragma once

#include "api/internal/instance_provider.h"
#include "com/bstr.h"
#include "com/internal_dispatch.h"
#include "com/object.h"

namespace ovra {

class CInstanceProvider
    : public ComObject<CInstanceProvider, InternalDispatchImpl<IInstanceProvider>> {
 public:
  HRESULT GetDIAccessor(IDIAccessor** accessor) override;
  HRESULT SetDIAccessor(IDIAccessor* accessor) override;
  HRESULT SetAccessKey(BSTR key) override;
  HRESULT GetQVLRegistry(IQVLRegistry** registry) override;
  HRESULT SetQVLRegistry(IQVLRegistry* registry) override;
  HRESULT GetInternal(IInternal** internal) override;
  HRESULT SetInternal(IInternal* internal) override;

 private:
  template <class I>
  HRESULT GetService(REFCLSID clsid, ComPtr<I>* held, I** out);
  template <class I>
  HRESULT ReplaceService(ComPtr<I>* held, I* replacement);

  ComPtr<IDIAccessor> accessor_;
  ComPtr<IQVLRegistry> registry_;
  ComPtr<IInternal> internal_;
  Bstr caller_key_;
};

}  // namespace ovra
