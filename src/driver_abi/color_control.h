// ColorControlRecord: hue, saturation and the custom color matrix of a
// display, driver operation 102.
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr ULONG kColorRequestHueSaturation = 0;
inline constexpr ULONG kColorRequestCustomMatrix = 1;

inline constexpr ULONG kColorSpaceRgb = 0;
inline constexpr ULONG kColorSpaceYuv = 1;

inline constexpr ULONG kMatrixTargetOverlay = 1;
inline constexpr ULONG kMatrixTargetDisplay = 2;

// Nine floats of a 3x3 matrix; their order is the caller's (see the users).
using ColorMatrix = LeArray<LeF32, 9>;

struct ColorControlRecord {
  DriverHeader header;
  LeU32 display_id;
  Reserved<36> reserved0;
  LeU32 hue_saturation_supported;  // 1 when supported
  LeU32 color_space;
  Reserved<4> reserved1;
  LeU32 request_kind;
  LeF32 hue;  // in the stored hue encoding: 300 is sent as 0xFF2C
  LeF32 saturation;
  LeI32 matrix_enable;  // VARIANT_BOOL sign-extended
  LeU32 matrix_target;
  ColorMatrix matrix601;  // column by column: (i, j) at 4i + 12j
  ColorMatrix matrix709;
  Reserved<72> reserved2;
};
OVRA_RECORD_SIZE(ColorControlRecord, kColorSettingsRecordSize);
OVRA_RECORD_OFFSET(ColorControlRecord, display_id, 24);
OVRA_RECORD_OFFSET(ColorControlRecord, hue_saturation_supported, 64);
OVRA_RECORD_OFFSET(ColorControlRecord, color_space, 68);
OVRA_RECORD_OFFSET(ColorControlRecord, request_kind, 76);
OVRA_RECORD_OFFSET(ColorControlRecord, hue, 80);
OVRA_RECORD_OFFSET(ColorControlRecord, saturation, 84);
OVRA_RECORD_OFFSET(ColorControlRecord, matrix_enable, 88);
OVRA_RECORD_OFFSET(ColorControlRecord, matrix_target, 92);
OVRA_RECORD_OFFSET(ColorControlRecord, matrix601, 96);
OVRA_RECORD_OFFSET(ColorControlRecord, matrix709, 132);
OVRA_RECORD_OFFSET(ColorControlRecord, reserved2, 168);

}  // namespace ovra
