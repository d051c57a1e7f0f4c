// The machinery under dispatch map rows: automation value kinds, argument
// slots, member thunks and the row constructors (Method, PropGet ...).
// Included through com/dispatch_rows.h.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "com/bstr.h"
#include "com/comptr.h"
#include "com/dispatch_map.h"
#include "com/enumeration.h"
#include "com/result.h"
#include "com/safearray.h"
#include "com/variant.h"

namespace ovra {

namespace facade_detail {
// MakeEntry stores the address of this function in a row, for which the declaration is enough.
template <auto Member>
void InstallSlot(const DispatchEntry& entry, std::vector<const void*>* slots);
}  // namespace facade_detail

namespace dispatch_detail {

// T must be a complete type when it is a class, because is_base_of looks at its bases.
template <class T>
struct IsInterface : std::bool_constant<std::is_class_v<T> && std::is_base_of_v<IUnknown, T>> {};

// ---- value kinds --------------------------------------------------------------

// The VARTYPE of a value parameter; 0 when T is not an automation value.
template <class T>
constexpr VARTYPE ValueVt() {
  if constexpr (std::is_same_v<T, BSTR>)
    return VT_BSTR;
  else if constexpr (std::is_same_v<T, SAFEARRAY*>)
    return VT_ARRAY;
  else if constexpr (std::is_same_v<T, VARIANT>)
    return VT_VARIANT;
  else if constexpr (std::is_pointer_v<T> && IsInterface<std::remove_pointer_t<T>>::value) {
    return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
  } else if constexpr (std::is_enum_v<T>)
    return VT_I4;
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return VT_BOOL;
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return VT_UI4;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return VT_I4;
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return VT_UI2;
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return VT_UI1;
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return VT_I1;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return VT_I8;
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return VT_UI8;
  else if constexpr (std::is_same_v<T, double>)
    return VT_R8;
  else if constexpr (std::is_same_v<T, float>)
    return VT_R4;
  else
    return 0;
}

template <class T>
inline constexpr bool kIsValue = ValueVt<T>() != 0;

// BSTR, SAFEARRAY* and interface pointers are pointers in C++ but values in automation, so they
// are excluded here. Their [out] forms have one more level, such as BSTR* or SAFEARRAY**.
template <class T>
inline constexpr bool kIsOutPointer =
    std::is_pointer_v<T> && !std::is_same_v<T, BSTR> && !std::is_same_v<T, SAFEARRAY*> &&
    !IsInterface<std::remove_pointer_t<T>>::value && kIsValue<std::remove_pointer_t<T>>;

template <class T>
constexpr TypeDescription DescribeValue(const ParamNote& note) {
  // The call-time kind is the starting point; the branches below refine it where a client needs
  // more than Invoke does.
  TypeDescription type{ValueVt<T>(), {}};
  if constexpr (std::is_enum_v<T>) {
    // An enum travels as VT_I4 in a call but is described by its name, so a client can look up the
    // values.
    type = {VT_USERDEFINED, kEnumName<T>};
  } else if constexpr (std::is_pointer_v<T> && IsInterface<std::remove_pointer_t<T>>::value) {
    // kName is optional: an interface without it keeps the bare VT_DISPATCH or VT_UNKNOWN.
    if constexpr (requires { std::remove_pointer_t<T>::kName; }) {
      type.type_name = std::remove_pointer_t<T>::kName;
    }
  } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    // The C++ type does not tell the element type, so it comes from the note: VT_UI1 gives 0x2000
    // | 0x11 = 0x2011.
    type = {static_cast<VARTYPE>(VT_ARRAY | note.array_element), note.element_type_name};
  } else if constexpr (std::is_same_v<T, ULONG>) {
    type.type_name = note.codes;
  }
  return type;
}

// Writes a value into a VARIANT, handing over ownership of strings, arrays and
// interfaces.
template <class T>
void Keep(T value, VARIANT* dest, const ParamNote& note) {
  VariantInit(dest);
  constexpr VARTYPE vt = ValueVt<T>();
  if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    VARTYPE element = note.array_element;
    if (value) SafeArrayGetVartype(value, &element);
    dest->vt = static_cast<VARTYPE>(VT_ARRAY | element);
    dest->parray = value;
  } else if constexpr (std::is_same_v<T, VARIANT>) {
    *dest = value;
  } else {
    dest->vt = vt;
    if constexpr (vt == VT_BSTR)
      dest->bstrVal = value;
    else if constexpr (vt == VT_DISPATCH)
      dest->pdispVal = value;
    else if constexpr (vt == VT_UNKNOWN)
      dest->punkVal = value;
    else if constexpr (std::is_enum_v<T>)
      dest->lVal = static_cast<LONG>(value);
    else if constexpr (vt == VT_BOOL)
      dest->boolVal = value;
    else if constexpr (vt == VT_UI4)
      dest->ulVal = value;
    else if constexpr (vt == VT_I4)
      dest->lVal = value;
    else if constexpr (vt == VT_UI2)
      dest->uiVal = value;
    else if constexpr (vt == VT_UI1)
      dest->bVal = value;
    else if constexpr (vt == VT_I1)
      dest->cVal = static_cast<char>(value);
    else if constexpr (vt == VT_I8)
      dest->llVal = value;
    else if constexpr (vt == VT_UI8)
      dest->ullVal = value;
    else if constexpr (vt == VT_R8)
      dest->dblVal = value;
    else if constexpr (vt == VT_R4)
      dest->fltVal = value;
  }
}

