// The Driver Interface Component over one in-process simulated driver, for
// tests that run feature objects against the simulated machine.
#pragma once

#include "com/internal_dispatch.h"
#include "com/object.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/driver_interface.h"

namespace ovra::testing {

class SimulatedComponent final
    : public ComObject<SimulatedComponent, InternalDispatchImpl<IDriverInterface>> {
 public:
  static constexpr bool kLocksServer = false;
  explicit SimulatedComponent(sim::SimulatedDriver* driver) : driver_(driver) {}
  HRESULT Read(ULONG operation, ULONG size, BYTE* record) override {
    return driver_->Read(operation, size, record);
  }
  HRESULT Write(ULONG operation, ULONG size, BYTE* record) override {
    return driver_->Write(operation, size, record);
  }

 private:
  sim::SimulatedDriver* driver_;
};

}  // namespace ovra::testing
