// Stereo 3D records: the capabilities of driver operation 110 and the mode
// request of operation 111, with the driver error codes both report.
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr std::size_t kMaxS3DCapabilities = 20;
inline constexpr ULONG kS3DFormatNone = 63;     // no stereo format active
inline constexpr BYTE kS3DModeRequestTag = 32;  // always sent at +52

// Driver error codes (header +8).
inline constexpr ULONG kS3DErrorInvalidFormat = 33;
inline constexpr ULONG kS3DErrorInvalidMonitor = 34;
inline constexpr ULONG kS3DErrorInUse = 35;  // another process holds the stereo mode
inline constexpr ULONG kS3DErrorNotPrimary = 36;
inline constexpr ULONG kS3DErrorInvalidGraphicsMode = 37;

struct S3DCapabilityEntry {
  LeU32 width;
  LeU32 height;
  LeU32 refresh_rate;
  Reserved<4> reserved0;
  LeU32 interlaced;
  LeU32 monitor_formats;  // bit f: S3D_FORMAT f
  LeU32 graphics_formats;
};
OVRA_RECORD_SIZE(S3DCapabilityEntry, 28);
OVRA_RECORD_OFFSET(S3DCapabilityEntry, interlaced, 16);
OVRA_RECORD_OFFSET(S3DCapabilityEntry, monitor_formats, 20);
OVRA_RECORD_OFFSET(S3DCapabilityEntry, graphics_formats, 24);

struct S3DInfoRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU16 lr_frames_supported;
  Reserved<2> reserved0;
  LeU32 capability_count;  // at most kMaxS3DCapabilities
  LeArray<S3DCapabilityEntry, kMaxS3DCapabilities> capabilities;
  LeU32 active_format;
};
OVRA_RECORD_SIZE(S3DInfoRecord, kS3DInfoRecordSize);
OVRA_RECORD_OFFSET(S3DInfoRecord, display_id, 24);
OVRA_RECORD_OFFSET(S3DInfoRecord, lr_frames_supported, 28);
OVRA_RECORD_OFFSET(S3DInfoRecord, capability_count, 32);
OVRA_RECORD_OFFSET(S3DInfoRecord, capabilities, 36);
OVRA_RECORD_OFFSET(S3DInfoRecord, active_format, 596);

struct S3DModeRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 process_id;
  LeI32 enable;  // -1 on, 0 off
  LeU32 format;
  LeU32 width;
  LeU32 height;
  LeU32 refresh_rate;
  LeU8 request_tag;
  Reserved<3> reserved0;
  LeU32 interlaced;
  Reserved<4> reserved1;
};
OVRA_RECORD_SIZE(S3DModeRecord, kS3DModeRecordSize);
OVRA_RECORD_OFFSET(S3DModeRecord, display_id, 24);
OVRA_RECORD_OFFSET(S3DModeRecord, process_id, 28);
OVRA_RECORD_OFFSET(S3DModeRecord, enable, 32);
OVRA_RECORD_OFFSET(S3DModeRecord, format, 36);
OVRA_RECORD_OFFSET(S3DModeRecord, width, 40);
OVRA_RECORD_OFFSET(S3DModeRecord, height, 44);
OVRA_RECORD_OFFSET(S3DModeRecord, refresh_rate, 48);
OVRA_RECORD_OFFSET(S3DModeRecord, request_tag, 52);
OVRA_RECORD_OFFSET(S3DModeRecord, interlaced, 56);

}  // namespace ovra
