// CDIAccessor: the driver accessor service. Turns each driver operation into a
// method with a fixed operation code and record size, translates the
// configuration record and keeps copies of seven records behind the
// process-wide stale flags.
#pragma once

#include "api/internal/di_accessor.h"
#include "api/internal/record_cache_flags.h"
#include "com/internal_dispatch.h"
#include "com/object.h"
#include "driver_abi/driver_interface.h"

namespace ovra {

class CDIAccessor : public ComObject<CDIAccessor, InternalDispatchImpl<IDIAccessor>> {
 public:
  CDIAccessor() = default;
  ~CDIAccessor() override;

  HRESULT GetConnectedDisplayList(ConnectedDisplayListRecord* record) override;
  HRESULT GetAdapterRecord(AdapterRecord* record) override;
  HRESULT GetPlatformInfo(PlatformInfoRecord* record) override;
  HRESULT SetDriverSetting(DriverSettingRecord record) override;
  HRESULT GetDisplayConnectorInfo(ConnectorInfoRecord* record) override;
  HRESULT GetDisplayConfig(ConfigurationRecord* record) override;
  HRESULT SetDisplayConfig(ConfigurationRecord* record) override;
  HRESULT GetSupportedConfigList(SupportedConfigReply* record) override;
  HRESULT GetDriverSetting(DriverSettingRecord* record) override;
  HRESULT SetDriverDataSetting(DataSettingRecord record) override;
  HRESULT GetEdidBlock(ULONG display_id, LONG block, SAFEARRAY** edid) override;
  HRESULT GetAudioSettings(BYTE* record) override;
  HRESULT SetAudioSettings(BYTE* record) override;
  HRESULT GetConnectedStandbyPlatform(VARIANT_BOOL* connected_standby) override;
  HRESULT GetPowerSettingsSecondary(PowerSettingsRecord* record) override;
  HRESULT SetPowerSettings(PowerSettingsRecord* record) override;
  HRESULT GetPowerSettings(PowerSettingsRecord* record) override;
  HRESULT GetS3DInfo(BYTE* record) override;
  HRESULT SetS3DMode(BYTE* record) override;
  HRESULT ReadPowerSettings(PowerSettingsRecord* record) override;
  HRESULT GetHdmiFeatures(BYTE* record) override;
  HRESULT SetHdmiFeatures(BYTE* record) override;
  HRESULT GetModeTable(BYTE* record) override;
  HRESULT GetSupportedRotations(BYTE* record) override;
  HRESULT GetSupportedScalings(BYTE* record) override;
  HRESULT GetFirmwareInfo(FirmwareInfoRecord* record) override;
  HRESULT GetSwitchableGraphicsInfo(SwitchableGraphicsRecord* record) override;
  HRESULT GetCollageState(VARIANT_BOOL* enabled) override;
  HRESULT SetCollageState(VARIANT_BOOL enabled) override;
  HRESULT GetAuxData(BYTE* record) override;
  HRESULT SetAuxData(BYTE* record) override;
  HRESULT GetI2CData(BYTE* record) override;
  HRESULT SetI2CData(BYTE* record) override;
  HRESULT GetNarrowGamut(BYTE* record) override;
  HRESULT SetNarrowGamut(BYTE* record) override;
  HRESULT AddCustomMode(BYTE* record) override;
  HRESULT RemoveCustomModes(BYTE* record) override;
  HRESULT GetCustomModeList(BYTE* record) override;
  HRESULT GetCustomModeTiming(BYTE* record) override;
  HRESULT GetColorSettings(BYTE* record) override;
  HRESULT SetColorSettings(BYTE* record) override;
  HRESULT GetDriverDataSetting(DataSettingRecord* record) override;
  HRESULT GetYCbCrSettings(BYTE* record) override;
  HRESULT SetYCbCrSettings(BYTE* record) override;
  HRESULT GetGammaRamp(BYTE* record) override;
  HRESULT SetGammaRamp(BYTE* record) override;
  HRESULT GetWideGamut(BYTE* record) override;
  HRESULT SetWideGamut(BYTE* record) override;
  HRESULT GetColorDefaults(ColorDefaultsRecord* record) override;
  HRESULT GetCustomModes(BYTE* record) override;
  HRESULT GetCustomTiming(BYTE* record) override;
  HRESULT GetColorEx(ULONG display_id, ColorCurvesRecord* color) override;
  HRESULT GetColorDefaultsNoStatus(ColorDefaultsRecord* record) override;
  HRESULT SetColorEx(ULONG display_id, const ColorCurvesRecord* color) override;
  HRESULT GetMonitorPowerState(MonitorPowerRecord* record) override;
  HRESULT SetMonitorPowerState(MonitorPowerRecord* record) override;
  HRESULT GetGammaRampExtended(BYTE* record) override;
  HRESULT SetVirtualDisplay(BYTE* record) override;

 private:
  enum class CallKind { kRead, kWrite };
  // Which result lets a cached read refresh its kept copy.
  enum class KeepRule { kOnSuccess, kAlways };

  // The component, created on first use; null while it cannot be created.
  ComPtr<IDriverInterface> Driver();
  // One driver operation on `size` bytes at `record`; E_POINTER without a component.
  HRESULT Call(CallKind kind, ULONG operation, ULONG size, BYTE* record);
  HRESULT CallBytes(CallKind kind, ULONG operation, std::size_t size, BYTE* record);
  template <DriverRecord T>
  HRESULT CallRecord(CallKind kind, ULONG operation, T* record);
  template <DriverRecord T>
  HRESULT CachedRead(CachedRecord flag, ULONG operation, KeepRule rule, T* kept, T* record);

  ComPtr<IDriverInterface> driver_;
  ConnectedDisplayListRecord connected_displays_{};
  AdapterRecord adapter_{};
  ConfigurationRecord configuration_{};
  SupportedConfigReply supported_configs_{};  // owns the array its handle names
  VARIANT_BOOL connected_standby_ = VARIANT_FALSE;
  PowerSettingsRecord power_secondary_{};
  PowerSettingsRecord power_other_{};
  LONG edid_block_size_ = static_cast<LONG>(kEdidBlockSize);
};

}  // namespace ovra
