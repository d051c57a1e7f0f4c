// Writing dispatch maps: the rows of an interface and the definition of its
// binding. Include this only in the one translation unit of an interface
// family: the thunks, descriptions and facades are instantiated there.
//
//   OVRA_DISPATCH_MAP(IDisplay,
//       ErrorGet<&IDisplay::get_Error>(1),   // names IDisplay::Codes in the description
//       Method<&IDisplay::GetEDID>(2, "GetEDID", Arg("DisplayID"), Arg("Block"),
//                                  Arg("EDID").Array(VT_UI1)));
//
// A family of interfaces with one member shape (a class template over the
// member, IFeature<Member>) writes its rows once, naming `Interface`:
//
//   OVRA_FAMILY_DISPATCH_MAP(IPowerFeature, OVRA_DISPATCH_ROWS(OVRA_IPOWERFEATURE_MEMBERS));
//   OVRA_DISPATCH_MAP_INSTANCE(IPanelSelfRefresh);
//
// Argument conversion comes from the member's C++ signature; a row only adds
// what a signature cannot say (parameter names, the element type of an array,
// an [in, out] direction).
//
// Parameter rules: values (unsigned long, long, double, float, VARIANT_BOOL —
// every 16-bit signed parameter is a VARIANT_BOOL —, BSTR, enumerations,
// interface pointers, SAFEARRAY*, VARIANT) are [in]. Pointers to those are
// [out]; the last one of a method or property get is [out, retval] unless its
// row marks it InOut() or Out().
#pragma once

#include "com/dispatch_detail.h"
#include "com/dual_facade.h"

namespace ovra {

template <class I>
const InterfaceBinding& BindingOf() {
  static_assert(DispatchMapIsWellFormed(DispatchMapOf<I>::kEntries),
                "a DISPID or a name appears twice in the dispatch map");
  static InterfaceDescription description;
  static const InterfaceBinding binding{
      DispatchMapOf<I>::kEntries,
      &BuildInterfaceDescription(I::kName, IidOf<I>(), DispatchMapOf<I>::kEntries, &description),
      &DualFacadeOf<I>::Create};
  return binding;
}

}  // namespace ovra

// In a unit that writes maps and also implements an interface whose map is
// written elsewhere: keeps that interface's binding from being instantiated here.
#define OVRA_DISPATCH_MAP_ELSEWHERE(Interface) \
  extern template const InterfaceBinding& BindingOf<Interface>()

// Used at namespace ovra scope, in the interface's family translation unit.
// Rows may name the interface as `Interface`.
#define OVRA_DISPATCH_MAP(I, ...)                              \
  template <>                                                  \
  struct DispatchMapOf<I> {                                    \
    using Interface = I;                                       \
    static constexpr DispatchEntry kEntries[] = {__VA_ARGS__}; \
  };                                                           \
  template const InterfaceBinding& BindingOf<I>()

// The rows of an interface's member list (com/dispatch_map.h), one per member:
//   OVRA_DISPATCH_MAP(IDisplay, OVRA_DISPATCH_ROWS(OVRA_IDISPLAY_MEMBERS));
#define OVRA_DISPATCH_ROWS(MEMBERS) MEMBERS(OVRA_DISPATCH_ROW_)
#define OVRA_DISPATCH_ROW_(Row, name, parameters, ...) Row<&Interface::name>(__VA_ARGS__),

// The rows of every member of a family template; rows name `Interface`.
#define OVRA_FAMILY_DISPATCH_MAP(Family, ...)                  \
  template <class FamilyMember>                                \
  struct DispatchMapOf<Family<FamilyMember>> {                 \
    using Interface = Family<FamilyMember>;                    \
    static constexpr DispatchEntry kEntries[] = {__VA_ARGS__}; \
  }

// Instantiates a family member's binding, once, in the family's unit.
#define OVRA_DISPATCH_MAP_INSTANCE(I) template const InterfaceBinding& BindingOf<I>()
