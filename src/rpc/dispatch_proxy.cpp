// DispatchProxy: the IDispatch of a server object, forwarded over its session.
#include "rpc/dispatch_proxy.h"

#include "com/dispatch_map.h"
#include "rpc/client_session.h"

namespace ovra::rpc {

DispatchProxy::DispatchProxy(std::shared_ptr<ClientSession> session, ObjectRef ref)
    : session_(std::move(session)), ref_(ref) {}

DispatchProxy::~DispatchProxy() { session_->Forget(this, ref_, wire_counts_); }

HRESULT DispatchProxy::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IUnknown::kIid || iid == IDispatch::kIid || iid == kProxyIid) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // Without a facade the interface's vtable cannot be offered: not worth asking.
  if (!FindDualFacade(iid)) return E_NOINTERFACE;
  return session_->QueryInterface(ref_, iid, out);
}

ULONG DispatchProxy::Release() {
  // Under the session's lock, so a reply naming this reference cannot pick the
  // proxy up while it is being destroyed. The session outlives the lock.
  std::shared_ptr<ClientSession> session = session_;
  std::lock_guard lock(session->mutex_);
  return InternalRelease();
}

HRESULT DispatchProxy::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT DispatchProxy::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return session_->GetTypeInfo(ref_, info);
}

HRESULT DispatchProxy::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  return session_->GetIDsOfNames(ref_, names, count, lcid, ids);
}

HRESULT DispatchProxy::Invoke(DISPID dispid, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excep_info, UINT* arg_err) {
  return session_->Invoke(ref_, dispid, lcid, flags, params, result, excep_info, arg_err);
}

}  // namespace ovra::rpc
