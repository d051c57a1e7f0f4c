// Service acquisition through the instance provider.
#include "api/internal/service_access.h"

#include "com/class_registry.h"
#include "driver_abi/connected_display_ids.h"

namespace ovra {

namespace {

// Each public acquire function passes its getter to one template, which creates the instance
// provider, calls that getter and hands the resulting reference to the caller. The
// connected-display check builds on this to search the driver's list.
template <class I, class Getter>
HRESULT Acquire(ComPtr<I>* service, Getter getter) {
  if (!service) return E_POINTER;
  service->Reset();
  ComPtr<IInstanceProvider> provider =
      CreateRunningObject<IInstanceProvider>(CLSID_InstanceProvider);
  if (!provider) return E_POINTER;
  // The getter's HRESULT is dropped: it is S_OK even when no service could be created, so only the
  // pointer tells. Attach takes over the reference without adding another.
  I* raw = nullptr;
  (provider.Get()->*getter)(&raw);
  *service = ComPtr<I>::Attach(raw);
  return *service ? S_OK : E_POINTER;
}

}  // namespace

HRESULT AcquireDIAccessor(ComPtr<IDIAccessor>* service) {
  return Acquire(service, &IInstanceProvider::GetDIAccessor);
}
HRESULT AcquireInternal(ComPtr<IInternal>* service) {
  return Acquire(service, &IInstanceProvider::GetInternal);
}
HRESULT AcquireQVLRegistry(ComPtr<IQVLRegistry>* service) {
  return Acquire(service, &IInstanceProvider::GetQVLRegistry);
}

bool IsConnectedDisplayId(ULONG display_id) {
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return false;
  ConnectedDisplayListRecord list{};
  if (FAILED(accessor->GetConnectedDisplayList(&list))) return false;
  for (const LeU32& id : ConnectedDisplayIds(list))
    if (id.Get() == display_id) return true;
  return false;
}

}  // namespace ovra
