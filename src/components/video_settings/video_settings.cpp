// The conventions of the simulated video settings components and the model
// that answers their operations; see video_settings.h.
#include "components/video_settings/video_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "components/kit/json.h"
#include "components/kit/settings_store.h"

namespace ovra::sim {
namespace {

// Switches answer 1 for on and 2 for off.
constexpr LONG kOn = 1;
// These two also bound a switch's range, kOn as minimum and kOff as maximum, so a put of 0 or 3 is
// refused with E_INVALIDARG.
constexpr LONG kOff = 2;

// Mode 1 application, 2 driver.
constexpr SettingConvention kStandardSettings[] = {{"Mode", 1, 1, 1, 2}};
// The numbers of a level row are the starting value, the default, the minimum, the maximum and the
// step.
constexpr LevelConvention kStandardLevels[] = {
    {"Brightness", 0, 0, -100, 100, 1},
    {"Contrast", 100, 100, 0, 200, 1},
    {"Hue", 0, 0, -180, 180, 1},
    {"Saturation", 100, 100, 0, 200, 1},
};
constexpr SettingConvention kTotalSettings[] = {{"Enable", kOff, kOff, kOn, kOff}};
constexpr LevelConvention kTotalLevels[] = {
    {"Red", 50, 50, 0, 100, 1},  {"Green", 50, 50, 0, 100, 1},   {"Blue", 50, 50, 0, 100, 1},
    {"Cyan", 50, 50, 0, 100, 1}, {"Magenta", 50, 50, 0, 100, 1}, {"Yellow", 50, 50, 0, 100, 1},
};
// Mode 1 application, 2 driver; range 1 limited, 2 full.
constexpr SettingConvention kInputRangeSettings[] = {{"Mode", 2, 2, 1, 2}, {"Range", 2, 2, 1, 2}};
// Mode 1 application, 2 driver automatic, 3 driver custom.
constexpr SettingConvention kSharpnessSettings[] = {{"Mode", 2, 2, 1, 3}};
constexpr LevelConvention kSharpnessLevels[] = {{"Value", 50, 50, 0, 100, 1}};
// Reduction 1 partial, 2 full.
constexpr SettingConvention kNoiseReductionSettings[] = {{"Mode", 2, 2, 1, 3},
                                                         {"Reduction", 1, 1, 1, 2}};
constexpr LevelConvention kNoiseReductionLevels[] = {{"Value", 30, 30, 0, 100, 1}};
// The two switch tables are shared by several components below; changing a row here changes the
// starting state of each component that names it.
constexpr SettingConvention kSwitchOn[] = {{"Enable", kOn, kOn, kOn, kOff}};
constexpr SettingConvention kSwitchOff[] = {{"Enable", kOff, kOff, kOn, kOff}};
// Shared by contrast and skin tone enhancement. Each component still gets levels of its own,
// because ConventionMachine copies the rows.
constexpr LevelConvention kEnhancementLevels[] = {{"Value", 50, 50, 0, 100, 1}};
constexpr LevelConvention kScalingLevels[] = {
    {"VerticalCrop", 0, 0, 0, 20, 1},
    {"UniformScaleRegion", 50, 50, 0, 100, 1},
    {"HorizontalStretchFactor", 0, 0, 0, 100, 1},
};
// Compression 0 none, 1 relative; 2 and above are the driver's perceptual variants.
constexpr SettingConvention kGamutSettings[] = {{"Enable", kOff, kOff, kOn, kOff},
                                                {"Compression", 0, 0, 0, 15}};

// The rows refer to the static arrays above and do not own them. The component name is the key
// that calls are looked up by and, through ProfileKeyOf, the key in the state file, so renaming
// one orphans its saved values.
constexpr ComponentConvention kConventions[] = {
    {"VscStandardColorCorrection", true, kStandardSettings, kStandardLevels},
    {"VscTotalColorCorrection", true, kTotalSettings, kTotalLevels},
    {"VscInputRange", true, kInputRangeSettings, {}},
    {"VscSharpness", true, kSharpnessSettings, kSharpnessLevels},
    {"VscNoiseReduction", true, kNoiseReductionSettings, kNoiseReductionLevels},
    {"VscContrastEnhancement", true, kSwitchOn, kEnhancementLevels},
    {"VscSkinToneEnhancement", true, kSwitchOff, kEnhancementLevels},
    {"VscFilmModeDetection", true, kSwitchOn, {}},
    {"VscImageStabilization", true, kSwitchOff, {}},
    {"VscScaling", true, kSwitchOff, kScalingLevels},
    {"VscGamutCompression", true, kGamutSettings, {}},
};

// Written by SavedValues and demanded by LoadSavedValues. Raising it makes files saved under the
// former number be refused whole.
constexpr int kStateVersion = 1;

std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// An HRESULT is a failure when its top bit is set, which makes it negative; S_FALSE, being 1,
// counts as success.
bool IsFailure(HRESULT result) { return result < 0; }

}  // namespace

std::span<const ComponentConvention> VideoComponentConventions() { return kConventions; }

// The name must match exactly, "Vsc" included. The pointer leads into the static table and stays
// valid; an unknown name gives nullptr.
const ComponentConvention* FindComponentConvention(std::string_view component) {
  for (const ComponentConvention& row : kConventions) {
    if (row.component == component) return &row;
  }
  return nullptr;
}

// Turns "VscScaling" into "scaling" and "VerticalCrop" into "verticalCrop": only the first letter
// left after the prefix is lowered. It names components and quantities alike.
std::string ProfileKeyOf(std::string_view name) {
  if (name.starts_with("Vsc")) name.remove_prefix(3);
  std::string key(name);
  // tolower is undefined for negative values, hence the cast to unsigned char.
  if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return key;
}

// Each call builds a machine of its own, with copies of the table's names and numbers and no
// pending values, so changing one leaves the conventions alone.
VideoSettingsMachine ConventionMachine() {
  VideoSettingsMachine machine;
  for (const ComponentConvention& row : kConventions) {
    ComponentState& state = machine.components[std::string(row.component)];
    state.supported = row.supported;
    for (const SettingConvention& s : row.settings) {
      state.settings[std::string(s.quantity)] = {
          s.value, s.default_value, s.minimum, s.maximum, {}};
    }
    for (const LevelConvention& l : row.levels) {
      state.levels[std::string(l.quantity)] = {l.value,   l.default_value, l.minimum,
                                               l.maximum, l.step,          {}};
    }
  }
  return machine;
}

// With no home the path is empty, which the constructor and Save take to mean that nothing is
// loaded or stored.
std::filesystem::path VideoSettingsStateFile(const std::filesystem::path& home) {
  if (home.empty()) return {};
  return home / "sim-video" / "state.json";
}

// ---- saved state ----------------------------------------------------------------

namespace {

// Only values in force are written; pending puts, limits and defaults are left out. Settings and
// levels of a component share one object, as in "scaling": {"enable": 2, "verticalCrop": 0}, so a
// setting and a level of one component must not have the same name.
kit::JsonValue SavedValues(const VideoSettingsMachine& machine) {
  kit::JsonValue components = kit::JsonValue::MakeObject();
  for (const auto& [name, state] : machine.components) {
    kit::JsonValue entry = kit::JsonValue::MakeObject();
    for (const auto& [quantity, setting] : state.settings) {
      entry.Add(ProfileKeyOf(quantity), kit::JsonValue::Integer(setting.value));
    }
    for (const auto& [quantity, level] : state.levels) {
      entry.Add(ProfileKeyOf(quantity), kit::JsonValue::Number(level.value));
    }
    components.Add(ProfileKeyOf(name), std::move(entry));
  }
  kit::JsonValue root = kit::JsonValue::MakeObject();
  root.Add("version", kit::JsonValue::Integer(kStateVersion));
  root.Add("components", std::move(components));
  return root;
}

// Puts the saved values over the machine's; false (machine unchanged) when the
// file is damaged or holds a value the component would not accept.
bool LoadSavedValues(const std::string& text, VideoSettingsMachine& machine, std::string& problem) {
  kit::JsonParseResult parsed = kit::ParseJson(text);
  if (!parsed.value) {
    problem = parsed.error;
    return false;
  }
  const kit::JsonValue& root = *parsed.value;
  const kit::JsonValue* version = root.Find("version");
  // A missing version, or one that is not an integer, is refused like a wrong one.
  if (!version || version->AsInteger() != kStateVersion) {
    problem = "unknown version";
    return false;
  }
  const kit::JsonValue* components = root.Find("components");
  if (!components || !components->IsObject()) {
    problem = "no components";
    return false;
  }
  // The values go into a copy, so a bad one found late leaves nothing half applied. If noise
  // reduction's mode is good but its value is 120, over the limit of 100, the mode is not taken
  // either.
  VideoSettingsMachine updated = machine;
  for (auto& [name, state] : updated.components) {
    const kit::JsonValue* saved = components->Find(ProfileKeyOf(name));
    // Components and quantities the file does not mention keep the machine's values. Names in the
    // file that the machine lacks are never looked up, so they do no harm to the load.
    if (!saved) continue;
    for (auto& [quantity, setting] : state.settings) {
      const kit::JsonValue* value = saved->Find(ProfileKeyOf(quantity));
      if (!value) continue;
      auto integer = value->AsInteger();
      // The limits are the machine's own, which a profile may have set. Checking them before the
      // cast below also ensures that the number fits a LONG.
      if (!integer || *integer < setting.minimum || *integer > setting.maximum) {
        problem =
            ProfileKeyOf(name) + "." + ProfileKeyOf(quantity) + " is not a value of the component";
        return false;
      }
      setting.value = static_cast<LONG>(*integer);
    }
    for (auto& [quantity, level] : state.levels) {
      const kit::JsonValue* value = saved->Find(ProfileKeyOf(quantity));
      if (!value) continue;
      // Both limits are themselves accepted, as they are for a put.
      if (!value->IsNumber() || value->AsDouble() < level.minimum ||
          value->AsDouble() > level.maximum) {
        problem = ProfileKeyOf(name) + "." + ProfileKeyOf(quantity) +
                  " is outside the component's limits";
        return false;
      }
      level.value = value->AsDouble();
    }
  }
  machine = std::move(updated);
  return true;
}

}  // namespace

// ---- the simulation ----------------------------------------------------------------

struct VideoSettingsSimulation::Argument {
  // The alternative held must suit the operation's kind: LONG* for a status or a setting read,
  // LONG or double for a put, double* for a level read, VARIANT_BOOL* for the support query.
  // Answer takes it with std::get, which throws std::bad_variant_access on a mismatch.
  std::variant<LONG*, LONG, double*, double, VARIANT_BOOL*> value;
};

// Lays the saved values over the given machine. A refused file leaves the machine as it was passed
// in, and the simulation still comes up.
VideoSettingsSimulation::VideoSettingsSimulation(VideoSettingsMachine machine,
                                                 std::filesystem::path state_file,
                                                 std::string* warning)
    : machine_(std::move(machine)), state_file_(std::move(state_file)) {
  if (state_file_.empty()) return;
  const std::optional<std::string> text = kit::ReadStateFile(state_file_, warning);
  if (std::string problem; text && !LoadSavedValues(*text, machine_, problem))
    kit::SetAsideRefused(state_file_, problem, warning);
}

// A machine profile that cannot be read or parsed gives an error and no simulation, while trouble
// with the state file is passed on as a warning beside a working one.
VideoSettingsResult VideoSettingsSimulation::CreateFromEnvironment() {
  VideoSettingsResult result;
  VideoSettingsMachine machine = DefaultVideoSettingsMachine();
  // A variable that is set but empty counts as unset.
  if (const char* file = std::getenv("OVRA_MACHINE"); file && *file) {
    kit::JsonFileText text = kit::ReadJsonFile(file);
    if (!text.text) {
      result.error = std::string(file) + ": cannot read the machine profile: " + text.error;
      return result;
    }
    VideoProfileResult read = ReadVideoProfile(*text.text, std::move(machine));
    if (!read.machine) {
      result.error = std::string(file) + ": " + read.error;
      return result;
    }
    machine = std::move(*read.machine);
  }
  // The profile is applied first and the constructor then loads the state file, so a saved value
  // wins over the profile's. Saved values are also checked against the profile's limits.
  result.simulation = std::make_unique<VideoSettingsSimulation>(
      std::move(machine), VideoSettingsStateFile(kit::ResolveOvraHome()), &result.warning);
  return result;
}

// The Perform overloads differ only in the argument type, which picks the variant's alternative;
// Answer does the work for all of them.
HRESULT VideoSettingsSimulation::Perform(std::string_view component,
                                         const VscOperationInfo& operation, LONG* value) {
  return Answer(component, operation, {value});
}
HRESULT VideoSettingsSimulation::Perform(std::string_view component,
                                         const VscOperationInfo& operation, LONG value) {
  return Answer(component, operation, {value});
}
HRESULT VideoSettingsSimulation::Perform(std::string_view component,
                                         const VscOperationInfo& operation, double* value) {
  return Answer(component, operation, {value});
}
HRESULT VideoSettingsSimulation::Perform(std::string_view component,
                                         const VscOperationInfo& operation, double value) {
  return Answer(component, operation, {value});
}
HRESULT VideoSettingsSimulation::Perform(std::string_view component,
                                         const VscOperationInfo& operation, VARIANT_BOOL* value) {
  return Answer(component, operation, {value});
}

// Records the call, then lets a matching fault answer, and only then runs the operation on the
// model. One lock covers all of it, the saving included, so calls from several threads take effect
// one after another.
HRESULT VideoSettingsSimulation::Answer(std::string_view component,
                                        const VscOperationInfo& operation, Argument argument) {
  std::lock_guard lock(mutex_);
  VideoSettingsCall call{std::string(component), std::string(operation.name), {}};
  // Only puts carry a value worth recording; for other calls the argument stays empty.
  if (const LONG* put = std::get_if<LONG>(&argument.value)) call.argument = std::to_string(*put);
  if (const double* put = std::get_if<double>(&argument.value)) call.argument = FormatNumber(*put);
  // The oldest call makes room, so the record never grows past kMaxCalls. Recording comes before
  // the checks, so refused calls appear in it too.
  if (calls_.size() == kMaxCalls) calls_.pop_front();
  calls_.push_back(std::move(call));

  auto found = machine_.components.find(component);
  if (found == machine_.components.end()) return E_UNEXPECTED;
  ComponentState& state = found->second;
  using Kind = VscOperationKind;

  // An injected answer replaces the operation; the model does not change.
  for (auto fault = machine_.faults.begin(); fault != machine_.faults.end(); ++fault) {
    if (fault->component != component || fault->operation != operation.name) continue;
    // Result and status are copied out first, because erasing the fault below ends the iterator's
    // validity.
    const HRESULT result = fault->result;
    const LONG status = fault->status;
    // A fault with times 2 answers two calls: the first leaves 1, the second reaches 0 and removes
    // it. With times 0 it is never used up.
    if (fault->times > 0 && --fault->times == 0) machine_.faults.erase(fault);
    // A failing fault leaves the caller's output unwritten. With a success code, only refresh and
    // apply have their status filled in.
    if (IsFailure(result)) return result;
    if (LONG* const* out = std::get_if<LONG*>(&argument.value);
        out && *out && (operation.kind == Kind::kRefresh || operation.kind == Kind::kApply)) {
      **out = status;
    }
    return result;
  }

  switch (operation.kind) {
    case Kind::kNotCalled:
      return E_NOTIMPL;
    case Kind::kSupported: {
      VARIANT_BOOL* out = std::get<VARIANT_BOOL*>(argument.value);
      if (!out) return E_POINTER;
      *out = state.supported ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case Kind::kRefresh:
    // Both walk all quantities of the component and end with nothing pending; apply first takes
    // the pending values over, refresh throws them away. After a put of 10 to a VerticalCrop of 0,
    // a get still answers 0 until apply makes it 10.
    case Kind::kApply: {
      LONG* status = std::get<LONG*>(argument.value);
      // Checked before the loops, so a null status leaves the pending values in place.
      if (!status) return E_POINTER;
      bool changed = false;
      for (auto& [quantity, setting] : state.settings) {
        if (operation.kind == Kind::kApply && setting.pending) {
          // Compared before the assignment. Putting the value already in force does not count as a
          // change and causes no write to disk.
          changed = changed || setting.value != *setting.pending;
          setting.value = *setting.pending;
        }
        setting.pending.reset();
      }
      for (auto& [quantity, level] : state.levels) {
        if (operation.kind == Kind::kApply && level.pending) {
          changed = changed || level.value != *level.pending;
          level.value = *level.pending;
        }
        level.pending.reset();
      }
      *status = 0;
      // The new values hold in memory even when they cannot be saved; the caller still gets S_OK
      // and the reason goes to stderr.
      if (changed) {
        std::string error;
        if (!Save(&error))
          std::fprintf(stderr, "ovra simulated video settings: %s\n", error.c_str());
      }
      return S_OK;
    }
    case Kind::kGetLong:
    case Kind::kLongDefault:
    case Kind::kPutLong: {
      auto setting = state.settings.find(operation.quantity);
      // The component exists but has no such setting, for instance a quantity its profile row
      // lacks.
      if (setting == state.settings.end()) return E_UNEXPECTED;
      if (operation.kind == Kind::kPutLong) {
        const LONG value = std::get<LONG>(argument.value);
        // An out-of-range put is refused here and not clamped, and an earlier pending value
        // survives it.
        if (value < setting->second.minimum || value > setting->second.maximum) return E_INVALIDARG;
        setting->second.pending = value;
        return S_OK;
      }
      LONG* out = std::get<LONG*>(argument.value);
      if (!out) return E_POINTER;
      *out =
          operation.kind == Kind::kGetLong ? setting->second.value : setting->second.default_value;
      return S_OK;
    }
    case Kind::kGetLevel:
    case Kind::kPutLevel:
    case Kind::kLevelDefault:
    case Kind::kLevelMinimum:
    case Kind::kLevelMaximum:
    case Kind::kLevelStep: {
      auto level = state.levels.find(operation.quantity);
      if (level == state.levels.end()) return E_UNEXPECTED;
      LevelState& l = level->second;
      if (operation.kind == Kind::kPutLevel) {
        const double value = std::get<double>(argument.value);
        // Written as a negated range test so that NaN, which fails every comparison, is refused as
        // well.
        if (!(value >= l.minimum && value <= l.maximum)) return E_INVALIDARG;
        l.pending = value;
        return S_OK;
      }
      double* out = std::get<double*>(argument.value);
      if (!out) return E_POINTER;
      switch (operation.kind) {
        case Kind::kLevelDefault:
          *out = l.default_value;
          break;
        case Kind::kLevelMinimum:
          *out = l.minimum;
          break;
        case Kind::kLevelMaximum:
          *out = l.maximum;
          break;
        case Kind::kLevelStep:
          *out = l.step;
          break;
        // Of the kinds that reach this switch only kGetLevel has no case of its own, so this is
        // the plain read. It gives the value in force, not a pending one.
        default:
          *out = l.value;
          break;
      }
      return S_OK;
    }
  }
  // Every case above returns, so only a kind outside the listed ones gets here.
  return E_UNEXPECTED;
}

// Takes no lock itself: Answer calls it with the mutex held, and a new caller must do the same.
// Without a state file it reports success, so such a simulation never complains about saving.
bool VideoSettingsSimulation::Save(std::string* error) const {
  if (state_file_.empty()) return true;
  return kit::ReplaceFileAtomically(state_file_, kit::SerializeJsonPretty(SavedValues(machine_)),
                                    error);
}

// Faults are tried in the order they were added, so of two for the same operation the first
// answers until it is used up.
void VideoSettingsSimulation::AddFault(VideoFault fault) {
  std::lock_guard lock(mutex_);
  machine_.faults.push_back(std::move(fault));
}

// Returns a copy, oldest call first, that later calls do not alter.
std::vector<VideoSettingsCall> VideoSettingsSimulation::Calls() const {
  std::lock_guard lock(mutex_);
  return {calls_.begin(), calls_.end()};
}

void VideoSettingsSimulation::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// The copy includes pending values and the faults still waiting, with their remaining counts.
VideoSettingsMachine VideoSettingsSimulation::Snapshot() const {
  std::lock_guard lock(mutex_);
  return machine_;
}

}  // namespace ovra::sim
