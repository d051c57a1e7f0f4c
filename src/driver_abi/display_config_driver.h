// Display configuration records: the driver's 440-byte form of operation 95,
// the server's 368-byte ConfigurationRecord, the supported-configuration reply
// of operation 97, and the tables of configuration types both sides share.
#pragma once

#include "driver_abi/collage_record.h"

namespace ovra {

inline constexpr std::size_t kMaxConfigDisplays = 3;

// Configuration types (one bit each).
enum ConfigurationType : ULONG {
  kConfigSingle = 1,
  kConfigDualAsSingle = 2,  // two displays that the configuration object shows as one
  kConfigClone = 4,
  kConfigExtended = 8,
  kConfigExtendedTriple = 16,
  kConfigCloneTriple = 32,
  kConfigQuadA = 64,
  kConfigQuadB = 128,
  kConfigCollageHorizontal = 256,
  kConfigCollageVertical = 512,
  kConfigCollageHorizontalTriple = 1024,
  kConfigCollageVerticalTriple = 2048,
};
inline constexpr ULONG kCollageTypeMask = 0xF00;
inline constexpr ULONG kCollageHorizontalMask = 0x500;
inline constexpr ULONG kCollageVerticalMask = 0xA00;
// Types whose displays each show their own source.
inline constexpr ULONG kSeparateSourceTypeMask = 0x58;

// Number of displays a configuration type uses; 0 for an unknown type.
constexpr ULONG DisplayCountForType(ULONG type) {
  switch (type) {
    case 1:
      return 1;
    case 2:
    case 4:
    case 8:
    case 256:
    case 512:
      return 2;
    case 16:
    case 32:
    case 1024:
    case 2048:
      return 3;
    case 64:
    case 128:
      return 4;
    default:
      return 0;
  }
}
constexpr bool IsCollageType(ULONG type) { return (type & kCollageTypeMask) != 0; }
// Source index of the display at `position` in a read record.
constexpr ULONG SourceIndexFor(ULONG type, ULONG position) {
  return (type & kSeparateSourceTypeMask) ? position : 0;
}

// Rotation and scaling codes as the records carry them.
enum RecordRotation : ULONG {
  kRecordRotationPortrait = 1,
  kRecordRotationLandscapeFlipped = 2,
  kRecordRotationPortraitFlipped = 4,
  kRecordRotationLandscape = 8,
};
enum RecordScaling : ULONG {
  kRecordScalingCenter = 1,
  kRecordScalingFullScreen = 2,
  kRecordScalingMaintainAspectRatio = 4,
  kRecordScalingCustom = 8,
  kRecordScalingMaintainDisplay = 64,
};
inline constexpr ULONG kScanTypeProgressive = 1;
inline constexpr ULONG kScanTypeInterlaced = 2;

// One display of the driver record (72 bytes, at 32 + 72·i).
struct DriverConfigurationEntry {
  LeU32 display_id;
  Reserved<8> reserved0;
  LeU32 pass_through1;
  Reserved<4> reserved1;
  LeU32 pass_through2;
  LeU32 pass_through3;
  LeU16 width;
  LeU16 height;
  LeU16 refresh_rate;
  LeU16 color_depth;
  Reserved<8> reserved2;
  LeU16 interlaced;  // 1 interlaced, 0 progressive
  Reserved<2> reserved3;
  LeI32 left;
  LeI32 right;
  LeI32 top;
  LeI32 bottom;
  Reserved<8> reserved4;
};
OVRA_RECORD_SIZE(DriverConfigurationEntry, 72);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, pass_through1, 12);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, pass_through2, 20);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, pass_through3, 24);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, width, 28);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, color_depth, 34);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, interlaced, 44);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, left, 48);
OVRA_RECORD_OFFSET(DriverConfigurationEntry, bottom, 60);

// DriverConfigurationRecord — the wire record of operation 95.
//   +0 header | +24 type | +32 entries[3] (72 each) | +316 rotation[4]
//   +332 scaling[4] | +348 custom X[4] | +364 custom Y[4] | +392 collage
struct DriverConfigurationRecord {
  DriverHeader header;
  LeU32 configuration_type;
  Reserved<4> reserved0;
  LeArray<DriverConfigurationEntry, kMaxConfigDisplays> entries;
  Reserved<68> reserved1;
  LeArray<LeU32, 4> rotation;
  LeArray<LeU32, 4> scaling;
  LeArray<LeU32, 4> custom_scaling_x;
  LeArray<LeU32, 4> custom_scaling_y;
  Reserved<12> reserved2;
  CollageRecord collage;
  Reserved<4> reserved3;
};
OVRA_RECORD_SIZE(DriverConfigurationRecord, 440);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, configuration_type, 24);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, entries, 32);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, entries.items[1].display_id, 104);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, entries.items[2].bottom, 236);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, rotation, 316);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, scaling, 332);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, custom_scaling_x, 348);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, custom_scaling_y, 364);
OVRA_RECORD_OFFSET(DriverConfigurationRecord, collage, 392);