// Frees what a value owns (an [out] value that is not handed on).
template <class T>
void FreeValue(T& value) {
  // BSTR and SAFEARRAY* have to be tested before the general pointer branch, which calls Release
  // and so fits interfaces only.
  if constexpr (std::is_same_v<T, BSTR>) {
    SysFreeString(value);
  } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    if (value) SafeArrayDestroy(value);
  } else if constexpr (std::is_same_v<T, VARIANT>) {
    VariantClear(&value);
  } else if constexpr (std::is_pointer_v<T>) {
    if (value) value->Release();
  }
  // Clearing the value means that a second call finds nothing to free.
  value = T{};
}

// Reads the plain value of a VARIANT already coerced to ValueVt<T>().
template <class T>
T ExtractScalar(const VARIANT& v) {
  constexpr VARTYPE vt = ValueVt<T>();
  if constexpr (std::is_enum_v<T>)
    return static_cast<T>(v.lVal);
  else if constexpr (vt == VT_BOOL)
    return v.boolVal;
  else if constexpr (vt == VT_UI4)
    return v.ulVal;
  else if constexpr (vt == VT_I4)
    return v.lVal;
  else if constexpr (vt == VT_UI2)
    return v.uiVal;
  else if constexpr (vt == VT_UI1)
    return v.bVal;
  else if constexpr (vt == VT_I1)
    return static_cast<std::int8_t>(v.cVal);
  else if constexpr (vt == VT_I8)
    return v.llVal;
  else if constexpr (vt == VT_UI8)
    return v.ullVal;
  else if constexpr (vt == VT_R8)
    return v.dblVal;
  else if constexpr (vt == VT_R4)
    return v.fltVal;
  else if constexpr (vt == VT_BSTR)
    return v.bstrVal;
}

// A coercion failure that is not an overflow is a type mismatch to the caller.
inline HRESULT CoercionFailure(HRESULT hr) {
  return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
}

// Converts an array to one of the declared element type (a script's list of
// numbers becomes the byte array an EDID parameter declares). Same element type:
// nothing to do, *converted stays null.
HRESULT CoerceArray(SAFEARRAY* source, VARTYPE element, SAFEARRAY** converted);

// ---- [in] values ----------------------------------------------------------------

// Holds an [in] argument converted from a caller's VARIANT for the call's
// duration. Strings, arrays and variants are borrowed from the caller.
template <class T>
class InSlot {
 public:
  // Slots are built empty inside a tuple and filled by Load. Copying is forbidden because two
  // slots would then destroy the same converted_ array.
  InSlot() = default;
  InSlot(const InSlot&) = delete;
  InSlot& operator=(const InSlot&) = delete;
  ~InSlot() {
    // Only an array made by CoerceArray is destroyed here; one taken from the caller stays the
    // caller's.
    if (converted_) SafeArrayDestroy(converted_);
  }

