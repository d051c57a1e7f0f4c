// Dispatch maps: one table per dual interface, from which GetIDsOfNames,
// Invoke, the interface's type description and its dual facade are derived.
// This header is what users of an interface need; the rows themselves are
// written with com/dispatch_rows.h in one translation unit per interface
// family, so thunks and descriptions are compiled once.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "com/dispatch.h"
#include "com/enumeration.h"
#include "com/interface_members.h"
#include "com/typeinfo.h"

namespace ovra {

// What a row says about one parameter.
struct ParamNote {
  std::string_view name;
  VARTYPE array_element = VT_EMPTY;    // element type of a SAFEARRAY parameter
  std::string_view element_type_name;  // record or interface name of the elements
  std::string_view codes;              // enumeration whose values an unsigned long holds
  bool in_out = false;
  bool out = false;

  constexpr ParamNote Array(VARTYPE element, std::string_view type_name = {}) const {
    ParamNote note = *this;
    note.array_element = element;
    note.element_type_name = type_name;
    return note;
  }
  // An unsigned long holding values of an enumeration (an Error mask).
  constexpr ParamNote Codes(std::string_view enumeration) const {
    ParamNote note = *this;
    note.codes = enumeration;
    return note;
  }
  constexpr ParamNote InOut() const {
    ParamNote note = *this;
    note.in_out = true;
    return note;
  }
  constexpr ParamNote Out() const {
    ParamNote note = *this;
    note.out = true;
    return note;
  }
};

constexpr ParamNote Arg(std::string_view name) {
  ParamNote note;
  note.name = name;
  return note;
}

inline constexpr std::size_t kMaxDispatchParams = 10;

struct DispatchEntry;

// The arguments of one Invoke, as the thunks see them.
struct InvokeCall {
  DISPPARAMS* params;
  VARIANT* result;
  UINT* arg_err;
};

using InvokeThunk = HRESULT (*)(void* self, const DispatchEntry& entry, const InvokeCall& call);
using DescribeThunk = void (*)(const DispatchEntry& entry, MemberDescription* member);
// Puts the row's slot into a dual facade's vtable (com/dual_facade.h).
using FacadeSlotInstaller = void (*)(const DispatchEntry& entry, std::vector<const void*>* slots);

struct DispatchEntry {
  DISPID dispid = 0;
  std::string_view name;
  MemberKind kind = MemberKind::kMethod;
  std::array<ParamNote, kMaxDispatchParams> notes{};
  std::size_t note_count = 0;
  InvokeThunk invoke = nullptr;
  DescribeThunk describe = nullptr;
  FacadeSlotInstaller install_facade_slot = nullptr;

  constexpr ParamNote Note(std::size_t index) const {
    return index < note_count ? notes[index] : ParamNote{};
  }
};

// Creates a dual facade (with one reference) over target, which it keeps a reference to.
using DualFacadeFactory = HRESULT (*)(IDispatch* target, void** out);

// What the runtime knows of one dual interface: its rows, its description
// and the factory of its dual facade.
struct InterfaceBinding {
  std::span<const DispatchEntry> entries;
  const InterfaceDescription* description = nullptr;
  DualFacadeFactory facade = nullptr;
};

// Facades are registered per interface and found by IID (the remote stubs
// hand them out for dual interfaces).
void RegisterDualFacade(REFIID iid, DualFacadeFactory factory);
DualFacadeFactory FindDualFacade(REFIID iid);

// Defined (explicitly instantiated) by the interface's OVRA_DISPATCH_MAP, in
// the one translation unit of its family.
template <class I>
const InterfaceBinding& BindingOf();

template <class I>
std::span<const DispatchEntry> DispatchTable() {
  return BindingOf<I>().entries;
}
template <class I>
const InterfaceDescription& DescribeInterface() {
  return *BindingOf<I>().description;
}

// The two halves of IDispatch over a table, for DispatchImpl and the remote stubs.
HRESULT DispatchGetIDsOfNames(std::span<const DispatchEntry> entries, LPOLESTR* names, UINT count,
                              DISPID* ids);
HRESULT DispatchInvoke(std::span<const DispatchEntry> entries, void* self, DISPID dispid,
                       REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* arg_err);

template <class I>
class DispatchImpl : public I {
 public:
  using Interface = I;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return CreateTypeInfo(DescribeInterface<I>(), info);
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispatchGetIDsOfNames(DispatchTable<I>(), names, count, ids);
  }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT* arg_err) override {
    return DispatchInvoke(DispatchTable<I>(), static_cast<I*>(this), dispid, riid, flags, params,
                          result, arg_err);
  }

 protected:
  ~DispatchImpl() = default;
};

}  // namespace ovra