// One display of the server's record (92 bytes, at 84 + 92·i).
struct ConfigurationEntry {
  LeU32 source_index;
  LeU32 display_id;
  LeU32 display_number;  // 1 primary, 2 second, 3 third
  LeU32 mode_request;    // 1: the entry carries a mode
  LeU16 width;
  LeU16 height;
  LeU16 color_depth;
  LeU16 refresh_rate;
  LeU16 rotation;  // RecordRotation
  Reserved<6> reserved0;
  LeU16 scaling;  // RecordScaling
  LeU16 custom_scaling_x;
  LeU16 custom_scaling_y;
  Reserved<18> reserved1;
  LeU32 pass_through1;
  LeU32 pass_through2;
  LeU32 pass_through3;
  LeU32 scan_type;  // kScanType...
  LeI32 left;
  LeI32 right;
  LeI32 top;
  LeI32 bottom;
  Reserved<4> reserved2;
};
OVRA_RECORD_SIZE(ConfigurationEntry, 92);
OVRA_RECORD_OFFSET(ConfigurationEntry, display_id, 4);
OVRA_RECORD_OFFSET(ConfigurationEntry, display_number, 8);
OVRA_RECORD_OFFSET(ConfigurationEntry, mode_request, 12);
OVRA_RECORD_OFFSET(ConfigurationEntry, width, 16);
OVRA_RECORD_OFFSET(ConfigurationEntry, color_depth, 20);
OVRA_RECORD_OFFSET(ConfigurationEntry, refresh_rate, 22);
OVRA_RECORD_OFFSET(ConfigurationEntry, rotation, 24);
OVRA_RECORD_OFFSET(ConfigurationEntry, scaling, 32);
OVRA_RECORD_OFFSET(ConfigurationEntry, custom_scaling_y, 36);
OVRA_RECORD_OFFSET(ConfigurationEntry, pass_through1, 56);
OVRA_RECORD_OFFSET(ConfigurationEntry, scan_type, 68);
OVRA_RECORD_OFFSET(ConfigurationEntry, left, 72);
OVRA_RECORD_OFFSET(ConfigurationEntry, bottom, 84);

// ConfigurationRecord — what GetDisplayConfig fills and SetDisplayConfig takes.
struct ConfigurationRecord {
  DriverHeader header;  // status 0 after a successful read, 1 when it failed
  LeI32 result_code;    // the driver's result code when a read failed
  LeU32 display_count;
  LeU32 configuration_type;
  Reserved<4> reserved0;
  CollageRecord collage;
  LeArray<ConfigurationEntry, kMaxConfigDisplays> entries;
  Reserved<8> reserved1;
};
OVRA_RECORD_SIZE(ConfigurationRecord, 368);
OVRA_RECORD_OFFSET(ConfigurationRecord, result_code, 24);
OVRA_RECORD_OFFSET(ConfigurationRecord, display_count, 28);
OVRA_RECORD_OFFSET(ConfigurationRecord, configuration_type, 32);
OVRA_RECORD_OFFSET(ConfigurationRecord, collage, 40);
OVRA_RECORD_OFFSET(ConfigurationRecord, entries, 84);
OVRA_RECORD_OFFSET(ConfigurationRecord, entries.items[2], 268);

// Reply of operation 97. `array_handle` is a SAFEARRAY* owned by the caller
// after a successful read: a one-dimensional VT_UI4 array of 4·entry_count
// elements, read as `entry_count` SupportedConfigEntry records of 16 bytes.
struct SupportedConfigReply {
  LeU64 array_handle;
  LeU32 unused;
  LeU32 entry_count;
};
OVRA_RECORD_SIZE(SupportedConfigReply, 16);
OVRA_RECORD_OFFSET(SupportedConfigReply, array_handle, 0);
OVRA_RECORD_OFFSET(SupportedConfigReply, unused, 8);
OVRA_RECORD_OFFSET(SupportedConfigReply, entry_count, 12);

struct SupportedConfigEntry {
  LeU32 configuration_type;
  LeArray<LeU32, kMaxConfigDisplays> display_ids;  // beyond the type's count: not read
};
OVRA_RECORD_SIZE(SupportedConfigEntry, 16);
OVRA_RECORD_OFFSET(SupportedConfigEntry, display_ids, 4);

}  // namespace ovra
