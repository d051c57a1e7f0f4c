// The "video" section of a machine profile: support, starting values and
// faults of the simulated video settings components.
//
//   "video": {
//     "sharpness": {"supported": true, "mode": {"value": 3},
//                   "value": {"value": 60, "minimum": 0, "maximum": 100, "step": 5}},
//     "faults": [{"component": "sharpness", "operation": "Apply", "status": 1, "times": 1}]
//   }
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "components/driver/machine_profile.h"
#include "components/kit/json.h"
#include "components/video_settings/video_settings.h"

namespace ovra::sim {
namespace {

// The first problem found, with its path and position.
class ProfileProblem {
 public:
  // The text itself is the flag: Report adds ": " to whatever it is given, so a recorded problem
  // is never empty.
  bool Found() const { return !text_.empty(); }
  const std::string& text() const { return text_; }
  // Returns false in both branches, so a reader can record a problem and fail in one return
  // statement. A later problem never overwrites the first. A null `at` leaves out the position,
  // giving "path: message".
  bool Report(const std::string& path, const kit::JsonValue* at, const std::string& message) {
    if (Found()) return false;
    text_ = path;
    if (at) {
      text_ += " (line " + std::to_string(at->position().line) + ", column " +
               std::to_string(at->position().column) + ")";
    }
    text_ += ": " + message;
    return false;
  }

