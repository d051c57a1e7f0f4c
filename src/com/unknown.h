// IUnknown and IClassFactory, and the IidOf<T>() lookup every interface supports
// by declaring `static constexpr IID kIid`.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"

namespace ovra {

template <class T>
constexpr const IID& IidOf() {
  return T::kIid;
}

struct IUnknown {
  static constexpr IID kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr IID kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Answered by objects that report whether an interface supports error information.
struct ISupportErrorInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  using Base = IUnknown;
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// Typed QueryInterface: `QueryInterfaceOf(unknown, &display)`.
template <class T>
HRESULT QueryInterfaceOf(IUnknown* unknown, T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!unknown) return E_POINTER;
  return unknown->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(out));
}

}  // namespace ovra
