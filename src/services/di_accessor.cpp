// The driver accessor: the only caller of the Driver Interface Component.
#include "services/di_accessor.h"

#include <cstdint>
#include <cstring>

#include "api/internal/record_cache_flags.h"
#include "com/class_registry.h"
#include "com/owned_safearray.h"
#include "services/configuration_translation.h"

namespace ovra {

namespace {

// Looked up under the general selector by GetConnectedStandbyPlatform; a value of 1 means yes.
constexpr char kConnectedStandbySettingName[] = "ConnectedStandbyPlatform";

// The reply carries the array pointer as a 64-bit integer, so the handle has meaning only inside
// this process. A zero handle gives a null pointer.
SAFEARRAY* ArrayOf(const SupportedConfigReply& reply) {
  return reinterpret_cast<SAFEARRAY*>(static_cast<std::uintptr_t>(reply.array_handle.Get()));
}
// Stores the pointer only. It neither copies the array nor destroys one the reply named before, so
// ownership is up to the caller.
void SetArray(SupportedConfigReply* reply, SAFEARRAY* array) {
  reply->array_handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(array));
}

}  // namespace

// The kept reply owns its array; callers were given copies, so destroying it here does not affect
// them.
CDIAccessor::~CDIAccessor() { DestroyArrayLogged(ArrayOf(supported_configs_)); }

// A failed creation is not remembered: each later call tries again until one succeeds, and that
// component is then kept for the accessor's lifetime.
ComPtr<IDriverInterface> CDIAccessor::Driver() {
  if (!driver_) driver_ = CreateRunningObject<IDriverInterface>(CLSID_DriverInterface);
  return driver_;
}

// E_POINTER stands for a null record and for a missing component alike. Callers that must tell
// these from a driver's own E_POINTER look at driver_ afterwards.
HRESULT CDIAccessor::Call(CallKind kind, ULONG operation, ULONG size, BYTE* record) {
  if (!record) return E_POINTER;
  ComPtr<IDriverInterface> driver = Driver();  // held for the duration of the call
  if (!driver) return E_POINTER;
  return kind == CallKind::kRead ? driver->Read(operation, size, record)
                                 : driver->Write(operation, size, record);
}

template <DriverRecord T>
HRESULT CDIAccessor::CallRecord(CallKind kind, ULONG operation, T* record) {
  // Checked here as well as in Call, because the record is dereferenced below to get its bytes.
  if (!record) return E_POINTER;
  return Call(kind, operation, static_cast<ULONG>(sizeof(T)), AsBytes(*record).data());
}

// Serves the kept copy while the flag is fresh and otherwise asks the driver. The flag is cleared
// only after a successful read with caching enabled, so after a failure, or with caching off, the
// next call reads again.
template <DriverRecord T>
HRESULT CDIAccessor::CachedRead(CachedRecord flag, ULONG operation, KeepRule rule, T* kept,
                                T* record) {
  if (!record) return E_POINTER;
  if (!IsRecordStale(flag)) {
    *record = *kept;
    return S_OK;
  }
  // Checked before the read because under kAlways a missing component would otherwise put the
  // caller's untouched record into the kept copy.
  if (!Driver()) return E_POINTER;
  const HRESULT hr = CallRecord(CallKind::kRead, operation, record);
  // Under kAlways a failed reply is kept too, but the flag is not cleared for it, so this failure
  // alone does not make it the cached answer.
  if (SUCCEEDED(hr) || rule == KeepRule::kAlways) *kept = *record;
  if (SUCCEEDED(hr) && IsRecordCachingEnabled()) ClearRecordStale(flag);
  return hr;
}

HRESULT CDIAccessor::GetConnectedDisplayList(ConnectedDisplayListRecord* record) {
  return CachedRead(CachedRecord::kConnectedDisplays, kConnectedDisplayListOperation,
                    KeepRule::kOnSuccess, &connected_displays_, record);
}

// The one cached record kept with kAlways; the other users of CachedRead keep their last good copy
// when a read fails.
HRESULT CDIAccessor::GetAdapterRecord(AdapterRecord* record) {
  return CachedRead(CachedRecord::kAdapter, kAdapterRecordOperation, KeepRule::kAlways, &adapter_,
                    record);
}

HRESULT CDIAccessor::GetPlatformInfo(PlatformInfoRecord* record) {
  return CallRecord(CallKind::kRead, kPlatformInfoOperation, record);
}

