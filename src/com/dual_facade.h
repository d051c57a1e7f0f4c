// Dual facades: an object that presents a late-bound IDispatch as the vtable of
// a dual interface I. Each member slot calls Invoke with the DISPID, kind and
// parameters of I's dispatch map, so a compiled client can use the vtable of
// an object it reaches only through IDispatch (a local server's proxy).
//
// The vtable is laid out by hand, as automation runtimes do for their proxies:
// slot numbers come from the member pointers of the dispatch map (the Itanium
// C++ ABI keeps a virtual member's vtable offset in the pointer), and the table
// carries the offset-to-top and type_info words before slot 0, so the object is
// an I to the ABI and to the sanitizers alike.
#pragma once

#include <atomic>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "com/dispatch_detail.h"
#include "com/result.h"

namespace ovra {

namespace facade_detail {

// What a facade's vtable pointer belongs to.
struct FacadeObject {
  const void* const* vtable;  // slot 0 of the table
  std::atomic<ULONG> refs;
  IDispatch* target;
  const IID* iid;
};

// The IUnknown and IDispatch slots, forwarded to the target (dual_facade.cpp).
void InstallDispatchSlots(std::vector<const void*>* slots);
HRESULT UnimplementedSlot(FacadeObject* self);

// The vtable slot of a virtual member function.
template <class M>
std::size_t SlotOf(M member) {
  struct Representation {
    std::ptrdiff_t pointer;
    std::ptrdiff_t adjustment;
  } representation;
  static_assert(sizeof(member) == sizeof(representation), "unexpected member pointer layout");
  std::memcpy(&representation, &member, sizeof representation);
#if defined(__arm__) || defined(__aarch64__)
  // The ARM variant marks a virtual member in the adjustment and keeps the
  // plain byte offset in the pointer.
  return static_cast<std::size_t>(representation.pointer) / sizeof(void*);
#else
  // A virtual member's pointer holds 1 + its byte offset in the vtable.
  return static_cast<std::size_t>(representation.pointer - 1) / sizeof(void*);
#endif
}

// A VARIANT that borrows an [in] argument; nothing in it is freed afterwards.
template <class T>
VARIANT BorrowArgument(T value, const ParamNote& note) {
  VARIANT v;
  VariantInit(&v);
  if constexpr (std::is_same_v<T, VARIANT>) {
    v = value;
  } else {
    dispatch_detail::Keep(value, &v, note);
  }
  return v;
}

// A VT_BYREF VARIANT pointing at an [out] or [in, out] argument's storage.
template <class T>
VARIANT ReferenceArgument(T* storage, const ParamNote& note) {
  VARIANT v;
  VariantInit(&v);
  VARTYPE vt = dispatch_detail::ValueVt<T>();
  if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    VARTYPE element = note.array_element;
    if (storage && *storage) SafeArrayGetVartype(*storage, &element);
    vt = static_cast<VARTYPE>(VT_ARRAY | element);
  }
  v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
  v.byref = storage;
  return v;
}

// Moves a call's result into [out, retval] storage of type T, converting it to T.
template <class T>
HRESULT TakeResult(VARIANT* result, T* out) {
  using namespace dispatch_detail;
  if constexpr (std::is_same_v<T, VARIANT>) {
    *out = *result;
    VariantInit(result);
    return S_OK;
  } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    *out = nullptr;
    if (result->vt == VT_EMPTY) return S_OK;
    if (!(result->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    *out = result->parray;
    VariantInit(result);
    return S_OK;
  } else if constexpr (std::is_pointer_v<T> && IsInterface<std::remove_pointer_t<T>>::value) {
    *out = nullptr;
    if (result->vt == VT_EMPTY) return S_OK;
    if (result->vt != VT_DISPATCH && result->vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    IUnknown* unknown =
        result->vt == VT_DISPATCH ? static_cast<IUnknown*>(result->pdispVal) : result->punkVal;
    if (!unknown) return S_OK;
    return unknown->QueryInterface(IidOf<std::remove_pointer_t<T>>(),
                                   reinterpret_cast<void**>(out));
  } else {
    OVRA_TRY(VariantChangeType(result, result, 0, ValueVt<T>()));
    *out = ExtractScalar<T>(*result);
    if constexpr (std::is_same_v<T, BSTR>) VariantInit(result);  // the string is the caller's now
    return S_OK;
  }
}

inline WORD InvokeFlagsOf(MemberKind kind) {
  switch (kind) {
    case MemberKind::kMethod:
      return DISPATCH_METHOD;
    case MemberKind::kPropertyGet:
      return DISPATCH_PROPERTYGET;
    case MemberKind::kPropertyPut:
      return DISPATCH_PROPERTYPUT;
    case MemberKind::kPropertyPutRef:
      return DISPATCH_PROPERTYPUTREF;
  }
  return DISPATCH_METHOD;
}

template <auto Member>
struct FacadeThunk;

template <class C, class... Args, HRESULT (C::*Member)(Args...)>
struct FacadeThunk<Member> {
  using Traits = dispatch_detail::MemberThunk<Member>;
  static constexpr std::size_t kCount = sizeof...(Args);

  // The row this slot serves, set when the table is built.
  static inline const DispatchEntry* row = nullptr;

  static HRESULT Call(FacadeObject* self, Args... args) {
    return CallImpl(self, std::index_sequence_for<Args...>{}, args...);
  }

  template <std::size_t... K>
  static HRESULT CallImpl(FacadeObject* self, std::index_sequence<K...>, Args... args) {
    const DispatchEntry& entry = *row;
    const bool retval = Traits::HasRetval(entry);
    const std::size_t inputs = kCount - (retval ? 1 : 0);
    VARIANT arguments[kCount > 0 ? kCount : 1];
    auto add = [&](auto argument, std::size_t k) {
      using A = decltype(argument);
      if (k >= inputs) return;
      VARIANT& slot = arguments[inputs - 1 - k];  // arguments go in reverse
      if constexpr (dispatch_detail::kIsOutPointer<A>) {
        slot = ReferenceArgument(argument, entry.Note(k));
      } else {
        slot = BorrowArgument(argument, entry.Note(k));
      }
    };
    (add(args, K), ...);
    (void)add;

    DISPPARAMS params;
    params.rgvarg = inputs ? arguments : nullptr;
    params.cArgs = static_cast<UINT>(inputs);
    DISPID put = DISPID_PROPERTYPUT;
    const WORD flags = InvokeFlagsOf(entry.kind);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    Variant result;
    UINT arg_err = 0;
    HRESULT hr = self->target->Invoke(entry.dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      retval ? result.Get() : nullptr, nullptr, &arg_err);
    if constexpr (kCount > 0) {
      using Last = std::tuple_element_t<kCount - 1, std::tuple<Args...>>;
      if constexpr (dispatch_detail::kIsOutPointer<Last>) {
        if (retval && SUCCEEDED(hr)) {
          Last out = std::get<kCount - 1>(std::forward_as_tuple(args...));
          if (!out) return E_POINTER;
          HRESULT taken = TakeResult(result.Get(), out);
          if (FAILED(taken)) return taken;
        }
      }
    }
    return hr;
  }
};

template <auto Member>
void InstallSlot(const DispatchEntry& entry, std::vector<const void*>* slots) {
  FacadeThunk<Member>::row = &entry;
  // Two header words come before slot 0.
  const std::size_t index = 2 + SlotOf(Member);
  if (slots->size() <= index) {
    slots->resize(index + 1, reinterpret_cast<const void*>(&UnimplementedSlot));
  }
  (*slots)[index] = reinterpret_cast<const void*>(&FacadeThunk<Member>::Call);
}

}  // namespace facade_detail

// The facade of interface I, built once from I's dispatch map.
template <class I>
class DualFacadeOf {
 public:
  static HRESULT Create(IDispatch* target, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!target) return E_POINTER;
    auto* object =
        new (std::nothrow) facade_detail::FacadeObject{Table(), {1}, target, &IidOf<I>()};
    if (!object) return E_OUTOFMEMORY;
    target->AddRef();
    *out = object;
    return S_OK;
  }

  static void Register() { RegisterDualFacade(IidOf<I>(), &Create); }

 private:
  // [offset to top, type_info of I, slot 0, slot 1, ...]
  static const void* const* Table() {
    static const std::vector<const void*> table = Build();
    return table.data() + 2;
  }

  static std::vector<const void*> Build() {
    std::vector<const void*> slots{nullptr, &typeid(I)};
    facade_detail::InstallDispatchSlots(&slots);
    for (const DispatchEntry& entry : DispatchMapOf<I>::kEntries)
      entry.install_facade_slot(entry, &slots);
    return slots;
  }
};

}  // namespace ovra
