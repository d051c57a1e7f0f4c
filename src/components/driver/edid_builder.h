// Builds EDID blocks for simulated displays: a base block with a preferred
// detailed timing, serial, range and product-name descriptors, and an optional
// CTA extension for HDMI sinks. Every block gets a valid checksum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ovra::sim {

struct EdidMode {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t refresh_rate = 0;
  bool interlaced = false;
};

enum class EdidInterface { kDisplayPort, kHdmi, kDvi, kAnalog };

struct EdidDescription {
  std::string manufacturer = "ZQP";  // three letters A-Z
  std::uint16_t product_code = 0;
  std::uint32_t serial_number = 0;
  std::uint8_t week = 1;
  std::uint16_t year = 2022;
  std::uint8_t width_cm = 0;
  std::uint8_t height_cm = 0;
  std::string name;         // product name descriptor text, at most 13 characters
  std::string serial_text;  // serial number descriptor text, at most 13 characters
  EdidInterface interface = EdidInterface::kDisplayPort;
  EdidMode preferred;
  // CTA-861 extension with these video codes, audio and an HDMI vendor block.
  bool cta_extension = false;
  std::vector<std::uint8_t> video_codes;
};

// 128 bytes, or 256 with the CTA extension. Texts longer than 13 characters
// and manufacturer IDs that are not three capital letters are refused (empty).
std::vector<std::uint8_t> BuildEdid(const EdidDescription& description);

// True when every complete 128-byte block sums to 0 modulo 256.
bool EdidChecksumsValid(std::span<const std::uint8_t> edid);

// The 18-byte detailed timing descriptor of a mode (reduced blanking).
void WriteDetailedTiming(const EdidMode& mode, std::uint16_t width_mm, std::uint16_t height_mm,
                         std::span<std::uint8_t, 18> out);

}  // namespace ovra::sim