// The record is taken by value, so anything the driver writes into it is lost and the caller sees
// only the HRESULT.
HRESULT CDIAccessor::SetDriverSetting(DriverSettingRecord record) {
  return CallRecord(CallKind::kWrite, kDriverSettingOperation, &record);
}

HRESULT CDIAccessor::GetDisplayConnectorInfo(ConnectorInfoRecord* record) {
  return CallRecord(CallKind::kRead, kConnectorInfoOperation, record);
}

// Follows the same steps as CachedRead but cannot use it: the driver's record has another layout
// and must be translated first. What is kept is the translated form, so a fresh hit needs no
// translation.
HRESULT CDIAccessor::GetDisplayConfig(ConfigurationRecord* record) {
  if (!record) return E_POINTER;
  if (!IsRecordStale(CachedRecord::kConfiguration)) {
    *record = configuration_;
    return S_OK;
  }
  if (!Driver()) return E_POINTER;
  DriverConfigurationRecord reply{};
  const HRESULT hr = CallRecord(CallKind::kRead, kDisplayConfigOperation, &reply);
  if (FAILED(hr)) {
    // The reply began empty, so this also works when the driver wrote nothing. The kept
    // configuration and its flag are left alone.
    MarkConfigurationReadFailed(reply, record);
    return hr;
  }
  *record = TranslateDriverConfiguration(reply);
  configuration_ = *record;
  if (IsRecordCachingEnabled()) ClearRecordStale(CachedRecord::kConfiguration);
  return hr;
}

HRESULT CDIAccessor::SetDisplayConfig(ConfigurationRecord* record) {
  if (!record) return E_POINTER;
  if (!Driver()) return E_POINTER;
  DriverConfigurationRecord wire = TranslateConfigurationForDriver(*record);
  const HRESULT hr = CallRecord(CallKind::kWrite, kDisplayConfigOperation, &wire);
  // The status is copied back even when the write failed; nothing else in the caller's record
  // changes.
  record->header.status = wire.header.status.Get();
  return hr;
}

// Refreshes the kept reply if it is stale, then gives the caller a separate copy of its array. On
// a failed read the function returns before writing to the caller's record.
HRESULT CDIAccessor::GetSupportedConfigList(SupportedConfigReply* record) {
  if (!record) return E_POINTER;
  if (IsRecordStale(CachedRecord::kSupportedConfigurations)) {
    if (!Driver()) return E_POINTER;
    // The old array goes before the read, which overwrites the handle and would leak it. Resetting
    // the reply next makes sure the destructor cannot destroy that array again.
    DestroyArrayLogged(ArrayOf(supported_configs_));
    supported_configs_ = SupportedConfigReply{};
    const HRESULT hr =
        CallRecord(CallKind::kRead, kSupportedConfigListOperation, &supported_configs_);
    if (FAILED(hr)) {
      // A failed reply's handle is not ours to keep or destroy.
      supported_configs_ = SupportedConfigReply{};
      return hr;
    }
    if (IsRecordCachingEnabled()) ClearRecordStale(CachedRecord::kSupportedConfigurations);
  }
  record->unused = supported_configs_.unused.Get();
  record->entry_count = supported_configs_.entry_count.Get();
  SAFEARRAY* copy = nullptr;
  // The caller owns this copy and may destroy it without harming the kept array. On failure it
  // gets a null handle.
  const HRESULT hr = SafeArrayCopy(ArrayOf(supported_configs_), &copy);
  SetArray(record, SUCCEEDED(hr) ? copy : nullptr);
  // A reply whose array could not be copied is not served again: the next call goes back to the
  // driver.
  if (FAILED(hr)) MarkRecordStale(CachedRecord::kSupportedConfigurations);
  return hr;
}

HRESULT CDIAccessor::GetDriverSetting(DriverSettingRecord* record) {
  return CallRecord(CallKind::kRead, kDriverSettingOperation, record);
}

HRESULT CDIAccessor::SetDriverDataSetting(DataSettingRecord record) {
  return CallRecord(CallKind::kWrite, kDataSettingOperation, &record);
}

