// Families: several interfaces of one member shape declared by the rows of one
// table. A row names its member's identity (IID, interface name, Error
// enumeration) as template arguments, so one line declares the interface:
//
//   using IPanelSelfRefresh = IPowerFeature<FamilyMember<"{3E7B...}", "IPanelSelfRefresh",
//                                                        PANELSELFREFRESH_ERROR_CODES>>;
//
// where the shape (IPowerFeature) derives from FamilyInterface<Member>, and the
// family's rows as one tuple type, walked by ForEachFamilyRow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/unknown.h"

namespace ovra {

// A string literal as a template argument.
template <std::size_t N>
struct FamilyText {
  char text[N];
  consteval FamilyText(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  constexpr std::string_view View() const { return {text, N - 1}; }
};

// What a member interface takes from its row; a shape without an Error
// property leaves Codes out.
template <FamilyText Iid, FamilyText Name, class CodesType = void>
struct FamilyMember {
  static constexpr IID kIid = MakeGuid(Iid.View());
  static constexpr std::string_view kName = Name.View();
  using Codes = CodesType;
};

// The base of a member shape, a class template over Member: the identity its
// row gives it. It adds no members, so the shape's vtable is the shape's own.
template <class Member>
struct FamilyInterface : IDispatch {
  static constexpr IID kIid = Member::kIid;
  static constexpr std::string_view kName = Member::kName;
  using Base = IDispatch;
  using Codes = typename Member::Codes;

 protected:
  ~FamilyInterface() = default;
};

// Calls step.template operator()<Row>() for every row of Table (a std::tuple
// of row types), in table order.
template <class Table, class Step>
constexpr void ForEachFamilyRow(Step&& step) {
  [&]<class... Rows>(std::tuple<Rows...>*) {
    (step.template operator()<Rows>(), ...);
  }(static_cast<Table*>(nullptr));
}

// step.template operator()<Row>() for every row in table order, stopping at
// the first failure, which it returns.
template <class Table, class Step>
HRESULT TryEachFamilyRow(Step&& step) {
  HRESULT hr = S_OK;
  [&]<class... Rows>(std::tuple<Rows...>*) {
    (void)(SUCCEEDED(hr = step.template operator()<Rows>()) && ...);
  }(static_cast<Table*>(nullptr));
  return hr;
}

// Whether position.template operator()<Row>() numbers the rows 0, 1, 2 ...
// once each: an order of the family other than the table's (a column of it).
template <class Table, class Position>
constexpr bool IsFamilyOrder(Position position) {
  constexpr int kCount = static_cast<int>(std::tuple_size_v<Table>);
  int used[kCount > 0 ? kCount : 1] = {};
  bool valid = true;
  ForEachFamilyRow<Table>([&]<class Row>() {
    const int at = position.template operator()<Row>();
    if (at < 0 || at >= kCount)
      valid = false;
    else
      ++used[at];
  });
  for (int i = 0; i < kCount; ++i) valid = valid && used[i] == 1;
  return valid;
}

// TryEachFamilyRow in the order of `position`.
template <class Table, class Position, class Step>
HRESULT TryEachFamilyRowInOrder(Position position, Step&& step) {
  static_assert(IsFamilyOrder<Table>(Position{}), "an order position is missing or taken twice");
  HRESULT hr = S_OK;
  for (int at = 0; at < static_cast<int>(std::tuple_size_v<Table>) && SUCCEEDED(hr); ++at) {
    ForEachFamilyRow<Table>([&]<class Row>() {
      if (SUCCEEDED(hr) && position.template operator()<Row>() == at) {
        hr = step.template operator()<Row>();
      }
    });
  }
  return hr;
}

// The row of Table whose Interface is I.
template <class Table, class I>
struct FamilyRowOf;
template <class I, class... Rows>
struct FamilyRowOf<std::tuple<Rows...>, I> {
  static_assert((std::is_same_v<typename Rows::Interface, I> + ... + 0) == 1,
                "the interface has exactly one row in the family table");
  using Type =
      std::tuple_element_t<0, decltype(std::tuple_cat(
                                  std::conditional_t<std::is_same_v<typename Rows::Interface, I>,
                                                     std::tuple<Rows>, std::tuple<>>{}...))>;
};

// A container's slots, one per row, in table order.
template <template <class> class Slot, class Table>
struct FamilySlotsOf;
template <template <class> class Slot, class... Rows>
struct FamilySlotsOf<Slot, std::tuple<Rows...>> {
  using Type = std::tuple<Slot<Rows>...>;
};

}  // namespace ovra
