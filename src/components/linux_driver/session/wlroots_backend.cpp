// wlroots backend. The compositor's heads come as events; every call first
// makes a round trip, so what it answers is the compositor's state now. A
// thread of the backend's reads the connection between calls (change
// notifications) and hands the events to the calls' lock.
//
// Outputs without a mode list (the headless and nested backends of wlroots
// 0.15, also sway 1.7's) are announced by sway as disabled heads with one
// placeholder mode of 0x0, since sway counts an output as enabled only when
// it runs a mode of the list. Such an output is lit all the same: its
// wl_output and xdg-output tell its current size, rate and place, which is
// what the backend then reports, with its size as a custom mode.
#include "components/linux_driver/session/wlroots_backend.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

#include "components/linux_driver/session/watch_thread.h"
#include "wlr-gamma-control-unstable-v1-client-protocol.h"
#include "wlr-output-management-unstable-v1-client-protocol.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace ovra::session {
namespace {

// ---- What the compositor told ---------------------------------------------------

struct WlMode {
  // The mode object the compositor announced; set_mode takes it back when a layout picks this
  // mode.
  zwlr_output_mode_v1* proxy = nullptr;
  std::int32_t width = 0, height = 0, refresh_mhz = 0;
  bool preferred = false;
};

struct WlHead {
  zwlr_output_head_v1* proxy = nullptr;
  std::string name, description;
  std::list<WlMode> modes;
  // Points into modes, whose list nodes keep their address as more modes arrive; cleared when the
  // head is reported disabled.
  WlMode* current = nullptr;
  bool enabled = false;
  std::int32_t x = 0, y = 0, transform = 0;
  double scale = 1.0;
  // Set when the compositor withdraws the head; lookups skip it until OnDone frees it.
  bool finished = false;
};

// The wl_output side of an output, joined to its WlHead by name alone. It also carries the gamma
// and power controls, because those requests take a wl_output and not a head.
struct WlOutput {
  wl_output* proxy = nullptr;
  // The registry's number for this output, which is all a removal event gives to find it by.
  std::uint32_t global = 0;
  std::string name;
  std::int32_t width = 0, height = 0, refresh_mhz = 0;  // its current mode
  std::int32_t transform = 0;
  zxdg_output_v1* xdg = nullptr;
  std::int32_t x = 0, y = 0;
  bool placed = false;  // xdg-output told the position
  // The gamma control, held while the backend lives: the compositor keeps a
  // client's gamma only as long as its control exists.
  zwlr_gamma_control_v1* gamma = nullptr;
  std::uint32_t gamma_size = 0;
  // Once set it stays for the life of this entry, so the control is not asked for again.
  bool gamma_failed = false;
  // The last ramp written without a refusal, at gamma_size entries per channel; empty until then.
  GammaRamp gamma_set;
  zwlr_output_power_v1* power = nullptr;
  std::uint32_t power_mode = ZWLR_OUTPUT_POWER_V1_MODE_ON;
  bool power_failed = false;
};

// A custom mode a client asked for: the compositor keeps no list of them,
// so the backend does, and sets one with set_custom_mode.
struct UserMode {
  // Size and rate identify an entry within its output; the name is only shown.
  std::string output, name;
  std::int32_t width = 0, height = 0, refresh_mhz = 0;
};

// Where a configuration stands: kWaiting until one of its three listener events has been
// dispatched.
enum class ApplyOutcome { kWaiting, kSucceeded, kFailed, kCancelled };

// The id carries the whole mode, so a layout can be applied from the text alone: 1920x1080 at 60
// Hz is custom:1920x1080@60000, the rate in mHz.
std::string CustomModeId(std::int32_t w, std::int32_t h, std::int32_t mhz) {
  return "custom:" + std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(mhz);
}

// True only when all three numbers were read. A listed id such as mode:3 fails at the first
// letter, which is how ApplyLayout tells the two kinds apart.
bool ParseCustomModeId(const std::string& id, std::int32_t& w, std::int32_t& h, std::int32_t& mhz) {
  return std::sscanf(id.c_str(), "custom:%dx%d@%d", &w, &h, &mhz) == 3;
}

// Mirrors the compositor's heads and outputs in lists that the listeners fill. A typical call
// takes mutex_, makes a round trip so that pending events reach the lists, then answers from them
// or sends a request and makes another round trip for the reply. The watch thread dispatches under
// the same mutex, so the listeners take no lock themselves. Start must have succeeded before a
// layout is applied, since ApplyLayout uses manager_ without a check.
class WlrootsBackend final : public SessionBackend {
 public:
  WlrootsBackend(wl_display* display, std::string name)
      : display_(display), name_(std::move(name)) {}

