// The timings an EDID names: its detailed timing descriptors (the first is
// the native mode from EDID 1.3 on, and a CTA-861 extension adds more), its
// standard timings and its established timings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "com/types.h"

namespace ovra::linux_driver {

struct EdidTiming {
  std::uint16_t width = 0;
  std::uint16_t height = 0;        // the frame's lines (both fields of an interlaced mode)
  std::uint16_t refresh_rate = 0;  // Hz, rounded; fields per second when interlaced
  bool interlaced = false;
};

// The first detailed timing descriptor. Nothing when the EDID is shorter than
// its base block or its first descriptor is not a timing.
std::optional<EdidTiming> ReadPreferredTiming(std::span<const BYTE> edid);

// Every timing of the base block and of its CTA-861 extension blocks, in that
// order (detailed, standard, established); what does not parse is skipped.
std::vector<EdidTiming> ReadEdidTimings(std::span<const BYTE> edid);

}  // namespace ovra::linux_driver
