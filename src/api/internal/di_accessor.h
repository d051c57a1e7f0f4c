// IDIAccessor: the driver accessor, the only caller of the Driver Interface
// Component. One method per driver operation, in the interface's fixed order.
// Every method takes its own record type; the bytes and their size are handed to
// the component inside the accessor, so a call with another record does not compile.
#pragma once

#include <cstddef>
#include <string_view>

#include "com/dispatch.h"
#include "com/safearray.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/audio_settings.h"
#include "driver_abi/color_control.h"
#include "driver_abi/color_curves.h"
#include "driver_abi/color_defaults.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/data_channel_records.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/firmware_info.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/gamut.h"
#include "driver_abi/hdmi_infoframe.h"
#include "driver_abi/mode_records.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"
#include "driver_abi/output_format.h"
#include "driver_abi/platform_info.h"
#include "driver_abi/power_settings.h"
#include "driver_abi/s3d_records.h"
#include "driver_abi/switchable_graphics.h"
#include "driver_abi/virtual_display_record.h"

namespace ovra {

inline constexpr CLSID CLSID_DIAccessor = MakeGuid("{E5C4250B-754B-4FE0-92A1-6720D6167B4A}");

// Every method of IDIAccessor, in the interface's order: CALL(name, (parameters))
// for a method with rules of its own (described beside it), RECORD(name, kind,
// operation, record type) for one that passes a feature's record to one operation
// as it stands. The interface, the accessor and the test fakes expand this one
// list, so a method is written once.
#define OVRA_DI_ACCESSOR_METHODS(CALL, RECORD)                                                     \
  /* Operation 117; kept copy. */                                                                  \
  CALL(GetConnectedDisplayList, (ConnectedDisplayListRecord * record))                             \
  /* Operation 60; kept copy, refreshed even by a failed read. */                                  \
  CALL(GetAdapterRecord, (AdapterRecord * record))                                                 \
  CALL(GetPlatformInfo, (PlatformInfoRecord * record))                                             \
  /* Operation 121 write of a copy: the caller's record is not changed. */                         \
  CALL(SetDriverSetting, (DriverSettingRecord record))                                             \
  CALL(GetDisplayConnectorInfo, (ConnectorInfoRecord * record))                                    \
  /* Operation 95, translated from the driver's record; kept copy. A failed read leaves status 1   \
   * and the driver's result code in `record`. */                                                  \
  CALL(GetDisplayConfig, (ConfigurationRecord * record))                                           \
  /* Operation 95, translated to the driver's record; the reply's status byte is copied back into  \
   * `record`. */                                                                                  \
  CALL(SetDisplayConfig, (ConfigurationRecord * record))                                           \
  /* Operation 97; kept copy. The caller receives its own copy of the array (VT_UI4, four values   \
   * per entry) and owns it. */                                                                    \
  CALL(GetSupportedConfigList, (SupportedConfigReply * record))                                    \
  CALL(GetDriverSetting, (DriverSettingRecord * record))                                           \
  /* Operation 120 write of a copy: the caller's record is not changed. */                         \
  CALL(SetDriverDataSetting, (DataSettingRecord record))                                           \
  /* One 128-byte EDID block as a new VT_UI1 array. E_FAIL when the read fails, or the status byte \
   * is non-zero; E_INVALIDARG (no driver call) when `block` is neither 0 nor 1. */                \
  CALL(GetEdidBlock, (ULONG display_id, LONG block, SAFEARRAY * *edid))                            \
  RECORD(GetAudioSettings, kRead, kAudioOperation, AudioSettingsRecord)                            \
  RECORD(SetAudioSettings, kWrite, kAudioOperation, AudioSettingsRecord)                           \
  /* Setting "ConnectedStandbyPlatform"; true exactly when the driver stores 1. Always S_OK once   \
   * the component exists; kept copy. */                                                           \
  CALL(GetConnectedStandbyPlatform, (VARIANT_BOOL * connected_standby))                            \
  /* Operation 66 for records whose power source (+24) is 2; kept copy. */                         \
  CALL(GetPowerSettingsSecondary, (PowerSettingsRecord * record))                                  \
  /* Marks both kept power records stale before the write. */                                      \
  CALL(SetPowerSettings, (PowerSettingsRecord * record))                                           \
  /* Operation 66 for any other power source; kept copy. */                                        \
  CALL(GetPowerSettings, (PowerSettingsRecord * record))                                           \
  RECORD(GetS3DInfo, kRead, kS3DInfoOperation, S3DInfoRecord)                                      \
  RECORD(SetS3DMode, kWrite, kS3DModeOperation, S3DModeRecord)                                     \
  /* Operation 66 without kept copies; marks both kept power records stale first. */               \
  CALL(ReadPowerSettings, (PowerSettingsRecord * record))                                          \
  RECORD(GetHdmiFeatures, kRead, kHdmiFeaturesOperation, HdmiFeaturesRecord)                       \
  RECORD(SetHdmiFeatures, kWrite, kHdmiFeaturesOperation, HdmiFeaturesRecord)                      \
  RECORD(GetModeTable, kRead, kModeTableOperation, ModeTableRecord)                                \
  RECORD(GetSupportedRotations, kRead, kSupportedRotationsOperation, RotationQueryRecord)          \
  RECORD(GetSupportedScalings, kRead, kSupportedScalingsOperation, ScalingQueryRecord)             \
  CALL(GetFirmwareInfo, (FirmwareInfoRecord * record))                                             \
  CALL(GetSwitchableGraphicsInfo, (SwitchableGraphicsRecord * record))                             \
  /* True exactly when the driver reports 1. */                                                    \
  CALL(GetCollageState, (VARIANT_BOOL * enabled))                                                  \
  /* Sends 1 only for VARIANT_TRUE, else 0. */                                                     \
  CALL(SetCollageState, (VARIANT_BOOL enabled))                                                    \
  RECORD(GetAuxData, kRead, kAuxOperation, AuxTransferRecord)                                      \
  RECORD(SetAuxData, kWrite, kAuxOperation, AuxTransferRecord)                                     \
  RECORD(GetI2CData, kRead, kI2COperation, I2CTransferRecord)                                      \
  RECORD(SetI2CData, kWrite, kI2COperation, I2CTransferRecord)                                     \
  RECORD(GetNarrowGamut, kRead, kNarrowGamutOperation, NarrowGamutRecord)                          \
  RECORD(SetNarrowGamut, kWrite, kNarrowGamutOperation, NarrowGamutRecord)                         \
  RECORD(AddCustomMode, kWrite, kAddCustomModeOperation, CustomModeRecord)                         \
  RECORD(RemoveCustomModes, kWrite, kRemoveCustomModesOperation, CustomModeListRecord)             \
  RECORD(GetCustomModeList, kRead, kCustomModeListOperation, CustomModeListRecord)                 \
  RECORD(GetCustomModeTiming, kRead, kCustomTimingOperation, CustomTimingRecord)                   \
  RECORD(GetColorSettings, kRead, kColorSettingsOperation, ColorControlRecord)                     \
  RECORD(SetColorSettings, kWrite, kColorSettingsOperation, ColorControlRecord)                    \
  CALL(GetDriverDataSetting, (DataSettingRecord * record))                                         \
  RECORD(GetYCbCrSettings, kRead, kYCbCrOperation, OutputFormatRecord)                             \
  RECORD(SetYCbCrSettings, kWrite, kYCbCrOperation, OutputFormatRecord)                            \
  RECORD(GetGammaRamp, kRead, kGammaRampOperation, GammaRampRecord)                                \
  RECORD(SetGammaRamp, kWrite, kGammaRampOperation, GammaRampRecord)                               \
  RECORD(GetWideGamut, kRead, kWideGamutOperation, WideGamutRecord)                                \
  RECORD(SetWideGamut, kWrite, kWideGamutOperation, WideGamutRecord)                               \
  CALL(GetColorDefaults, (ColorDefaultsRecord * record))                                           \
  RECORD(GetCustomModes, kRead, kCustomModeListOperation, CustomModeListRecord)                    \
  RECORD(GetCustomTiming, kRead, kCustomTimingOperation, CustomTimingRecord)                       \
  /* The data setting "<display ID>ColorEx"; the 96 bytes are copied out only when the read        \
   * succeeded. */                                                                                 \
  CALL(GetColorEx, (ULONG display_id, ColorCurvesRecord * color))                                  \
  /* As GetColorDefaults, but S_OK whatever the driver answered. */                                \
  CALL(GetColorDefaultsNoStatus, (ColorDefaultsRecord * record))                                   \
  CALL(SetColorEx, (ULONG display_id, const ColorCurvesRecord* color))                             \
  CALL(GetMonitorPowerState, (MonitorPowerRecord * record))                                        \
  CALL(SetMonitorPowerState, (MonitorPowerRecord * record))                                        \
  RECORD(GetGammaRampExtended, kRead, kGammaRampExtendedOperation, GammaRampRecord)                \
  RECORD(SetVirtualDisplay, kWrite, kVirtualDisplayOperation, VirtualDisplayRecord)

struct IDIAccessor : IDispatch {
  static constexpr IID kIid = MakeGuid("{CDDEDBBA-7AE0-4A28-945D-210E3721C9B5}");
  static constexpr std::string_view kName = "IDIAccessor";
  using Base = IDispatch;

  // Rules common to every method: E_POINTER when the Driver Interface Component
  // cannot be created or a record pointer is null (no record is changed);
  // otherwise the component's HRESULT, unless a method says more.
#define OVRA_DI_ACCESSOR_DECLARE_CALL(name, parameters) virtual HRESULT name parameters = 0;
#define OVRA_DI_ACCESSOR_DECLARE_RECORD(name, kind, operation, Record) \
  virtual HRESULT name(Record* record) = 0;
  OVRA_DI_ACCESSOR_METHODS(OVRA_DI_ACCESSOR_DECLARE_CALL, OVRA_DI_ACCESSOR_DECLARE_RECORD)
#undef OVRA_DI_ACCESSOR_DECLARE_CALL
#undef OVRA_DI_ACCESSOR_DECLARE_RECORD

 protected:
  ~IDIAccessor() = default;
};

}  // namespace ovra