  ~WlrootsBackend() override {
    // The watch thread uses the display and the lists, so it has to end before anything below is
    // freed. The connection goes last, because the destroy calls before it still use it.
    watcher_.Stop();
    for (WlOutput& o : outputs_) {
      if (o.gamma) zwlr_gamma_control_v1_destroy(o.gamma);
      if (o.power) zwlr_output_power_v1_destroy(o.power);
      if (o.xdg) zxdg_output_v1_destroy(o.xdg);
      wl_output_destroy(o.proxy);
    }
    for (WlHead& h : heads_) {
      for (WlMode& m : h.modes) zwlr_output_mode_v1_destroy(m.proxy);
      zwlr_output_head_v1_destroy(h.proxy);
    }
    if (gamma_manager_) zwlr_gamma_control_manager_v1_destroy(gamma_manager_);
    if (power_manager_) zwlr_output_power_manager_v1_destroy(power_manager_);
    if (xdg_manager_) zxdg_output_manager_v1_destroy(xdg_manager_);
    if (manager_) zwlr_output_manager_v1_destroy(manager_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  // Binds the globals and reads the first state; false with the problem.
  bool Start(std::string& problem) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The first round trip brings the globals, which OnGlobal binds; the second brings the first
    // events of what was just bound, such as heads, modes and output names. After one alone the
    // lists would still be incomplete.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0)
      return Fail(problem, "the compositor " + name_ + " did not answer");
    // Only output management is required. Gamma and power control may be absent, and the calls
    // that need them then fail with a message of their own.
    if (!manager_)
      return Fail(problem, "the compositor " + name_ + " offers no wlr-output-management");
    return true;
  }

  std::string Describe() const override {
    std::string text = "wlroots output management on " + name_;
    text += gamma_manager_ ? ", gamma control" : ", no gamma control";
    text += power_manager_ ? ", output power" : ", no output power";
    return text;
  }

  bool ReadOutputs(std::vector<SessionOutput>& outputs, std::string& problem) override {
    std::lock_guard lock(mutex_);
    if (!Sync(problem)) return false;
    outputs.clear();
    for (WlHead& head : heads_) {
      if (head.finished) continue;
      SessionOutput out;
      out.name = head.name;
      out.connected = true;
      out.transforms = kRotations | kReflectX | kReflectY;
      out.scale = head.scale;
      std::size_t index = 0;
      for (WlMode& m : head.modes) {
        // The index counts placeholders too, because ApplyLayout looks the mode up in head.modes.
        // With a 0x0 entry first, the next mode is mode:1 although it lands at place 0 of
        // out.modes.
        const std::size_t at = index++;
        if (m.width <= 0 || m.height <= 0) continue;  // the placeholder of an output without modes
        SessionMode mode;
        mode.id = "mode:" + std::to_string(at);
        mode.name = std::to_string(m.width) + "x" + std::to_string(m.height);
        mode.width = static_cast<std::uint32_t>(m.width);
        mode.height = static_cast<std::uint32_t>(m.height);
        mode.refresh_hz = m.refresh_mhz / 1000.0;
        mode.preferred = m.preferred;
        // The size before the push is the place this mode is about to take.
        if (&m == head.current && head.enabled) out.current = static_cast<int>(out.modes.size());
        out.modes.push_back(mode);
      }
      for (const UserMode& u : user_modes_)
        if (u.output == head.name)
          out.modes.push_back(CustomMode(u.width, u.height, u.refresh_mhz, u.name));
      out.x = head.x;
      out.y = head.y;
      out.transform = TransformBitsOfWayland(head.transform);
      WlOutput* wl = OutputNamed(head.name);
      // When no wl_output bears this name, or it has told no size, the output is reported as off.
      if (out.current < 0 && wl && wl->width > 0) {
        // Lit without a mode of the list (see the top of the file).
        const std::string id = CustomModeId(wl->width, wl->height, wl->refresh_mhz);
        // A user mode of the same size and rate has the same id, so it is reused and not listed
        // twice.
        auto same = std::find_if(out.modes.begin(), out.modes.end(),
                                 [&](const SessionMode& m) { return m.id == id; });
        if (same == out.modes.end()) {
          out.modes.push_back(CustomMode(wl->width, wl->height, wl->refresh_mhz, ""));
          same = out.modes.end() - 1;
        }
        out.current = static_cast<int>(same - out.modes.begin());
        out.transform = TransformBitsOfWayland(wl->transform);
      }
      // The xdg-output position replaces the head's, which stays at 0,0 when a head announced as
      // disabled is given none.
      if (wl && wl->placed) {
        out.x = wl->x;
        out.y = wl->y;
      }
      // Only a control already made tells the size: asking for one on an
      // output without gamma leaves wlroots 0.15 a gamma reset pending there,
      // which fails that output's next commit on backends without gamma.
      if (wl && wl->gamma && !wl->gamma_failed) out.gamma_size = wl->gamma_size;
      outputs.push_back(std::move(out));
    }
    return true;
  }

  bool ApplyLayout(const SessionLayout& layout, std::string& problem) override {
    std::lock_guard lock(mutex_);
    // Also brings serial_ up to date; the compositor cancels a configuration made with an outdated
    // serial.
    if (!Sync(problem)) return false;
    if (layout.outputs.empty()) return Fail(problem, "a layout needs one lit output");
    // Checked before the configuration exists, so a refusal here has nothing to release.
    for (const OutputPlacement& p : layout.outputs)
      if (!HeadNamed(p.name)) return Fail(problem, "the compositor has no output " + p.name);
    zwlr_output_configuration_v1* config =
        zwlr_output_manager_v1_create_configuration(manager_, serial_);
    // The listener writes through a pointer to this local, so the configuration must be destroyed
    // before the function returns.
    ApplyOutcome outcome = ApplyOutcome::kWaiting;
    zwlr_output_configuration_v1_add_listener(config, &kConfigurationListener, &outcome);
    std::string invalid;
    // The heads' settings live as long as the configuration; both go at the end.
    std::vector<zwlr_output_configuration_head_v1*> settings;
    // Used on both ways out. The flush sends the destroy requests now, as no round trip follows
    // them.
    const auto finish = [&] {
      for (zwlr_output_configuration_head_v1* h : settings)
        zwlr_output_configuration_head_v1_destroy(h);
      zwlr_output_configuration_v1_destroy(config);
      wl_display_flush(display_);
    };
    // Each live head has to appear in the configuration, on or off: leaving one out is a protocol
    // error, and those end the connection.
    for (WlHead& head : heads_) {
      if (head.finished) continue;
      // If the layout holds the same name twice, the first placement counts.
      const auto placement =
          std::find_if(layout.outputs.begin(), layout.outputs.end(),
                       [&](const OutputPlacement& p) { return p.name == head.name; });
      if (placement == layout.outputs.end()) {
        zwlr_output_configuration_v1_disable_head(config, head.proxy);
        continue;
      }
      zwlr_output_configuration_head_v1* h =
          zwlr_output_configuration_v1_enable_head(config, head.proxy);
      settings.push_back(h);
      std::int32_t w = 0, hh = 0, mhz = 0;
      std::size_t index = 0;
      // A custom id is sent as it stands, whether or not AddUserMode has recorded it.
      if (ParseCustomModeId(placement->mode_id, w, hh, mhz)) {
        zwlr_output_configuration_head_v1_set_custom_mode(h, w, hh, mhz);
      } else if (std::sscanf(placement->mode_id.c_str(), "mode:%zu", &index) == 1 &&
                 index < head.modes.size()) {
        zwlr_output_configuration_head_v1_set_mode(h, std::next(head.modes.begin(), index)->proxy);
      } else {
        // The loop goes on, and the check after it keeps the request from being sent; with several
        // bad modes the last one is named.
        invalid = head.name + " has no such mode";
      }
      zwlr_output_configuration_head_v1_set_position(h, placement->x, placement->y);
      // The bits become a number from 0 to 7: kRotate90 with kReflectY (2 + 32) starts as quarter
      // 1, the Y reflection makes it quarter 3 with the flip set, and the result is 7.
      zwlr_output_configuration_head_v1_set_transform(h, WaylandTransformOf(placement->transform));
      // A placement has no scale, so the head keeps the one it has. The protocol refuses a scale
      // of zero or less, hence the 1.0.
      zwlr_output_configuration_head_v1_set_scale(
          h, wl_fixed_from_double(head.scale > 0 ? head.scale : 1.0));
    }
    // A configuration once made is applied or destroyed; one with a bad mode is never sent.
    if (!invalid.empty()) {
      finish();
      return Fail(problem, invalid);
    }
    zwlr_output_configuration_v1_apply(config);
    // One round trip need not be enough, as the compositor may answer later than that. Only a
    // broken connection leaves the loop with kWaiting.
    while (outcome == ApplyOutcome::kWaiting)
      if (wl_display_roundtrip(display_) < 0) break;
    finish();
    switch (outcome) {
      case ApplyOutcome::kSucceeded:
        return true;
      case ApplyOutcome::kCancelled:
        return Fail(problem, "the compositor's outputs changed meanwhile; nothing was applied");
      case ApplyOutcome::kFailed:
        return Fail(problem, "the compositor refused the configuration");
      case ApplyOutcome::kWaiting:
        break;
    }
    return Fail(problem, "the compositor " + name_ + " went away");
  }

  bool AddUserMode(const std::string& output, const std::string& mode_name,
                   const ModeTiming& timing, std::string& problem) override {
    std::lock_guard lock(mutex_);
    if (!Sync(problem)) return false;
    if (!HeadNamed(output)) return Fail(problem, "the compositor has no output " + output);
    // Rounded to whole mHz: 148500 kHz over totals of 2200 x 1125 is 60 Hz and gives 60000.
    // Missing totals make the rate 0, which is refused below.
    const auto mhz = static_cast<std::int32_t>(std::lround(timing.RefreshHz() * 1000));
    if (timing.h_active == 0 || timing.v_active == 0 || mhz <= 0)
      return Fail(problem, "the mode has no size or rate");
    UserMode mode{output, mode_name, static_cast<std::int32_t>(timing.h_active),
                  static_cast<std::int32_t>(timing.v_active), mhz};
    // Adding the same size and rate again succeeds and keeps the first name.
    for (const UserMode& u : user_modes_)
      if (u.output == output && u.width == mode.width && u.height == mode.height &&
          u.refresh_mhz == mhz)
        return true;
    // Nothing is sent here; the compositor first sees the mode when a layout uses its id.
    user_modes_.push_back(mode);
    return true;
  }

  bool RemoveUserMode(const std::string& output, const std::string& mode_id,
                      std::string& problem) override {
    std::lock_guard lock(mutex_);
    // Searches the local list alone, so no round trip is needed and an output already running the
    // mode is not touched.
    const auto found = std::find_if(user_modes_.begin(), user_modes_.end(), [&](const UserMode& u) {
      return u.output == output && CustomModeId(u.width, u.height, u.refresh_mhz) == mode_id;
    });
    if (found == user_modes_.end()) return Fail(problem, output + " has no such user mode");
    user_modes_.erase(found);
    return true;
  }

  // The compositor has no request that reads gamma: what it holds for this
  // client is the ramp last set through its control (identity before).
  bool ReadGamma(const std::string& output, GammaRamp& ramp, std::string& problem) override {
    std::lock_guard lock(mutex_);
    WlOutput* wl = GammaOutput(output, problem);
    if (!wl) return false;
    // GammaOutput lets no size of 0 through, so an empty gamma_set cannot match here and a match
    // means a ramp was written.
    if (wl->gamma_set.size() == wl->gamma_size) {
      ramp = wl->gamma_set;
      return true;
    }
    ramp = GammaRamp{};
    // The identity ramp climbs from 0 to 65535: with 256 entries, entry 128 is 128 * 65535 / 255 =
    // 32896. The ull keeps the product from wrapping at 32 bits, and the case of a single entry
    // avoids a division by zero.
    for (std::uint32_t i = 0; i < wl->gamma_size; ++i) {
      const auto v = static_cast<std::uint16_t>(
          wl->gamma_size > 1 ? i * 65535ull / (wl->gamma_size - 1) : 65535);
      ramp.red.push_back(v);
      ramp.green.push_back(v);
      ramp.blue.push_back(v);
    }
    return true;
  }

  bool WriteGamma(const std::string& output, const GammaRamp& ramp, std::string& problem) override {
    std::lock_guard lock(mutex_);
    WlOutput* wl = GammaOutput(output, problem);
    if (!wl) return false;
    const GammaRamp sized = ResampleLinear(ramp, wl->gamma_size);
    // Three channels of 16-bit entries: 256 per channel make 1536 bytes. ResampleLinear gives each
    // channel exactly gamma_size entries, an empty one as zeros, so the table is as long as the
    // write expects.
    const std::size_t bytes = std::size_t{wl->gamma_size} * 3 * sizeof(std::uint16_t);
    // The protocol takes the table as a file descriptor, so an anonymous memory file carries it.
    const int fd = ::memfd_create("gamma", MFD_CLOEXEC);
    if (fd < 0)
      return Fail(problem, std::string("cannot make the gamma table: ") + std::strerror(errno));
    // Red, then green, then blue, each channel whole: the protocol fixes this order.
    std::vector<std::uint16_t> table;
    table.insert(table.end(), sized.red.begin(), sized.red.end());
    table.insert(table.end(), sized.green.begin(), sized.green.end());
    table.insert(table.end(), sized.blue.begin(), sized.blue.end());
    // The descriptor the compositor receives shares this file offset; without the seek back, a
    // plain read there would begin at the end. A short write counts as a failure too.
    const bool written = ::write(fd, table.data(), bytes) == static_cast<ssize_t>(bytes) &&
                         ::lseek(fd, 0, SEEK_SET) == 0;
    if (!written) {
      ::close(fd);
      return Fail(problem, "cannot write the gamma table");
    }
    zwlr_gamma_control_v1_set_gamma(wl->gamma, fd);
    // The protocol announces failure but not success, so the round trip gives a refusal the chance
    // to arrive and set gamma_failed.
    const bool answered = wl_display_roundtrip(display_) >= 0;
    ::close(fd);
    if (!answered) return Fail(problem, "the compositor " + name_ + " went away");
    if (wl->gamma_failed) return Fail(problem, "the compositor refused the gamma of " + output);
    // Kept at the output's own size, not the caller's; this copy is what ReadGamma answers with.
    wl->gamma_set = sized;
    return true;
  }

  bool ReadPower(const std::string& output, bool& on, std::string& problem) override {
    std::lock_guard lock(mutex_);
    WlOutput* wl = PowerOutput(output, problem);
    if (!wl) return false;
    on = wl->power_mode == ZWLR_OUTPUT_POWER_V1_MODE_ON;
    return true;
  }

  bool WritePower(const std::string& output, bool on, std::string& problem) override {
    std::lock_guard lock(mutex_);
    WlOutput* wl = PowerOutput(output, problem);
    if (!wl) return false;
    zwlr_output_power_v1_set_mode(
        wl->power, on ? ZWLR_OUTPUT_POWER_V1_MODE_ON : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
    // Lets the event that answers the request, a new mode or a failure, reach the listeners before
    // the checks below.
    if (wl_display_roundtrip(display_) < 0)
      return Fail(problem, "the compositor " + name_ + " went away");
    if (wl->power_failed) {
      // A failed control is dead; the next call asks for a new one.
      zwlr_output_power_v1_destroy(wl->power);
      wl->power = nullptr;
      return Fail(problem, "the compositor could not switch " + output + (on ? " on" : " off"));
    }
    const std::uint32_t wanted = on ? ZWLR_OUTPUT_POWER_V1_MODE_ON : ZWLR_OUTPUT_POWER_V1_MODE_OFF;
    // A control that has not failed may still report the old mode, so the mode last told is
    // compared with the one asked for.
    if (wl->power_mode != wanted)
      return Fail(problem, "the compositor left " + output + (on ? " off" : " on"));
    return true;
  }

  void WatchChanges(std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    // A second call is ignored, and its callback with it.
    if (watcher_.running()) return;
    // Set before the thread starts. Watch calls it with mutex_ held, so the callback must not call
    // a method of this backend that locks: on that thread it would wait for itself.
    changed_ = std::move(changed);
    watcher_.Start([this](int stop) { Watch(stop); });
  }

 private:
  // Returns false so that a caller can set the problem and leave in one statement; those returning
  // a pointer add a comma and nullptr.
  static bool Fail(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
  }

  static SessionMode CustomMode(std::int32_t w, std::int32_t h, std::int32_t mhz,
                                const std::string& name) {
    SessionMode mode;
    mode.id = CustomModeId(w, h, mhz);
    mode.name = name.empty() ? std::to_string(w) + "x" + std::to_string(h) : name;
    mode.width = static_cast<std::uint32_t>(w);
    mode.height = static_cast<std::uint32_t>(h);
    mode.refresh_hz = mhz / 1000.0;
    return mode;
  }

  // The reply to a round trip comes after the events sent before it, so the lists are current once
  // this returns true. The caller holds mutex_.
  bool Sync(std::string& problem) {
    if (wl_display_roundtrip(display_) < 0)
      return Fail(problem, "the compositor " + name_ + " went away");
    return true;
  }

  WlHead* HeadNamed(const std::string& name) {
    for (WlHead& h : heads_)
      if (!h.finished && h.name == name) return &h;
    return nullptr;
  }

  WlOutput* OutputNamed(const std::string& name) {
    for (WlOutput& o : outputs_)
      if (o.name == name) return &o;
    return nullptr;
  }

  // Asks for the control once per output. The round trip brings its size or its failure, and
  // GammaOutput judges which of them came.
  void EnsureGamma(WlOutput& wl) {
    if (wl.gamma || wl.gamma_failed || !gamma_manager_) return;
    wl.gamma = zwlr_gamma_control_manager_v1_get_gamma_control(gamma_manager_, wl.proxy);
    zwlr_gamma_control_v1_add_listener(wl.gamma, &kGammaListener, &wl);
    wl_display_roundtrip(display_);
  }

  // The way in for both gamma calls: a non-null answer has a control that has not failed and a
  // size above 0. The caller holds mutex_.
  WlOutput* GammaOutput(const std::string& output, std::string& problem) {
    if (!Sync(problem)) return nullptr;
    if (!gamma_manager_)
      return Fail(problem, "the compositor offers no wlr-gamma-control"), nullptr;
    WlOutput* wl = OutputNamed(output);
    if (!wl) return Fail(problem, "the compositor has no lit output " + output), nullptr;
    EnsureGamma(*wl);
    if (wl->gamma_failed || wl->gamma_size == 0)
      return Fail(problem, "the compositor gives no gamma control of " + output +
                               " (its output has no gamma, or another client holds it)"),
             nullptr;
    return wl;
  }

  // The way in for both power calls. The control is made on first use and kept, and the round trip
  // after making it brings the current power mode.
  WlOutput* PowerOutput(const std::string& output, std::string& problem) {
    if (!Sync(problem)) return nullptr;
    if (!power_manager_)
      return Fail(problem, "the compositor offers no wlr-output-power-management"), nullptr;
    WlOutput* wl = OutputNamed(output);
    if (!wl) return Fail(problem, "the compositor has no lit output " + output), nullptr;
    if (!wl->power) {
      // The flag may still stand from an earlier control; left set, it would condemn the new one
      // at once.
      wl->power_failed = false;
      wl->power = zwlr_output_power_manager_v1_get_output_power(power_manager_, wl->proxy);
      zwlr_output_power_v1_add_listener(wl->power, &kPowerListener, wl);
      if (wl_display_roundtrip(display_) < 0)
        return Fail(problem, "the compositor " + name_ + " went away"), nullptr;
    }
    // Covers a refusal of the new control as well as an older one that failed since the last call.
    // Destroying it lets a later call ask again.
    if (wl->power_failed) {
      zwlr_output_power_v1_destroy(wl->power);
      wl->power = nullptr;
      return Fail(problem, "the compositor gives no power control of " + output), nullptr;
    }
    return wl;
  }

  // Reads the connection between calls: prepared without the lock (so a
  // call's round trip and this read share the socket as libwayland wants),
  // dispatched under it.
  void Watch(int stop) {
    const int fd = wl_display_get_fd(display_);
    while (true) {
      {
        // A read cannot be prepared while events are still queued, so those are dispatched first.
        // The flush sends buffered requests before the thread goes to sleep.
        std::lock_guard lock(mutex_);
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        wl_display_flush(display_);
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
      // Waits without the lock and without a timeout, so calls can go on meanwhile;
      // WatchThread::Stop ends the wait through the second descriptor.
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 || fds[1].revents || (fds[0].revents & (POLLHUP | POLLERR))) {
        // A prepared read has to be carried out or cancelled, or another thread reading this
        // connection would wait for it forever.
        wl_display_cancel_read(display_);
        return;
      }
      // Has to come before the lock: a call may hold mutex_ in a round trip that is itself waiting
      // for this thread's read to finish.
      if (wl_display_read_events(display_) < 0) return;
      std::lock_guard lock(mutex_);
      // Compared around the dispatch, so events that leave the count alone, such as a gamma size,
      // raise no notification, and several done events in one batch raise a single one.
      const std::uint32_t before = done_count_;
      wl_display_dispatch_pending(display_);
      if (done_count_ != before && changed_) changed_();
    }
  }

  // ---- Listeners ----------------------------------------------------------------

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
    auto* self = static_cast<WlrootsBackend*>(data);
    const std::string_view which = interface;
    if (which == zwlr_output_manager_v1_interface.name) {
      // Binding no higher than version 2 keeps the compositor from sending events for which the
      // head and mode listeners have no entry.
      self->manager_ = static_cast<zwlr_output_manager_v1*>(wl_registry_bind(
          registry, name, &zwlr_output_manager_v1_interface, std::min(version, 2u)));
      zwlr_output_manager_v1_add_listener(self->manager_, &kManagerListener, self);
    } else if (which == wl_output_interface.name && version >= 2) {
      // The entry is made first because its address becomes the listener's data, and a list keeps
      // that address when more outputs are added.
      WlOutput& out = self->outputs_.emplace_back();
      out.global = name;
      out.proxy = static_cast<wl_output*>(
          wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
      wl_output_add_listener(out.proxy, &kOutputListener, &out);
      // Globals may come in either order: an output seen after the xdg-output manager is hooked up
      // here, earlier ones when the manager is bound.
      if (self->xdg_manager_) self->WatchPlace(out);
    } else if (which == zxdg_output_manager_v1_interface.name) {
      self->xdg_manager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
          registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
      for (WlOutput& out : self->outputs_) self->WatchPlace(out);
    } else if (which == zwlr_gamma_control_manager_v1_interface.name) {
      self->gamma_manager_ = static_cast<zwlr_gamma_control_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1));
    } else if (which == zwlr_output_power_manager_v1_interface.name) {
      self->power_manager_ = static_cast<zwlr_output_power_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
    }
  }

