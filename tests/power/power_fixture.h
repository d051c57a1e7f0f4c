// The power objects on a simulated machine through the real services: the
// driver component answers from a SimulatedDriver, whose answers to power
// reads a test may change before the accessor sees them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

#include "api/power.h"
#include "com/internal_dispatch.h"
#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/driver_interface.h"
#include "feature/feature_object.h"
#include "power/power_classes.h"
#include "services/di_accessor.h"
#include "services/display_identity.h"
#include "services/instance_provider.h"
#include "services/qvl_registry.h"
#include "support/class_objects.h"

namespace ovra::testing {

class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(sim::DefaultMachineProfile()); }
  void TearDown() override {
    classes_.RevokeAll();
    provider_ = nullptr;
  }

 public:
  // Helpers also for scenario functions outside the test bodies.
  void Start(sim::MachineProfile profile) {
    classes_.RevokeAll();
    provider_ = nullptr;
    driver_ = std::make_unique<sim::SimulatedDriver>(std::move(profile));
    classes_.Register(CLSID_DriverInterface, [this](IUnknown*, REFIID iid, void** out) {
      return MakeComObject<Component>(this)->QueryInterface(iid, out);
    });
    classes_.Register(CLSID_DIAccessor, &CreateComInstance<CDIAccessor>);
    classes_.Register(CLSID_Internal, &CreateComInstance<CInternal>);
    classes_.Register(CLSID_QVLRegistry, &CreateComInstance<CQVLRegistry>);
    // One provider, as the server's singleton factory keeps.
    classes_.Register(CLSID_InstanceProvider, [this](IUnknown* outer, REFIID iid, void** out) {
      if (!provider_) {
        HRESULT hr =
            CreateComInstance<CInstanceProvider>(outer, IUnknown::kIid, provider_.PutVoid());
        if (FAILED(hr)) return hr;
      }
      return provider_->QueryInterface(iid, out);
    });
    for (const ClassCreatorRow& row : PowerClassCreators())
      classes_.Register(row.clsid, row.create);
  }

  template <class I>
  ComPtr<I> Create(const CLSID& clsid) {
    ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<I>(), object.PutVoid()), S_OK);
    return object;
  }

  // The machine's power settings of one source, as the driver holds them now.
  sim::PowerSourceSettings Source(ULONG source) { return driver_->Snapshot().power.at(source); }
  void ChangeSource(ULONG source, const std::function<void(sim::PowerSourceSettings&)>& change) {
    driver_->ChangeMachine([&](sim::Machine& machine) { change(machine.power.at(source)); });
  }
  // The next `times` calls of operation 66 of this kind fail.
  void FailPowerCalls(kit::CallKind kind, unsigned times = 1) {
    driver_->faults().Add({.operation = kPowerSettingsOperation, .call = kind, .times = times});
  }
  int PowerWrites() const {
    int writes = 0;
    for (const auto& entry : driver_->journal().Entries()) {
      if (entry.operation == kPowerSettingsOperation && entry.call == kit::CallKind::kWrite)
        ++writes;
    }
    return writes;
  }
  template <class I>
  static ULONG ErrorOf(I* object) {
    ULONG error = 0;
    EXPECT_EQ(object->get_Error(&error), S_OK);
    return error;
  }

  // Applied to every successful power read's record on its way back.
  std::function<void(PowerSettingsRecord&)> tamper_power_reads_;
  std::unique_ptr<sim::SimulatedDriver> driver_;

 private:
  class Component final : public ComObject<Component, InternalDispatchImpl<IDriverInterface>> {
   public:
    static constexpr bool kLocksServer = false;
    explicit Component(PowerTest* test) : test_(test) {}
    HRESULT Read(ULONG operation, ULONG size, BYTE* record) override {
      const HRESULT hr = test_->driver_->Read(operation, size, record);
      if (SUCCEEDED(hr) && operation == kPowerSettingsOperation && test_->tamper_power_reads_) {
        auto bytes = std::span<BYTE>(record, size);
        PowerSettingsRecord power = *RecordFromBytes<PowerSettingsRecord>(bytes);
        test_->tamper_power_reads_(power);
        RecordToBytes(power, bytes);
      }
      return hr;
    }
    HRESULT Write(ULONG operation, ULONG size, BYTE* record) override {
      return test_->driver_->Write(operation, size, record);
    }

   private:
    PowerTest* test_;
  };

  ClassObjects classes_;
  ComPtr<IUnknown> provider_;
};

}  // namespace ovra::testing
