// The standard names of MCCS VCP codes and of the values of the codes that
// take a list of values, and the reading of a DDC/CI capability string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::script {

// "Brightness" for 0x10; empty for a code without a standard name.
std::string_view VcpCodeName(std::uint8_t code);
// The code whose name is `name` (letter case, blanks, '-' and '_' aside:
// "brightness", "input-source"); false when none is.
bool FindVcpCode(std::string_view name, std::uint8_t* code);
// "DisplayPort-1" for value 0x0F of 0x60; empty when the value has no standard name.
std::string_view VcpValueName(std::uint8_t code, std::uint32_t value);
// The value named `name` of `code` ("hdmi-1" of 0x60).
bool FindVcpValue(std::uint8_t code, std::string_view name, std::uint32_t* value);
// The names VCP codes are looked up by, for did-you-mean.
std::vector<std::string_view> VcpCodeNames();

struct VcpCapability {
  std::uint8_t code = 0;
  std::vector<std::uint8_t> values;  // the values the string lists for it, if any
};

struct Capabilities {
  std::string type;          // type(lcd)
  std::string model;         // model(...)
  std::string mccs_version;  // mccs_ver(2.1)
  std::vector<std::uint8_t> commands;
  std::vector<VcpCapability> vcp;
};

// The entries of a capability string "(prot(monitor)type(lcd)cmds(01 02)vcp(10 14(05 08) 60(0F
// 11))mccs_ver(2.1))". Codes are pairs of hexadecimal digits, blanks between them optional; the
// codes of levels below a code's values count as its values; what is not
// understood is skipped.
Capabilities ParseCapabilities(std::string_view text);

}  // namespace ovra::script
