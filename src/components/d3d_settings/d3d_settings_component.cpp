// The simulated 3D Settings Component as an in-process server: a shared
// library exporting DllGetClassObject. Every instance keeps its own view of
// the values and shares the process's one model.
#include "api/d3d_settings_component.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "com/dispatch_rows.h"
#include "com/object.h"
#include "components/d3d_settings/simulated_d3d_settings.h"
#include "components/kit/driver_factory.h"

namespace ovra {

OVRA_DISPATCH_MAP(ID3DSettings, OVRA_DISPATCH_ROWS(OVRA_ID3DSETTINGS_MEMBERS));

namespace {

// The model of the process, made on first use from the environment. A profile
// that cannot be loaded leaves it null (and says why once). Never destroyed,
// so instances released at process exit still find it.
sim::SimulatedD3DSettings* Model() {
  static std::once_flag once;
  static sim::SimulatedD3DSettings* model = nullptr;
  std::call_once(once, [] {
    auto made = sim::SimulatedD3DSettings::CreateFromEnvironment();
    if (!made.warning.empty())
      std::fprintf(stderr, "ovra simulated 3D settings: %s\n", made.warning.c_str());
    if (!made.settings) {
      std::fprintf(stderr, "ovra simulated 3D settings: %s\n", made.error.c_str());
      return;
    }
    model = made.settings.release();
  });
  return model;
}

class CSimulatedD3DSettings : public ComObject<CSimulatedD3DSettings, DispatchImpl<ID3DSettings>> {
 public:
  explicit CSimulatedD3DSettings() : model_(Model()), view_(model_->NewView()) {}

  HRESULT Refresh() override { return model_->Refresh(view_); }
  HRESULT Apply() override { return model_->Apply(view_); }
  HRESULT get_Enable(LONG* enable) override { return model_->GetEnable(view_, enable); }
  HRESULT put_Enable(LONG enable) override { return model_->PutEnable(view_, enable); }
  HRESULT get_EnableDefault(LONG* enable_default) override {
    return model_->GetEnableDefault(view_, enable_default);
  }
  HRESULT get_Supported(VARIANT_BOOL* supported) override {
    return model_->GetSupported(view_, supported);
  }

 private:
  sim::SimulatedD3DSettings* model_;
  sim::D3DSettingsView view_;
};

bool ModelReady() { return Model() != nullptr; }

}  // namespace
}  // namespace ovra

extern "C" __attribute__((visibility("default"))) ovra::HRESULT DllGetClassObject(
    const ovra::CLSID* clsid, const ovra::IID* iid, void** out) {
  using Factory = ovra::CComponentFactory<ovra::CSimulatedD3DSettings, &ovra::ModelReady>;
  return ovra::GetComponentClassObject<Factory>(ovra::CLSID_D3DSettings, clsid, iid, out);
}
