// The simulated Video Settings Components as an in-process server: a shared
// library exporting DllGetClassObject for the eleven components' CLSIDs, whose
// objects answer from one simulation per process.
#include <cstdio>
#include <memory>
#include <mutex>

#include "com/object.h"
#include "components/video_settings/video_settings.h"

namespace ovra {
namespace {

// The one simulation of the process, made on first use from the environment.
// A machine profile that cannot be read leaves it null (and says why once).
sim::VideoSettingsSimulation* Simulation() {
  static std::once_flag once;
  static std::unique_ptr<sim::VideoSettingsSimulation> simulation;
  std::call_once(once, [] {
    auto made = sim::VideoSettingsSimulation::CreateFromEnvironment();
    if (!made.warning.empty())
      std::fprintf(stderr, "ovra simulated video settings: %s\n", made.warning.c_str());
    if (!made.simulation) {
      std::fprintf(stderr, "ovra simulated video settings: %s\n", made.error.c_str());
      return;
    }
    simulation = std::move(made.simulation);
  });
  return simulation.get();
}

class CVideoSettingsFactory : public ComObject<CVideoSettingsFactory, IClassFactory> {
 public:
  explicit CVideoSettingsFactory(const CLSID& clsid) : clsid_(clsid) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    sim::VideoSettingsSimulation* simulation = Simulation();
    if (!simulation) return E_FAIL;
    return sim::CreateVideoSettingsComponent(simulation, clsid_, iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      CoAddRefServerProcess();
    else
      CoReleaseServerProcess();
    return S_OK;
  }

 private:
  CLSID clsid_;
};

bool IsVideoSettingsComponent(const CLSID& clsid) {
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
    if (info.clsid == clsid) return true;
  }
  return false;
}

}  // namespace
}  // namespace ovra

extern "C" __attribute__((visibility("default"))) ovra::HRESULT DllGetClassObject(
    const ovra::CLSID* clsid, const ovra::IID* iid, void** out) {
  if (!clsid || !iid || !out) return ovra::E_POINTER;
  *out = nullptr;
  if (!ovra::IsVideoSettingsComponent(*clsid)) return ovra::CLASS_E_CLASSNOTAVAILABLE;
  auto factory = ovra::MakeComObject<ovra::CVideoSettingsFactory>(*clsid);
  if (!factory) return ovra::E_OUTOFMEMORY;
  return factory->QueryInterface(*iid, out);
}