  HRESULT Load(const VARIANT& argument, const ParamNote& note) {
    const VARIANT* source = &argument;
    if (argument.vt & VT_BYREF) {
      if (FAILED(VariantCopyInd(deref_.Get(), &argument))) return DISP_E_TYPEMISMATCH;
      source = deref_.Get();
    }
    if constexpr (std::is_same_v<T, VARIANT>) {
      value_ = *source;
    } else if constexpr (std::is_pointer_v<T> && IsInterface<std::remove_pointer_t<T>>::value) {
      using I = std::remove_pointer_t<T>;
      VARTYPE vt = source->vt;
      if (vt == VT_EMPTY || vt == VT_NULL) return S_OK;  // a null object
      if (vt != VT_DISPATCH && vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
      IUnknown* unknown =
          vt == VT_DISPATCH ? static_cast<IUnknown*>(source->pdispVal) : source->punkVal;
      if (!unknown) return S_OK;
      if (FAILED(unknown->QueryInterface(IidOf<I>(), object_.PutVoid())))
        return DISP_E_TYPEMISMATCH;
      value_ = static_cast<I*>(object_.Get());
    } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
      if (source->vt == VT_EMPTY || source->vt == VT_NULL) return S_OK;
      if (!(source->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
      SAFEARRAY* given = source->parray;
      if (note.array_element != VT_EMPTY && given) {
        HRESULT hr = CoerceArray(given, note.array_element, &converted_);
        if (FAILED(hr)) return CoercionFailure(hr);
      }
      value_ = converted_ ? converted_ : given;
    } else if constexpr (std::is_same_v<T, BSTR>) {
      if (source->vt == VT_BSTR) {
        value_ = source->bstrVal;
      } else {
        HRESULT hr = VariantChangeType(coerced_.Get(), source, 0, VT_BSTR);
        if (FAILED(hr)) return CoercionFailure(hr);
        value_ = coerced_->bstrVal;
      }
    } else {
      HRESULT hr = VariantChangeType(coerced_.Get(), source, 0, ValueVt<T>());
      if (FAILED(hr)) return CoercionFailure(hr);
      value_ = ExtractScalar<T>(*coerced_.Get());
    }
    return S_OK;
  }
  T Pass() { return value_; }

 private:
  // These members keep alive what value_ may point to: the dereferenced copy, the converted scalar
  // or string, the queried interface and the converted array.
  Variant deref_;
  Variant coerced_;
  ComPtr<IUnknown> object_;
  SAFEARRAY* converted_ = nullptr;
  T value_{};
};

// An owned copy of a borrowed value.
template <class T>
HRESULT CopyValue(T borrowed, T* owned) {
  // The length is passed explicitly so that a string with embedded null characters is copied
  // whole.
  if constexpr (std::is_same_v<T, BSTR>) {
    *owned = borrowed ? SysAllocStringLen(borrowed, SysStringLen(borrowed)) : nullptr;
    // A null string copies to null and succeeds; only a null result from a non-null source means
    // that memory ran out.
    return (!borrowed || *owned) ? S_OK : E_OUTOFMEMORY;
  } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    *owned = nullptr;
    return borrowed ? SafeArrayCopy(borrowed, owned) : S_OK;
  } else if constexpr (std::is_same_v<T, VARIANT>) {
    // VariantCopy clears its destination first, so owned has to be a valid empty VARIANT before
    // the call.
    VariantInit(owned);
    return VariantCopy(owned, &borrowed);
  } else if constexpr (std::is_pointer_v<T>) {
    *owned = borrowed;
    if (borrowed) borrowed->AddRef();
    return S_OK;
  } else {
    *owned = borrowed;
    return S_OK;
  }
}

// ---- [out], [in, out] and [out, retval] ---------------------------------------

enum class OutMode { kRetval, kOut, kInOut };

// Gives the member a place to write: the caller's storage through through_ for a VT_BYREF
// argument, or else value_. The order is SetMode, Load if there is an argument, Pass, the call,
// then Finish.
template <class T>
class OutSlot {
 public:
  OutSlot() = default;
  OutSlot(const OutSlot&) = delete;
  OutSlot& operator=(const OutSlot&) = delete;

