// The instance provider and its key-guarded service replacement.
#include "services/instance_provider.h"

#include "com/class_registry.h"
#include "services/service_key_setting.h"

namespace ovra {

// Hands out services from one slot per type, filled on first request, and lets a caller replace
// them after a key check. The public getters and setters only pick the slot and class, while
// GetService and ReplaceService do the work. SetAccessKey has to come before a setter, because the
// key stored at that moment decides, and it stays in force until it is set again.
template <class I>
HRESULT CInstanceProvider::GetService(REFCLSID clsid, ComPtr<I>* held, I** out) {
  if (!out) return E_POINTER;
  // A failed creation leaves the slot empty; the next request tries again.
  if (!*held) *held = CreateRunningObject<I>(clsid);
  return held->CopyTo(out);
}

template <class I>
HRESULT CInstanceProvider::ReplaceService(ComPtr<I>* held, I* replacement) {
  // A refused replacement is not reported.
  if (!IsServiceReplacementKey(caller_key_.Get(), caller_key_.Length())) return S_OK;
  // A null replacement empties the slot, so the next request creates the registered service again.
  if (held->Get() != replacement) *held = ComPtr<I>(replacement);
  return S_OK;
}

HRESULT CInstanceProvider::GetDIAccessor(IDIAccessor** accessor) {
  return GetService(CLSID_DIAccessor, &accessor_, accessor);
}
HRESULT CInstanceProvider::SetDIAccessor(IDIAccessor* accessor) {
  return ReplaceService(&accessor_, accessor);
}

HRESULT CInstanceProvider::SetAccessKey(BSTR key) {
  if (!key) {
    caller_key_ = Bstr();
    return S_OK;
  }
  // Copying by the stored length keeps embedded nulls. The old key stays in force if the
  // allocation fails.
  Bstr copy = Bstr::Attach(SysAllocStringLen(key, SysStringLen(key)));
  if (!copy.Get()) return E_OUTOFMEMORY;
  caller_key_ = std::move(copy);
  return S_OK;
}

HRESULT CInstanceProvider::GetQVLRegistry(IQVLRegistry** registry) {
  return GetService(CLSID_QVLRegistry, &registry_, registry);
}
HRESULT CInstanceProvider::SetQVLRegistry(IQVLRegistry* registry) {
  return ReplaceService(&registry_, registry);
}

HRESULT CInstanceProvider::GetInternal(IInternal** internal) {
  return GetService(CLSID_Internal, &internal_, internal);
}
HRESULT CInstanceProvider::SetInternal(IInternal* internal) {
  return ReplaceService(&internal_, internal);
}

}  // namespace ovra
