// Mutter backend over sd-bus. Every read is a GetCurrentState; a layout is one
// ApplyMonitorsConfig carrying that state's serial, so a layout made from
// outputs that changed meanwhile is refused by Mutter, not half applied.
// Outputs drawn at one place in one size form one logical monitor (a mirror).
// A second connection of its own waits for MonitorsChanged on a thread.
#include "components/linux_driver/session/mutter_backend.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "components/linux_driver/session/watch_thread.h"

namespace ovra::session {
namespace {

// Turns Mutter's D-Bus replies into session outputs, and session layouts, gamma ramps and power
// settings into calls to it. Free reader functions walk a state reply in its wire order into a
// MutterState, which the backend's methods then search by connector name. A failing sd-bus step
// gives a negative errno, which the backend turns into false and a text in problem. Gamma takes
// another path: it needs a CRTC number and a serial from GetResources. Calls on the main
// connection are serialized by mutex_, while the watching thread keeps to its own connection and
// the stored callback.
constexpr char kService[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kPath[] = "/org/gnome/Mutter/DisplayConfig";
constexpr char kInterface[] = "org.gnome.Mutter.DisplayConfig";
// In microseconds, so 5 s. It is the main connection's default timeout and is also passed to each
// sd_bus_call, so a hung Mutter cannot hold mutex_ forever.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;
// PowerSaveMode: 0 on, 1 standby, 2 suspend, 3 off.
constexpr std::int32_t kPowerOn = 0, kPowerOff = 3;

// Owns one reference to a message and drops it at scope end; a null m is fine. Strings and arrays
// read from a message point into it, so they must be copied before the holder goes.
struct BusMessage {
  sd_bus_message* m = nullptr;
  ~BusMessage() { sd_bus_message_unref(m); }
};
struct BusError {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&e); }
  // Prefers the text the other side sent. Without one, r is taken as an errno of either sign, so
  // -5 and 5 give the same text.
  std::string Text(int r) const {
    return e.message ? std::string(e.message) : std::string(std::strerror(r < 0 ? -r : r));
  }
};

struct MutterMonitor {
  std::string connector, vendor, product, serial;
  std::vector<SessionMode> modes;
  // Index into modes, or -1 when no mode is marked current.
  int current = -1;
};

struct MutterLogical {
  std::int32_t x = 0, y = 0;
  double scale = 1.0;
  // Wayland's transform number, not the session's transform bits; it is converted on the way out
  // and on the way in.
  std::uint32_t transform = 0;
  bool primary = false;
  std::vector<std::string> connectors;
};

// One decoded reply. The readers append to both vectors, so start each read with a fresh object.
struct MutterState {
  std::uint32_t serial = 0;
  std::vector<MutterMonitor> monitors;
  std::vector<MutterLogical> logical;
};

// Reads a{sv}, keeping the booleans named in `wanted`.
int ReadBoolProperties(sd_bus_message* m, std::map<std::string, bool>& wanted) {
  // Entering a container returns 1 for an element, 0 at the end of the array and a negative errno
  // on failure. The loop therefore ends on 0 or less, and r is checked again after it.
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    const auto it = wanted.find(key);
    // Looks at the variant's type without consuming it. A wanted key that holds another type is
    // skipped like an unknown one and keeps the value the caller gave it.
    if (it != wanted.end() && sd_bus_message_verify_type(m, 'v', "b") > 0) {
      // sd-bus stores a D-Bus boolean as a full int, so a C++ bool must not be passed here.
      int value = 0;
      if ((r = sd_bus_message_read(m, "v", "b", &value)) < 0) return r;
      it->second = value != 0;
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    // Leaving an entry fails while part of it is unread, which is why the unwanted values above
    // are skipped rather than ignored.
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Expects the caller to have entered the monitor's struct, and consumes all its members so that
// the caller can leave it. The reads must follow the signature's order.
int ReadMonitor(sd_bus_message* m, MutterMonitor& monitor) {
  const char *connector, *vendor, *product, *serial;
  int r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial);
  if (r < 0) return r;
  // Copies the four strings, since the pointers belong to the message and the monitor outlives it.
  monitor = MutterMonitor{connector, vendor, product, serial, {}, -1};
  if ((r = sd_bus_message_enter_container(m, 'a', "(siiddada{sv})")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'r', "siiddada{sv}")) > 0) {
    const char* id = nullptr;
    std::int32_t width = 0, height = 0;
    double refresh = 0, preferred_scale = 0;
    if ((r = sd_bus_message_read(m, "siidd", &id, &width, &height, &refresh, &preferred_scale)) < 0)
      return r;
    // The array of doubles is not used, but it stands before the properties and has to be passed
    // over to reach them.
    if ((r = sd_bus_message_skip(m, "ad")) < 0) return r;
    // A flag that the mode's properties do not carry stays false.
    std::map<std::string, bool> flags{
        {"is-current", false}, {"is-preferred", false}, {"is-interlaced", false}};
    if ((r = ReadBoolProperties(m, flags)) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    SessionMode mode;
    // The same id is what ApplyLayout compares a placement's mode_id with and sends back, so it
    // must be kept exactly as received.
    mode.id = mode.name = id;
    mode.width = static_cast<std::uint32_t>(width);
    mode.height = static_cast<std::uint32_t>(height);
    mode.refresh_hz = refresh;
    mode.preferred = flags["is-preferred"];
    mode.interlaced = flags["is-interlaced"];
    // Must run before the push_back: the size is then the index this mode is about to get, so with
    // two modes stored the third is recorded as 2.
    if (flags["is-current"]) monitor.current = static_cast<int>(monitor.modes.size());
    monitor.modes.push_back(mode);
  }
  if (r < 0) return r;
  if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  return sd_bus_message_skip(m, "a{sv}");
}

// Works inside the struct the caller entered, as ReadMonitor does. Of each member's four strings
// only the connector is kept, as it is the key that ties a logical monitor to a MutterMonitor.
int ReadLogical(sd_bus_message* m, MutterLogical& logical) {
  int primary = 0;
  int r = sd_bus_message_read(m, "iidub", &logical.x, &logical.y, &logical.scale,
                              &logical.transform, &primary);
  if (r < 0) return r;
  logical.primary = primary != 0;
  if ((r = sd_bus_message_enter_container(m, 'a', "(ssss)")) < 0) return r;
  const char *connector, *vendor, *product, *serial;
  while ((r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial)) > 0)
    logical.connectors.push_back(connector);
  if (r < 0) return r;
  if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  return sd_bus_message_skip(m, "a{sv}");
}

// Reads the serial, the monitors and the logical monitors, in that order. What follows them in the
// reply is left unread, which is harmless because nothing else is read from it. On failure the
// state may be partly filled.
int ReadState(sd_bus_message* m, MutterState& state) {
  int r = sd_bus_message_read(m, "u", &state.serial);
  if (r < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}")) > 0) {
    if ((r = ReadMonitor(m, state.monitors.emplace_back())) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}")) > 0) {
    if ((r = ReadLogical(m, state.logical.emplace_back())) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Public operations take mutex_ themselves, while ReadState, HasMonitor and FindCrtc leave locking
// to their caller. The mutex is not recursive, so a method that holds it must not call another
// that locks.
class MutterBackend final : public SessionBackend {
 public:
  MutterBackend(sd_bus* bus, MutterMethod method) : bus_(bus), method_(method) {}

  ~MutterBackend() override {
    // The watching thread can call back into this object, so it is stopped before anything here is
    // torn down.
    watcher_.Stop();
    sd_bus_flush_close_unref(bus_);
  }

  // Takes no lock: the other methods call it with mutex_ held, and OpenMutterBackend calls it
  // before anyone else has the object.
  bool ReadState(MutterState& state, std::string& problem) {
    BusError error;
    BusMessage reply;
    const int r = sd_bus_call_method(bus_, kService, kPath, kInterface, "GetCurrentState", &error.e,
                                     &reply.m, "");
    if (r < 0) return Fail(problem, "Mutter did not give its state: " + error.Text(r));
    // The qualification is needed, because the member of the same name hides the free function.
    if (const int parsed = session::ReadState(reply.m, state); parsed < 0)
      return Fail(problem,
                  std::string("Mutter's state could not be read: ") + std::strerror(-parsed));
    return true;
  }

  std::string Describe() const override {
    return std::string("Mutter DisplayConfig on the session bus (") +
           (method_ == MutterMethod::kPersistent ? "persistent" : "temporary") + " changes)";
  }

  bool ReadOutputs(std::vector<SessionOutput>& outputs, std::string& problem) override {
    std::lock_guard lock(mutex_);
    MutterState state;
    if (!ReadState(state, problem)) return false;
    // Cleared only after a successful read, so a failure leaves the caller's list as it was.
    outputs.clear();
    for (const MutterMonitor& monitor : state.monitors) {
      SessionOutput out;
      out.name = monitor.connector;
      out.connected = true;
      out.modes = monitor.modes;
      out.transforms = kRotations | kReflectX | kReflectY;
      for (const MutterLogical& logical : state.logical) {
        if (std::find(logical.connectors.begin(), logical.connectors.end(), monitor.connector) ==
            logical.connectors.end())
          continue;
        // Only a monitor in a logical monitor is lit, whatever mode it marks current.
        out.current = monitor.current;
        out.x = logical.x;
        out.y = logical.y;
        out.transform = TransformBitsOfWayland(static_cast<std::int32_t>(logical.transform));
        out.primary = logical.primary;
        out.scale = logical.scale;
      }
      outputs.push_back(std::move(out));
    }
    return true;
  }

  // Checks every placement against a state read under the same lock, gathers them into groups,
  // then builds and sends one call. An unknown output or mode ends it before anything is sent.
  bool ApplyLayout(const SessionLayout& layout, std::string& problem) override {
    std::lock_guard lock(mutex_);
    MutterState state;
    if (!ReadState(state, problem)) return false;
    if (layout.outputs.empty()) return Fail(problem, "a layout needs one lit output");
    // Outputs at one place with modes of one size mirror one logical monitor.
    struct Group {
      // Points into layout.outputs, which outlives the groups. This member's position and
      // transform stand for the whole group.
      const OutputPlacement* first;
      std::vector<const OutputPlacement*> members;
      std::uint32_t width = 0, height = 0;
    };
    std::vector<Group> groups;
    bool any_primary = false;
    for (const OutputPlacement& p : layout.outputs) {
      const auto monitor =
          std::find_if(state.monitors.begin(), state.monitors.end(),
                       [&](const MutterMonitor& m) { return m.connector == p.name; });
      if (monitor == state.monitors.end()) return Fail(problem, "Mutter has no monitor " + p.name);
      const auto mode = std::find_if(monitor->modes.begin(), monitor->modes.end(),
                                     [&](const SessionMode& m) { return m.id == p.mode_id; });
      if (mode == monitor->modes.end()) return Fail(problem, p.name + " has no such mode");
      any_primary |= p.primary;
      // The transform has to match too, but the refresh rate does not. Two outputs at 0,0 in
      // 1920x1080 with one transform share a group even at 60 and 144 Hz; a third at 1920,0 starts
      // its own.
      const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
        return g.first->x == p.x && g.first->y == p.y && g.width == mode->width &&
               g.height == mode->height && g.first->transform == p.transform;
      });
      if (same != groups.end())
        same->members.push_back(&p);
      else
        groups.push_back({&p, {&p}, mode->width, mode->height});
    }
    BusMessage call;
    int r = sd_bus_message_new_method_call(bus_, &call.m, kService, kPath, kInterface,
                                           "ApplyMonitorsConfig");
    // From here each step runs only while r is not negative, so the first failure skips the rest
    // and is reported once, after the message is complete.
    if (r >= 0)
      r = sd_bus_message_append(call.m, "uu", state.serial, static_cast<std::uint32_t>(method_));
    if (r >= 0) r = sd_bus_message_open_container(call.m, 'a', "(iiduba(ssa{sv}))");
    for (std::size_t i = 0; i < groups.size() && r >= 0; ++i) {
      const Group& g = groups[i];
      // When no placement is primary, the first group becomes it; otherwise a group is primary if
      // one of its members is.
      bool primary = !any_primary && i == 0;
      for (const OutputPlacement* p : g.members) primary |= p->primary;
      // The scale is carried over from the logical monitor that now shows the group's first
      // member, so a new layout keeps it. An output that is not lit now gets 1.0.
      double scale = 1.0;
      for (const MutterLogical& logical : state.logical)
        if (std::find(logical.connectors.begin(), logical.connectors.end(), g.first->name) !=
            logical.connectors.end())
          scale = logical.scale;
      r = sd_bus_message_open_container(call.m, 'r', "iiduba(ssa{sv})");
      if (r >= 0)
        r = sd_bus_message_append(
            call.m, "iidub", g.first->x, g.first->y, scale,
            static_cast<std::uint32_t>(WaylandTransformOf(g.first->transform)), primary ? 1 : 0);
      if (r >= 0) r = sd_bus_message_open_container(call.m, 'a', "(ssa{sv})");
      for (const OutputPlacement* p : g.members) {
        if (r >= 0) r = sd_bus_message_open_container(call.m, 'r', "ssa{sv}");
        if (r >= 0) r = sd_bus_message_append(call.m, "ss", p->name.c_str(), p->mode_id.c_str());
        // The 0 is the number of entries that follow, which makes an empty property dictionary;
        // the signature requires it even so.
        if (r >= 0) r = sd_bus_message_append(call.m, "a{sv}", 0);
        if (r >= 0) r = sd_bus_message_close_container(call.m);
      }
      // Closes the member array first, then the logical monitor's struct, the reverse of the order
      // they were opened in.
      if (r >= 0) r = sd_bus_message_close_container(call.m);
      if (r >= 0) r = sd_bus_message_close_container(call.m);
    }
    if (r >= 0) r = sd_bus_message_close_container(call.m);
    if (r >= 0) r = sd_bus_message_append(call.m, "a{sv}", 0);
    if (r < 0)
      return Fail(problem, std::string("cannot build the configuration: ") + std::strerror(-r));
    BusError error;
    BusMessage reply;
    r = sd_bus_call(bus_, call.m, kCallTimeoutUs, &error.e, &reply.m);
    if (r < 0) return Fail(problem, "Mutter refused the configuration: " + error.Text(r));
    return true;
  }

  // Neither user-mode operation talks to Mutter, so no lock is needed.
  bool AddUserMode(const std::string&, const std::string&, const ModeTiming&,
                   std::string& problem) override {
    return Fail(problem, "Mutter offers no user modes: a monitor runs the modes its EDID names");
  }
  bool RemoveUserMode(const std::string&, const std::string&, std::string& problem) override {
    return Fail(problem, "Mutter offers no user modes");
  }

  // Looks up the output's CRTC, then reads three arrays of 16-bit values as red, green and blue.
  // If a later channel fails, the earlier ones in ramp are already overwritten.
  bool ReadGamma(const std::string& output, GammaRamp& ramp, std::string& problem) override {
    std::lock_guard lock(mutex_);
    std::uint32_t serial = 0, crtc = 0;
    if (!FindCrtc(output, serial, crtc, problem)) return false;
    BusError error;
    BusMessage reply;
    int r = sd_bus_call_method(bus_, kService, kPath, kInterface, "GetCrtcGamma", &error.e,
                               &reply.m, "uu", serial, crtc);
    if (r < 0) return Fail(problem, "Mutter gave no gamma of " + output + ": " + error.Text(r));
    for (std::vector<std::uint16_t>* channel : {&ramp.red, &ramp.green, &ramp.blue}) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if ((r = sd_bus_message_read_array(reply.m, 'q', &data, &bytes)) < 0)
        return Fail(problem, "Mutter's gamma could not be read");
      const auto* values = static_cast<const std::uint16_t*>(data);
      // The size is in bytes, so 512 bytes make 256 entries. The values are copied because data
      // points into the reply.
      channel->assign(values, values + bytes / sizeof(std::uint16_t));
    }
    return true;
  }

