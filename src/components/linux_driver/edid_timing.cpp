// The timings of an EDID; see edid_timing.h.
#include "components/linux_driver/edid_timing.h"

namespace ovra::linux_driver {
namespace {

// Collects display timings from raw EDID bytes. ReadEdidTimings walks the descriptors, standard
// timings and established flags of the base block, then the descriptors of each CTA extension, and
// appends to one list. AddDescriptors tells timings from display descriptors by whether
// DetailedTiming returns a value. Duplicates are kept, so a mode named in two places appears
// twice.
constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kDescriptorSize = 18;
constexpr std::size_t kFirstDescriptor = 54;
constexpr std::size_t kDescriptorCount = 4;
constexpr std::size_t kStandardTimings = 38;     // 8 of 2 bytes
constexpr std::size_t kEstablishedTimings = 35;  // 3 bytes of flags
constexpr BYTE kInterlacedFlag = 0x80;           // in a descriptor's byte 17
constexpr BYTE kStandardTimingsDescriptor =
    0xFA;  // a display descriptor of 6 more standard timings
constexpr BYTE kCtaExtensionTag = 0x02;

// The established timings by bit, byte 35 bit 7 first.
constexpr EdidTiming kEstablishedRows[] = {
    {720, 400, 70},   {720, 400, 88},        {640, 480, 60},  {640, 480, 67},  {640, 480, 72},
    {640, 480, 75},   {800, 600, 56},        {800, 600, 60},  {800, 600, 72},  {800, 600, 75},
    {832, 624, 75},   {1024, 768, 87, true}, {1024, 768, 60}, {1024, 768, 70}, {1024, 768, 75},
    {1280, 1024, 75}, {1152, 870, 75},
};

std::optional<EdidTiming> DetailedTiming(std::span<const BYTE> d) {
  const unsigned clock_10khz = d[0] | d[1] << 8;
  if (clock_10khz == 0) return std::nullopt;  // a display descriptor, not a timing
  // Each size has its low 8 bits in a byte of its own and its high 4 bits in half of a shared
  // byte. For 1920 (0x780), d[2] is 0x80 and the upper half of d[4] is 7: 0x70 << 4 gives 0x700.
  const unsigned h_active = d[2] | (d[4] & 0xF0) << 4;
  const unsigned h_blank = d[3] | (d[4] & 0x0F) << 8;
  const unsigned v_active = d[5] | (d[7] & 0xF0) << 4;
  const unsigned v_blank = d[6] | (d[7] & 0x0F) << 8;
  const unsigned long long total =
      static_cast<unsigned long long>(h_active + h_blank) * (v_active + v_blank);
  if (h_active == 0 || v_active == 0 || total == 0) return std::nullopt;
  EdidTiming timing;
  timing.interlaced = (d[17] & kInterlacedFlag) != 0;
  timing.width = static_cast<std::uint16_t>(h_active);
  // An interlaced descriptor counts the lines of one field, so 540 becomes 1080. The rate below
  // uses the undoubled total and therefore counts fields.
  timing.height = static_cast<std::uint16_t>(timing.interlaced ? v_active * 2 : v_active);
  // Adding half the total rounds to the nearest: 14835 (148.35 MHz) over 2200 x 1125 is 59.94 and
  // gives 60.
  timing.refresh_rate = static_cast<std::uint16_t>((clock_10khz * 10000ull + total / 2) / total);
  return timing;
}

// A 2-byte standard timing; 01 01 (and 00 00) mark an unused slot. Aspect code
// 0 is 16:10 from EDID 1.3 on, 1:1 before.
std::optional<EdidTiming> StandardTiming(BYTE first, BYTE second, BYTE revision) {
  if (first <= 1) return std::nullopt;
  EdidTiming timing;
  // The bytes 81 80 give (129 + 31) * 8 = 1280 wide; the top bits 10 choose 5:4, so 1024 high, and
  // the low six bits are 0, so 60 Hz.
  timing.width = static_cast<std::uint16_t>((first + 31) * 8);
  switch (second >> 6) {
    case 0:
      timing.height =
          static_cast<std::uint16_t>(revision >= 3 ? timing.width * 10 / 16 : timing.width);
      break;
    case 1:
      timing.height = static_cast<std::uint16_t>(timing.width * 3 / 4);
      break;
    case 2:
      timing.height = static_cast<std::uint16_t>(timing.width * 4 / 5);
      break;
    default:
      timing.height = static_cast<std::uint16_t>(timing.width * 9 / 16);
      break;
  }
  // Six bits limit the rate to 60 to 123 Hz.
  timing.refresh_rate = static_cast<std::uint16_t>((second & 0x3F) + 60);
  return timing;
}

// `end` is exclusive, and a descriptor that does not fit before it whole is left out. Zero padding
// after the last descriptor adds nothing, having neither a pixel clock nor the 0xFA tag.
void AddDescriptors(std::span<const BYTE> block, std::size_t first, std::size_t end, BYTE revision,
                    std::vector<EdidTiming>& out) {
  for (std::size_t at = first; at + kDescriptorSize <= end; at += kDescriptorSize) {
    const auto d = block.subspan(at, kDescriptorSize);
    if (auto timing = DetailedTiming(d)) {
      out.push_back(*timing);
    } else if (d[3] == kStandardTimingsDescriptor) {
      // Six pairs at bytes 5 to 16; byte 17 is not part of a pair.
      for (std::size_t i = 5; i + 1 < kDescriptorSize; i += 2)
        if (auto t = StandardTiming(d[i], d[i + 1], revision)) out.push_back(*t);
    }
  }
}

}  // namespace

// Looks at the first slot only: when that holds a display descriptor, later slots are not
// searched.
std::optional<EdidTiming> ReadPreferredTiming(std::span<const BYTE> edid) {
  if (edid.size() < kBlockSize) return std::nullopt;
  return DetailedTiming(edid.subspan(kFirstDescriptor, kDescriptorSize));
}

std::vector<EdidTiming> ReadEdidTimings(std::span<const BYTE> edid) {
  std::vector<EdidTiming> timings;
  if (edid.size() < kBlockSize) return timings;
  const std::span<const BYTE> base = edid.first(kBlockSize);
  const BYTE revision = base[19];
  // The four descriptors end at 54 + 4 * 18 = 126, just before the extension count and the
  // checksum.
  AddDescriptors(base, kFirstDescriptor, kFirstDescriptor + kDescriptorCount * kDescriptorSize,
                 revision, timings);
  for (std::size_t i = kStandardTimings; i < kStandardTimings + 16; i += 2)
    if (auto t = StandardTiming(base[i], base[i + 1], revision)) timings.push_back(*t);
  // The row number is the bit number, so the order of the table matters: bit 0 is 0x80 of byte 35,
  // and bit 16, 1152x870, is 0x80 of byte 37.
  for (std::size_t bit = 0; bit < std::size(kEstablishedRows); ++bit)
    if (base[kEstablishedTimings + bit / 8] & (0x80 >> (bit % 8)))
      timings.push_back(kEstablishedRows[bit]);
  // A CTA-861 extension's detailed timings start where its byte 2 says and
  // run to its checksum byte.
  for (std::size_t at = kBlockSize; at + kBlockSize <= edid.size(); at += kBlockSize) {
    const std::span<const BYTE> block = edid.subspan(at, kBlockSize);
    // The first four bytes are the block's header, so a smaller offset cannot point at a timing; 0
    // means there are none. An offset too near the end makes AddDescriptors stop at once.
    if (block[0] != kCtaExtensionTag || block[2] < 4) continue;
    AddDescriptors(block, block[2], kBlockSize - 1, revision, timings);
  }
  return timings;
}

}  // namespace ovra::linux_driver