// Returns one EDID block as a new byte array owned by the caller. The output is null on every
// failure after the pointer check.
HRESULT CDIAccessor::GetEdidBlock(ULONG display_id, LONG block, SAFEARRAY** edid) {
  if (!edid) return E_POINTER;
  *edid = nullptr;
  // The record carries only blocks 0 and 1.
  if (block != 0 && block != 1) return E_INVALIDARG;
  EdidRecord record{};
  record.display_id = display_id;
  record.block_number = static_cast<ULONG>(block);
  const HRESULT hr = CallRecord(CallKind::kRead, kEdidOperation, &record);
  // Only a missing component keeps its E_POINTER. Any other failed call, and a successful one
  // whose header status is not 0, becomes E_FAIL.
  if (hr == E_POINTER && !driver_) return hr;
  if (FAILED(hr) || record.header.status.Get() != 0) return E_FAIL;

  // The reply has a separate field for each block, so block 1 must be taken from block1.
  const auto& source = block == 0 ? record.block0 : record.block1;
  // The array's length comes from edid_block_size_ but the copy below uses kEdidBlockSize, so the
  // member must not be smaller than the constant.
  OwnedSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(edid_block_size_)));
  if (!array) return E_OUTOFMEMORY;
  {
    // The inner scope ends this access before the array is released to the caller.
    ArrayDataAccess data(array.get());
    if (FAILED(data.status())) return E_FAIL;
    std::memcpy(data.As<BYTE>(), source.bytes, kEdidBlockSize);
  }
  *edid = array.release();
  return S_OK;
}

// Treats a setting the driver cannot read as "no": the caller gets VARIANT_FALSE with S_OK. That
// answer is not kept and the flag is not cleared, so the next stale call asks again. Only a null
// argument or a missing component is an error.
HRESULT CDIAccessor::GetConnectedStandbyPlatform(VARIANT_BOOL* connected_standby) {
  if (!connected_standby) return E_POINTER;
  if (!IsRecordStale(CachedRecord::kConnectedStandby)) {
    *connected_standby = connected_standby_;
    return S_OK;
  }
  if (!Driver()) {
    *connected_standby = VARIANT_FALSE;
    return E_POINTER;
  }
  DriverSettingRecord record{};
  record.selector = kSettingSelectorGeneral;
  record.name.SetAscii(kConnectedStandbySettingName);
  const HRESULT hr = CallRecord(CallKind::kRead, kDriverSettingOperation, &record);
  if (FAILED(hr)) {
    *connected_standby = VARIANT_FALSE;
    return S_OK;
  }
  *connected_standby = record.value.Get() == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  connected_standby_ = *connected_standby;
  if (IsRecordCachingEnabled()) ClearRecordStale(CachedRecord::kConnectedStandby);
  return S_OK;
}

// Issues the same operation as GetPowerSettings but has its own copy and flag, so refreshing one
// does not refresh the other.
HRESULT CDIAccessor::GetPowerSettingsSecondary(PowerSettingsRecord* record) {
  return CachedRead(CachedRecord::kPowerSecondary, kPowerSettingsOperation, KeepRule::kOnSuccess,
                    &power_secondary_, record);
}

// Both kept copies come from the operation written here, so both are marked stale. This happens
// before the write and holds even if the write fails.
HRESULT CDIAccessor::SetPowerSettings(PowerSettingsRecord* record) {
  MarkRecordStale(CachedRecord::kPowerSecondary);
  MarkRecordStale(CachedRecord::kPowerOther);
  return CallRecord(CallKind::kWrite, kPowerSettingsOperation, record);
}

HRESULT CDIAccessor::GetPowerSettings(PowerSettingsRecord* record) {
  return CachedRead(CachedRecord::kPowerOther, kPowerSettingsOperation, KeepRule::kOnSuccess,
                    &power_other_, record);
}

// Goes straight to the driver and does not fill either copy; marking both stale makes the next
// cached getter read again.
HRESULT CDIAccessor::ReadPowerSettings(PowerSettingsRecord* record) {
  MarkRecordStale(CachedRecord::kPowerSecondary);
  MarkRecordStale(CachedRecord::kPowerOther);
  return CallRecord(CallKind::kRead, kPowerSettingsOperation, record);
}

HRESULT CDIAccessor::GetFirmwareInfo(FirmwareInfoRecord* record) {
  return CallRecord(CallKind::kRead, kFirmwareInfoOperation, record);
}

HRESULT CDIAccessor::GetSwitchableGraphicsInfo(SwitchableGraphicsRecord* record) {
  return CallRecord(CallKind::kRead, kSwitchableGraphicsOperation, record);
}

