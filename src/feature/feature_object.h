// What every feature object and container shares: creating children through
// the server's class objects, container get/put slots, reaching the service
// objects, the connected-display check, and Error masks.
//
//   class CDisplay ... {
//     ChildSlot<IDisplayColor> color_{ClassIdOf("DisplayColor")};
//     ErrorMask<IDisplay::Codes> error_;
//   };
//   HRESULT CDisplay::get_Color(IDisplayColor** color) { return color_.Get(color); }
//   HRESULT CDisplay::GetEDID(ULONG id, ULONG block, SAFEARRAY** edid) {
//     error_.Clear(DISPLAY_GET_EDID_FAILED, DISPLAY_INVALID_DISPLAY_ID);
//     ComPtr<IDIAccessor> accessor;
//     OVRA_TRY(AcquireDIAccessor(&accessor));
//     if (!IsConnectedDisplayId(id)) return error_.Add(DISPLAY_INVALID_DISPLAY_ID);
//     ...
//   }
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "api/classes.h"
#include "api/internal/di_accessor.h"
#include "api/internal/instance_provider.h"
#include "api/internal/internal.h"
#include "api/internal/qvl_registry.h"
#include "api/internal/service_access.h"
#include "com/class_registry.h"
#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/owned_safearray.h"
#include "com/result.h"
#include "driver_abi/connected_display_ids.h"

namespace ovra {

// The CLSID of a class of this server, by registered name ("DisplayColor");
// an unknown name does not compile.
consteval CLSID ClassIdOf(std::string_view registered_name) {
  for (const ClassInfo& info : kClassList) {
    if (info.name == registered_name) return info.clsid;
  }
  throw "not a registered class of this server";
}

// ---- children ---------------------------------------------------------------------

// Creates an instance of a registered class the way a parent creates its
// child, so the child is an ordinary instance of its class.
template <class I>
HRESULT CreateChildObject(REFCLSID clsid, ComPtr<I>* child) {
  if (!child) return E_POINTER;
  return CreateRunningObject(clsid, IidOf<I>(), child->PutVoid());
}

// One child reference of a container: empty until first read, created through
// the class's class object and kept until the container dies or a put replaces it.
template <class I>
class ChildSlot {
 public:
  explicit ChildSlot(const CLSID& clsid) : clsid_(clsid) {}
  ChildSlot(const ChildSlot&) = delete;
  ChildSlot& operator=(const ChildSlot&) = delete;

  // The container getter: creates the child on first use and hands it out
  // with a new reference. When it cannot be created: the creation's failure
  // code, *out null, and the slot stays empty for the next try.
  HRESULT Get(I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    OVRA_TRY(Ensure());
    return child_.CopyTo(out);
  }

  // The container put: keeps `child` (null empties the slot, so the next read
  // creates a fresh child) and releases the previous one.
  HRESULT Put(I* child) {
    child_ = ComPtr<I>(child);
    return S_OK;
  }

  // Creates the child when the slot is empty (for fan-out to every child).
  HRESULT Ensure() {
    if (child_) return S_OK;
    return CreateChildObject(clsid_, &child_);
  }

  // The held child without creating one; null when empty.
  I* Existing() const { return child_.Get(); }
  const CLSID& ClassId() const { return clsid_; }

 private:
  CLSID clsid_;
  ComPtr<I> child_;
};

// A property getter's step: copies a plain cached value to the caller.
template <class T>
HRESULT HandOut(const T& value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// A property put's step for plain storage: keeps the value as given.
template <class T>
HRESULT Keep(T& member, T value) {
  member = value;
  return S_OK;
}

// ---- Error masks ----------------------------------------------------------------

namespace feature_detail {
// A code an ErrorMask<Codes> takes: a value of Codes, or of any enumeration
// for ErrorMask<> (a family implementation whose members each have their own).
template <class Codes, class C>
inline constexpr bool kIsErrorCodeOf =
    std::is_void_v<Codes> ? std::is_enum_v<C> : std::is_same_v<C, Codes>;
}  // namespace feature_detail

// The Error property of an object: a ULONG mask of the values of its
// _ERROR_CODES enumeration, the one its interface names (I::Codes, which the
// interface's description carries to clients). Methods clear the bits they own
// at their start and OR in a failing step's code; invalid-value puts of some
// objects assign instead.
template <class Codes = void>
class ErrorMask {
 public:
  ULONG Value() const { return bits_; }
  template <class C>
  requires feature_detail::kIsErrorCodeOf<Codes, C>
  bool Has(C code) const { return (bits_ & static_cast<ULONG>(code)) == static_cast<ULONG>(code); }

  template <class C, class... More>
  requires(feature_detail::kIsErrorCodeOf<Codes, C> &&
           (feature_detail::kIsErrorCodeOf<Codes, More> && ...)) void Clear(C code, More... more) {
    bits_ &= ~(static_cast<ULONG>(code) | ... | static_cast<ULONG>(more));
  }
  void ClearAll() { bits_ = 0; }

  // ORs the code in. Returns S_OK, so a method's failing step can end with
  // `return error_.Add(CODE);`.
  template <class C>
  requires feature_detail::kIsErrorCodeOf<Codes, C> HRESULT Add(C code) {
    bits_ |= static_cast<ULONG>(code);
    return S_OK;
  }
  // Replaces the whole mask with `code`; also returns S_OK.
  template <class C>
  requires feature_detail::kIsErrorCodeOf<Codes, C> HRESULT Assign(C code) {
    bits_ = static_cast<ULONG>(code);
    return S_OK;
  }

  // The Error property getter.
  HRESULT Report(ULONG* error) const {
    if (!error) return E_POINTER;
    *error = bits_;
    return S_OK;
  }

 private:
  ULONG bits_ = 0;
};

namespace feature_detail {
// Reads a late-bound "Error" property; 0 when the object has none or fails.
ULONG ReadErrorByName(IDispatch* object);
}  // namespace feature_detail

// The Error mask of a child; 0 for null or when it cannot be read. Goes through
// the vtable when the child's interface declares get_Error, by name otherwise.
template <class I>
ULONG ChildError(I* child) {
  if (!child) return 0;
  ULONG error = 0;
  if constexpr (requires { child->get_Error(&error); }) {
    if (FAILED(child->get_Error(&error))) return 0;
    return error;
  } else {
    return feature_detail::ReadErrorByName(child);
  }
}

// A container's Error getter step: ORs `bit` into `mask` when the slot holds a
// child whose own Error is non-zero. Never creates the child, never clears.
template <class I, class Codes, class C>
void FoldChildError(ErrorMask<Codes>& mask, const ChildSlot<I>& slot, C bit) {
  if (ChildError(slot.Existing()) != 0) mask.Add(bit);
}

// ---- services -------------------------------------------------------------------
//
// AcquireDIAccessor, AcquireInternal and AcquireQVLRegistry (api/internal/service_access.h)
// reach a service anew through the instance provider: E_POINTER when there is none.
// IsConnectedDisplayId(id) checks an ID against the driver's connected-display list
// (false when the list cannot be read); ConnectedDisplayIds gives a list's entries.
// A method acquires what it needs first, so a missing service ends it with
// E_POINTER before the display check could report the ID as invalid.

}  // namespace ovra
