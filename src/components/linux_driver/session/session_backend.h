// The seam to the display server of the user's session: its outputs with
// their modes, layout, gamma and power, in the display server's own terms.
// The Linux driver component sends what only DRM master may change through
// one backend (X11 RandR, the wlroots protocols, Mutter's DisplayConfig),
// chosen when it loads (session_chooser.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovra::session {

// Rotation and reflection as bits, the values RandR uses on the wire.
enum TransformBits : std::uint32_t {
  kRotate0 = 1,
  kRotate90 = 2,
  kRotate180 = 4,
  kRotate270 = 8,
  kReflectX = 16,
  kReflectY = 32,
};
inline constexpr std::uint32_t kRotations = kRotate0 | kRotate90 | kRotate180 | kRotate270;

// Wayland's transforms (wl_output, also Mutter's): 0-3 turns counter-clockwise
// by 90° as RandR's rotations, 4-7 the same after a flip around the vertical
// axis (RandR's reflect X).
std::uint32_t TransformBitsOfWayland(std::int32_t transform);
std::int32_t WaylandTransformOf(std::uint32_t bits);

// A mode's full timing (a modeline): what a user mode is made of.
struct ModeTiming {
  std::uint32_t pixel_clock_khz = 0;
  std::uint32_t h_active = 0, h_sync_start = 0, h_sync_end = 0, h_total = 0;
  std::uint32_t v_active = 0, v_sync_start = 0, v_sync_end = 0, v_total = 0;
  bool h_sync_positive = false, v_sync_positive = false, interlaced = false;
  // Frames per second (fields per second when interlaced); 0 without totals.
  double RefreshHz() const;
};

struct SessionMode {
  std::string id;  // the display server's handle of the mode, as a decimal or its own text
  std::string
      name;  // the mode's name where the server names modes ("1920x1080", a user mode's name)
  std::uint32_t width = 0, height = 0;
  double refresh_hz = 0;  // exact; fields per second for an interlaced mode
  bool interlaced = false;
  bool preferred = false;
  std::optional<ModeTiming> timing;  // where the server tells it
};

struct SessionOutput {
  std::string name;                // the server's connector name ("DP-1", "DUMMY0", "HEADLESS-1")
  std::vector<std::uint8_t> edid;  // empty: the server has none for it
  bool connected = false;
  std::vector<SessionMode> modes;
  int current = -1;  // index into modes; -1: the output is off
  std::int32_t x = 0, y = 0;
  std::uint32_t transform = kRotate0;   // one rotation bit, reflection bits
  std::uint32_t transforms = kRotate0;  // every bit the output can take
  bool primary = false;
  std::uint32_t gamma_size = 0;  // entries per channel; 0: no gamma
  double scale = 1.0;
  std::vector<std::string>
      scaling_modes;         // the output's "scaling mode" values; empty: none to choose
  std::string scaling_mode;  // the one in force
  const SessionMode* CurrentMode() const { return current < 0 ? nullptr : &modes[current]; }
};

// Where one lit output goes in a layout.
struct OutputPlacement {
  std::string name;
  std::string mode_id;  // a SessionMode::id of this output
  std::int32_t x = 0, y = 0;
  std::uint32_t transform = kRotate0;
  bool primary = false;
  std::string scaling_mode;  // empty: leave it as it is
};

// A whole desktop: the outputs listed are lit as placed, every other is off.
struct SessionLayout {
  std::vector<OutputPlacement> outputs;
};

// One channel table per colour, each of the same size.
struct GammaRamp {
  std::vector<std::uint16_t> red, green, blue;
  std::size_t size() const { return red.size(); }
};

// The ramp at `size` entries per channel by linear interpolation between its
// neighbouring entries (first and last entries kept).
GammaRamp ResampleLinear(const GammaRamp& ramp, std::size_t size);

// Every call answers true, or false with `problem` saying why in a sentence
// fit for the log. A refused call changes nothing.
class SessionBackend {
 public:
  virtual ~SessionBackend() = default;

  // What the backend talks to, for `ovractl status` ("X11 RandR 1.5 on :1").
  virtual std::string Describe() const = 0;

  // The outputs as the display server holds them now.
  virtual bool ReadOutputs(std::vector<SessionOutput>& outputs, std::string& problem) = 0;

  // The whole layout as one request to the display server.
  virtual bool ApplyLayout(const SessionLayout& layout, std::string& problem) = 0;

  // A user mode added to an output (made first if the server keeps modes by
  // name), and taken off it again (and destroyed once no output uses it).
  virtual bool AddUserMode(const std::string& output, const std::string& mode_name,
                           const ModeTiming& timing, std::string& problem) = 0;
  virtual bool RemoveUserMode(const std::string& output, const std::string& mode_id,
                              std::string& problem) = 0;

  // The gamma of a lit output at its own size; a write of another size is
  // resampled to it.
  virtual bool ReadGamma(const std::string& output, GammaRamp& ramp, std::string& problem) = 0;
  virtual bool WriteGamma(const std::string& output, const GammaRamp& ramp,
                          std::string& problem) = 0;

  // Monitor power (DPMS on or off).
  virtual bool ReadPower(const std::string& output, bool& on, std::string& problem) = 0;
  virtual bool WritePower(const std::string& output, bool on, std::string& problem) = 0;

  // Calls `changed` from a thread of the backend's whenever the server's
  // outputs change, until the backend is destroyed. Called once at most.
  virtual void WatchChanges(std::function<void()> changed) = 0;
};

}  // namespace ovra::session
