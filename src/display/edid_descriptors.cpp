// Product name and serial number extraction from EDID display descriptors.
#include "display/edid_descriptors.h"

namespace ovra {
namespace {

// Turns raw EDID bytes into a base block and reads the display's name and serial number from it as
// UTF-16 text. Both readers walk the block's descriptors, take the first of the wanted kind and
// copy its text byte by byte. They share no state.
constexpr BYTE kLineFeed = 10;
constexpr BYTE kFirstPrintable = 32;
constexpr BYTE kLastPrintable = 127;

bool IsProductName(const EdidDisplayDescriptor& d) {
  return d.pixel_clock.Get() == 0 && d.tag.Get() == kEdidProductNameTag;
}

// Serial descriptors are matched more strictly: bytes 2 and 4 must be zero too.
bool IsSerialNumber(const EdidDisplayDescriptor& d) {
  return d.pixel_clock.Get() == 0 && d.reserved0.Get() == 0 && d.reserved1.Get() == 0 &&
         d.tag.Get() == kEdidSerialNumberTag;
}

}  // namespace

std::optional<EdidBaseBlock> ParseEdidBaseBlock(std::span<const BYTE> bytes) {
  return RecordFromBytes<EdidBaseBlock>(bytes);
}

std::u16string EdidDisplayModel(const EdidBaseBlock& block) {
  std::u16string model;
  for (const EdidDisplayDescriptor& descriptor : block.descriptors) {
    if (!IsProductName(descriptor)) continue;
    for (BYTE byte : descriptor.text.bytes) {
      // Leaves only the byte loop: "AB", 10, 32 gives "AB", as 10 is below 32.
      if (byte < kFirstPrintable || byte > kLastPrintable) break;
      model.push_back(static_cast<char16_t>(byte));
    }
    break;
  }
  return model;
}

std::u16string EdidDisplaySerialNumber(const EdidBaseBlock& block) {
  std::u16string serial;
  for (std::size_t i = 1; i < kEdidDescriptorCount; ++i) {
    const EdidDisplayDescriptor& descriptor = block.descriptors[i];
    if (!IsSerialNumber(descriptor)) continue;
    for (BYTE byte : descriptor.text.bytes) {
      // Skipping, not stopping, keeps the padding: "123", a line feed and nine spaces give 12
      // characters.
      if (byte != kLineFeed) serial.push_back(static_cast<char16_t>(byte));
    }
    break;
  }
  return serial;
}

}  // namespace ovra
