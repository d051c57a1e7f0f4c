// EDID generation for the simulated displays; see edid_builder.h.
#include "components/driver/edid_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ovra::sim {
namespace {

// Fills EDID bytes in a buffer: BuildEdid refuses bad descriptions first, then writes fixed fields
// and hands 18-byte windows to the descriptor writers. The base block holds four windows from byte
// 54, and 54 + 4 * 18 = 126 puts their end right at the extension count. Each block's checksum
// goes in last, since it covers the 127 bytes before it. EdidChecksumsValid checks finished data
// by the same sum.
constexpr std::size_t kBlock = 128;
constexpr std::size_t kFirstDescriptor = 54;
constexpr std::size_t kDescriptorSize = 18;

// Chooses the last byte so that the block adds up to 0 modulo 256: a sum of 0x1234 gives 256 -
// 0x34 = 0xCC. A sum already ending in 0x00 gives 256, which the outer mask turns into 0. The span
// must hold at least 128 bytes.
void SetChecksum(std::span<std::uint8_t> block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < kBlock; ++i) sum += block[i];
  block[kBlock - 1] = static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

// A display descriptor (tag 0xFC name, 0xFF serial): text ended by a line feed
// and padded with spaces, as monitors write it.
void WriteTextDescriptor(std::uint8_t tag, const std::string& text, std::span<std::uint8_t> out) {
  // The callers pass a span running to the end of the block, so only the first 18 bytes may be
  // cleared. Bytes 0 and 1 must stay zero: a timing keeps its pixel clock there, and zero marks a
  // display descriptor instead.
  std::fill(out.begin(), out.begin() + kDescriptorSize, 0);
  out[3] = tag;
  std::size_t i = 0;
  for (; i < text.size() && i < 13; ++i) out[5 + i] = static_cast<std::uint8_t>(text[i]);
  // "ABC" becomes three characters, a line feed and nine spaces; a text of exactly 13 characters
  // fills the field and gets no line feed.
  if (i < 13) out[5 + i++] = 0x0A;
  for (; i < 13; ++i) out[5 + i] = 0x20;
}

void WriteRangeLimits(const EdidMode& preferred, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.begin() + kDescriptorSize, 0);
  out[3] = 0xFD;
  out[5] = 24;                                                                    // min vertical Hz
  out[6] = static_cast<std::uint8_t>(std::max<int>(75, preferred.refresh_rate));  // max vertical Hz
  out[7] = 30;     // min horizontal kHz
  out[8] = 160;    // max horizontal kHz
  out[9] = 60;     // max pixel clock / 10 MHz
  out[10] = 0x00;  // default timing formula
  out[11] = 0x0A;
  for (std::size_t i = 12; i < kDescriptorSize; ++i) out[i] = 0x20;
}

// Accepts printable ASCII only. Bytes of 0x80 and above fail whether char is signed (negative) or
// unsigned (over 126). An empty text passes and yields a descriptor of one line feed and twelve
// spaces.
bool ValidText(const std::string& text) {
  if (text.size() > 13) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
}

}  // namespace

void WriteDetailedTiming(const EdidMode& mode, std::uint16_t width_mm, std::uint16_t height_mm,
                         std::span<std::uint8_t, 18> out) {
  std::fill(out.begin(), out.end(), 0);
  // Reduced blanking: fixed horizontal blank, vertical blank of at least 460 µs.
  const unsigned h_active = mode.width;
  const unsigned v_active = mode.interlaced ? mode.height / 2u : mode.height;
  const unsigned h_blank = 160, h_front = 48, h_sync = 32;
  const unsigned v_front = 3, v_sync = 5;
  const double refresh = mode.refresh_rate ? mode.refresh_rate : 60.0;
  const double frame_part = 460e-6 * refresh;
  unsigned v_blank = static_cast<unsigned>(std::ceil(v_active * frame_part / (1.0 - frame_part)));
  v_blank = std::max(v_blank, v_front + v_sync + 6);
  const double field_rate = mode.interlaced ? refresh * 2 : refresh;
  const double clock_hz = double(h_active + h_blank) * double(v_active + v_blank) * field_rate;
  const unsigned clock = static_cast<unsigned>(std::lround(clock_hz / 10000.0));
  out[0] = static_cast<std::uint8_t>(clock & 0xFF);
  out[1] = static_cast<std::uint8_t>((clock >> 8) & 0xFF);
  out[2] = static_cast<std::uint8_t>(h_active & 0xFF);
  out[3] = static_cast<std::uint8_t>(h_blank & 0xFF);
  out[4] = static_cast<std::uint8_t>(((h_active >> 8) & 0xF) << 4 | ((h_blank >> 8) & 0xF));
  out[5] = static_cast<std::uint8_t>(v_active & 0xFF);
  out[6] = static_cast<std::uint8_t>(v_blank & 0xFF);
  out[7] = static_cast<std::uint8_t>(((v_active >> 8) & 0xF) << 4 | ((v_blank >> 8) & 0xF));
  out[8] = static_cast<std::uint8_t>(h_front & 0xFF);
  out[9] = static_cast<std::uint8_t>(h_sync & 0xFF);
  out[10] = static_cast<std::uint8_t>((v_front & 0xF) << 4 | (v_sync & 0xF));
  out[11] = static_cast<std::uint8_t>(((h_front >> 8) & 3) << 6 | ((h_sync >> 8) & 3) << 4 |
                                      ((v_front >> 4) & 3) << 2 | ((v_sync >> 4) & 3));
  out[12] = static_cast<std::uint8_t>(width_mm & 0xFF);
  out[13] = static_cast<std::uint8_t>(height_mm & 0xFF);
  out[14] = static_cast<std::uint8_t>(((width_mm >> 8) & 0xF) << 4 | ((height_mm >> 8) & 0xF));
  out[17] = static_cast<std::uint8_t>(
      0x1E | (mode.interlaced ? 0x80 : 0));  // digital separate sync, +H +V
}

