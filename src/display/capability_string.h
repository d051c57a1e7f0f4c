// The reader of a monitor's MCCS capability string, e.g.
//   (prot(monitor)cmds(01 02 0C)vcp(10 12 14(05 08 0B) 60(01 03) DF)mccs_ver(2.1))
// It collects the command codes of "cmds(...)", the VCP codes of "vcp(...)"
// and the values listed for one VCP code.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "com/types.h"

namespace ovra {

// Longest token before a parenthesis; the reading ends at one this long.
inline constexpr std::size_t kCapabilityTokenLimit = 128;
// Values kept for the code whose values are asked for.
inline constexpr std::size_t kCapabilityValueLimit = 15;

struct CapabilityLists {
  std::vector<BYTE> commands;
  std::vector<BYTE> vcp_codes;
  std::vector<BYTE> values;  // of `value_code`, at most kCapabilityValueLimit
};

// `value_code`: the VCP code whose values are collected, none for no values.
// Codes are pairs of hexadecimal digits; a digit standing alone before a
// blank or a parenthesis is a value of its own, and a pair with any other
// character is no code at all (nor are the values listed after it).
CapabilityLists ParseCapabilityString(std::string_view text, std::optional<BYTE> value_code);

// Whether `text` holds "vcp(" or "vcp (" in any letter case: the test for a
// capability string worth keeping.
bool HasVcpList(std::string_view text);

}  // namespace ovra
