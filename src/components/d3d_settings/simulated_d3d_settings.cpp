// The simulated 3D Settings Component's model; see simulated_d3d_settings.h.
#include "components/d3d_settings/simulated_d3d_settings.h"

#include <cstdlib>

#include "components/driver/machine_profile.h"

namespace ovra::sim {
namespace {

// The constructor reads the saved section under this key and Apply writes it under the same one.
// After a change here, values saved earlier are no longer found and the profile's value applies
// again.
constexpr const char* kSection = "applicationOptimalMode";

bool IsSetting(LONG value) { return value == 0 || value == 1; }

}  // namespace

SimulatedD3DSettings::SimulatedD3DSettings(D3DSettingsFacts facts, std::filesystem::path state_file,
                                           std::string* warning)
    : facts_(std::move(facts)), store_(std::move(state_file)) {
  kit::StoredSettings saved;
  store_.Load(saved, warning);
  if (const auto found = saved.sections.find(kSection); found != saved.sections.end()) {
    const kit::JsonValue* enable = found->second.Find("enable");
    const auto value = enable ? enable->AsInteger() : std::nullopt;
    if (value && IsSetting(static_cast<LONG>(*value)) && *value == static_cast<LONG>(*value)) {
      facts_.enable = static_cast<LONG>(*value);
    } else {
      const std::string kept = store_.KeepDamagedSections({{kSection, "\"enable\" is not 0 or 1"}});
      if (warning) *warning = kept;
    }
  }
  for (const FaultRule& rule : facts_.faults) faults_.Add(rule);
}

SimulatedD3DSettingsResult SimulatedD3DSettings::CreateFromEnvironment() {
  SimulatedD3DSettingsResult result;
  std::optional<std::filesystem::path> machine_file;
  if (const char* machine = std::getenv("OVRA_MACHINE"); machine && *machine)
    machine_file = machine;
  ProfileResult loaded = LoadMachineProfileOrDefault(machine_file);
  if (!loaded.profile) {
    result.error = loaded.error;
    return result;
  }
  result.settings = std::make_unique<SimulatedD3DSettings>(
      std::move(loaded.profile->machine.d3d), D3DSettingsStateFile(kit::ResolveOvraHome()),
      &result.warning);
  return result;
}

std::optional<FaultRule> SimulatedD3DSettings::TakeFault(D3DSettingsCall call) {
  return faults_.Take(static_cast<ULONG>(call), kit::CallKind::kRead, kit::CallKeys{});
}

// Does not lock by itself: the caller must hold mutex_. Clearing pending means that a Refresh
// discards a value that was put but not applied.
void SimulatedD3DSettings::Load(D3DSettingsView& view) const {
  view.supported = facts_.supported;
  view.enable = facts_.enable;
  view.enable_default = facts_.enable_default;
  view.pending = false;
}

D3DSettingsView SimulatedD3DSettings::NewView() {
  std::lock_guard lock(mutex_);
  D3DSettingsView view;
  Load(view);
  return view;
}

HRESULT SimulatedD3DSettings::Refresh(D3DSettingsView& view) {
  if (auto fault = TakeFault(D3DSettingsCall::kRefresh)) return fault->result;
  std::lock_guard lock(mutex_);
  Load(view);
  return S_OK;
}

HRESULT SimulatedD3DSettings::Apply(D3DSettingsView& view) {
  if (auto fault = TakeFault(D3DSettingsCall::kApply)) return fault->result;
  std::lock_guard lock(mutex_);
  if (!facts_.supported) return E_NOTIMPL;
  if (!view.pending) return S_OK;
  const LONG before = facts_.enable;
  facts_.enable = view.enable;
  kit::StoredSettings state;
  kit::JsonValue section = kit::JsonValue::MakeObject();
  section.Add("enable", kit::JsonValue::Integer(facts_.enable));
  state.sections[kSection] = std::move(section);
  if (!store_.Save(state, nullptr)) {
    facts_.enable = before;
    return E_FAIL;
  }
  view.pending = false;
  return S_OK;
}

// A null pointer is refused before TakeFault, so such a call reaches no fault rule.
HRESULT SimulatedD3DSettings::GetEnable(const D3DSettingsView& view, LONG* enable) {
  if (!enable) return E_POINTER;
  if (auto fault = TakeFault(D3DSettingsCall::kGetEnable)) return fault->result;
  *enable = view.enable;
  return S_OK;
}

// Changes only the caller's view, which is why mutex_ is not taken; other instances see nothing
// before Apply. Putting the value already in force still sets pending, so Apply then saves it
// again.
HRESULT SimulatedD3DSettings::PutEnable(D3DSettingsView& view, LONG enable) {
  if (auto fault = TakeFault(D3DSettingsCall::kPutEnable)) return fault->result;
  if (!IsSetting(enable)) return E_INVALIDARG;
  view.enable = enable;
  view.pending = true;
  return S_OK;
}

HRESULT SimulatedD3DSettings::GetEnableDefault(const D3DSettingsView& view, LONG* enable_default) {
  if (!enable_default) return E_POINTER;
  if (auto fault = TakeFault(D3DSettingsCall::kGetEnableDefault)) return fault->result;
  *enable_default = view.enable_default;
  return S_OK;
}

HRESULT SimulatedD3DSettings::GetSupported(const D3DSettingsView& view, VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  if (auto fault = TakeFault(D3DSettingsCall::kGetSupported)) return fault->result;
  *supported = view.supported ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

LONG SimulatedD3DSettings::CommittedEnable() const {
  std::lock_guard lock(mutex_);
  return facts_.enable;
}

std::filesystem::path D3DSettingsStateFile(const std::filesystem::path& home) {
  // Without this check the join would give the relative path sim-d3d/state.json, and the state
  // would land in the working directory.
  if (home.empty()) return {};
  return home / "sim-d3d" / "state.json";
}

}  // namespace ovra::sim