  bool WriteGamma(const std::string& output, const GammaRamp& ramp, std::string& problem) override {
    GammaRamp now;
    // Reads the present ramp only to learn its size. This has to come before the lock below, since
    // ReadGamma takes mutex_ itself and would deadlock under it.
    if (!ReadGamma(output, now, problem)) return false;
    std::lock_guard lock(mutex_);
    std::uint32_t serial = 0, crtc = 0;
    // The lock was free after ReadGamma, so the serial and CRTC are looked up again rather than
    // reused.
    if (!FindCrtc(output, serial, crtc, problem)) return false;
    // Fits the caller's ramp to the size Mutter reported: 256 entries become 1024 when the present
    // ramp has 1024.
    const GammaRamp sized = ResampleLinear(ramp, now.size());
    BusMessage call;
    int r =
        sd_bus_message_new_method_call(bus_, &call.m, kService, kPath, kInterface, "SetCrtcGamma");
    if (r >= 0) r = sd_bus_message_append(call.m, "uu", serial, crtc);
    for (const std::vector<std::uint16_t>* channel : {&sized.red, &sized.green, &sized.blue})
      if (r >= 0)
        r = sd_bus_message_append_array(call.m, 'q', channel->data(),
                                        channel->size() * sizeof(std::uint16_t));
    if (r < 0) return Fail(problem, "cannot build the gamma call");
    BusError error;
    BusMessage reply;
    r = sd_bus_call(bus_, call.m, kCallTimeoutUs, &error.e, &reply.m);
    if (r < 0) return Fail(problem, "Mutter refused the gamma of " + output + ": " + error.Text(r));
    return true;
  }

