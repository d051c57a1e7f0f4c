// The simulated 3D Settings Component's model: the application optimal mode
// of the machine profile, what Apply commits kept under $OVRA_HOME, and the
// profile's fault rules for the component's calls. Plain C++; the in-process
// component wraps one instance per process.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "com/hresult.h"
#include "components/driver/fault_injector.h"
#include "components/driver/machine.h"
#include "components/kit/settings_store.h"

namespace ovra::sim {

// What one component instance has seen: the values of its last Refresh, or of
// its creation, and the value put since.
struct D3DSettingsView {
  bool supported = false;
  LONG enable = 0;
  LONG enable_default = 0;
  bool pending = false;  // a value was put and not yet applied
};

class SimulatedD3DSettings;

struct SimulatedD3DSettingsResult {
  std::unique_ptr<SimulatedD3DSettings> settings;
  std::string error;    // why none was made (a bad profile names its field)
  std::string warning;  // set when a damaged state file was put aside
};

class SimulatedD3DSettings {
 public:
  // `state_file` empty: nothing is kept. A saved value overrides the profile's.
  SimulatedD3DSettings(D3DSettingsFacts facts, std::filesystem::path state_file,
                       std::string* warning = nullptr);

  // From OVRA_MACHINE (else the built-in machine) and OVRA_HOME.
  static SimulatedD3DSettingsResult CreateFromEnvironment();

  // The component's calls. An injected fault answers first and changes
  // nothing. put_Enable refuses values other than 0 and 1 (E_INVALIDARG); Apply
  // fails with E_NOTIMPL where the feature is not supported, and with
  // E_FAIL (the value kept as it was) when it cannot be saved.
  HRESULT Refresh(D3DSettingsView& view);
  HRESULT Apply(D3DSettingsView& view);
  HRESULT GetEnable(const D3DSettingsView& view, LONG* enable);
  HRESULT PutEnable(D3DSettingsView& view, LONG enable);
  HRESULT GetEnableDefault(const D3DSettingsView& view, LONG* enable_default);
  HRESULT GetSupported(const D3DSettingsView& view, VARIANT_BOOL* supported);

  // A view as a fresh instance starts with.
  D3DSettingsView NewView();

  FaultInjector& faults() { return faults_; }
  LONG CommittedEnable() const;

 private:
  std::optional<FaultRule> TakeFault(D3DSettingsCall call);
  void Load(D3DSettingsView& view) const;

  mutable std::mutex mutex_;
  D3DSettingsFacts facts_;
  kit::SettingsStore store_;
  FaultInjector faults_;
};

// The component's state file under a home directory.
std::filesystem::path D3DSettingsStateFile(const std::filesystem::path& home);

}  // namespace ovra::sim
