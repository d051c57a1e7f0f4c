// The preferred timing of an EDID: its first detailed timing descriptor,
// which EDID 1.3 and later make the native mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "com/types.h"

namespace ovra::linux_driver {

struct PreferredTiming {
  std::uint16_t width = 0;
  std::uint16_t height = 0;        // the frame's lines (both fields of an interlaced mode)
  std::uint16_t refresh_rate = 0;  // Hz, rounded; fields per second when interlaced
  bool interlaced = false;
};

// Nothing when the EDID is shorter than its base block or its first
// descriptor is not a timing.
std::optional<PreferredTiming> ReadPreferredTiming(std::span<const BYTE> edid);

}  // namespace ovra::linux_driver