  // Mutter's power saving is the whole screen's: every monitor follows it.
  bool ReadPower(const std::string& output, bool& on, std::string& problem) override {
    std::lock_guard lock(mutex_);
    // The output's name serves only to refuse an unknown monitor; the property read below is not
    // tied to it.
    if (!HasMonitor(output, problem)) return false;
    BusError error;
    std::int32_t mode = kPowerOn;
    BusMessage reply;
    const int r = sd_bus_get_property(bus_, kService, kPath, kInterface, "PowerSaveMode", &error.e,
                                      &reply.m, "i");
    if (r < 0 || sd_bus_message_read(reply.m, "i", &mode) < 0)
      return Fail(problem, "Mutter gave no power saving mode: " + error.Text(r));
    // Standby and suspend count as off, just like mode 3.
    on = mode == kPowerOn;
    return true;
  }

  bool WritePower(const std::string& output, bool on, std::string& problem) override {
    std::lock_guard lock(mutex_);
    if (!HasMonitor(output, problem)) return false;
    BusError error;
    const int r = sd_bus_set_property(bus_, kService, kPath, kInterface, "PowerSaveMode", &error.e,
                                      "i", on ? kPowerOn : kPowerOff);
    if (r < 0) return Fail(problem, "Mutter refused the power saving mode: " + error.Text(r));
    return true;
  }

