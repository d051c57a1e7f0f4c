// Every operation code of the Driver Interface Component, and the record size of
// the operations whose records belong to one feature. The accessor, the
// simulated driver and any other driver component read the codes from here.
#pragma once

#include <cstddef>

#include "com/types.h"

namespace ovra {

inline constexpr ULONG kPlatformInfoOperation = 1;
inline constexpr ULONG kConnectorInfoOperation = 22;
inline constexpr ULONG kAdapterRecordOperation = 60;
inline constexpr ULONG kPowerSettingsOperation = 66;
inline constexpr ULONG kMonitorPowerOperation = 68;
inline constexpr ULONG kDisplayConfigOperation = 95;
inline constexpr ULONG kEdidOperation = 96;
inline constexpr ULONG kSupportedConfigListOperation = 97;
inline constexpr ULONG kModeTableOperation = 98;
inline constexpr ULONG kYCbCrOperation = 100;
inline constexpr ULONG kColorSettingsOperation = 102;
inline constexpr ULONG kWideGamutOperation = 103;
inline constexpr ULONG kHdmiFeaturesOperation = 106;
inline constexpr ULONG kI2COperation = 107;
inline constexpr ULONG kAuxOperation = 108;
inline constexpr ULONG kS3DInfoOperation = 110;
inline constexpr ULONG kS3DModeOperation = 111;
inline constexpr ULONG kSwitchableGraphicsOperation = 112;
inline constexpr ULONG kAudioOperation = 115;
inline constexpr ULONG kSupportedScalingsOperation = 116;
inline constexpr ULONG kConnectedDisplayListOperation = 117;
inline constexpr ULONG kColorDefaultsOperation = 119;
inline constexpr ULONG kDataSettingOperation = 120;
inline constexpr ULONG kDriverSettingOperation = 121;
inline constexpr ULONG kGammaRampOperation = 122;
inline constexpr ULONG kFirmwareInfoOperation = 123;
inline constexpr ULONG kCustomModeListOperation = 124;
inline constexpr ULONG kCustomTimingOperation = 125;
inline constexpr ULONG kAddCustomModeOperation = 126;
inline constexpr ULONG kRemoveCustomModesOperation = 127;
inline constexpr ULONG kSupportedRotationsOperation = 129;
inline constexpr ULONG kNarrowGamutOperation = 140;
inline constexpr ULONG kCollageStateOperation = 149;
inline constexpr ULONG kGammaRampExtendedOperation = 163;
inline constexpr ULONG kVirtualDisplayOperation = 173;

// Sizes of the records that belong to one feature each (the accessor passes
// their bytes); the feature's record type asserts its size against these.
inline constexpr std::size_t kAudioSettingsRecordSize = 80;
inline constexpr std::size_t kS3DInfoRecordSize = 600;
inline constexpr std::size_t kS3DModeRecordSize = 64;
inline constexpr std::size_t kHdmiFeaturesRecordSize = 120;
inline constexpr std::size_t kModeTableRecordSize = 56432;
inline constexpr std::size_t kSupportedRotationsRecordSize = 120;
inline constexpr std::size_t kSupportedScalingsRecordSize = 144;
inline constexpr std::size_t kAuxDataRecordSize = 176;
inline constexpr std::size_t kI2CDataRecordSize = 184;
inline constexpr std::size_t kNarrowGamutRecordSize = 40;
inline constexpr std::size_t kCustomModeRecordSize = 176;
inline constexpr std::size_t kCustomModeListRecordSize = 40040;
inline constexpr std::size_t kCustomTimingRecordSize = 168;
inline constexpr std::size_t kColorSettingsRecordSize = 240;
inline constexpr std::size_t kYCbCrSettingsRecordSize = 80;
inline constexpr std::size_t kGammaRampRecordSize = 6176;
inline constexpr std::size_t kWideGamutRecordSize = 88;
inline constexpr std::size_t kVirtualDisplayRecordSize = 552;

}  // namespace ovra
