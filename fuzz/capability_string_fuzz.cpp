// libFuzzer target: the MCCS capability string reader. The string comes from
// a monitor, so any bytes must be read without reading outside the text, and
// the lists must keep their bounds. The first byte picks the VCP code whose
// values are collected (0xFF: none); the rest is the string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "display/capability_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovra;
  if (size == 0) return 0;
  const std::optional<BYTE> value_code =
      data[0] == 0xFF ? std::nullopt : std::optional<BYTE>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const CapabilityLists lists = ParseCapabilityString(text, value_code);
  if (lists.values.size() > kCapabilityValueLimit) std::abort();
  if (!value_code && !lists.values.empty()) std::abort();
  // Values belong to a listed code.
  if (!lists.values.empty() && lists.vcp_codes.empty()) std::abort();
  HasVcpList(text);
  return 0;
}