  // Takes effect once: while a watcher runs, a further call returns and its callback is dropped.
  // Failure to open the bus or start the thread is silent, and changes then go unreported.
  void WatchChanges(std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    if (watcher_.running()) return;
    sd_bus* events = nullptr;
    if (sd_bus_open_user(&events) < 0) return;
    // Stored before the thread starts, because the thread reads it without taking mutex_.
    changed_ = std::move(changed);
    // The match keeps a raw pointer to this object, and with no slot requested it lives as long as
    // the events connection.
    if (sd_bus_match_signal(events, nullptr, kService, kPath, kInterface, "MonitorsChanged",
                            &MutterBackend::OnMonitorsChanged, this) < 0 ||
        !watcher_.Start([events](int stop) { Watch(events, stop); }))
      sd_bus_flush_close_unref(events);
  }

 private:
  // Returns false in every case, so a caller can set the text and leave in one statement.
  static bool Fail(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
  }

  bool HasMonitor(const std::string& output, std::string& problem) {
    MutterState state;
    if (!ReadState(state, problem)) return false;
    for (const MutterMonitor& m : state.monitors)
      if (m.connector == output) return true;
    return Fail(problem, "Mutter has no monitor " + output);
  }

  // The CRTC of an output in GetResources (the interface that carries gamma).
  bool FindCrtc(const std::string& output, std::uint32_t& serial, std::uint32_t& crtc,
                std::string& problem) {
    BusError error;
    BusMessage reply;
    int r = sd_bus_call_method(bus_, kService, kPath, kInterface, "GetResources", &error.e,
                               &reply.m, "");
    if (r < 0) return Fail(problem, "Mutter gave no resources: " + error.Text(r));
    if ((r = sd_bus_message_read(reply.m, "u", &serial)) < 0)
      return Fail(problem, "Mutter's resources are unreadable");
    if ((r = sd_bus_message_skip(reply.m, "a(uxiiiiiuaua{sv})")) < 0)
      return Fail(problem, "unreadable CRTCs");
    if ((r = sd_bus_message_enter_container(reply.m, 'a', "(uxiausauaua{sv})")) < 0)
      return Fail(problem, "unreadable outputs");
    while ((r = sd_bus_message_enter_container(reply.m, 'r', "uxiausauaua{sv}")) > 0) {
      std::uint32_t id = 0;
      std::int64_t winsys = 0;
      std::int32_t current_crtc = -1;
      const char* name = nullptr;
      // The order of the operands is the wire order, and || stops at the first failure. The whole
      // struct is consumed so that it can be left, even when the name does not match.
      if (sd_bus_message_read(reply.m, "uxi", &id, &winsys, &current_crtc) < 0 ||
          sd_bus_message_skip(reply.m, "au") < 0 || sd_bus_message_read(reply.m, "s", &name) < 0 ||
          sd_bus_message_skip(reply.m, "auaua{sv}") < 0 ||
          sd_bus_message_exit_container(reply.m) < 0)
        return Fail(problem, "unreadable outputs");
      if (name == output) {
        // Must be tested before the cast, which would turn -1 into 4294967295.
        if (current_crtc < 0) return Fail(problem, output + " has no CRTC lit in Mutter");
        crtc = static_cast<std::uint32_t>(current_crtc);
        return true;
      }
    }
    return Fail(problem, "Mutter lists no CRTC for " + output +
                             " (it gives gamma only to outputs on CRTCs, "
                             "which virtual monitors are not)");
  }

