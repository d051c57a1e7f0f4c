// Test doubles for the display objects: a driver accessor, display mapping,
// settings registry and instance provider that count their calls and fail the
// test on any call they were not built for; stand-ins for child classes whose
// objects live elsewhere; and a fixture that registers them all as class objects,
// so the objects under test reach them through their normal creation paths.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/display_color.h"
#include "api/display_mode_list.h"
#include "api/display_post_processing.h"
#include "api/internal/instance_provider.h"
#include "com/class_registry.h"
#include "com/internal_dispatch.h"
#include "com/object.h"
#include "feature/feature_object.h"
#include "support/class_objects.h"
#include "support/fake_members.h"
#include "support/unexpected_accessor.h"

namespace ovra::testing {

// The driver as the display objects see it. Every field is the answer of
// the matching call; `calls` counts each method by name.
class FakeDIAccessor final : public ComObject<FakeDIAccessor, UnexpectedDIAccessor> {
 public:
  static constexpr bool kLocksServer = false;

  // Operation 117.
  std::vector<ULONG> connected_ids;
  ULONG list_count_override = 0;  // non-zero: the count field sent instead of the list size
  BYTE list_status = 0;
  HRESULT list_result = S_OK;
  // Operation 96: block 0 per display; a display without an entry fails.
  std::map<ULONG, std::array<BYTE, 128>> edid_blocks;
  HRESULT edid_result = S_OK;
  // Operation 68.
  LONG monitor_power_answer = 1;
  BYTE monitor_power_status = 0;
  HRESULT monitor_power_get_result = S_OK;
  HRESULT monitor_power_set_result = S_OK;
  std::vector<MonitorPowerRecord> monitor_power_sent;  // reads and writes, in order
  // Operations 1, 123, 112.
  PlatformInfoRecord platform{};
  HRESULT platform_result = S_OK;
  std::vector<PlatformInfoRecord> platform_sent;
  FirmwareInfoRecord firmware{};
  HRESULT firmware_result = S_OK;
  SwitchableGraphicsRecord switchable_graphics{};
  HRESULT switchable_graphics_result = S_OK;

  std::map<std::string, int> calls;
  int CallsOf(const std::string& name) const {
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
  }

  HRESULT GetConnectedDisplayList(ConnectedDisplayListRecord* record) override;
  HRESULT GetPlatformInfo(PlatformInfoRecord* record) override;
  HRESULT GetEdidBlock(ULONG display_id, LONG block, SAFEARRAY** edid) override;
  HRESULT GetFirmwareInfo(FirmwareInfoRecord* record) override;
  HRESULT GetSwitchableGraphicsInfo(SwitchableGraphicsRecord* record) override;
  HRESULT GetMonitorPowerState(MonitorPowerRecord* record) override;
  HRESULT SetMonitorPowerState(MonitorPowerRecord* record) override;
  // Operation 22: a display without an entry fails.
  std::map<ULONG, ConnectorInfoRecord> connectors;
  HRESULT GetDisplayConnectorInfo(ConnectorInfoRecord* record) override;
  // Operation 95 writes, as sent.
  std::vector<ConfigurationRecord> configurations_set;
  HRESULT SetDisplayConfig(ConfigurationRecord* record) override;
};

// The display mapping: type and status per display ID.
class FakeInternal final : public ComObject<FakeInternal, InternalDispatchImpl<IInternal>> {
 public:
  static constexpr bool kLocksServer = false;
  std::map<ULONG, OVRA_DISPLAYTYPE> types;
  std::map<ULONG, OVRA_DISPLAY_STATUS> statuses;
  int calls = 0;

  HRESULT GetDisplayStatus(ULONG display_id, OVRA_DISPLAY_STATUS* status) override;
  HRESULT GetDisplayType(ULONG display_id, OVRA_DISPLAYTYPE* type) override;
};

// A settings registry that no display object of this folder calls.
class FakeQVLRegistry final
    : public ComObject<FakeQVLRegistry, InternalDispatchImpl<IQVLRegistry>> {
 public:
  static constexpr bool kLocksServer = false;
  OVRA_FAKE_MEMBERS(OVRA_IQVLREGISTRY_MEMBERS)
};

// An instance provider on which every call fails the test.
class UnexpectedInstanceProvider : public InternalDispatchImpl<IInstanceProvider> {
 public:
  OVRA_FAKE_MEMBERS(OVRA_IINSTANCEPROVIDER_MEMBERS)