  // Must run before Load, which refuses a by-value argument only when the mode is already kOut.
  void SetMode(OutMode mode) { mode_ = mode; }

  // [out] and [in, out]: a VT_BYREF argument of the parameter's type is passed
  // straight through, so the callee writes the caller's storage as automation
  // does. An [in, out] argument given by value is copied in and its result dropped.
  HRESULT Load(VARIANT& argument, const ParamNote& note) {
    constexpr VARTYPE vt = ValueVt<T>();
    if (argument.vt & VT_BYREF) {
      VARTYPE target = static_cast<VARTYPE>(argument.vt & ~VT_BYREF);
      // ValueVt gives arrays no element type, so the VT_ARRAY bit alone decides for them. Other
      // kinds must be equal: VT_BYREF | VT_I4 fits a std::int32_t or an enum but not a
      // std::uint32_t, as no conversion happens on this path.
      bool exact = vt == VT_ARRAY ? (target & VT_ARRAY) != 0 : target == vt;
      if (!exact) return DISP_E_TYPEMISMATCH;
      through_ = static_cast<T*>(argument.byref);
      return S_OK;
    }
    if (mode_ == OutMode::kOut) return DISP_E_TYPEMISMATCH;  // nowhere to write
    // What in holds is borrowed and goes away with it on return. The member may also free and
    // replace an [in, out] value, so value_ needs a copy of its own.
    InSlot<T> in;
    OVRA_TRY(in.Load(argument, note));
    return CopyValue(in.Pass(), &value_);
  }

  T* Pass() { return through_ ? through_ : &value_; }

  void Finish(HRESULT hr, VARIANT* result, const ParamNote& note) {
    // The member wrote straight into the caller's storage, which the caller owns whether the call
    // succeeded or not.
    if (through_) return;
    if (SUCCEEDED(hr) && mode_ == OutMode::kRetval && result) {
      Keep(value_, result, note);
      // Keep has handed ownership to result, so the slot must forget the value.
      value_ = T{};
      return;
    }
    // Reached after a failure, for an [in, out] given by value, and when the caller passed no
    // result.
    FreeValue(value_);
  }

 private:
  OutMode mode_ = OutMode::kRetval;
  T value_{};
  T* through_ = nullptr;
};

// ---- member thunks --------------------------------------------------------------

template <auto Member>
struct MemberThunk;

template <class C, class... Args, HRESULT (C::*Member)(Args...)>
struct MemberThunk<Member> {
  static constexpr std::size_t kCount = sizeof...(Args);
  using ArgTuple = std::tuple<Args...>;

  static_assert(kCount <= kMaxDispatchParams, "too many parameters for a dispatch map row");
  static_assert(((kIsValue<Args> || kIsOutPointer<Args>)&&...),
                "a parameter type has no automation conversion");

  template <std::size_t K>
  using ArgAt = std::tuple_element_t<K, ArgTuple>;

  // Whether the last parameter is the [out, retval] of a get or method.
  static constexpr bool HasRetval(const DispatchEntry& entry) {
    if constexpr (kCount == 0) {
      return false;
    } else {
      if (!kIsOutPointer<ArgAt<kCount - 1>>) return false;
      if (entry.kind != MemberKind::kMethod && entry.kind != MemberKind::kPropertyGet) return false;
      ParamNote last = entry.Note(kCount - 1);
      return !last.in_out && !last.out;
    }
  }

  template <std::size_t K>
  static OutMode ModeOf(const DispatchEntry& entry) {
    if (K == kCount - 1 && HasRetval(entry)) return OutMode::kRetval;
    return entry.Note(K).in_out ? OutMode::kInOut : OutMode::kOut;
  }

  template <class A>
  using Slot = std::conditional_t<kIsOutPointer<A>, OutSlot<std::remove_pointer_t<A>>, InSlot<A>>;

