// Enumerations of a type library, declared once: OVRA_ENUM declares the C++
// enumeration and derives its type library description (names and values)
// from the same text at compile time, so the two can never disagree.
//
//   OVRA_ENUM(MONITOR_POWER_STATE, LONG,
//       UNKNOWN = -1,
//       MONITOR_OFF = 0,
//       MONITOR_ON = 1);
//
// A member's value is an integer literal (decimal or 0x hex, optionally
// negative) or left out, which means one more than the member before.
#pragma once

#include <array>
#include <string_view>

#include "com/typeinfo.h"

namespace ovra {

// The name of an enumeration; empty for enumerations not declared with OVRA_ENUM.
template <class E>
inline constexpr std::string_view kEnumName = {};

// Specialised by OVRA_ENUM; DescribeEnum<E>() reads it.
template <class E>
struct EnumDescriptionOf;

template <class E>
constexpr const EnumDescription& DescribeEnum() {
  return EnumDescriptionOf<E>::kDescription;
}

namespace enum_detail {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The members of "A = 1, B, C = 0x10," in order; a trailing comma is allowed.
constexpr std::size_t CountMembers(std::string_view list) {
  std::size_t count = 0;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    if (!Trim(list.substr(0, comma)).empty()) ++count;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return count;
}

consteval LONG ParseValue(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text = Trim(text.substr(1));
  }
  while (!text.empty() &&
         (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L')) {
    text.remove_suffix(1);
  }
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) throw "an enumeration value must be an integer literal";
  long long value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    if (digit >= static_cast<int>(base)) throw "an enumeration value must be an integer literal";
    value = value * base + digit;
    if (value > 0xFFFFFFFFll) throw "an enumeration value must fit 32 bits";
  }
  // Values above 0x7FFFFFFF (bit masks of unsigned enumerations) keep their bits.
  return static_cast<LONG>(negative ? -value : value);
}

template <std::size_t N>
consteval std::array<EnumMember, N> ParseMembers(std::string_view list) {
  std::array<EnumMember, N> members{};
  std::size_t count = 0;
  LONG next = 0;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = Trim(list.substr(0, comma));
    if (!item.empty()) {
      std::size_t equals = item.find('=');
      std::string_view name = Trim(item.substr(0, equals));
      LONG value =
          equals == std::string_view::npos ? next : ParseValue(Trim(item.substr(equals + 1)));
      members[count++] = EnumMember{name, value};
      next = value + 1;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return members;
}

}  // namespace enum_detail

// Used at namespace ovra scope.
#define OVRA_ENUM(Name, Underlying, ...)                                                  \
  enum Name : Underlying { __VA_ARGS__ };                                                 \
  template <>                                                                             \
  inline constexpr std::string_view kEnumName<Name> = #Name;                              \
  template <>                                                                             \
  struct EnumDescriptionOf<Name> {                                                        \
    static constexpr auto kMembers =                                                      \
        enum_detail::ParseMembers<enum_detail::CountMembers(#__VA_ARGS__)>(#__VA_ARGS__); \
    static constexpr EnumDescription kDescription{#Name, kMembers};                       \
  }

}  // namespace ovra
