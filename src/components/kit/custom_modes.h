// What both driver components share about custom modes (operations 124-127):
// the block a custom mode is listed with, when two are the same mode, and
// which of a display's custom modes a selector names.
#pragma once

#include "driver_abi/mode_records.h"

namespace ovra::kit {

// The basic mode block a custom mode is listed and asked for with.
inline BasicModeBlock CustomModeBlock(ULONG width, ULONG height, ULONG refresh_rate,
                                      bool interlaced, ULONG color_depth) {
  BasicModeBlock block{};
  block.color_depth = color_depth;
  block.interlaced = interlaced ? 1u : 0u;
  block.refresh_rate = refresh_rate;
  block.width = width;
  block.height = height;
  return block;
}

// The same mode whatever the color depth: a custom mode is one per size, rate
// and scan.
inline bool SameCustomMode(const BasicModeBlock& a, const BasicModeBlock& b) {
  return a.width == b.width && a.height == b.height && a.refresh_rate == b.refresh_rate &&
         a.interlaced == b.interlaced;
}

// The color depths a custom mode may name.
inline bool ValidCustomModeDepth(ULONG depth) {
  return depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// An add-custom-mode request (operation 126) either component can take: a
// basic mode with its marker, a known timing standard, an underscan of at
// most 15.0 and a sane size and rate, or a detailed timing with its sync
// widths and a rate of 1 to 1000 Hz (in hundredths). Anything else is refused
// with kCustomModeErrorInvalidParameter.
inline bool ValidCustomModeRequest(const CustomModeRecord& record) {
  if (record.kind == kCustomModeBasic) {
    const BasicModeBlock& b = record.mode;
    return record.basic_marker == kCustomModeBasicMarker && record.timing_standard <= 3 &&
           record.underscan <= 150 && b.width != 0 && b.height != 0 && b.refresh_rate != 0 &&
           b.width <= 16384 && b.height <= 16384 && b.refresh_rate <= 1000 && b.interlaced <= 1 &&
           ValidCustomModeDepth(b.color_depth);
  }
  if (record.kind != kCustomModeDetailedTiming) return false;
  const TimingBlock& t = record.timing;
  const double refresh = t.vertical_refresh.Get();
  return t.horizontal_active != 0 && t.vertical_active != 0 && t.horizontal_active <= 16384 &&
         t.vertical_active <= 16384 && refresh >= 100.0 && refresh <= 100000.0 &&
         t.interlaced <= 1 && ValidCustomModeDepth(t.color_depth) && t.horizontal_sync_width != 0 &&
         t.vertical_sync_width != 0;
}

// True when `selector` takes a custom mode that is `detailed` (made from a
// detailed timing) or not; an unknown selector takes none.
inline bool CustomModeSelected(ULONG selector, bool detailed) {
  switch (selector) {
    case kCustomModeSelectBasic:
      return !detailed;
    case kCustomModeSelectDetailed:
      return detailed;
    case kCustomModeSelectAll:
      return true;
    default:
      return false;
  }
}

}  // namespace ovra::kit
