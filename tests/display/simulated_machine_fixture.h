// A fixture for the display objects on a simulated machine, through the real
// services: every driver call's record is kept, so tests read exactly what the
// objects sent; the machine is changed directly to set up the driver's side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "api/display_mode_list.h"
#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "display/display_classes.h"
#include "display_fakes.h"
#include "driver_abi/driver_interface.h"
#include "services/di_accessor.h"
#include "services/display_identity.h"
#include "services/instance_provider.h"
#include "services/qvl_registry.h"

namespace ovra::testing {

struct DriverCall {
  kit::CallKind kind;
  ULONG operation;
  std::vector<BYTE> record;  // as the driver answered it
};

class RecordingComponent final
    : public ComObject<RecordingComponent, InternalDispatchImpl<IDriverInterface>> {
 public:
  static constexpr bool kLocksServer = false;
  // `fail_at`: the index in `calls` of a call that fails with E_FAIL, unanswered.
  RecordingComponent(sim::SimulatedDriver* driver, std::vector<DriverCall>* calls,
                     const std::optional<std::size_t>* fail_at)
      : driver_(driver), calls_(calls), fail_at_(fail_at) {}
  HRESULT Read(ULONG operation, ULONG size, BYTE* record) override {
    if (Failing()) return Keep(kit::CallKind::kRead, operation, size, record, E_FAIL);
    return Keep(kit::CallKind::kRead, operation, size, record,
                driver_->Read(operation, size, record));
  }
  HRESULT Write(ULONG operation, ULONG size, BYTE* record) override {
    if (Failing()) return Keep(kit::CallKind::kWrite, operation, size, record, E_FAIL);
    return Keep(kit::CallKind::kWrite, operation, size, record,
                driver_->Write(operation, size, record));
  }

 private:
  bool Failing() const { return *fail_at_ == calls_->size(); }
  HRESULT Keep(kit::CallKind kind, ULONG operation, ULONG size, BYTE* record, HRESULT hr) {
    calls_->push_back({kind, operation, std::vector<BYTE>(record, record + size)});
    return hr;
  }
  sim::SimulatedDriver* driver_;
  std::vector<DriverCall>* calls_;
  const std::optional<std::size_t>* fail_at_;
};

class SimulatedMachineFixture : public DisplayObjectTest {
 protected:
  void SetUp() override {
    DisplayObjectTest::SetUp();
    StartDriver(sim::DefaultMachineProfile());
    RegisterClass(CLSID_DIAccessor, &CreateComInstance<CDIAccessor>);
    RegisterClass(CLSID_Internal, &CreateComInstance<CInternal>);
    RegisterClass(CLSID_QVLRegistry, &CreateComInstance<CQVLRegistry>);
    RegisterClass(CLSID_InstanceProvider, [this](IUnknown* outer, REFIID iid, void** out) {
      if (!real_provider_) {
        HRESULT hr =
            CreateComInstance<CInstanceProvider>(outer, IUnknown::kIid, real_provider_.PutVoid());
        if (FAILED(hr)) return hr;
      }
      return real_provider_->QueryInterface(iid, out);
    });
    // The real configuration and mode list classes instead of the stand-ins.
    for (const ClassCreatorRow& row : DisplayClassCreators()) {
      RegisterClass(FindClassInfo(row.registered_name)->clsid, row.create);
    }
  }
  void TearDown() override {
    real_provider_ = nullptr;
    DisplayObjectTest::TearDown();
  }

  // Replaces the driver (a restart: the same state file keeps what was saved).
  void StartDriver(const sim::MachineProfile& profile, std::filesystem::path state_file = {}) {
    driver_ = std::make_unique<sim::SimulatedDriver>(profile, std::move(state_file));
    sim::SimulatedDriver* driver = driver_.get();
    RegisterClass(CLSID_DriverInterface, [this, driver](IUnknown*, REFIID iid, void** out) {
      auto component = MakeComObject<RecordingComponent>(driver, &calls_, &fail_at_);
      return component->QueryInterface(iid, out);
    });
    // The accessor keeps its component: a new accessor reaches the new driver.
    real_provider_ = nullptr;
  }

  int CallsOf(ULONG operation, kit::CallKind kind) const {
    int n = 0;
    for (const auto& call : calls_) n += call.operation == operation && call.kind == kind;
    return n;
  }
  // The last record of an operation, as the driver answered it.
  template <class R>
  std::optional<R> Last(ULONG operation, kit::CallKind kind) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (it->operation == operation && it->kind == kind) return RecordFromBytes<R>(it->record);
    return std::nullopt;
  }
  // Every record of an operation, in order, as the driver answered it.
  template <class R>
  std::vector<R> All(ULONG operation, kit::CallKind kind) const {
    std::vector<R> records;
    for (const auto& call : calls_)
      if (call.operation == operation && call.kind == kind)
        records.push_back(RecordFromBytes<R>(call.record).value_or(R{}));
    return records;
  }
  void ChangeMachine(const std::function<void(sim::Machine&)>& change) {
    driver_->ChangeMachine(change);
  }

  std::unique_ptr<sim::SimulatedDriver> driver_;
  std::vector<DriverCall> calls_;
  std::optional<std::size_t> fail_at_;  // a call that fails, by its index in calls_
  ComPtr<IUnknown> real_provider_;
};

// Elements of a VT_DISPATCH array as interface I (null entries for others).
template <class I>
std::vector<ComPtr<I>> ObjectsOf(SAFEARRAY* array) {
  std::vector<ComPtr<I>> objects;
  if (!array) return objects;
  const ULONG count = SafeArrayElementCount(array);
  IDispatch** data = nullptr;
  if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) return objects;
  for (ULONG i = 0; i < count; ++i) {
    ComPtr<I> object;
    if (data[i]) data[i]->QueryInterface(IidOf<I>(), object.PutVoid());
    objects.push_back(object);
  }
  SafeArrayUnaccessData(array);
  return objects;
}

// A new VT_DISPATCH vector of the given objects.
template <class I>
SAFEARRAY* DispatchArray(const std::vector<ComPtr<I>>& objects) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(objects.size()));
  for (LONG i = 0; i < static_cast<LONG>(objects.size()); ++i)
    SafeArrayPutElement(array, &i,
                        static_cast<IDispatch*>(objects[static_cast<std::size_t>(i)].Get()));
  return array;
}

}  // namespace ovra::testing
