// The display's stored color record ("<id>ColorEx") as the color objects share
// it: the encodings of hue, saturation and the wide gamut level, the record
// the curves load, and the record the other features update.
#pragma once

#include "api/internal/di_accessor.h"
#include "api/internal/qvl_registry.h"
#include "driver_abi/color_curves.h"

namespace ovra {

// A hue up to 255 is stored as itself, above as (h & 0xFF) | 0xFF00: 300 is 0xFF2C.
constexpr ULONG EncodeHue(LONG hue) {
  return hue > 255 ? (static_cast<ULONG>(hue) & 0xFF) | 0xFF00 : static_cast<ULONG>(hue);
}
constexpr LONG DecodeHue(ULONG stored) {
  return ((stored >> 8) & 0xFF) == 0xFF ? static_cast<LONG>(stored & 0xFF) + 256
                                        : static_cast<LONG>(stored);
}
// A stored value above 100 is a byte-sized negative: 206 is -50.
constexpr LONG DecodeSaturation(LONG stored) { return stored > 100 ? stored - 256 : stored; }

// Level 5 (no expansion) is stored as 5, another level with bit 7 set: 3 is 0x83.
constexpr ULONG EncodeWideGamutLevel(ULONG level) { return level == 5 ? level : level | 0x80; }
constexpr ULONG DecodeWideGamutLevel(ULONG stored) { return stored & 0x7F; }

// The curves' record: the stored one, else all-zero with the brightness,
// contrast and gamma defaults in every channel — the settings registry's when
// all three can be read, otherwise the driver's default record.
ColorCurvesRecord LoadCurvesRecord(IDIAccessor* accessor, IQVLRegistry* registry, ULONG display_id);

// The start of an update by hue, saturation or wide gamut: the stored record
// through the settings registry, else a record of defaults (the registry's
// brightness, contrast and gamma up to the first that fails, which takes the
// driver's value; contrast outside 40..100 becomes 50, gamma outside 40..500
// becomes 100). `stored` tells which.
struct StoredColor {
  ColorCurvesRecord record{};
  bool stored = false;
};
StoredColor LoadStoredColorForUpdate(IDIAccessor* accessor, IQVLRegistry* registry,
                                     ULONG display_id);

inline void FillChannels(RgbValues& channels, LONG value) {
  channels.red = value;
  channels.green = value;
  channels.blue = value;
}

}  // namespace ovra
