// The fakes' answers and the fixture's class registrations.
#include "display_fakes.h"

#include <cstring>

#include "api/display.h"
#include "api/display_post_processing.h"
#include "api/zendor.h"
#include "display/display_classes.h"
#include "feature/feature_object.h"
#include "video/video_classes.h"

namespace ovra::testing {

HRESULT FakeDIAccessor::GetConnectedDisplayList(ConnectedDisplayListRecord* record) {
  ++calls["GetConnectedDisplayList"];
  if (FAILED(list_result)) return list_result;
  *record = ConnectedDisplayListRecord{};
  record->header.status = list_status;
  // The override changes the count only: with two IDs and an override of 5, the record claims 5
  // displays but carries two IDs, and the rest stay zero.
  record->count =
      list_count_override ? list_count_override : static_cast<ULONG>(connected_ids.size());
  // Bounded by the record's array as well, so a test may list more displays than fit; the count
  // above is not clamped.
  for (std::size_t i = 0; i < connected_ids.size() && i < kMaxConnectedDisplays; ++i) {
    record->display_ids[i] = connected_ids[i];
  }
  return S_OK;
}

HRESULT FakeDIAccessor::GetPlatformInfo(PlatformInfoRecord* record) {
  ++calls["GetPlatformInfo"];
  // Copied before the answer overwrites the record, so the test sees the request as the caller
  // filled it.
  platform_sent.push_back(*record);
  if (FAILED(platform_result)) return platform_result;
  *record = platform;
  return S_OK;
}

HRESULT FakeDIAccessor::GetEdidBlock(ULONG display_id, LONG block, SAFEARRAY** edid) {
  ++calls["GetEdidBlock"];
  *edid = nullptr;
  auto it = edid_blocks.find(display_id);
  // The out pointer is already null here, so a refused call leaves the caller nothing to free.
  // Blocks other than 0 are refused too.
  if (FAILED(edid_result) || block != 0 || it == edid_blocks.end()) return E_FAIL;
  *edid = SafeArrayCreateVector(VT_UI1, 0, 128);
  void* data = nullptr;
  SafeArrayAccessData(*edid, &data);
  std::memcpy(data, it->second.data(), 128);
  SafeArrayUnaccessData(*edid);
  // The caller owns the new array and has to destroy it.
  return S_OK;
}

HRESULT FakeDIAccessor::GetDisplayConnectorInfo(ConnectorInfoRecord* record) {
  ++calls["GetDisplayConnectorInfo"];
  auto it = connectors.find(record->display_id);
  if (it == connectors.end()) return E_FAIL;
  *record = it->second;
  return S_OK;
}

HRESULT FakeDIAccessor::SetDisplayConfig(ConfigurationRecord* record) {
  ++calls["SetDisplayConfig"];
  configurations_set.push_back(*record);
  return S_OK;
}

HRESULT FakeDIAccessor::GetFirmwareInfo(FirmwareInfoRecord* record) {
  ++calls["GetFirmwareInfo"];
  if (FAILED(firmware_result)) return firmware_result;
  *record = firmware;
  // Returns the configured result rather than S_OK, so a success code such as S_FALSE reaches the
  // caller together with a filled record.
  return firmware_result;
}

HRESULT FakeDIAccessor::GetSwitchableGraphicsInfo(SwitchableGraphicsRecord* record) {
  ++calls["GetSwitchableGraphicsInfo"];
  if (FAILED(switchable_graphics_result)) return switchable_graphics_result;
  *record = switchable_graphics;
  return switchable_graphics_result;
}

HRESULT FakeDIAccessor::GetMonitorPowerState(MonitorPowerRecord* record) {
  ++calls["GetMonitorPowerState"];
  monitor_power_sent.push_back(*record);
  if (FAILED(monitor_power_get_result)) return monitor_power_get_result;
  // Status and HRESULT are separate: a test can let the call succeed while the header reports a
  // driver error.
  record->header.status = monitor_power_status;
  record->power_state = monitor_power_answer;
  return S_OK;
}

HRESULT FakeDIAccessor::SetMonitorPowerState(MonitorPowerRecord* record) {
  ++calls["SetMonitorPowerState"];
  monitor_power_sent.push_back(*record);
  // Unlike the read, the status is written even when the returned result is a failure.
  record->header.status = monitor_power_status;
  return monitor_power_set_result;
}

// A display without an entry is no failure: it reads as NOT_ACTIVE with S_OK.
HRESULT FakeInternal::GetDisplayStatus(ULONG display_id, OVRA_DISPLAY_STATUS* status) {
  ++calls;
  auto it = statuses.find(display_id);
  *status = it == statuses.end() ? NOT_ACTIVE : it->second;
  return S_OK;
}

HRESULT FakeInternal::GetDisplayType(ULONG display_id, OVRA_DISPLAYTYPE* type) {
  ++calls;
  auto it = types.find(display_id);
  *type = it == types.end() ? INVALID_TYPE : it->second;
  return S_OK;
}

HRESULT FakeInstanceProvider::GetDIAccessor(IDIAccessor** out) {
  ++calls;
  return accessor.CopyTo(out);
}
HRESULT FakeInstanceProvider::GetInternal(IInternal** out) {
  ++calls;
  return internal.CopyTo(out);
}
HRESULT FakeInstanceProvider::GetQVLRegistry(IQVLRegistry** out) {
  ++calls;
  return registry.CopyTo(out);
}

namespace {

// The lambda captures nothing; each creation makes a new FakeChild with its own error value.
template <class I>
Creator FakeChildCreator() {
  return [](IUnknown* outer, REFIID iid, void** out) {
    return CreateComInstance<FakeChild<I>>(outer, iid, out);
  };
}

}  // namespace

void DisplayObjectTest::SetUp() {
  accessor_ = MakeComObject<FakeDIAccessor>();
  internal_ = MakeComObject<FakeInternal>();
  registry_ = MakeComObject<FakeQVLRegistry>();
  provider_ = MakeComObject<FakeInstanceProvider>();
  provider_->accessor = ComPtr<IDIAccessor>(accessor_.Get());
  provider_->internal = ComPtr<IInternal>(internal_.Get());
  provider_->registry = ComPtr<IQVLRegistry>(registry_.Get());

  // The creator captures a raw pointer, so provider_ has to outlive the registration; TearDown
  // revokes it while provider_ still holds the object.
  FakeInstanceProvider* provider = provider_.Get();
  RegisterClass(CLSID_InstanceProvider, [provider](IUnknown* outer, REFIID iid, void** out) {
    if (outer) return CLASS_E_NOAGGREGATION;
    // Every creation yields the same provider, so later changes to its services are seen by all
    // its users.
    return provider->QueryInterface(iid, out);
  });
  for (const ClassCreatorRow& row : DisplayClassCreators()) {
    const ClassInfo* info = FindClassInfo(row.registered_name);
    // A class name without information ends SetUp here, before its CLSID is read.
    ASSERT_NE(info, nullptr) << row.registered_name;
    RegisterClass(info->clsid, row.create);
  }
  RegisterClass(ClassIdOf("DisplayColor"), FakeChildCreator<IDisplayColor>());
  RegisterClass(ClassIdOf("DisplayConfiguration"), FakeChildCreator<IDisplayConfiguration>());
  RegisterClass(ClassIdOf("DisplayAudio"), FakeChildCreator<IDisplayAudio>());
  RegisterClass(ClassIdOf("S3D"), FakeChildCreator<IS3D>());
  RegisterClass(ClassIdOf("DisplayPostProcessing"), FakeChildCreator<IDisplayPostProcessing>());
  RegisterClass(ClassIdOf("HDMIFeatures"), FakeChildCreator<IHDMIFeatures>());
  RegisterClass(ClassIdOf("DisplayModeList"), FakeChildCreator<IDisplayModeList>());
  RegisterClass(ClassIdOf("DataChannel"), FakeChildCreator<IDataChannel>());
  RegisterClass(ClassIdOf("VirtualDisplay"), FakeChildCreator<IVirtualDisplay>());
  // The video root creates its containers only when asked.
  for (const ClassCreatorRow& row : VideoClassCreators()) {
    if (row.registered_name == "Video") RegisterClass(row.clsid, row.create);
  }
  RegisterClass(ClassIdOf("D3D"), FakeChildCreator<IdentityOf<ID3D>>());
  RegisterClass(ClassIdOf("Power"), FakeChildCreator<IdentityOf<IPower>>());
}

void DisplayObjectTest::TearDown() { classes_.RevokeAll(); }

void DisplayObjectTest::RegisterClass(const CLSID& clsid, Creator creator) {
  classes_.Register(clsid, std::move(creator));
}

void DisplayObjectTest::UnregisterClass(const CLSID& clsid) { classes_.Revoke(clsid); }

void DisplayObjectTest::RemoveServices() {
  // Only the provider's references go; the fixture's own still keep the fakes alive.
  provider_->accessor = nullptr;
  provider_->internal = nullptr;
  provider_->registry = nullptr;
}

}  // namespace ovra::testing
