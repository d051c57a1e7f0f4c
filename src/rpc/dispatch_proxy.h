// The client-side stand-in for an object of the local server: an IDispatch
// whose calls cross the wire. References are counted locally; the last
// Release gives the proxy's counts back to the server in one message.
#pragma once

#include <memory>

#include "com/dispatch.h"
#include "com/object.h"
#include "rpc/variant_codec.h"

namespace ovra::rpc {

class ClientSession;

class DispatchProxy : public ComObject<DispatchProxy, IDispatch> {
 public:
  static constexpr bool kLocksServer = false;
  // Answered only by proxies, so a session can recognise its own.
  static constexpr IID kProxyIid = MakeGuid("{3C7E2A91-55B0-4F6D-8E1A-9D40C2B7F115}");

  // Owns one count on ref.
  DispatchProxy(std::shared_ptr<ClientSession> session, ObjectRef ref);
  ~DispatchProxy() override;

  // IUnknown and IDispatch are answered here; a dual interface is asked of the
  // server object and comes back as a facade over a proxy for it, whose vtable
  // calls Invoke; an interface without a registered facade is E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG Release() override;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep_info, UINT* arg_err) override;

  ObjectRef ref() const { return ref_; }
  const ClientSession* session() const { return session_.get(); }

 private:
  friend class ClientSession;

  std::shared_ptr<ClientSession> session_;
  ObjectRef ref_;
  std::uint32_t wire_counts_ = 1;  // guarded by the session's mutex
};

}  // namespace ovra::rpc
