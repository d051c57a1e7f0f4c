// The first detailed timing descriptor of an EDID; see edid_timing.h.
#include "components/linux_driver/edid_timing.h"

namespace ovra::linux_driver {
namespace {

constexpr std::size_t kBaseBlockSize = 128;
constexpr std::size_t kFirstDescriptor = 54;  // 18 bytes
constexpr BYTE kInterlacedFlag = 0x80;        // in the descriptor's byte 17

}  // namespace

std::optional<PreferredTiming> ReadPreferredTiming(std::span<const BYTE> edid) {
  if (edid.size() < kBaseBlockSize) return std::nullopt;
  const std::span<const BYTE> d = edid.subspan(kFirstDescriptor, 18);
  const unsigned clock_10khz = d[0] | d[1] << 8;
  if (clock_10khz == 0) return std::nullopt;  // a display descriptor, not a timing
  const unsigned h_active = d[2] | (d[4] & 0xF0) << 4;
  const unsigned h_blank = d[3] | (d[4] & 0x0F) << 8;
  const unsigned v_active = d[5] | (d[7] & 0xF0) << 4;
  const unsigned v_blank = d[6] | (d[7] & 0x0F) << 8;
  const unsigned long long total = static_cast<unsigned long long>(h_active + h_blank) * (v_active + v_blank);
  if (h_active == 0 || v_active == 0 || total == 0) return std::nullopt;
  PreferredTiming timing;
  timing.interlaced = (d[17] & kInterlacedFlag) != 0;
  timing.width = static_cast<std::uint16_t>(h_active);
  timing.height = static_cast<std::uint16_t>(timing.interlaced ? v_active * 2 : v_active);
  timing.refresh_rate = static_cast<std::uint16_t>((clock_10khz * 10000ull + total / 2) / total);
  return timing;
}

}  // namespace ovra::linux_driver