  static void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WlrootsBackend*>(data);
    // The removal of some other global matches no entry and changes nothing. The objects made from
    // an output are destroyed before the output itself.
    for (auto it = self->outputs_.begin(); it != self->outputs_.end(); ++it) {
      if (it->global != name) continue;
      if (it->gamma) zwlr_gamma_control_v1_destroy(it->gamma);
      if (it->power) zwlr_output_power_v1_destroy(it->power);
      if (it->xdg) zxdg_output_v1_destroy(it->xdg);
      wl_output_destroy(it->proxy);
      self->outputs_.erase(it);
      // Raises the count so that Watch reports the lost output even when no head event comes in
      // the same batch.
      ++self->done_count_;
      return;
    }
  }

  void WatchPlace(WlOutput& out) {
    if (out.xdg) return;
    out.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager_, out.proxy);
    zxdg_output_v1_add_listener(out.xdg, &kXdgOutputListener, &out);
  }

  static constexpr wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

  static void OnHead(void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* proxy) {
    auto* self = static_cast<WlrootsBackend*>(data);
    WlHead& head = self->heads_.emplace_back();
    head.proxy = proxy;
    zwlr_output_head_v1_add_listener(proxy, &kHeadListener, &head);
  }
  static void OnDone(void* data, zwlr_output_manager_v1*, std::uint32_t serial) {
    auto* self = static_cast<WlrootsBackend*>(data);
    // The done event closes a batch of head changes, and its serial is the one the next
    // configuration has to name.
    self->serial_ = serial;
    ++self->done_count_;
    // Heads the compositor let go are forgotten once it is done with them.
    for (auto it = self->heads_.begin(); it != self->heads_.end();) {
      if (!it->finished) {
        ++it;
        continue;
      }
      for (WlMode& m : it->modes) zwlr_output_mode_v1_destroy(m.proxy);
      zwlr_output_head_v1_destroy(it->proxy);
      it = self->heads_.erase(it);
    }
  }
  static void OnManagerFinished(void*, zwlr_output_manager_v1*) {}
  static constexpr zwlr_output_manager_v1_listener kManagerListener = {&OnHead, &OnDone,
                                                                       &OnManagerFinished};

  static WlHead& Head(void* data) { return *static_cast<WlHead*>(data); }
  static void OnHeadName(void* data, zwlr_output_head_v1*, const char* name) {
    Head(data).name = name;
  }
  static void OnHeadDescription(void* data, zwlr_output_head_v1*, const char* text) {
    Head(data).description = text;
  }
  static void OnHeadPhysicalSize(void*, zwlr_output_head_v1*, std::int32_t, std::int32_t) {}
  static void OnHeadMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* proxy) {
    WlMode& mode = Head(data).modes.emplace_back();
    mode.proxy = proxy;
    zwlr_output_mode_v1_add_listener(proxy, &kModeListener, &mode);
  }
  static void OnHeadEnabled(void* data, zwlr_output_head_v1*, std::int32_t enabled) {
    Head(data).enabled = enabled != 0;
    // A disabled head is sent no current mode, so the old pointer has to be cleared here.
    if (!enabled) Head(data).current = nullptr;
  }
  static void OnHeadCurrentMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* proxy) {
    // The event names the mode by its object, so the entry holding that proxy is looked up; an
    // unknown one leaves current as it was.
    for (WlMode& m : Head(data).modes)
      if (m.proxy == proxy) Head(data).current = &m;
  }
  static void OnHeadPosition(void* data, zwlr_output_head_v1*, std::int32_t x, std::int32_t y) {
    Head(data).x = x;
    Head(data).y = y;
  }
  static void OnHeadTransform(void* data, zwlr_output_head_v1*, std::int32_t t) {
    Head(data).transform = t;
  }
  static void OnHeadScale(void* data, zwlr_output_head_v1*, wl_fixed_t scale) {
    Head(data).scale = wl_fixed_to_double(scale);
  }
  static void OnHeadFinished(void* data, zwlr_output_head_v1*) { Head(data).finished = true; }
  static void OnHeadText(void*, zwlr_output_head_v1*, const char*) {}
  // The entries stand in the protocol's event order. The last three are the make, model and serial
  // number, which are not kept.
  static constexpr zwlr_output_head_v1_listener kHeadListener = {
      &OnHeadName,        &OnHeadDescription, &OnHeadPhysicalSize, &OnHeadMode,  &OnHeadEnabled,
      &OnHeadCurrentMode, &OnHeadPosition,    &OnHeadTransform,    &OnHeadScale, &OnHeadFinished,
      &OnHeadText,        &OnHeadText,        &OnHeadText};

  static WlMode& Mode(void* data) { return *static_cast<WlMode*>(data); }
  static void OnModeSize(void* data, zwlr_output_mode_v1*, std::int32_t w, std::int32_t h) {
    Mode(data).width = w;
    Mode(data).height = h;
  }
  static void OnModeRefresh(void* data, zwlr_output_mode_v1*, std::int32_t mhz) {
    Mode(data).refresh_mhz = mhz;
  }
  static void OnModePreferred(void* data, zwlr_output_mode_v1*) { Mode(data).preferred = true; }
  static void OnModeFinished(void*, zwlr_output_mode_v1*) {}
  static constexpr zwlr_output_mode_v1_listener kModeListener = {&OnModeSize, &OnModeRefresh,
                                                                 &OnModePreferred, &OnModeFinished};

  static WlOutput& Out(void* data) { return *static_cast<WlOutput*>(data); }
  static void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
    // The position in this event is passed over, as the place is taken from xdg-output or the
    // head.
    Out(data).transform = transform;
  }
  static void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w,
                           std::int32_t h, std::int32_t mhz) {
    // Modes without the current flag are passed over, so width, height and rate are those in
    // force.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    Out(data).width = w;
    Out(data).height = h;
    Out(data).refresh_mhz = mhz;
  }
  static void OnOutputDone(void*, wl_output*) {}
  static void OnOutputScale(void*, wl_output*, std::int32_t) {}
  static void OnOutputName(void* data, wl_output*, const char* name) { Out(data).name = name; }
  static void OnOutputDescription(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener kOutputListener = {&OnGeometry,   &OnOutputMode,
                                                         &OnOutputDone, &OnOutputScale,
                                                         &OnOutputName, &OnOutputDescription};

  static void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    Out(data).x = x;
    Out(data).y = y;
    // Tells a real position of 0,0 from none told at all.
    Out(data).placed = true;
  }
  static void OnLogicalSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
  static void OnXdgDone(void*, zxdg_output_v1*) {}
  static void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
    // A wl_output tells its name only from version 4 on; below that this name fills in, and
    // OutputNamed needs one to match the head.
    if (Out(data).name.empty()) Out(data).name = name;
  }
  static void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
  static constexpr zxdg_output_v1_listener kXdgOutputListener = {
      &OnLogicalPosition, &OnLogicalSize, &OnXdgDone, &OnXdgName, &OnXdgDescription};

  static void OnGammaSize(void* data, zwlr_gamma_control_v1*, std::uint32_t size) {
    Out(data).gamma_size = size;
  }
  static void OnGammaFailed(void* data, zwlr_gamma_control_v1*) { Out(data).gamma_failed = true; }
  static constexpr zwlr_gamma_control_v1_listener kGammaListener = {&OnGammaSize, &OnGammaFailed};

  static void OnPowerMode(void* data, zwlr_output_power_v1*, std::uint32_t mode) {
    // Comes when the control is made and again whenever the mode changes, so ReadPower needs no
    // request of its own once it exists.
    Out(data).power_mode = mode;
  }
  static void OnPowerFailed(void* data, zwlr_output_power_v1*) { Out(data).power_failed = true; }
  static constexpr zwlr_output_power_v1_listener kPowerListener = {&OnPowerMode, &OnPowerFailed};

  // The data is the local outcome in ApplyLayout, whose loop ends once one of these three has
  // written it.
  static void OnSucceeded(void* data, zwlr_output_configuration_v1*) {
    *static_cast<ApplyOutcome*>(data) = ApplyOutcome::kSucceeded;
  }
  static void OnFailed(void* data, zwlr_output_configuration_v1*) {
    *static_cast<ApplyOutcome*>(data) = ApplyOutcome::kFailed;
  }
  static void OnCancelled(void* data, zwlr_output_configuration_v1*) {
    *static_cast<ApplyOutcome*>(data) = ApplyOutcome::kCancelled;
  }
  static constexpr zwlr_output_configuration_v1_listener kConfigurationListener = {
      &OnSucceeded, &OnFailed, &OnCancelled};

  // Not recursive: the public methods take it, and the private helpers they call expect it held.
  std::mutex mutex_;
  wl_display* display_;
  std::string name_;
  wl_registry* registry_ = nullptr;
  zwlr_output_manager_v1* manager_ = nullptr;
  zxdg_output_manager_v1* xdg_manager_ = nullptr;
  zwlr_gamma_control_manager_v1* gamma_manager_ = nullptr;
  zwlr_output_power_manager_v1* power_manager_ = nullptr;
  std::list<WlHead> heads_;  // lists: listeners keep pointers to their entries
  std::list<WlOutput> outputs_;
  std::vector<UserMode> user_modes_;
  std::uint32_t serial_ = 0;
  // Compared only for being different, so the number itself means nothing and may wrap.
  std::uint32_t done_count_ = 0;
  std::function<void()> changed_;
  WatchThread watcher_;
};

}  // namespace

std::unique_ptr<SessionBackend> OpenWlrootsBackend(const std::string& display_name,
                                                   std::string& problem) {
  // Given null, libwayland takes WAYLAND_DISPLAY and then wayland-0; the lines below follow the
  // same choice to name the display in messages.
  wl_display* display = wl_display_connect(display_name.empty() ? nullptr : display_name.c_str());
  const char* env = std::getenv("WAYLAND_DISPLAY");
  const std::string shown = !display_name.empty() ? display_name : env ? env : "wayland-0";
  if (!display) {
    problem = "cannot connect to the Wayland display " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  // The backend owns the connection from here on: if Start fails, its destructor disconnects.
  auto backend = std::make_unique<WlrootsBackend>(display, shown);
  if (!backend->Start(problem)) return nullptr;
  return backend;
}

}  // namespace ovra::session