 private:
  std::string text_;
};

// Every member of `object` must be one of `known`.
bool OnlyKnownMembers(ProfileProblem& problem, const kit::JsonValue& object,
                      const std::string& path, const std::set<std::string>& known) {
  // Checked before the members are walked, so a section such as "sharpness": 3 is reported as the
  // wrong type.
  if (!object.IsObject()) return problem.Report(path, &object, "expected an object");
  for (const auto& [key, value] : object.AsObject()) {
    if (!known.count(key)) return problem.Report(path + "." + key, &value, "unknown field");
  }
  return true;
}

// An absent key succeeds and leaves `*out` as it was, which is how a profile overrides some
// numbers of a level and inherits the rest. Non-finite numbers are refused because the range
// comparisons in ReadLevel would all be false for a NaN and let it through.
bool ReadNumber(ProfileProblem& problem, const kit::JsonValue& object, const std::string& path,
                const char* key, double* out) {
  const kit::JsonValue* value = object.Find(key);
  if (!value) return true;
  if (!value->IsNumber() || !std::isfinite(value->AsDouble())) {
    return problem.Report(path + "." + key, value, "expected a number");
  }
  *out = value->AsDouble();
  return true;
}

// Overrides a setting's value and default. The limits come from the base machine and are not
// accepted as members here, so the two numbers can be checked one at a time, in any order. A
// failure on "default" may leave "value" already written; ReadVideoProfile then drops the whole
// machine.
bool ReadSetting(ProfileProblem& problem, const kit::JsonValue& object, const std::string& path,
                 SettingState& setting) {
  if (!OnlyKnownMembers(problem, object, path, {"value", "default"})) return false;
  for (const auto& [key, target] :
       {std::pair{"value", &setting.value}, std::pair{"default", &setting.default_value}}) {
    const kit::JsonValue* value = object.Find(key);
    if (!value) continue;
    auto integer = value->AsInteger();
    if (!value->IsNumber() || !integer)
      return problem.Report(path + "." + key, value, "expected an integer");
    // Comparing before the cast keeps the narrowing to LONG lossless, since both limits are LONGs.
    // With limits 0..3, a 4 is reported as "value 4 is outside 0..3".
    if (*integer < setting.minimum || *integer > setting.maximum) {
      return problem.Report(path + "." + key, value,
                            "value " + std::to_string(*integer) + " is outside " +
                                std::to_string(setting.minimum) + ".." +
                                std::to_string(setting.maximum));
    }
    *target = static_cast<LONG>(*integer);
  }
  return true;
}

// Overrides a level's numbers, limits and step included. Because they constrain one another, the
// result is checked as a whole, with inherited numbers taking part: over a base of value 50 in
// 0..100, {"maximum": 40} alone fails, as the inherited 50 is now outside. A value need not fall
// on a step.
bool ReadLevel(ProfileProblem& problem, const kit::JsonValue& object, const std::string& path,
               LevelState& level) {
  if (!OnlyKnownMembers(problem, object, path, {"value", "default", "minimum", "maximum", "step"}))
    return false;
  // Edits go to a copy, so `level` changes only once the combination has passed.
  LevelState read = level;
  if (!ReadNumber(problem, object, path, "value", &read.value) ||
      !ReadNumber(problem, object, path, "default", &read.default_value) ||
      !ReadNumber(problem, object, path, "minimum", &read.minimum) ||
      !ReadNumber(problem, object, path, "maximum", &read.maximum) ||
      !ReadNumber(problem, object, path, "step", &read.step)) {
    return false;
  }
  // Tested before the value and the default, since with crossed limits no number could be inside
  // and the message would blame the wrong field. Equal limits are accepted.
  if (read.minimum > read.maximum)
    return problem.Report(path, &object, "the minimum is above the maximum");
  if (read.step <= 0) return problem.Report(path, &object, "the step must be positive");
  if (read.value < read.minimum || read.value > read.maximum) {
    return problem.Report(path, &object, "the value is outside the limits");
  }
  if (read.default_value < read.minimum || read.default_value > read.maximum) {
    return problem.Report(path, &object, "the default is outside the limits");
  }
  level = read;
  return true;
}

// Applies one component's section to its state. The accepted keys are built from the quantities
// the state already holds, so a profile can change a setting or level but not add one. The
// quantities are read even when "supported" is false.
bool ReadComponent(ProfileProblem& problem, const kit::JsonValue& object, const std::string& path,
                   ComponentState& state) {
  std::set<std::string> known = {"supported"};
  for (const auto& [quantity, setting] : state.settings) known.insert(ProfileKeyOf(quantity));
  for (const auto& [quantity, level] : state.levels) known.insert(ProfileKeyOf(quantity));
  if (!OnlyKnownMembers(problem, object, path, known)) return false;
  if (const kit::JsonValue* supported = object.Find("supported")) {
    if (!supported->IsBool())
      return problem.Report(path + ".supported", supported, "expected true or false");
    state.supported = supported->AsBool();
  }
  for (auto& [quantity, setting] : state.settings) {
    const std::string key = ProfileKeyOf(quantity);
    if (const kit::JsonValue* v = object.Find(key);
        v && !ReadSetting(problem, *v, path + "." + key, setting))
      return false;
  }
  for (auto& [quantity, level] : state.levels) {
    const std::string key = ProfileKeyOf(quantity);
    if (const kit::JsonValue* v = object.Find(key);
        v && !ReadLevel(problem, *v, path + "." + key, level))
      return false;
  }
  return true;
}

// Turns a profile key back into its component by converting each table name forward and comparing,
// so no inverse of ProfileKeyOf is needed: "skinToneEnhancement" finds "VscSkinToneEnhancement".
// Letter case matters. Null when no name matches.
const VideoSettingsComponentInfo* ComponentByKey(const std::string& key) {
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
    if (ProfileKeyOf(info.name) == key) return &info;
  }
  return nullptr;
}

// Fills a fault from one entry of the "faults" array. `fault` must arrive with its default values,
// because omitted members keep them: without "times" the count stays -1, which means always.
bool ReadFault(ProfileProblem& problem, const kit::JsonValue& object, const std::string& path,
               VideoFault& fault) {
  if (!OnlyKnownMembers(problem, object, path,
                        {"component", "operation", "hresult", "status", "times"}))
    return false;
  const kit::JsonValue* component = object.Find("component");
  // A missing member has no position of its own, so the problem points at the enclosing fault
  // object.
  if (!component || !component->IsString())
    return problem.Report(path + ".component", component ? component : &object,
                          "expected a component name");
  const VideoSettingsComponentInfo* info = ComponentByKey(component->AsString());
  if (!info)
    return problem.Report(path + ".component", component,
                          "unknown component \"" + component->AsString() + "\"");
  // Stored under the full name, as VideoFault expects: the key "sharpness" becomes "VscSharpness".
  fault.component = std::string(info->name);
  const kit::JsonValue* operation = object.Find("operation");
  if (!operation || !operation->IsString())
    return problem.Report(path + ".operation", operation ? operation : &object,
                          "expected an operation name");
  bool found = false;
  for (const VscOperationInfo& op : info->operations)
    found = found || op.name == operation->AsString();
  if (!found)
    return problem.Report(path + ".operation", operation,
                          "the component has no operation \"" + operation->AsString() + "\"");
  fault.operation = operation->AsString();
  const kit::JsonValue* hresult = object.Find("hresult");
  const kit::JsonValue* status = object.Find("status");
  if (hresult) {
    // A JSON number is refused even if it equals a valid code; the result must be given as a
    // string.
    std::optional<HRESULT> code =
        hresult->IsString() ? HResultFromText(hresult->AsString()) : std::nullopt;
    if (!code)
      return problem.Report(path + ".hresult", hresult, "expected an HRESULT name or 0x code");
    fault.result = *code;
  }
  if (status) {
    auto value = status->AsInteger();
    if (!status->IsNumber() || !value || *value < INT32_MIN || *value > INT32_MAX)
      return problem.Report(path + ".status", status, "expected a 32-bit integer");
    // Relies on `fault.operation` having been set above.
    if (fault.operation != "Refresh" && fault.operation != "Apply")
      return problem.Report(path + ".status", status, "only Refresh and Apply answer a status");
    fault.status = static_cast<LONG>(*value);
  }
  // An entry naming neither a result nor a status would otherwise keep S_OK and status 0 and
  // inject no failure. With a status alone the result stays S_OK.
  if (!hresult && !status) fault.result = E_FAIL;
  if (const kit::JsonValue* times = object.Find("times")) {
    if (times->IsString() && times->AsString() == "always") {
      fault.times = -1;
    } else {
      auto value = times->AsInteger();
      // Zero and negative counts are refused, so -1 can come only from "always" or from leaving
      // the member out.
      if (!times->IsNumber() || !value || *value < 1 || *value > INT32_MAX)
        return problem.Report(path + ".times", times,
                              "expected a count of at least 1 or \"always\"");
      fault.times = static_cast<int>(*value);
    }
  }
  return true;
}

}  // namespace