 protected:
  ~UnexpectedInstanceProvider() = default;
};

// Hands out whichever services the test set (null ones stay null).
class FakeInstanceProvider final
    : public ComObject<FakeInstanceProvider, UnexpectedInstanceProvider> {
 public:
  static constexpr bool kLocksServer = false;
  ComPtr<IDIAccessor> accessor;
  ComPtr<IInternal> internal;
  ComPtr<IQVLRegistry> registry;
  int calls = 0;

  HRESULT GetDIAccessor(IDIAccessor** out) override;
  HRESULT GetInternal(IInternal** out) override;
  HRESULT GetQVLRegistry(IQVLRegistry** out) override;
};

// A child of another folder's class: only its identity and a late-bound
// "Error" property, which the tests set.
class FakeChildBase {
 public:
  ULONG error = 0;
};

// The vtable members of I that a fake child must have, each failing the test:
// none for an interface declared by identity only. Interfaces with members
// specialise this from their member list.
template <class I>
struct FakeMembers : I {
 protected:
  ~FakeMembers() = default;
};

// A fake child's members; get_Error, where I has one, answers the fake's error.
template <class I>
struct FakeErrorMember : FakeMembers<I> {
 protected:
  ~FakeErrorMember() = default;
  virtual ULONG FakeError() const = 0;
};
template <class I>
requires requires(I* object, ULONG* error) { object->get_Error(error); }
struct FakeErrorMember<I> : FakeMembers<I> {
  HRESULT get_Error(ULONG* error) override {
    *error = FakeError();
    return S_OK;
  }

 protected:
  ~FakeErrorMember() = default;
  virtual ULONG FakeError() const = 0;
};

template <>
struct FakeMembers<IDisplayConfiguration> : IDisplayConfiguration {
  OVRA_FAKE_MEMBERS(OVRA_IDISPLAYCONFIGURATION_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IDisplayModeList> : IDisplayModeList {
  OVRA_FAKE_MEMBERS(OVRA_IDISPLAYMODELIST_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IDisplayColor> : IDisplayColor {
  OVRA_FAKE_MEMBERS(OVRA_IDISPLAYCOLOR_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IDisplayPostProcessing> : IDisplayPostProcessing {
  OVRA_FAKE_MEMBERS(OVRA_IDISPLAYPOSTPROCESSING_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

}  // namespace ovra::testing

#include "link_child_fakes.h"

namespace ovra::testing {

template <class I>
class FakeChild final : public ComObject<FakeChild<I>, FakeErrorMember<I>>, public FakeChildBase {
 public:
  static constexpr bool kLocksServer = false;
  static constexpr DISPID kErrorDispid = 77;

  ULONG FakeError() const override { return error; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return TYPE_E_LIBNOTREGISTERED; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || std::u16string_view(names[0]) != u"Error") return DISP_E_UNKNOWNNAME;
    ids[0] = kErrorDispid;
    return S_OK;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (dispid != kErrorDispid || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_UI4;
    result->ulVal = error;
    return S_OK;
  }
};

// The identity of an interface whose members the tests never call: a fake
// child answers its IID without implementing it.
template <class I>
struct IdentityOf : IDispatch {
  static constexpr IID kIid = I::kIid;
  static constexpr std::string_view kName = I::kName;
  using Base = IDispatch;

 protected:
  ~IdentityOf() = default;
};

// The error-holding side of a child handed out as an interface pointer.
template <class I>
FakeChildBase* AsFakeChild(I* child) {
  return static_cast<FakeChildBase*>(static_cast<FakeChild<I>*>(child));
}

// Registers the classes of this folder, stand-ins for the other children and
// the fake instance provider, and revokes them again after the test.
class DisplayObjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers (or replaces) the class object of a CLSID.
  void RegisterClass(const CLSID& clsid, Creator creator);
  void UnregisterClass(const CLSID& clsid);
  // Creates an object of a registered class for interface I.
  template <class I>
  ComPtr<I> Create(const CLSID& clsid) {
    ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<I>(), object.PutVoid()), S_OK);
    return object;
  }
  // The services disappear: the provider hands out nothing.
  void RemoveServices();

  ComPtr<FakeDIAccessor> accessor_;
  ComPtr<FakeInternal> internal_;
  ComPtr<FakeQVLRegistry> registry_;
  ComPtr<FakeInstanceProvider> provider_;

 private:
  ClassObjects classes_;
};

}  // namespace ovra::testing