// The output is set even when the call fails. The record starts empty, so it is VARIANT_FALSE
// unless the driver wrote 1.
HRESULT CDIAccessor::GetCollageState(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  CollageStateRecord record{};
  const HRESULT hr = CallRecord(CallKind::kRead, kCollageStateOperation, &record);
  *enabled = record.enabled.Get() == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CDIAccessor::SetCollageState(VARIANT_BOOL enabled) {
  CollageStateRecord record{};
  // Only VARIANT_TRUE, which is -1, turns the state on; a plain 1 passed by a caller is sent as 0.
  record.enabled = enabled == VARIANT_TRUE ? 1u : 0u;
  return CallRecord(CallKind::kWrite, kCollageStateOperation, &record);
}

HRESULT CDIAccessor::GetDriverDataSetting(DataSettingRecord* record) {
  return CallRecord(CallKind::kRead, kDataSettingOperation, record);
}

HRESULT CDIAccessor::GetColorDefaults(ColorDefaultsRecord* record) {
  return CallRecord(CallKind::kRead, kColorDefaultsOperation, record);
}

// Reads the curves as a named data setting whose name is derived from the display, so each display
// id is looked up separately. The caller's record is written only on success.
HRESULT CDIAccessor::GetColorEx(ULONG display_id, ColorCurvesRecord* color) {
  if (!color) return E_POINTER;
  DataSettingRecord record{};
  record.selector = kDataSettingSelectorColor;
  record.name.Set(ColorExSettingName(display_id));
  // Tells the driver how much of the data block is in use; the copies in both directions use this
  // same size.
  record.data_length = static_cast<ULONG>(sizeof(ColorCurvesRecord));
  const HRESULT hr = CallRecord(CallKind::kRead, kDataSettingOperation, &record);
  if (SUCCEEDED(hr))
    std::memcpy(AsBytes(*color).data(), record.data.bytes, sizeof(ColorCurvesRecord));
  return hr;
}

// Hides the driver's result: if it answers E_FAIL, or even E_POINTER, the caller sees S_OK.
// E_POINTER gets through only for a null record or a missing component.
HRESULT CDIAccessor::GetColorDefaultsNoStatus(ColorDefaultsRecord* record) {
  const HRESULT hr = GetColorDefaults(record);
  return hr == E_POINTER && (!record || !driver_) ? hr : S_OK;
}

// Must use the same selector, name and length as GetColorEx, or a later read would not find what
// was written here.
HRESULT CDIAccessor::SetColorEx(ULONG display_id, const ColorCurvesRecord* color) {
  if (!color) return E_POINTER;
  DataSettingRecord record{};
  record.selector = kDataSettingSelectorColor;
  record.name.Set(ColorExSettingName(display_id));
  record.data_length = static_cast<ULONG>(sizeof(ColorCurvesRecord));
  record.data.Assign(AsBytes(*color));
  return CallRecord(CallKind::kWrite, kDataSettingOperation, &record);
}

HRESULT CDIAccessor::GetMonitorPowerState(MonitorPowerRecord* record) {
  return CallRecord(CallKind::kRead, kMonitorPowerOperation, record);
}

HRESULT CDIAccessor::SetMonitorPowerState(MonitorPowerRecord* record) {
  return CallRecord(CallKind::kWrite, kMonitorPowerOperation, record);
}

// The operations whose records belong to one feature each, from the method table.
#define OVRA_DI_ACCESSOR_NO_DEFINITION(name, parameters)
// Generates a plain pass-through to CallRecord with no caching, so a record that needs a kept copy
// or translation needs a handwritten method instead.
#define OVRA_DI_ACCESSOR_DEFINE_RECORD(name, kind, operation, Record) \
  HRESULT CDIAccessor::name(Record* record) {                         \
    return CallRecord(CallKind::kind, operation, record);             \
  }
// Table entries without a record form expand to nothing here, so each of them needs its own
// definition above. The header expands the same table for the declarations, which keeps the two in
// step.
OVRA_DI_ACCESSOR_METHODS(OVRA_DI_ACCESSOR_NO_DEFINITION, OVRA_DI_ACCESSOR_DEFINE_RECORD)
#undef OVRA_DI_ACCESSOR_NO_DEFINITION
#undef OVRA_DI_ACCESSOR_DEFINE_RECORD

}  // namespace ovra
