// The display product name and serial number of an EDID base block, read from
// its four 18-byte display descriptors.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "com/le.h"

namespace ovra {

// An 18-byte descriptor of the base block. A display descriptor has a zero
// pixel clock (bytes 0-1); byte 3 names its kind and bytes 5-17 carry its text.
struct EdidDisplayDescriptor {
  LeU16 pixel_clock;
  LeU8 reserved0;
  LeU8 tag;
  LeU8 reserved1;
  ByteField<13> text;
};
OVRA_RECORD_SIZE(EdidDisplayDescriptor, 18);
OVRA_RECORD_OFFSET(EdidDisplayDescriptor, tag, 3);
OVRA_RECORD_OFFSET(EdidDisplayDescriptor, text, 5);

inline constexpr std::size_t kEdidDescriptorCount = 4;

// Block 0 of an EDID, as far as the descriptors go.
struct EdidBaseBlock {
  ByteField<54> header_and_timings;  // identification, basic parameters, timings
  LeArray<EdidDisplayDescriptor, kEdidDescriptorCount> descriptors;
  LeU8 extension_count;
  LeU8 checksum;
};
OVRA_RECORD_SIZE(EdidBaseBlock, 128);
OVRA_RECORD_OFFSET(EdidBaseBlock, descriptors, 54);

inline constexpr BYTE kEdidProductNameTag = 0xFC;
inline constexpr BYTE kEdidSerialNumberTag = 0xFF;

// The base block held in `bytes`; nothing unless they are exactly one block.
std::optional<EdidBaseBlock> ParseEdidBaseBlock(std::span<const BYTE> bytes);

// The text of the first product-name descriptor (all four searched), up to
// the first byte outside 32..127; empty when there is none.
std::u16string EdidDisplayModel(const EdidBaseBlock& block);

// The 13 text bytes of the first serial-number descriptor among the last three
// (the first descriptor is not searched), line feeds dropped and every other
// byte kept as the character of the same code; empty when there is none.
std::u16string EdidDisplaySerialNumber(const EdidBaseBlock& block);

}  // namespace ovra
