// The simulated Video Settings Components: one model of the driver's video
// settings that answers every operation of the eleven components. Each
// component's settings (long values such as a mode) and levels (double values
// with limits and a step) follow its row of conventions; the machine profile
// decides support, starting values and faults; values committed by Apply are
// kept in $OVRA_HOME/sim-video/state.json and override the profile's on the
// next start.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/video_components.h"
#include "com/hresult.h"

namespace ovra::sim {

// ---- conventions ----------------------------------------------------------------

// A long setting: the values the component accepts, and where it starts.
struct SettingConvention {
  std::string_view quantity;  // "Mode"
  LONG value;
  LONG default_value;
  LONG minimum;
  LONG maximum;
};

struct LevelConvention {
  std::string_view quantity;  // "Brightness"
  double value;
  double default_value;
  double minimum;
  double maximum;
  double step;
};

struct ComponentConvention {
  std::string_view component;  // "VscSharpness", as in kVideoSettingsComponents
  bool supported;
  std::span<const SettingConvention> settings;
  std::span<const LevelConvention> levels;
};

std::span<const ComponentConvention> VideoComponentConventions();
const ComponentConvention* FindComponentConvention(std::string_view component);

// The key of a component or quantity in profiles and the state file:
// "VscSkinToneEnhancement" -> "skinToneEnhancement", "Mode" -> "mode".
std::string ProfileKeyOf(std::string_view name);

// ---- state ----------------------------------------------------------------------

struct SettingState {
  LONG value = 0;
  LONG default_value = 0;
  LONG minimum = 0;
  LONG maximum = 0;
  std::optional<LONG> pending;  // put, not yet applied
};

struct LevelState {
  double value = 0;
  double default_value = 0;
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  std::optional<double> pending;
};

struct ComponentState {
  bool supported = false;
  std::map<std::string, SettingState, std::less<>> settings;
  std::map<std::string, LevelState, std::less<>> levels;
};

// An injected answer: for one component's operation, a failure HRESULT or (for
// Refresh and Apply) a status, once, N times or always.
struct VideoFault {
  std::string component;  // "VscSharpness"
  std::string operation;  // "Apply"
  HRESULT result = S_OK;
  LONG status = 0;
  int times = -1;  // -1: always
};

struct VideoSettingsMachine {
  std::map<std::string, ComponentState, std::less<>> components;  // by component name
  std::vector<VideoFault> faults;
};

// The conventions' starting machine: every component with its starting values.
VideoSettingsMachine ConventionMachine();

struct VideoProfileResult {
  std::optional<VideoSettingsMachine> machine;
  std::string error;  // "video.sharpness.value.maximum (line 3, column 9): ..."
};
// Applies the "video" section of a profile text over `base`. A profile without
// the section leaves `base` as it is.
VideoProfileResult ReadVideoProfile(std::string_view profile_text, VideoSettingsMachine base);
// The built-in machine: the conventions with the built-in profile's video section.
const VideoSettingsMachine& DefaultVideoSettingsMachine();

// One call as the simulation saw it: "VscSharpness.put_Mode(3)".
struct VideoSettingsCall {
  std::string component;
  std::string operation;
  std::string argument;  // the value put, empty for reads
};

// ---- the simulation ----------------------------------------------------------------

struct VideoSettingsResult;

class VideoSettingsSimulation {
 public:
  // An empty state file keeps the committed values in memory only.
  VideoSettingsSimulation(VideoSettingsMachine machine, std::filesystem::path state_file,
                          std::string* warning = nullptr);

  // From OVRA_MACHINE (else the built-in machine) and OVRA_HOME (or its defaults).
  static VideoSettingsResult CreateFromEnvironment();

  // Answers one operation of a component. The argument matches the operation's
  // kind (VscArgument). Failures: E_POINTER for a missing output, E_INVALIDARG
  // for a value the component does not accept, E_NOTIMPL for positions that
  // are never called, an injected fault's result.
  HRESULT Perform(std::string_view component, const VscOperationInfo& operation, LONG* value);
  HRESULT Perform(std::string_view component, const VscOperationInfo& operation, LONG value);
  HRESULT Perform(std::string_view component, const VscOperationInfo& operation, double* value);
  HRESULT Perform(std::string_view component, const VscOperationInfo& operation, double value);
  HRESULT Perform(std::string_view component, const VscOperationInfo& operation,
                  VARIANT_BOOL* value);

  void AddFault(VideoFault fault);
  // The latest calls, oldest first.
  std::vector<VideoSettingsCall> Calls() const;
  static constexpr std::size_t kMaxCalls = 4096;
  void ClearCalls();
  VideoSettingsMachine Snapshot() const;

 private:
  struct Argument;
  HRESULT Answer(std::string_view component, const VscOperationInfo& operation, Argument argument);
  bool Save(std::string* error) const;

  mutable std::mutex mutex_;
  VideoSettingsMachine machine_;
  std::filesystem::path state_file_;
  std::deque<VideoSettingsCall> calls_;  // the latest kMaxCalls
};

struct VideoSettingsResult {
  std::unique_ptr<VideoSettingsSimulation> simulation;
  std::string error;    // the profile could not be read; no simulation
  std::string warning;  // a damaged state file was set aside
};

// The state file under a home directory.
std::filesystem::path VideoSettingsStateFile(const std::filesystem::path& home);

// The simulated components as objects: creates the component of `clsid`
// answering from `simulation` (which must outlive it).
// CLASS_E_CLASSNOTAVAILABLE for a CLSID that names no video settings component.
HRESULT CreateVideoSettingsComponent(VideoSettingsSimulation* simulation, REFCLSID clsid,
                                     REFIID iid, void** out);

}  // namespace ovra::sim