std::vector<std::uint8_t> BuildEdid(const EdidDescription& d) {
  if (d.manufacturer.size() != 3 || !std::all_of(d.manufacturer.begin(), d.manufacturer.end(),
                                                 [](char c) { return c >= 'A' && c <= 'Z'; }))
    return {};
  if (!ValidText(d.name) || !ValidText(d.serial_text)) return {};
  if (d.preferred.width == 0 || d.preferred.height == 0 || d.preferred.width > 4095 ||
      d.preferred.height > 4095)
    return {};

  std::vector<std::uint8_t> edid(d.cta_extension ? 2 * kBlock : kBlock, 0);
  std::span<std::uint8_t> base(edid.data(), kBlock);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(base.data(), header, sizeof header);
  const unsigned id = unsigned(d.manufacturer[0] - 'A' + 1) << 10 |
                      unsigned(d.manufacturer[1] - 'A' + 1) << 5 |
                      unsigned(d.manufacturer[2] - 'A' + 1);
  base[8] = static_cast<std::uint8_t>(id >> 8);
  base[9] = static_cast<std::uint8_t>(id & 0xFF);
  base[10] = static_cast<std::uint8_t>(d.product_code & 0xFF);
  base[11] = static_cast<std::uint8_t>(d.product_code >> 8);
  for (int i = 0; i < 4; ++i) base[12 + i] = static_cast<std::uint8_t>(d.serial_number >> (8 * i));
  base[16] = d.week;
  base[17] = static_cast<std::uint8_t>(std::clamp<int>(d.year - 1990, 0, 255));
  base[18] = 1;  // version 1.4
  base[19] = 4;
  switch (d.interface) {
    case EdidInterface::kDisplayPort:
      base[20] = 0xA5;
      break;  // digital, 8 bits per colour, DisplayPort
    case EdidInterface::kHdmi:
      base[20] = 0xA2;
      break;  // digital, 8 bits per colour, HDMI-a
    case EdidInterface::kDvi:
      base[20] = 0xA1;
      break;
    case EdidInterface::kAnalog:
      base[20] = 0x0E;
      break;  // analogue, separate and composite sync
  }
  base[21] = d.width_cm;
  base[22] = d.height_cm;
  base[23] = 120;   // gamma 2.2
  base[24] = 0x0A;  // RGB 4:4:4 + YCbCr 4:4:4, preferred timing is native
  // sRGB-like chromaticity.
  const std::uint8_t chroma[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
  std::memcpy(&base[25], chroma, sizeof chroma);
  base[35] = 0x21;                                       // 640x480@60, 800x600@60
  base[36] = 0x08;                                       // 1024x768@60
  for (std::size_t i = 38; i < 54; ++i) base[i] = 0x01;  // standard timings unused

  WriteDetailedTiming(d.preferred, static_cast<std::uint16_t>(d.width_cm * 10),
                      static_cast<std::uint16_t>(d.height_cm * 10),
                      std::span<std::uint8_t, 18>(&base[kFirstDescriptor], 18));
  WriteTextDescriptor(0xFF, d.serial_text, base.subspan(kFirstDescriptor + kDescriptorSize));
  WriteRangeLimits(d.preferred, base.subspan(kFirstDescriptor + 2 * kDescriptorSize));
  WriteTextDescriptor(0xFC, d.name, base.subspan(kFirstDescriptor + 3 * kDescriptorSize));
  base[126] = d.cta_extension ? 1 : 0;
  SetChecksum(base);

  if (d.cta_extension) {
    std::span<std::uint8_t> cta(edid.data() + kBlock, kBlock);
    cta[0] = 0x02;
    cta[1] = 0x03;
    std::size_t at = 4;
    const std::size_t vics = std::min<std::size_t>(d.video_codes.size(), 31);
    cta[at++] = static_cast<std::uint8_t>(2 << 5 | vics);  // video data block
    for (std::size_t i = 0; i < vics; ++i) cta[at++] = d.video_codes[i];
    const std::uint8_t audio[] = {1 << 5 | 3, 0x09, 0x07, 0x07};  // LPCM 2 ch, 32-48 kHz, 16-24 bit
    const std::uint8_t speakers[] = {4 << 5 | 3, 0x01, 0x00, 0x00};  // front left/right
    const std::uint8_t hdmi[] = {3 << 5 | 5, 0x03, 0x0C,
                                 0x00,       0x10, 0x00};  // vendor block, address 1.0.0.0
    for (auto b : audio) cta[at++] = b;
    for (auto b : speakers) cta[at++] = b;
    for (auto b : hdmi) cta[at++] = b;
    cta[2] = static_cast<std::uint8_t>(at);  // detailed timings start here
    cta[3] = 0x70 | 1;  // basic audio, YCbCr 4:4:4 and 4:2:2, one native timing
    WriteDetailedTiming(d.preferred, static_cast<std::uint16_t>(d.width_cm * 10),
                        static_cast<std::uint16_t>(d.height_cm * 10),
                        std::span<std::uint8_t, 18>(&cta[at], 18));
    SetChecksum(cta);
  }
  return edid;
}

bool EdidChecksumsValid(std::span<const std::uint8_t> edid) {
  // Empty data and a trailing partial block fail outright instead of being skipped. Only sums are
  // examined, not the header or the extension count.
  if (edid.empty() || edid.size() % kBlock != 0) return false;
  for (std::size_t block = 0; block < edid.size(); block += kBlock) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) sum += edid[block + i];
    if ((sum & 0xFF) != 0) return false;
  }
  return true;
}

}  // namespace ovra::sim
