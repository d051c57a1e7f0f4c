// Object bases: atomic reference counts, QueryInterface tables derived from the
// base list, and aggregation (an inner non-delegating IUnknown beside the
// delegating one). Every object of a server locks the server process while it
// exists, unless its class opts out (proxies do).
//
//   class CZendor : public ComObject<CZendor, DispatchImpl<IZendor>, ISupportErrorInfo> { ... };
//   CreateComInstance<CZendor>(outer, iid, &out);   // what a standard factory does
#pragma once

#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/comptr.h"
#include "com/server_process.h"
#include "com/unknown.h"

namespace ovra {

namespace object_detail {

// DispatchImpl<I> and similar implementation bases name the interface they
// implement as `Interface`; a plain interface base stands for itself.
template <class B, class = void>
struct InterfaceOf {
  using type = B;
};
template <class B>
struct InterfaceOf<B, std::void_t<typename B::Interface>> {
  using type = typename B::Interface;
};

template <class I, class = void>
struct HasBase : std::false_type {};
template <class I>
struct HasBase<I, std::void_t<typename I::Base>> : std::true_type {};

// True when iid names I or one of the interfaces it derives from.
template <class I>
constexpr bool ChainHasIid(REFIID iid) {
  if (iid == IidOf<I>()) return true;
  if constexpr (HasBase<I>::value) {
    return ChainHasIid<typename I::Base>(iid);
  } else {
    return false;
  }
}

}  // namespace object_detail

// The non-template part of every object: reference count, outer object and
// the inner (non-delegating) IUnknown used when aggregated.
class ObjectBase {
 public:
  ObjectBase(const ObjectBase&) = delete;
  ObjectBase& operator=(const ObjectBase&) = delete;

  // The identity used by an aggregating outer object: QueryInterface on it
  // answers this object's interfaces without delegating.
  IUnknown* InnerUnknown() { return &inner_; }
  bool IsAggregated() const { return outer_ != nullptr; }
  ULONG ReferenceCount() const { return refs_.load(std::memory_order_relaxed); }

 protected:
  ObjectBase() = default;
  virtual ~ObjectBase() = default;

  virtual HRESULT InternalQueryInterface(REFIID iid, void** out) = 0;
  ULONG InternalAddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG InternalRelease() {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // Set once, right after construction, by CreateComInstance.
  void SetOuter(IUnknown* outer) { outer_ = outer; }
  IUnknown* outer_ = nullptr;

 private:
  template <class T>
  friend HRESULT CreateComInstance(IUnknown* outer, REFIID iid, void** out);

  struct Inner final : IUnknown {
    ObjectBase* self;
    explicit Inner(ObjectBase* s) : self(s) {}
    // Aggregated, this is the identity the outer object holds; otherwise the
    // object's own IUnknown is, so every IUnknown query answers one pointer.
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IUnknown::kIid && self->outer_) {
        *out = this;
        AddRef();
        return S_OK;
      }
      return self->InternalQueryInterface(iid, out);
    }
    ULONG AddRef() override { return self->InternalAddRef(); }
    ULONG Release() override { return self->InternalRelease(); }
  };

  std::atomic<ULONG> refs_{0};
  Inner inner_{this};
};

// Derived's QueryInterface answers every interface of Bases and the interfaces
// they derive from (IDispatch, IUnknown). Derived may declare
// `static constexpr bool kLocksServer = false;` to stay out of the server lock.
template <class Derived, class... Bases>
class ComObject : public ObjectBase, public Bases... {
 public:
  static constexpr bool kLocksServer = true;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (outer_) return outer_->QueryInterface(iid, out);
    return InternalQueryInterface(iid, out);
  }
  ULONG AddRef() override { return outer_ ? outer_->AddRef() : InternalAddRef(); }
  ULONG Release() override { return outer_ ? outer_->Release() : InternalRelease(); }

 protected:
  ComObject() {
    if constexpr (Derived::kLocksServer) CoAddRefServerProcess();
  }
  ~ComObject() override {
    if constexpr (Derived::kLocksServer) CoReleaseServerProcess();
  }

  HRESULT InternalQueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::kIid) {
      *out = static_cast<IUnknown*>(static_cast<FirstBase*>(static_cast<Derived*>(this)));
    } else {
      (TryBase<Bases>(iid, out) || ...);
    }
    if (!*out) return E_NOINTERFACE;
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
  }

 private:
  using FirstBase = std::tuple_element_t<0, std::tuple<Bases...>>;

  template <class B>
  bool TryBase(REFIID iid, void** out) {
    using I = typename object_detail::InterfaceOf<B>::type;
    if (!object_detail::ChainHasIid<I>(iid)) return false;
    *out = static_cast<I*>(static_cast<B*>(static_cast<Derived*>(this)));
    return true;
  }
};

// Creates a new T as a standard class factory does: with an outer object an
// aggregated instance (only IUnknown may be asked for, else
// CLASS_E_NOAGGREGATION), without one a plain instance. The new object is queried
// for iid and destroyed again when the query fails.
template <class T>
HRESULT CreateComInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && iid != IUnknown::kIid) return CLASS_E_NOAGGREGATION;
  T* object = new (std::nothrow) T();
  if (!object) return E_OUTOFMEMORY;
  ObjectBase* base = object;
  base->SetOuter(outer);
  IUnknown* inner = base->InnerUnknown();
  inner->AddRef();
  HRESULT hr = inner->QueryInterface(iid, out);
  inner->Release();
  return hr;
}

// Creates a plain instance for internal use, constructor arguments forwarded.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  return ComPtr<T>(object);  // takes the first reference
}

}  // namespace ovra
