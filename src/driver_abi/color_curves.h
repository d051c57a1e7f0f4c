// ColorCurvesRecord: the 96 data bytes of a display's stored "<id>ColorEx"
// data setting (operation 120, selector 9). It has no driver header.
#pragma once

#include "com/le.h"

namespace ovra {

inline constexpr std::size_t kColorCurvesRecordSize = 96;

struct RgbValues {
  LeI32 red;
  LeI32 green;
  LeI32 blue;
};
OVRA_RECORD_SIZE(RgbValues, 12);

struct ColorCurvesRecord {
  RgbValues gamma;  // hundredths
  RgbValues brightness;
  RgbValues contrast;
  RgbValues saturation;  // three equal values, owned by the saturation object
  LeU32 hue;             // encoded by the hue object
  LeU32 wide_gamut;      // expansion level, encoded by the gamut object
  Reserved<40> reserved0;
};
OVRA_RECORD_SIZE(ColorCurvesRecord, kColorCurvesRecordSize);
OVRA_RECORD_OFFSET(ColorCurvesRecord, gamma, 0);
OVRA_RECORD_OFFSET(ColorCurvesRecord, brightness, 12);
OVRA_RECORD_OFFSET(ColorCurvesRecord, contrast, 24);
OVRA_RECORD_OFFSET(ColorCurvesRecord, saturation, 36);
OVRA_RECORD_OFFSET(ColorCurvesRecord, hue, 48);
OVRA_RECORD_OFFSET(ColorCurvesRecord, wide_gamut, 52);

}  // namespace ovra