// Takes `base` by value, edits it in place and hands it out only if nothing was reported, so a
// caller gets either a complete machine or an error, never a half-applied profile.
VideoProfileResult ReadVideoProfile(std::string_view profile_text, VideoSettingsMachine base) {
  VideoProfileResult result;
  kit::JsonParseResult parsed = kit::ParseJson(profile_text);
  if (!parsed.value) {
    result.error = parsed.error;
    return result;
  }
  const kit::JsonValue* video = parsed.value->Find("video");
  if (!video) {
    result.machine = std::move(base);
    return result;
  }
  ProfileProblem problem;
  std::set<std::string> known = {"faults"};
  // Names come from the component table, so a misspelt component is reported as an unknown field
  // instead of being ignored.
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents)
    known.insert(ProfileKeyOf(info.name));
  if (OnlyKnownMembers(problem, *video, "video", known)) {
    // Walks the machine's map, so sections are read in component name order, whatever their order
    // in the text; that decides which of several problems is reported.
    for (auto& [name, state] : base.components) {
      const std::string key = ProfileKeyOf(name);
      const kit::JsonValue* section = video->Find(key);
      if (section && !ReadComponent(problem, *section, "video." + key, state)) break;
    }
  }
  // Skipped after an earlier problem, as the machine will be discarded anyway.
  if (const kit::JsonValue* faults = video->Find("faults"); faults && !problem.Found()) {
    if (!faults->IsArray()) {
      problem.Report("video.faults", faults, "expected an array");
    } else {
      for (std::size_t i = 0; i < faults->AsArray().size(); ++i) {
        VideoFault fault;
        if (!ReadFault(problem, faults->AsArray()[i], "video.faults[" + std::to_string(i) + "]",
                       fault))
          break;
        // Added after any faults `base` already carried, in the order of the array.
        base.faults.push_back(std::move(fault));
      }
    }
  }
  if (problem.Found()) {
    result.error = problem.text();
    return result;
  }
  result.machine = std::move(base);
  return result;
}

const VideoSettingsMachine& DefaultVideoSettingsMachine() {
  // Built on the first call and shared by later ones; initialization of a function-local static is
  // thread-safe. Callers get a const reference and must copy it to change anything.
  static const VideoSettingsMachine machine = [] {
    VideoProfileResult result = ReadVideoProfile(DefaultMachineProfileText(), ConventionMachine());
    if (!result.machine) {
      // The built-in text is checked by the tests; reaching this is a build defect.
      std::fprintf(stderr, "built-in machine profile: %s\n", result.error.c_str());
      std::abort();
    }
    return std::move(*result.machine);
  }();
  return machine;
}

}  // namespace ovra::sim
