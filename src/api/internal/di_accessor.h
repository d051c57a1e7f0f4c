// IDIAccessor: the driver accessor, the only caller of the Driver Interface
// Component. One method per driver operation, in the interface's fixed order.
// Methods whose record belongs to a single feature take the record's bytes;
// the feature's record asserts its size against the constant named here.
#pragma once

#include <cstddef>
#include <string_view>

#include "com/dispatch.h"
#include "com/safearray.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/color_curves.h"
#include "driver_abi/color_defaults.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/firmware_info.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"
#include "driver_abi/platform_info.h"
#include "driver_abi/power_settings.h"
#include "driver_abi/switchable_graphics.h"

namespace ovra {

inline constexpr CLSID CLSID_DIAccessor = MakeGuid("{E5C4250B-754B-4FE0-92A1-6720D6167B4A}");

// Rules common to every method: E_POINTER when the Driver Interface Component
// cannot be created or a record pointer is null (no record is changed);
// otherwise the component's HRESULT, unless a method says more.
struct IDIAccessor : IDispatch {
  static constexpr IID kIid = MakeGuid("{CDDEDBBA-7AE0-4A28-945D-210E3721C9B5}");
  static constexpr std::string_view kName = "IDIAccessor";
  using Base = IDispatch;

  // Operation 117; kept copy.
  virtual HRESULT GetConnectedDisplayList(ConnectedDisplayListRecord* record) = 0;
  // Operation 60; kept copy, refreshed even by a failed read.
  virtual HRESULT GetAdapterRecord(AdapterRecord* record) = 0;
  virtual HRESULT GetPlatformInfo(PlatformInfoRecord* record) = 0;
  // Operation 121 write of a copy: the caller's record is not changed.
  virtual HRESULT SetDriverSetting(DriverSettingRecord record) = 0;
  virtual HRESULT GetDisplayConnectorInfo(ConnectorInfoRecord* record) = 0;
  // Operation 95, translated from the driver's record; kept copy. A failed read
  // leaves status 1 and the driver's result code in `record`.
  virtual HRESULT GetDisplayConfig(ConfigurationRecord* record) = 0;
  // Operation 95, translated to the driver's record; the reply's status byte
  // is copied back into `record`.
  virtual HRESULT SetDisplayConfig(ConfigurationRecord* record) = 0;
  // Operation 97; kept copy. The caller receives its own copy of the array
  // (VT_UI4, four values per entry) and owns it.
  virtual HRESULT GetSupportedConfigList(SupportedConfigReply* record) = 0;
  virtual HRESULT GetDriverSetting(DriverSettingRecord* record) = 0;
  // Operation 120 write of a copy: the caller's record is not changed.
  virtual HRESULT SetDriverDataSetting(DataSettingRecord record) = 0;
  // One 128-byte EDID block as a new VT_UI1 array. E_FAIL when the read fails,
  // or the status byte is non-zero; E_INVALIDARG (no driver call) when `block`
  // is neither 0 nor 1.
  virtual HRESULT GetEdidBlock(ULONG display_id, LONG block, SAFEARRAY** edid) = 0;
  virtual HRESULT GetAudioSettings(BYTE* record) = 0;
  virtual HRESULT SetAudioSettings(BYTE* record) = 0;
  // Setting "ConnectedStandbyPlatform"; true exactly when the driver stores 1.
  // Always S_OK once the component exists; kept copy.
  virtual HRESULT GetConnectedStandbyPlatform(VARIANT_BOOL* connected_standby) = 0;
  // Operation 66 for records whose power source (+24) is 2; kept copy.
  virtual HRESULT GetPowerSettingsSecondary(PowerSettingsRecord* record) = 0;
  // Marks both kept power records stale before the write.
  virtual HRESULT SetPowerSettings(PowerSettingsRecord* record) = 0;
  // Operation 66 for any other power source; kept copy.
  virtual HRESULT GetPowerSettings(PowerSettingsRecord* record) = 0;
  virtual HRESULT GetS3DInfo(BYTE* record) = 0;
  virtual HRESULT SetS3DMode(BYTE* record) = 0;
  // Operation 66 without kept copies; marks both kept power records stale first.
  virtual HRESULT ReadPowerSettings(PowerSettingsRecord* record) = 0;
  virtual HRESULT GetHdmiFeatures(BYTE* record) = 0;
  virtual HRESULT SetHdmiFeatures(BYTE* record) = 0;
  virtual HRESULT GetModeTable(BYTE* record) = 0;
  virtual HRESULT GetSupportedRotations(BYTE* record) = 0;
  virtual HRESULT GetSupportedScalings(BYTE* record) = 0;
  virtual HRESULT GetFirmwareInfo(FirmwareInfoRecord* record) = 0;
  virtual HRESULT GetSwitchableGraphicsInfo(SwitchableGraphicsRecord* record) = 0;
  // True exactly when the driver reports 1.
  virtual HRESULT GetCollageState(VARIANT_BOOL* enabled) = 0;
  // Sends 1 only for VARIANT_TRUE, else 0.
  virtual HRESULT SetCollageState(VARIANT_BOOL enabled) = 0;
  virtual HRESULT GetAuxData(BYTE* record) = 0;
  virtual HRESULT SetAuxData(BYTE* record) = 0;
  virtual HRESULT GetI2CData(BYTE* record) = 0;
  virtual HRESULT SetI2CData(BYTE* record) = 0;
  virtual HRESULT GetNarrowGamut(BYTE* record) = 0;
  virtual HRESULT SetNarrowGamut(BYTE* record) = 0;
  virtual HRESULT AddCustomMode(BYTE* record) = 0;
  virtual HRESULT RemoveCustomModes(BYTE* record) = 0;
  virtual HRESULT GetCustomModeList(BYTE* record) = 0;
  virtual HRESULT GetCustomModeTiming(BYTE* record) = 0;
  virtual HRESULT GetColorSettings(BYTE* record) = 0;
  virtual HRESULT SetColorSettings(BYTE* record) = 0;
  virtual HRESULT GetDriverDataSetting(DataSettingRecord* record) = 0;
  virtual HRESULT GetYCbCrSettings(BYTE* record) = 0;
  virtual HRESULT SetYCbCrSettings(BYTE* record) = 0;
  virtual HRESULT GetGammaRamp(BYTE* record) = 0;
  virtual HRESULT SetGammaRamp(BYTE* record) = 0;
  virtual HRESULT GetWideGamut(BYTE* record) = 0;
  virtual HRESULT SetWideGamut(BYTE* record) = 0;
  virtual HRESULT GetColorDefaults(ColorDefaultsRecord* record) = 0;
  virtual HRESULT GetCustomModes(BYTE* record) = 0;
  virtual HRESULT GetCustomTiming(BYTE* record) = 0;
  // The data setting "<display ID>ColorEx"; the 96 bytes are copied out only
  // when the read succeeded.
  virtual HRESULT GetColorEx(ULONG display_id, ColorCurvesRecord* color) = 0;
  // As GetColorDefaults, but S_OK whatever the driver answered.
  virtual HRESULT GetColorDefaultsNoStatus(ColorDefaultsRecord* record) = 0;
  virtual HRESULT SetColorEx(ULONG display_id, const ColorCurvesRecord* color) = 0;
  virtual HRESULT GetMonitorPowerState(MonitorPowerRecord* record) = 0;
  virtual HRESULT SetMonitorPowerState(MonitorPowerRecord* record) = 0;
  virtual HRESULT GetGammaRampExtended(BYTE* record) = 0;
  virtual HRESULT SetVirtualDisplay(BYTE* record) = 0;

 protected:
  ~IDIAccessor() = default;
};

}  // namespace ovra
