// Records of the mode operations: the mode table (98), the rotation (129) and
// scaling (116) queries of a mode, and the custom modes: add (126), list (124),
// remove (127) and the detailed timing of one (125).
#pragma once

#include "driver_abi/display_config_driver.h"
#include "driver_abi/operations.h"

namespace ovra {

// What a configuration entry of a mode table request asks for.
enum ModeRequest : ULONG {
  kModeRequestNone = 0,       // the entry carries no mode
  kModeRequestFixed = 1,      // the entry carries a fixed mode
  kModeRequestListModes = 3,  // list the modes of this entry's display
};

inline constexpr std::size_t kMaxModeTableEntries = 1000;
inline constexpr std::size_t kMaxCustomModeEntries = 1000;

// One mode of the table (56 bytes).
struct ModeTableEntry {
  LeU16 width;
  LeU16 height;
  LeU16 color_depth;
  LeU16 refresh_rate;
  Reserved<44> reserved0;
  LeU32 scan_type;  // kScanType...
};
OVRA_RECORD_SIZE(ModeTableEntry, 56);
OVRA_RECORD_OFFSET(ModeTableEntry, color_depth, 4);
OVRA_RECORD_OFFSET(ModeTableEntry, refresh_rate, 6);
OVRA_RECORD_OFFSET(ModeTableEntry, scan_type, 52);

// One mode of the table, its other bytes zero.
inline ModeTableEntry ModeTableEntryOf(ULONG width, ULONG height, ULONG color_depth,
                                       ULONG refresh_rate, bool interlaced) {
  ModeTableEntry entry{};
  entry.width = static_cast<USHORT>(width);
  entry.height = static_cast<USHORT>(height);
  entry.color_depth = static_cast<USHORT>(color_depth);
  entry.refresh_rate = static_cast<USHORT>(refresh_rate);
  entry.scan_type = interlaced ? kScanTypeInterlaced : kScanTypeProgressive;
  return entry;
}

// ModeTableRecord — operation 98: a configuration naming the display(s), then
// the modes the driver offers for the entries whose modeRequest is 3.
struct ModeTableRecord {
  ConfigurationRecord configuration;
  Reserved<56> reserved0;
  LeU32 mode_count;  // at most kMaxModeTableEntries
  LeArray<ModeTableEntry, kMaxModeTableEntries> modes;
  Reserved<4> reserved1;
};
OVRA_RECORD_SIZE(ModeTableRecord, kModeTableRecordSize);
OVRA_RECORD_OFFSET(ModeTableRecord, mode_count, 424);
OVRA_RECORD_OFFSET(ModeTableRecord, modes, 428);

// Rotation mask bits of the driver.
enum RotationMaskBit : ULONG {
  kRotationMaskPortrait = 1,
  kRotationMaskLandscapeFlipped = 2,
  kRotationMaskPortraitFlipped = 4,
  kRotationMaskLandscape = 8,
};

struct RotationQueryEntry {
  LeU32 width;
  LeU32 height;
  LeU32 display_id;
  Reserved<4> reserved0;
  LeU32 supported_rotations;  // out: RotationMaskBit set
  Reserved<4> reserved1;
};
OVRA_RECORD_SIZE(RotationQueryEntry, 24);
OVRA_RECORD_OFFSET(RotationQueryEntry, display_id, 8);
OVRA_RECORD_OFFSET(RotationQueryEntry, supported_rotations, 16);

inline constexpr ULONG kRotationQueryRequest = 1;

// RotationQueryRecord — operation 129: the rotations each display of a
// configuration supports at the given size.
struct RotationQueryRecord {
  DriverHeader header;
  LeU32 request;  // kRotationQueryRequest
  LeU32 configuration_type;
  Reserved<12> reserved0;
  LeArray<RotationQueryEntry, kMaxConfigDisplays> displays;
  Reserved<4> reserved1;
};
OVRA_RECORD_SIZE(RotationQueryRecord, kSupportedRotationsRecordSize);
OVRA_RECORD_OFFSET(RotationQueryRecord, request, 24);
OVRA_RECORD_OFFSET(RotationQueryRecord, configuration_type, 28);
OVRA_RECORD_OFFSET(RotationQueryRecord, displays, 44);

// ScalingQueryRecord — operation 116: the scalings of one display at one mode
// within a configuration. The mask uses the record scaling codes (RecordScaling).
struct ScalingQueryRecord {
  DriverHeader header;
  Reserved<16> reserved0;
  LeU32 configuration_type;
  LeU32 second_display;  // 1: the display is the configuration's second
  LeU32 third_display;   // 1: ... its third
  Reserved<4> reserved1;
  LeU32 primary_display;  // 1: ... its primary
  LeU32 display_id;
  LeU16 width;
  LeU16 height;
  LeU16 refresh_rate;
  LeU16 color_depth;
  Reserved<8> reserved2;
  LeU16 interlaced;  // 1 interlaced
  Reserved<6> reserved3;
  LeU32 supported_scalings;  // out
  Reserved<52> reserved4;
};
OVRA_RECORD_SIZE(ScalingQueryRecord, kSupportedScalingsRecordSize);
OVRA_RECORD_OFFSET(ScalingQueryRecord, configuration_type, 40);
OVRA_RECORD_OFFSET(ScalingQueryRecord, second_display, 44);
OVRA_RECORD_OFFSET(ScalingQueryRecord, third_display, 48);
OVRA_RECORD_OFFSET(ScalingQueryRecord, primary_display, 56);
OVRA_RECORD_OFFSET(ScalingQueryRecord, display_id, 60);
OVRA_RECORD_OFFSET(ScalingQueryRecord, width, 64);
OVRA_RECORD_OFFSET(ScalingQueryRecord, color_depth, 70);
OVRA_RECORD_OFFSET(ScalingQueryRecord, interlaced, 80);
OVRA_RECORD_OFFSET(ScalingQueryRecord, supported_scalings, 88);

// A mode as the custom mode records carry it (20 bytes).
struct BasicModeBlock {
  LeU32 color_depth;
  LeU32 interlaced;  // 1 interlaced, 0 progressive
  LeU32 refresh_rate;
  LeU32 width;
  LeU32 height;
  friend bool operator==(const BasicModeBlock& a, const BasicModeBlock& b) {
    return a.color_depth.Get() == b.color_depth.Get() && a.interlaced.Get() == b.interlaced.Get() &&
           a.refresh_rate.Get() == b.refresh_rate.Get() && a.width.Get() == b.width.Get() &&
           a.height.Get() == b.height.Get();
  }
};
OVRA_RECORD_SIZE(BasicModeBlock, 20);
OVRA_RECORD_OFFSET(BasicModeBlock, refresh_rate, 8);
OVRA_RECORD_OFFSET(BasicModeBlock, height, 16);

// A detailed timing (72 bytes).
struct TimingBlock {
  LeU32 color_depth;
  LeU32 interlaced;  // 1/0
  LeU32 horizontal_active;
  LeU32 horizontal_front_porch;
  LeU32 horizontal_back_porch;
  LeU32 horizontal_sync_width;
  LeU32 horizontal_sync_polarity;  // 1: positive
  Reserved<12> reserved0;
  LeU32 vertical_active;
  LeU32 vertical_front_porch;
  LeU32 vertical_back_porch;
  LeU32 vertical_sync_width;
  LeU32 vertical_sync_polarity;
  Reserved<4> reserved1;
  LeF64 vertical_refresh;  // hundredths of Hz
};
OVRA_RECORD_SIZE(TimingBlock, 72);
OVRA_RECORD_OFFSET(TimingBlock, horizontal_active, 8);
OVRA_RECORD_OFFSET(TimingBlock, horizontal_sync_polarity, 24);
OVRA_RECORD_OFFSET(TimingBlock, vertical_active, 40);
OVRA_RECORD_OFFSET(TimingBlock, vertical_sync_polarity, 56);
OVRA_RECORD_OFFSET(TimingBlock, vertical_refresh, 64);

enum CustomModeKind : ULONG {
  kCustomModeBasic = 1,
  kCustomModeDetailedTiming = 2,
};

// Why the driver refused a custom mode (header.driver_error_code of operation 126).
enum CustomModeDriverError : ULONG {
  kCustomModeErrorInvalidParameter = 21,
  kCustomModeErrorExistingBasicMode = 22,
  kCustomModeErrorExistingBasicModeListed = 23,  // an existing mode of the display's own list
  kCustomModeErrorExistingDetailedMode = 24,
  kCustomModeErrorOutOfBandwidth = 25,
  kCustomModeErrorInsufficientMemory = 26,
  kCustomModeErrorInvalidPanelRefreshRate = 27,
};

inline constexpr ULONG kCustomModeBasicMarker = 1;  // the field at 72 of a basic mode

// CustomModeRecord — operation 126 (write): one custom mode to add.
struct CustomModeRecord {
  DriverHeader header;  // driver_error_code: CustomModeDriverError on refusal
  LeU32 display_id;
  LeU32 kind;             // CustomModeKind
  LeI32 force;            // non-zero: add even when the driver would refuse a duplicate
  BasicModeBlock mode;    // kind 1
  LeU32 timing_standard;  // kind 1: CUSTOMMODE_TIMING_STANDARD
  LeU32 underscan;        // kind 1: tenths of a percent
  Reserved<8> reserved0;
  LeU32 basic_marker;  // kind 1: kCustomModeBasicMarker
  Reserved<4> reserved1;
  TimingBlock timing;  // kind 2
  Reserved<24> reserved2;
};
OVRA_RECORD_SIZE(CustomModeRecord, kCustomModeRecordSize);
OVRA_RECORD_OFFSET(CustomModeRecord, display_id, 24);
OVRA_RECORD_OFFSET(CustomModeRecord, kind, 28);
OVRA_RECORD_OFFSET(CustomModeRecord, force, 32);
OVRA_RECORD_OFFSET(CustomModeRecord, mode, 36);
OVRA_RECORD_OFFSET(CustomModeRecord, timing_standard, 56);
OVRA_RECORD_OFFSET(CustomModeRecord, underscan, 60);
OVRA_RECORD_OFFSET(CustomModeRecord, basic_marker, 72);
OVRA_RECORD_OFFSET(CustomModeRecord, timing, 80);

// Selectors of the custom mode list: a CUSTOM_MODE_TYPE to list, or a removal.
enum CustomModeSelector : ULONG {
  kCustomModeSelectBasic = 0,
  kCustomModeSelectDetailed = 1,
  kCustomModeSelectAll = 2,
  kCustomModeSelectRemove = 4,
};

struct CustomModeListEntry {
  BasicModeBlock mode;
  Reserved<20> reserved0;
};
OVRA_RECORD_SIZE(CustomModeListEntry, 40);

// CustomModeListRecord — operations 124 (read: list) and 127 (write: remove).
struct CustomModeListRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 selector;  // CustomModeSelector
  LeU32 entry_count;
  LeArray<CustomModeListEntry, kMaxCustomModeEntries> entries;
  Reserved<4> reserved0;
};
OVRA_RECORD_SIZE(CustomModeListRecord, kCustomModeListRecordSize);
OVRA_RECORD_OFFSET(CustomModeListRecord, display_id, 24);
OVRA_RECORD_OFFSET(CustomModeListRecord, selector, 28);
OVRA_RECORD_OFFSET(CustomModeListRecord, entry_count, 32);
OVRA_RECORD_OFFSET(CustomModeListRecord, entries, 36);

// CustomTimingRecord — operation 125 (read): the timing of one custom mode.
struct CustomTimingRecord {
  DriverHeader header;
  LeU32 display_id;
  Reserved<4> reserved0;
  BasicModeBlock mode;  // in
  Reserved<20> reserved1;
  TimingBlock timing;  // out
  Reserved<24> reserved2;
};
OVRA_RECORD_SIZE(CustomTimingRecord, kCustomTimingRecordSize);
OVRA_RECORD_OFFSET(CustomTimingRecord, display_id, 24);
OVRA_RECORD_OFFSET(CustomTimingRecord, mode, 32);
OVRA_RECORD_OFFSET(CustomTimingRecord, timing, 72);

}  // namespace ovra
