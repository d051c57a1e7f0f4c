// The facade registry and the IUnknown and IDispatch slots every facade shares.
#include "com/dual_facade.h"

#include <mutex>
#include <unordered_map>

namespace ovra {
namespace {

// Keeps a process-wide map from IID to facade factory and supplies the first seven vtable slots of
// every facade. The slot functions are free functions taking the FacadeObject where a member
// function would take this. Type information, name lookup and Invoke go straight to the target,
// while the reference count is the facade's own. One mutex guards both registering and finding.
struct FacadeRegistry {
  std::mutex mutex;
  std::unordered_map<IID, DualFacadeFactory, GuidHash> factories;
};

// Built on first use, so a registration made during static initialisation finds a constructed map.
FacadeRegistry& Registry() {
  static FacadeRegistry registry;
  return registry;
}

using facade_detail::FacadeObject;

// IUnknown: the facade answers its own interface and IDispatch; everything
// else, IUnknown included (so the identity stays the target's), is the target's.
HRESULT FacadeQueryInterface(FacadeObject* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == *self->iid || iid == IDispatch::kIid) {
    // Relaxed order is enough because the caller already holds a reference that keeps the object
    // alive.
    self->refs.fetch_add(1, std::memory_order_relaxed);
    *out = self;
    return S_OK;
  }
  // The pointer returned here carries a reference on the target, not on the facade.
  return self->target->QueryInterface(iid, out);
}

ULONG FacadeAddRef(FacadeObject* self) {
  return self->refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG FacadeRelease(FacadeObject* self) {
  // acq_rel makes the other threads' earlier use of the facade visible to the one that deletes it.
  ULONG left = self->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Gives back the reference taken in DualFacadeOf::Create.
    self->target->Release();
    delete self;
  }
  return left;
}

HRESULT FacadeGetTypeInfoCount(FacadeObject* self, UINT* count) {
  return self->target->GetTypeInfoCount(count);
}
HRESULT FacadeGetTypeInfo(FacadeObject* self, UINT index, LCID lcid, ITypeInfo** info) {
  return self->target->GetTypeInfo(index, lcid, info);
}
HRESULT FacadeGetIDsOfNames(FacadeObject* self, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                            DISPID* ids) {
  return self->target->GetIDsOfNames(riid, names, count, lcid, ids);
}
HRESULT FacadeInvoke(FacadeObject* self, DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info, UINT* arg_err) {
  return self->target->Invoke(dispid, riid, lcid, flags, params, result, excep_info, arg_err);
}

template <class F>
const void* SlotPointer(F function) {
  return reinterpret_cast<const void*>(function);
}

}  // namespace

namespace facade_detail {

// Must run right after the two header words are in place: it appends, so QueryInterface lands at
// index 2, which is slot 0, and Invoke at index 8. InstallSlot then writes by index from slot 7
// on.
void InstallDispatchSlots(std::vector<const void*>* slots) {
  // The order of IUnknown and IDispatch.
  const void* dispatch_slots[] = {
      SlotPointer(&FacadeQueryInterface), SlotPointer(&FacadeAddRef),
      SlotPointer(&FacadeRelease),        SlotPointer(&FacadeGetTypeInfoCount),
      SlotPointer(&FacadeGetTypeInfo),    SlotPointer(&FacadeGetIDsOfNames),
      SlotPointer(&FacadeInvoke),
  };
  slots->insert(slots->end(), std::begin(dispatch_slots), std::end(dispatch_slots));
}

// InstallSlot pads gaps in the table with this, so a skipped slot answers E_NOTIMPL.
HRESULT UnimplementedSlot(FacadeObject*) { return E_NOTIMPL; }

}  // namespace facade_detail

void RegisterDualFacade(REFIID iid, DualFacadeFactory factory) {
  std::lock_guard lock(Registry().mutex);
  // Registering an IID again replaces its factory.
  Registry().factories[iid] = factory;
}

DualFacadeFactory FindDualFacade(REFIID iid) {
  std::lock_guard lock(Registry().mutex);
  auto it = Registry().factories.find(iid);
  return it == Registry().factories.end() ? nullptr : it->second;
}

}  // namespace ovra
