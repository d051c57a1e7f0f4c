// GUID parsing and formatting.
#include "com/guid.h"

#include <cstdio>

namespace ovra {

// Converts GUIDs to and from text and a 16-byte form, and hashes them for unordered maps. The hash
// runs over the same bytes that GuidToBytes produces.
std::optional<GUID> ParseGuid(std::string_view text) { return guid_detail::Parse(text); }

std::string FormatGuid(const GUID& g) {
  // 32 hex digits, four hyphens and two braces make 38 characters, plus the terminator.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// The first three fields go out low byte first on any host, so Data1 0x12345678 becomes 78 56 34
// 12; Data4 keeps its order.
std::array<std::uint8_t, 16> GuidToBytes(const GUID& g) {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

// Inverse of GuidToBytes; b must point to at least 16 readable bytes.
GUID GuidFromBytes(const std::uint8_t* b) {
  GUID g;
  g.Data1 = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
            (std::uint32_t{b[3]} << 24);
  g.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
  auto b = GuidToBytes(g);
  std::size_t h = 1469598103934665603ull;
  // Unsigned arithmetic, so the product simply wraps.
  for (auto byte : b) h = (h ^ byte) * 1099511628211ull;
  return h;
}

}  // namespace ovra
