// The code tables between the type library's mode enumerations (MODE_ROTATION,
// MODE_SCALING, MODE_BPP values) and the codes the driver records carry, for
// single codes and for the supported-rotation and supported-scaling masks.
#pragma once

#include <array>

#include "driver_abi/display_config_driver.h"

namespace ovra {

// MODE_ROTATION and MODE_SCALING values of the type library.
inline constexpr ULONG kModeRotationLandscape = 1;
inline constexpr ULONG kModeRotationPortrait = 2;
inline constexpr ULONG kModeRotationLandscapeFlipped = 4;
inline constexpr ULONG kModeRotationPortraitFlipped = 8;
inline constexpr ULONG kModeScalingMaintainDisplay = 1;
inline constexpr ULONG kModeScalingCenter = 2;
inline constexpr ULONG kModeScalingMaintainAspectRatio = 4;
inline constexpr ULONG kModeScalingFullScreen = 8;
inline constexpr ULONG kModeScalingCustom = 16;

namespace mode_code_detail {

struct CodeRow {
  ULONG mode;
  ULONG record;
};

inline constexpr std::array<CodeRow, 4> kRotationRows = {{
    {kModeRotationLandscape, kRecordRotationLandscape},
    {kModeRotationPortrait, kRecordRotationPortrait},
    {kModeRotationLandscapeFlipped, kRecordRotationLandscapeFlipped},
    {kModeRotationPortraitFlipped, kRecordRotationPortraitFlipped},
}};

inline constexpr std::array<CodeRow, 5> kScalingRows = {{
    {kModeScalingMaintainDisplay, kRecordScalingMaintainDisplay},
    {kModeScalingCenter, kRecordScalingCenter},
    {kModeScalingMaintainAspectRatio, kRecordScalingMaintainAspectRatio},
    {kModeScalingFullScreen, kRecordScalingFullScreen},
    {kModeScalingCustom, kRecordScalingCustom},
}};

template <std::size_t N>
constexpr ULONG RecordFromMode(const std::array<CodeRow, N>& rows, ULONG mode, ULONG fallback) {
  for (const CodeRow& row : rows)
    if (row.mode == mode) return row.record;
  return fallback;
}

template <std::size_t N>
constexpr ULONG ModeFromRecord(const std::array<CodeRow, N>& rows, ULONG record, ULONG fallback) {
  for (const CodeRow& row : rows)
    if (row.record == record) return row.mode;
  return fallback;
}

// A mask of record codes as a mask of mode values.
template <std::size_t N>
constexpr ULONG ModeMaskFromRecordMask(const std::array<CodeRow, N>& rows, ULONG mask) {
  ULONG modes = 0;
  for (const CodeRow& row : rows)
    if (mask & row.record) modes |= row.mode;
  return modes;
}

constexpr ULONG StandardDepth(ULONG depth) {
  return depth == 8 || depth == 16 || depth == 32 ? depth : 32;
}

}  // namespace mode_code_detail

// Unknown values map as the configuration objects expect: rotation to
// landscape, scaling to maintain-display-scaling, depth to 32.
constexpr ULONG RecordRotationFromModeRotation(ULONG mode_rotation) {
  return mode_code_detail::RecordFromMode(mode_code_detail::kRotationRows, mode_rotation,
                                          kRecordRotationLandscape);
}
constexpr ULONG ModeRotationFromRecordRotation(ULONG record_rotation) {
  return mode_code_detail::ModeFromRecord(mode_code_detail::kRotationRows, record_rotation,
                                          kModeRotationLandscape);
}
constexpr ULONG RecordScalingFromModeScaling(ULONG mode_scaling) {
  return mode_code_detail::RecordFromMode(mode_code_detail::kScalingRows, mode_scaling,
                                          kRecordScalingMaintainDisplay);
}
constexpr ULONG ModeScalingFromRecordScaling(ULONG record_scaling) {
  return mode_code_detail::ModeFromRecord(mode_code_detail::kScalingRows, record_scaling,
                                          kModeScalingMaintainDisplay);
}
constexpr ULONG ModeBppFromRecordColorDepth(ULONG color_depth) {
  return mode_code_detail::StandardDepth(color_depth);
}
constexpr ULONG RecordColorDepthFromModeBpp(ULONG mode_bpp) {
  return mode_code_detail::StandardDepth(mode_bpp);
}
// The driver's supported-rotation mask (record rotation codes) as MODE_ROTATION bits.
constexpr ULONG ModeRotationsFromRotationMask(ULONG mask) {
  return mode_code_detail::ModeMaskFromRecordMask(mode_code_detail::kRotationRows, mask);
}
// The driver's supported-scaling mask (record scaling codes) as MODE_SCALING bits.
constexpr ULONG ModeScalingsFromScalingMask(ULONG mask) {
  return mode_code_detail::ModeMaskFromRecordMask(mode_code_detail::kScalingRows, mask);
}

}  // namespace ovra
