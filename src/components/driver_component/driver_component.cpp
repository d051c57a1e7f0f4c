// The simulated Driver Interface Component as an in-process server: a shared
// library exporting DllGetClassObject, whose objects forward the two driver
// calls to one simulated driver per process.
#include <cstdio>
#include <memory>
#include <mutex>

#include "com/internal_dispatch.h"
#include "com/object.h"
#include "components/driver/simulated_driver.h"
#include "components/kit/driver_factory.h"
#include "components/kit/host_broadcast.h"
#include "driver_abi/driver_interface.h"

namespace ovra {
namespace {

void DeliverBroadcast(sim::Broadcast broadcast) {
  kit::PostHostBroadcast(broadcast == sim::Broadcast::kDisplayChange
                             ? SystemBroadcast::kDisplayChange
                             : SystemBroadcast::kDeviceChange);
}

// The one driver of the process, made on first use from the environment.
// A machine profile that cannot be loaded leaves it null (and says why once).
sim::SimulatedDriver* Driver() {
  static std::once_flag once;
  static std::unique_ptr<sim::SimulatedDriver> driver;
  std::call_once(once, [] {
    auto made = sim::SimulatedDriver::CreateFromEnvironment();
    if (!made.warning.empty())
      std::fprintf(stderr, "ovra simulated driver: %s\n", made.warning.c_str());
    if (!made.driver) {
      std::fprintf(stderr, "ovra simulated driver: %s\n", made.error.c_str());
      return;
    }
    made.driver->SetBroadcastCallback(DeliverBroadcast);
    driver = std::move(made.driver);
  });
  return driver.get();
}

class CSimulatedDriverComponent
    : public ComObject<CSimulatedDriverComponent, InternalDispatchImpl<IDriverInterface>> {
 public:
  explicit CSimulatedDriverComponent() : driver_(Driver()) {}
  HRESULT Read(ULONG operation, ULONG size, BYTE* record) override {
    return driver_->Read(operation, size, record);
  }
  HRESULT Write(ULONG operation, ULONG size, BYTE* record) override {
    return driver_->Write(operation, size, record);
  }

 private:
  sim::SimulatedDriver* driver_;
};

bool DriverReady() { return Driver() != nullptr; }
using CSimulatedDriverFactory = CComponentFactory<CSimulatedDriverComponent, &DriverReady>;

}  // namespace
}  // namespace ovra

extern "C" __attribute__((visibility("default"))) ovra::HRESULT DllGetClassObject(
    const ovra::CLSID* clsid, const ovra::IID* iid, void** out) {
  return ovra::GetDriverClassObject<ovra::CSimulatedDriverFactory>(clsid, iid, out);
}