  // Runs on the watching thread, inside sd_bus_process and without mutex_, so the callback must be
  // fit to run there.
  static int OnMonitorsChanged(sd_bus_message*, void* data, sd_bus_error*) {
    auto* self = static_cast<MutterBackend*>(data);
    if (self->changed_) self->changed_();
    return 0;
  }

  static void Watch(sd_bus* events, int stop) {
    while (true) {
      int r = 0;
      // Drains everything queued before waiting: a message sd-bus has already read from the socket
      // would not wake poll.
      while ((r = sd_bus_process(events, nullptr)) > 0) {
      }
      if (r < 0) break;
      // Built anew each round, because the events sd-bus wants can change after processing.
      pollfd fds[2] = {{sd_bus_get_fd(events), static_cast<short>(sd_bus_get_events(events)), 0},
                       {stop, POLLIN, 0}};
      // An interrupted wait is not an error: revents are still 0, so the loop goes round again.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      // Whatever happens on the stop descriptor, a hang-up included, ends the loop.
      if (fds[1].revents) break;
    }
    sd_bus_flush_close_unref(events);
  }

  std::mutex mutex_;
  sd_bus* bus_;
  MutterMethod method_;
  std::function<void()> changed_;
  WatchThread watcher_;
};

}  // namespace

// Returns null with a text in problem unless Mutter is on the bus and its state can be read, so a
// caller can tell at once whether this backend is usable.
std::unique_ptr<SessionBackend> OpenMutterBackend(MutterMethod method, std::string& problem) {
  sd_bus* bus = nullptr;
  if (const int r = sd_bus_open_user(&bus); r < 0) {
    problem = std::string("no session bus: ") + std::strerror(-r);
    return nullptr;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  int owned = 0;
  BusError error;
  BusMessage reply;
  // Asks the bus daemon who owns the name, which does not start a service the way a call to the
  // name itself could.
  const int r =
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &error.e, &reply.m, "s", kService);
  if (r < 0 || sd_bus_message_read(reply.m, "b", &owned) < 0 || !owned) {
    sd_bus_flush_close_unref(bus);
    problem = r < 0 ? "the session bus did not answer: " + error.Text(r)
                    : "Mutter is not on the session bus";
    return nullptr;
  }
  // The backend owns the connection from here, so the failed read below needs no close of its own:
  // destroying the backend does it.
  auto backend = std::make_unique<MutterBackend>(bus, method);
  MutterState state;
  if (!backend->ReadState(state, problem)) return nullptr;
  return backend;
}

}  // namespace ovra::session