  template <std::size_t... K>
  static HRESULT InvokeImpl(void* self, const DispatchEntry& entry, const InvokeCall& call,
                            std::index_sequence<K...>) {
    const bool retval = HasRetval(entry);
    const UINT expected = static_cast<UINT>(kCount - (retval ? 1 : 0));
    if (call.params->cArgs != expected) return DISP_E_BADPARAMCOUNT;

    std::tuple<Slot<Args>...> slots;
    (InitSlot<K>(std::get<K>(slots), entry), ...);
    HRESULT hr = S_OK;
    // Argument K sits at rgvarg[expected - 1 - K]: the arguments come in reverse.
    auto load = [&](auto& slot, std::size_t k) {
      if (FAILED(hr) || k >= expected) return;
      UINT position = static_cast<UINT>(expected - 1 - k);
      hr = slot.Load(call.params->rgvarg[position], entry.Note(k));
      if (FAILED(hr) && call.arg_err) *call.arg_err = position;
    };
    (load(std::get<K>(slots), K), ...);
    (void)load;
    if (FAILED(hr)) return hr;

    hr = (static_cast<C*>(self)->*Member)(std::get<K>(slots).Pass()...);
    (FinishSlot<K>(std::get<K>(slots), hr, call, entry), ...);
    return hr;
  }

  template <std::size_t K, class S>
  static void InitSlot(S& slot, const DispatchEntry& entry) {
    if constexpr (kIsOutPointer<ArgAt<K>>) slot.SetMode(ModeOf<K>(entry));
    (void)slot, (void)entry;
  }

  template <std::size_t K, class S>
  static void FinishSlot(S& slot, HRESULT hr, const InvokeCall& call, const DispatchEntry& entry) {
    if constexpr (kIsOutPointer<ArgAt<K>>) {
      slot.Finish(hr, call.result, entry.Note(K));
    } else {
      (void)hr, (void)call, (void)entry, (void)slot;
    }
  }

  static HRESULT Invoke(void* self, const DispatchEntry& entry, const InvokeCall& call) {
    return InvokeImpl(self, entry, call, std::index_sequence_for<Args...>{});
  }

  template <std::size_t... K>
  static void DescribeImpl(const DispatchEntry& entry, MemberDescription* member,
                           std::index_sequence<K...>) {
    auto add = [&](std::size_t k, TypeDescription type, bool is_out) {
      ParamNote note = entry.Note(k);
      ParamDescription param;
      param.name = note.name.empty() ? "arg" + std::to_string(k + 1) : std::string(note.name);
      param.type = type;
      if (!is_out) {
        param.direction = ParamDirection::kIn;
      } else if (k == kCount - 1 && HasRetval(entry)) {
        param.direction = ParamDirection::kRetval;
      } else {
        param.direction = note.in_out ? ParamDirection::kInOut : ParamDirection::kOut;
      }
      member->params.push_back(std::move(param));
    };
    (add(K, DescribeArg<ArgAt<K>>(entry.Note(K)), kIsOutPointer<ArgAt<K>>), ...);
    (void)add;
  }

  template <class A>
  static TypeDescription DescribeArg(const ParamNote& note) {
    if constexpr (kIsOutPointer<A>) {
      return DescribeValue<std::remove_pointer_t<A>>(note);
    } else {
      return DescribeValue<A>(note);
    }
  }

  static void Describe(const DispatchEntry& entry, MemberDescription* member) {
    member->dispid = entry.dispid;
    member->name = entry.name;
    member->kind = entry.kind;
    member->params.clear();
    DescribeImpl(entry, member, std::index_sequence_for<Args...>{});
  }
};

// The interface a member function belongs to.
template <auto Member>
struct MemberOwner;
// Yields the class that declares the member: for one inherited from a base interface, that is the
// base, even when it is named through the derived interface.
template <class C, class... Args, HRESULT (C::*Member)(Args...)>
struct MemberOwner<Member> {
  using Type = C;
};

// Being constexpr, a row can be built and checked at compile time. The name is stored as a view,
// so its text must outlive the row; a string literal does.
template <auto Member, class... Notes>
constexpr DispatchEntry MakeEntry(DISPID dispid, std::string_view name, MemberKind kind,
                                  Notes... notes) {
  static_assert(sizeof...(Notes) <= kMaxDispatchParams);
  DispatchEntry entry;
  entry.dispid = dispid;
  entry.name = name;
  entry.kind = kind;
  entry.note_count = sizeof...(Notes);
  // The comma fold runs from left to right, so the first note describes the first parameter. To
  // annotate a later one, the notes before it have to be given too.
  std::size_t i = 0;
  ((entry.notes[i++] = ParamNote(notes)), ...);
  // The three functions are instantiated per member and stored as plain pointers, so code that
  // walks a map needs no knowledge of the signatures.
  entry.invoke = &MemberThunk<Member>::Invoke;
  entry.describe = &MemberThunk<Member>::Describe;
  entry.install_facade_slot = &facade_detail::InstallSlot<Member>;
  return entry;
}

}  // namespace dispatch_detail

// ---- rows -------------------------------------------------------------------------

template <auto Member, class... Notes>
constexpr DispatchEntry Method(DISPID dispid, std::string_view name, Notes... notes) {
  // The kind matters beyond lookup: here and in PropGet a trailing pointer can become the return
  // value.
  return dispatch_detail::MakeEntry<Member>(dispid, name, MemberKind::kMethod, notes...);
}
template <auto Member, class... Notes>
constexpr DispatchEntry PropGet(DISPID dispid, std::string_view name, Notes... notes) {
  return dispatch_detail::MakeEntry<Member>(dispid, name, MemberKind::kPropertyGet, notes...);
}
template <auto Member, class... Notes>
constexpr DispatchEntry PropPut(DISPID dispid, std::string_view name, Notes... notes) {
  // No parameter is taken as a return value, so all of them are arguments. For put_Item(LONG
  // index, BSTR value) the caller passes two, with value in rgvarg[0].
  return dispatch_detail::MakeEntry<Member>(dispid, name, MemberKind::kPropertyPut, notes...);
}
template <auto Member, class... Notes>
constexpr DispatchEntry PropPutRef(DISPID dispid, std::string_view name, Notes... notes) {
  return dispatch_detail::MakeEntry<Member>(dispid, name, MemberKind::kPropertyPutRef, notes...);
}

// The Error property of an interface that declares `using Codes = ..._ERROR_CODES;`:
// its description names that enumeration beside the unsigned long, so clients
// can print a mask with the names of its values.
//   ErrorGet<&IDisplay::get_Error>(3)
template <auto Member>
constexpr DispatchEntry ErrorGet(DISPID dispid) {
  using Codes = typename dispatch_detail::MemberOwner<Member>::Type::Codes;
  static_assert(!kEnumName<Codes>.empty(), "Codes must be declared with OVRA_ENUM");
  // The member should write a ULONG, since DescribeValue reads the codes note for that type only.
  return PropGet<Member>(dispid, "Error", ParamNote{}.Codes(kEnumName<Codes>));
}

// A map is well formed when no DISPID has two rows of one kind, one name
// never has two DISPIDs, and one DISPID never has two names.
constexpr bool DispatchMapIsWellFormed(std::span<const DispatchEntry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Starting at i + 1 compares each pair once; an empty map or a single row is well formed.
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      const auto& a = entries[i];
      const auto& b = entries[j];
      bool same_name = NamesEqual(a.name, b.name);
      // A get and a put may share a DISPID because their kinds differ.
      if (a.dispid == b.dispid && a.kind == b.kind) return false;
      // One comparison covers both naming rules. "Name" at 5 and again at 6 fails, as does "Name"
      // and "Title" both at 5; a get and a put of "Name" at 5 pass.
      if (same_name != (a.dispid == b.dispid)) return false;
    }
  }
  return true;
}

// Specialised once per interface by OVRA_DISPATCH_MAP.

// The rows of interface I, specialised once per interface by OVRA_DISPATCH_MAP
// (or once per family by OVRA_FAMILY_DISPATCH_MAP).
template <class I>
struct DispatchMapOf;

// The interface's description, built from its rows.
const InterfaceDescription& BuildInterfaceDescription(std::string_view name, REFIID iid,
                                                      std::span<const DispatchEntry> entries,
                                                      InterfaceDescription* storage);

}  // namespace ovra
