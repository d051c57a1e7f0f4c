// X11 RandR backend. Every call asks the X server again (its state is the
// truth); a layout is applied inside a server grab as one group of CRTC
// changes and the screen size, and put back as it was when one step fails.
// X errors are caught per call instead of ending the process, and an X
// server that goes away leaves the backend answering with the reason.
#include "components/linux_driver/session/x11_randr_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "components/linux_driver/session/watch_thread.h"

namespace ovra::session {
namespace {

// ---- X errors as results -------------------------------------------------------

// Xlib reports errors to one process-wide handler, on the thread that reads
// the reply; a trap on that thread takes them.
thread_local int* g_x_error = nullptr;

// The error that counts is the first one: a later one, often just its consequence, doesn't
// overwrite the code. With no trap set on the thread the error is dropped. Xlib ignores the return
// value.
int TrapXError(Display*, XErrorEvent* event) {
  if (g_x_error && *g_x_error == Success) *g_x_error = event->error_code;
  return 0;
}

// Xlib's default for a lost connection ends the process; the server must go on.
int KeepGoingAfterIoError(Display*) { return 0; }

// Xlib calls this per-display exit handler where it would otherwise call exit(), so returning from
// it is what keeps the process alive. The flag behind `lost` must outlive the connection: the
// backend passes its member, Watch a local.
void MarkConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

void InstallXHandlers() {
  // The handlers belong to the whole process, so they are set once however many backends are
  // opened.
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(&TrapXError);
    XSetIOErrorHandler(&KeepGoingAfterIoError);
  });
}

// Catches the X errors of the requests made while it lives.
class XErrorTrap {
 public:
  // Traps nest: the outer one's slot is kept here and restored by the destructor, so they must end
  // in the reverse order of their making, as scoped locals do.
  explicit XErrorTrap(Display* display) : display_(display), previous_(g_x_error) {
    g_x_error = &code_;
  }
  // Ending a trap does not wait for the server. The error of a request still unanswered goes to
  // the enclosing trap or is dropped, so call Sync first where the outcome matters.
  ~XErrorTrap() { g_x_error = previous_; }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the requests so far; their first error's code, or Success.
  int Sync() {
    // Requests without a reply sit in Xlib's buffer and their errors come back later; the round
    // trip forces both. The code is not reset, so once a request has failed each later Sync of the
    // same trap reports that failure again. False keeps queued events.
    XSync(display_, False);
    return code_;
  }

 private:
  Display* display_;
  int* previous_;
  int code_ = Success;
};

std::string XErrorText(Display* display, int code) {
  char text[128] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

// ---- Reading -------------------------------------------------------------------

template <class T, void (*Free)(T*)>
struct XFreeWith {
  // The free function is a template argument, so the deleter holds no state and needs no pointer
  // passed at construction.
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using Resources =
    std::unique_ptr<XRRScreenResources, XFreeWith<XRRScreenResources, XRRFreeScreenResources>>;
using OutputInfo = std::unique_ptr<XRROutputInfo, XFreeWith<XRROutputInfo, XRRFreeOutputInfo>>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, XFreeWith<XRRCrtcInfo, XRRFreeCrtcInfo>>;

// The result points into `res` and is valid only while those resources live. Null when the
// screen's table has no such id.
const XRRModeInfo* FindModeInfo(const XRRScreenResources& res, RRMode id) {
  for (int i = 0; i < res.nmode; ++i)
    if (res.modes[i].id == id) return &res.modes[i];
  return nullptr;
}

// Turns RandR's mode into the session's own form. The refresh rate is the dot clock over the
// pixels of a whole frame, blanking included: 148500000 / (2200 * 1125) = 60 Hz.
SessionMode ModeOf(const XRRModeInfo& info) {
  ModeTiming t;
  // RandR counts in Hz, the timing in kHz; the division drops the rest, so 74175824 becomes 74175.
  t.pixel_clock_khz = static_cast<std::uint32_t>(info.dotClock / 1000);
  t.h_active = info.width;
  t.h_sync_start = info.hSyncStart;
  t.h_sync_end = info.hSyncEnd;
  t.h_total = info.hTotal;
  t.v_active = info.height;
  t.v_sync_start = info.vSyncStart;
  t.v_sync_end = info.vSyncEnd;
  t.v_total = info.vTotal;
  t.h_sync_positive = (info.modeFlags & RR_HSyncPositive) != 0;
  t.v_sync_positive = (info.modeFlags & RR_VSyncPositive) != 0;
  t.interlaced = (info.modeFlags & RR_Interlace) != 0;
  SessionMode mode;
  // The id travels as decimal text; ApplyGrabbed and RemoveUserMode turn it back into a number
  // with strtoul, so the two forms must stay in step.
  mode.id = std::to_string(info.id);
  // RandR gives the name with a length, which is used instead of relying on a terminating zero.
  mode.name.assign(info.name, info.nameLength);
  mode.width = info.width;
  mode.height = info.height;
  mode.interlaced = t.interlaced;
  // A mode with a zero total gets 0 Hz instead of a division by zero. The product is taken in
  // double, so large totals cannot overflow an unsigned.
  double hz =
      info.hTotal && info.vTotal ? double(info.dotClock) / (double(info.hTotal) * info.vTotal) : 0;
  // An interlaced mode shows two fields per frame, so a 30 Hz frame rate is told as 60. Double
  // scan sends each line twice, which halves the rate.
  if (t.interlaced) hz *= 2;
  if (info.modeFlags & RR_DoubleScan) hz /= 2;
  mode.refresh_hz = hz;
  mode.timing = t;
  return mode;
}

// The bytes of an 8-bit output property, or nothing.
std::vector<std::uint8_t> ReadByteProperty(Display* display, RROutput output, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint8_t> bytes;
  // The length is counted in 4-byte units, so at most 1024 * 4 = 4096 bytes are read, room for 32
  // EDID blocks of 128 bytes. A property of another format gives an empty result.
  if (XRRGetOutputProperty(display, output, property, 0, 1024, False, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
      format == 8 && data)
    bytes.assign(data, data + count);
  // Xlib may hand back a buffer even when the format is not the wanted one, so it is freed apart
  // from the check above.
  if (data) XFree(data);
  return bytes;
}

std::string AtomName(Display* display, Atom atom) {
  // Xlib returns null for an atom the server does not know; that becomes an empty string.
  char* name = XGetAtomName(display, atom);
  std::string text = name ? name : "";
  if (name) XFree(name);
  return text;
}

// The choices of an output's "scaling mode" property and the one in force.
void ReadScalingMode(Display* display, RROutput output, Atom property, SessionOutput& out) {
  XRRPropertyInfo* info = XRRQueryOutputProperty(display, output, property);
  if (!info) return;
  // For a range property the values are a minimum and a maximum, not atoms, so they must not be
  // looked up as names.
  if (!info->range)
    for (int i = 0; i < info->num_values; ++i)
      out.scaling_modes.push_back(AtomName(display, info->values[i]));
  XFree(info);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, hence the cast to long
  // and not to a 32-bit type. `out.scaling_mode` is left as it was when the value is not a single
  // atom.
  if (XRRGetOutputProperty(display, output, property, 0, 1, False, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32 && count == 1)
    out.scaling_mode = AtomName(display, static_cast<Atom>(*reinterpret_cast<long*>(data)));
  if (data) XFree(data);
}

// Transform bits go to and from RandR unchanged, so this test holds for both. Reflections don't
// swap width and height.
bool SwapsSides(std::uint32_t transform) { return (transform & (kRotate90 | kRotate270)) != 0; }

// A CRTC as it is set: what a layout changes and what is put back.
struct CrtcSetting {
  // The defaults describe a CRTC that is off, so CrtcSetting{crtc} is the way to say "dark" here.
  RRCrtc crtc = None;
  RRMode mode = None;
  int x = 0, y = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
  // SetScreen leaves a CRTC alone when its current and wanted settings compare equal, so a field
  // added here takes part in that decision. The order of `outputs` counts too.
  bool operator==(const CrtcSetting&) const = default;
};

// One whole state of the screen. ApplyGrabbed holds two of them, the one found and the one wanted,
// and SetScreen goes from one to the other; that is also how the old state is put back.
struct ScreenSetting {
  int width = 0, height = 0, width_mm = 0, height_mm = 0;
  RROutput primary = None;
  std::map<RRCrtc, CrtcSetting> crtcs;
};

// ---- The backend ------------------------------------------------------------------

class X11RandrBackend final : public SessionBackend {
 public:
  // Takes over `display`, which the destructor closes. Xlib keeps the address of `lost_`, so the
  // object must stay where it was made.
  X11RandrBackend(Display* display, std::string name, int major, int minor)
      : display_(display), name_(std::move(name)), major_(major), minor_(minor) {
    XSetIOErrorExitHandler(display_, &MarkConnectionLost, &lost_);
    root_ = DefaultRootWindow(display_);
    // False has the server make the atom if it is missing, so these are usable for comparison even
    // when no output has such a property yet.
    edid_ = XInternAtom(display_, RR_PROPERTY_RANDR_EDID, False);
    scaling_ = XInternAtom(display_, "scaling mode", False);
  }

  ~X11RandrBackend() override {
    // The watcher works on a connection of its own, which Watch closes when it ends; what is
    // closed here is the backend's.
    watcher_.Stop();
    XCloseDisplay(display_);
  }

  std::string Describe() const override {
    return "X11 RandR " + std::to_string(major_) + "." + std::to_string(minor_) + " on " + name_;
  }

  // Lists the outputs of the server's present configuration, dark and disconnected ones included.
  // `outputs` is cleared once the resources are read, so after a later failure it may hold part of
  // the new list and must not be used.
  bool ReadOutputs(std::vector<SessionOutput>& outputs, std::string& problem) override {
    if (!Alive(problem)) return false;
    XErrorTrap trap(display_);
    // The "Current" call returns what the server already knows, without the slow probing of the
    // monitors that the plain one may start.
    Resources res(XRRGetScreenResourcesCurrent(display_, root_));
    if (!res) return NoResources(problem);
    const RROutput primary = XRRGetOutputPrimary(display_, root_);
    outputs.clear();
    for (int i = 0; i < res->noutput; ++i) {
      OutputInfo info(XRRGetOutputInfo(display_, res.get(), res->outputs[i]));
      if (!info) continue;
      SessionOutput out;
      out.name.assign(info->name, info->nameLen);
      out.connected = info->connection == RR_Connected;
      out.primary = res->outputs[i] == primary;
      for (int k = 0; k < info->nmode; ++k) {
        // An output lists its modes by id alone; the timings are in the screen's table. An id
        // missing from it is passed over, so indexes into out.modes can differ from RandR's.
        const XRRModeInfo* mode = FindModeInfo(*res, info->modes[k]);
        if (!mode) continue;
        out.modes.push_back(ModeOf(*mode));
        // RandR puts the preferred modes first and gives their count: with npreferred = 1 just the
        // mode at k = 0 is marked.
        out.modes.back().preferred = k < info->npreferred;
      }
      if (info->crtc != None) {
        CrtcInfo crtc(XRRGetCrtcInfo(display_, res.get(), info->crtc));
        if (crtc && crtc->mode != None) {
          for (std::size_t k = 0; k < out.modes.size(); ++k)
            if (out.modes[k].id == std::to_string(crtc->mode)) out.current = static_cast<int>(k);
          out.x = crtc->x;
          out.y = crtc->y;
          out.transform = crtc->rotation;
          out.transforms = crtc->rotations;
          // Xrandr can answer with a negative size; clamping it to 0 keeps the unsigned cast from
          // turning -1 into about four billion.
          out.gamma_size =
              static_cast<std::uint32_t>(std::max(0, XRRGetCrtcGammaSize(display_, info->crtc)));
        }
      } else if (info->ncrtc > 0 && out.connected) {
        // A dark output has no CRTC to ask, so the transforms offered are those of the first CRTC
        // it could use. ApplyGrabbed checks again with the CRTC it really picks.
        CrtcInfo crtc(XRRGetCrtcInfo(display_, res.get(), info->crtcs[0]));
        if (crtc) out.transforms = crtc->rotations;
      }
      // A disconnected output that lights nothing has nothing more to tell.
      if (!out.connected && out.current < 0) {
        outputs.push_back(std::move(out));
        continue;
      }
      const std::vector<Atom> properties = PropertiesOf(res->outputs[i]);
      const auto has = [&](Atom a) {
        return std::find(properties.begin(), properties.end(), a) != properties.end();
      };
      if (has(edid_)) out.edid = ReadByteProperty(display_, res->outputs[i], edid_);
      if (has(scaling_)) ReadScalingMode(display_, res->outputs[i], scaling_, out);
      outputs.push_back(std::move(out));
    }
    // One round trip covers the errors of the whole loop, so a single failed request fails the
    // reading as a whole.
    if (int code = trap.Sync(); code != Success)
      return Fail(problem, "reading the outputs: " + XErrorText(display_, code));
    return Alive(problem);
  }

  bool ApplyLayout(const SessionLayout& layout, std::string& problem) override {
    if (!Alive(problem)) return false;
    // While the server is grabbed no other client's requests are handled, so the resources read in
    // ApplyGrabbed cannot be changed by another client halfway through.
    XGrabServer(display_);
    const bool applied = ApplyGrabbed(layout, problem);
    // ApplyGrabbed has many early returns; keeping the grab and its release here means that each
    // of them passes the release.
    XUngrabServer(display_);
    // The release is itself just a buffered request. Without this round trip the other clients
    // would stay frozen until something else flushed the connection.
    XSync(display_, False);
    return applied && Alive(problem);
  }

  // Makes the mode known to the screen, then lists it on the output. Lighting the output with it
  // is left to ApplyLayout. Since a mode is found again by name, different timings need different
  // names: a reused mode keeps the timing it was made with.
  bool AddUserMode(const std::string& output, const std::string& mode_name,
                   const ModeTiming& timing, std::string& problem) override {
    if (!Alive(problem)) return false;
    XErrorTrap trap(display_);
    Resources res(XRRGetScreenResourcesCurrent(display_, root_));
    if (!res) return NoResources(problem);
    const RROutput id = OutputNamed(*res, output);
    if (id == None) return Fail(problem, "the X server has no output " + output);
    XRRModeInfo info{};
    info.width = timing.h_active;
    info.height = timing.v_active;
    info.dotClock = static_cast<unsigned long>(timing.pixel_clock_khz) * 1000;
    info.hSyncStart = timing.h_sync_start;
    info.hSyncEnd = timing.h_sync_end;
    info.hTotal = timing.h_total;
    info.vSyncStart = timing.v_sync_start;
    info.vSyncEnd = timing.v_sync_end;
    info.vTotal = timing.v_total;
    info.modeFlags = (timing.h_sync_positive ? RR_HSyncPositive : RR_HSyncNegative) |
                     (timing.v_sync_positive ? RR_VSyncPositive : RR_VSyncNegative) |
                     (timing.interlaced ? RR_Interlace : 0);
    // XRRModeInfo wants a non-const pointer and does not own it, so this copy has to live until
    // XRRCreateMode has run.
    std::string name = mode_name;
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    // A mode of this name made before (by an earlier call) is used again.
    RRMode mode = None;
    for (int i = 0; i < res->nmode; ++i)
      if (std::string(res->modes[i].name, res->modes[i].nameLength) == name)
        mode = res->modes[i].id;
    // Remembers who made the mode: one that was there before may be listed on other outputs and
    // must survive a failure below.
    const bool made = mode == None;
    if (made) mode = XRRCreateMode(display_, root_, &info);
    // The id is used in the next request, so the creation has to be known good first.
    if (int code = trap.Sync(); code != Success)
      return Fail(problem,
                  "the X server refused the mode " + name + ": " + XErrorText(display_, code));
    XRRAddOutputMode(display_, id, mode);
    if (int code = trap.Sync(); code != Success) {
      if (made) XRRDestroyMode(display_, mode);
      // Lets the error of the destroy request, if there is one, arrive while the trap still
      // stands. The message uses the code taken before, the reason that matters.
      XSync(display_, False);
      return Fail(problem, "the X server refused the mode " + name + " on " + output + ": " +
                               XErrorText(display_, code));
    }
    return Alive(problem);
  }

  // Takes the mode off one output, then removes it from the screen if no other output lists it.
  // `mode_id` is the decimal id that ModeOf wrote.
  bool RemoveUserMode(const std::string& output, const std::string& mode_id,
                      std::string& problem) override {
    if (!Alive(problem)) return false;
    XErrorTrap trap(display_);
    Resources res(XRRGetScreenResourcesCurrent(display_, root_));
    if (!res) return NoResources(problem);
    const RROutput id = OutputNamed(*res, output);
    if (id == None) return Fail(problem, "the X server has no output " + output);
    const RRMode mode = static_cast<RRMode>(std::strtoul(mode_id.c_str(), nullptr, 10));
    // All CRTCs are looked at, not just this output's, since the same mode can light another one.
    for (int c = 0; c < res->ncrtc; ++c) {
      CrtcInfo crtc(XRRGetCrtcInfo(display_, res.get(), res->crtcs[c]));
      if (crtc && crtc->mode == mode) return Fail(problem, "the mode is in use on a lit output");
    }
    XRRDeleteOutputMode(display_, id, mode);
    if (int code = trap.Sync(); code != Success)
      return Fail(problem, "the X server refused to take the mode off " + output + ": " +
                               XErrorText(display_, code));
    // A mode no other output lists goes with it.
    bool listed = false;
    for (int i = 0; i < res->noutput && !listed; ++i) {
      OutputInfo info(XRRGetOutputInfo(display_, res.get(), res->outputs[i]));
      if (!info || res->outputs[i] == id) continue;
      listed = std::find(info->modes, info->modes + info->nmode, mode) != info->modes + info->nmode;
    }
    if (!listed) {
      XRRDestroyMode(display_, mode);
      // The result is left out on purpose: the output has already lost the mode, which is what was
      // asked. The wait keeps a refusal inside this trap.
      trap.Sync();
    }
    return Alive(problem);
  }

  bool ReadGamma(const std::string& output, GammaRamp& ramp, std::string& problem) override {
    if (!Alive(problem)) return false;
    XErrorTrap trap(display_);
    // LitCrtc has already set `problem` when it gives None.
    const RRCrtc crtc = LitCrtc(output, problem);
    if (crtc == None) return false;
    XRRCrtcGamma* gamma = XRRGetCrtcGamma(display_, crtc);
    // Gamma belongs to the CRTC, not the output. A ramp of size 0 is still an allocation, so it is
    // freed before the failure is told.
    if (int code = trap.Sync(); code != Success || !gamma || gamma->size <= 0) {
      if (gamma) XRRFreeGamma(gamma);
      return Fail(problem, "the CRTC of " + output + " has no gamma");
    }
    // The three channels share one size. They are copied out before the free below, which releases
    // all of them together.
    ramp.red.assign(gamma->red, gamma->red + gamma->size);
    ramp.green.assign(gamma->green, gamma->green + gamma->size);
    ramp.blue.assign(gamma->blue, gamma->blue + gamma->size);
    XRRFreeGamma(gamma);
    return Alive(problem);
  }

  bool WriteGamma(const std::string& output, const GammaRamp& ramp, std::string& problem) override {
    if (!Alive(problem)) return false;
    XErrorTrap trap(display_);
    const RRCrtc crtc = LitCrtc(output, problem);
    if (crtc == None) return false;
    const int size = XRRGetCrtcGammaSize(display_, crtc);
    if (size <= 0) return Fail(problem, "the CRTC of " + output + " has no gamma");
    // The hardware takes exactly its own number of entries, so the ramp is brought to it first,
    // for example 256 entries to 1024. The copies below have no bound of their own: each channel
    // of `sized` must have `size` entries.
    const GammaRamp sized = ResampleLinear(ramp, static_cast<std::size_t>(size));
    XRRCrtcGamma* gamma = XRRAllocGamma(size);
    if (!gamma) return Fail(problem, "out of memory");
    std::copy(sized.red.begin(), sized.red.end(), gamma->red);
    std::copy(sized.green.begin(), sized.green.end(), gamma->green);
    std::copy(sized.blue.begin(), sized.blue.end(), gamma->blue);
    XRRSetCrtcGamma(display_, crtc, gamma);
    // The values were copied into the request when it was sent, so the ramp can go before the
    // server answers.
    XRRFreeGamma(gamma);
    if (int code = trap.Sync(); code != Success)
      return Fail(problem, "the X server refused the gamma of " + output + ": " +
                               XErrorText(display_, code));
    return Alive(problem);
  }

  // DPMS is the screen's: every monitor of the screen follows it.
  bool ReadPower(const std::string& output, bool& on, std::string& problem) override {
    // The output name is just checked for existence; the answer is the same for each output of the
    // screen.
    if (!Dpms(output, problem)) return false;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(display_, &level, &enabled))
      return Fail(problem, "the X server did not answer the DPMS query");
    // With DPMS disabled the level says nothing and the monitor counts as on. With it enabled,
    // standby and suspend count as off, just as the off level does.
    on = !enabled || level == DPMSModeOn;
    return Alive(problem);
  }

  bool WritePower(const std::string& output, bool on, std::string& problem) override {
    if (!Dpms(output, problem)) return false;
    XErrorTrap trap(display_);
    // A forced level needs DPMS enabled; turned back on it stays enabled, as `xset dpms force on`
    // leaves it.
    DPMSEnable(display_);
    DPMSForceLevel(display_, on ? DPMSModeOn : DPMSModeOff);
    if (int code = trap.Sync(); code != Success)
      return Fail(problem, "the X server refused DPMS: " + XErrorText(display_, code));
    return Alive(problem);
  }

  void WatchChanges(std::function<void()> changed) override {
    // A second call while a watcher runs changes nothing: the first callback stays in place.
    if (watcher_.running() || lost_) return;
    // Watch blocks waiting for events, so it gets its own connection and `display_` stays free for
    // the other calls. If this one cannot be opened, there are simply no notifications.
    Display* events = XOpenDisplay(name_.c_str());
    if (!events) return;
    // Once started, Watch owns `events` and closes it; if the start fails it is still ours to
    // close.
    if (!watcher_.Start(
            [events, changed = std::move(changed)](int stop) { Watch(events, stop, changed); }))
      XCloseDisplay(events);
  }

 private:
  // Returns false so that callers can set the reason and leave in one statement.
  static bool Fail(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
  }

  bool NoResources(std::string& problem) const {
    // A lost connection also yields no resources, so it is ruled out first to give the truer
    // reason. The result is false either way.
    if (!Alive(problem)) return false;
    return Fail(problem, "cannot read the screen's resources");
  }

  // Asks nothing of the server: it knows of a loss once some request has run into it. That is why
  // calls test it both before their work and after it. The flag is not cleared again, so a lost
  // backend has to be opened anew.
  bool Alive(std::string& problem) const {
    if (!lost_) return true;
    return Fail(problem, "the X server " + name_ + " went away");
  }

  // Reading a property an output lacks is an X error, so look first.
  std::vector<Atom> PropertiesOf(RROutput output) {
    int count = 0;
    Atom* atoms = XRRListOutputProperties(display_, output, &count);
    std::vector<Atom> list(atoms, atoms + (atoms ? count : 0));
    if (atoms) XFree(atoms);
    return list;
  }
  bool HasProperty(RROutput output, Atom property) {
    const std::vector<Atom> list = PropertiesOf(output);
    return std::find(list.begin(), list.end(), property) != list.end();
  }

  // Asks the server about one output after another until the name fits. `kept` receives the
  // matching output's info, saving the caller a second query, and is untouched when nothing
  // matches.
  RROutput OutputNamed(const XRRScreenResources& res, const std::string& name,
                       OutputInfo* kept = nullptr) {
    for (int i = 0; i < res.noutput; ++i) {
      OutputInfo info(
          XRRGetOutputInfo(display_, const_cast<XRRScreenResources*>(&res), res.outputs[i]));
      if (info && std::string(info->name, info->nameLen) == name) {
        if (kept) *kept = std::move(info);
        return res.outputs[i];
      }
    }
    return None;
  }

  // The CRTC lighting an output, or None with the problem said.
  RRCrtc LitCrtc(const std::string& output, std::string& problem) {
    Resources res(XRRGetScreenResourcesCurrent(display_, root_));
    if (!res) {
      NoResources(problem);
      return None;
    }
    OutputInfo info;
    if (OutputNamed(*res, output, &info) == None) {
      Fail(problem, "the X server has no output " + output);
      return None;
    }
    // The output exists but may have no CRTC; then the None returned below comes with this reason.
    if (info->crtc == None) Fail(problem, output + " is off: a gamma needs a lit output");
    return info->crtc;
  }

  bool Dpms(const std::string& output, std::string& problem) {
    // The checks go from the general to the particular, so the reason given is the first thing
    // missing: connection, extension, capable screen, output.
    if (!Alive(problem)) return false;
    int event_base = 0, error_base = 0;
    if (!DPMSQueryExtension(display_, &event_base, &error_base))
      return Fail(problem, "the X server " + name_ +
                               " offers no DPMS extension (its video driver has no power control)");
    if (!DPMSCapable(display_)) return Fail(problem, "the X server's screen is not DPMS capable");
    Resources res(XRRGetScreenResourcesCurrent(display_, root_));
    if (!res || OutputNamed(*res, output) == None)
      return Fail(problem, "the X server has no output " + output);
    return true;
  }

  ScreenSetting ReadScreenSetting(XRRScreenResources& res) {
    ScreenSetting s;
    // Xlib's screen size is the one at connection time; the root window's is the one now.
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth);
    s.width = static_cast<int>(width);
    s.height = static_cast<int>(height);
    const int screen = DefaultScreen(display_);
    // Millimetres per pixel come from the size at connection time, as both numbers must belong to
    // the same moment: 508 mm over 1920 pixels is about 0.265. Without usable numbers 96 dots per
    // inch is assumed.
    const double mm_per_px =
        DisplayWidth(display_, screen) > 0 && DisplayWidthMM(display_, screen) > 0
            ? double(DisplayWidthMM(display_, screen)) / DisplayWidth(display_, screen)
            : 25.4 / 96;
    s.width_mm = static_cast<int>(std::lround(s.width * mm_per_px));
    s.height_mm = static_cast<int>(std::lround(s.height * mm_per_px));
    s.primary = XRRGetOutputPrimary(display_, root_);
    for (int c = 0; c < res.ncrtc; ++c) {
      CrtcInfo info(XRRGetCrtcInfo(display_, &res, res.crtcs[c]));
      // A CRTC that cannot be read stays out of the map, and SetScreen then neither turns it off
      // nor sets it.
      if (!info) continue;
      CrtcSetting setting{
          res.crtcs[c],   info->mode,
          info->x,        info->y,
          info->rotation, std::vector<RROutput>(info->outputs, info->outputs + info->noutput)};
      // A dark CRTC may still report a position or rotation. Reducing it to the defaults makes two
      // dark settings compare equal.
      if (setting.mode == None) setting = CrtcSetting{res.crtcs[c]};
      s.crtcs[res.crtcs[c]] = setting;
    }
    return s;
  }

  // Sets the screen to `target`: CRTCs that change go off first, then the
  // screen takes its size, then the CRTCs their modes. The first X error's text, or "".
  std::string SetScreen(XRRScreenResources& res, const ScreenSetting& current,
                        const ScreenSetting& target) {
    // Each step is synced before the next one relies on it. A failure returns at once with the
    // screen partly changed; putting it back is the caller's task.
    XErrorTrap trap(display_);
    for (const auto& [crtc, now] : current.crtcs) {
      const auto wanted = target.crtcs.find(crtc);
      const bool same = wanted != target.crtcs.end() && wanted->second == now;
      // The server refuses a screen size that no longer covers a lit CRTC, so those that move or
      // change go dark first. Unchanged ones stay lit and don't flicker.
      if (now.mode != None && !same)
        if (XRRSetCrtcConfig(display_, &res, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr,
                             0) != RRSetConfigSuccess)
          return "a CRTC could not be turned off";
    }
    if (target.width != current.width || target.height != current.height)
      XRRSetScreenSize(display_, root_, target.width, target.height, target.width_mm,
                       target.height_mm);
    // Also takes any X error left by the CRTCs turned off above.
    if (int code = trap.Sync(); code != Success)
      return "the screen size: " + XErrorText(display_, code);
    for (const auto& [crtc, wanted] : target.crtcs) {
      const auto now = current.crtcs.find(crtc);
      // Dark ones were dealt with in the first loop, and equal ones were not touched there, so
      // they still show the right mode.
      if (wanted.mode == None || (now != current.crtcs.end() && now->second == wanted)) continue;
      // Xrandr wants a non-const pointer, while `wanted` is const; hence the copy.
      std::vector<RROutput> outputs = wanted.outputs;
      const Status status =
          XRRSetCrtcConfig(display_, &res, crtc, CurrentTime, wanted.x, wanted.y, wanted.mode,
                           wanted.rotation, outputs.data(), static_cast<int>(outputs.size()));
      // Two kinds of refusal exist: a status in the reply and an X error. Both are looked at.
      if (status != RRSetConfigSuccess)
        return "a CRTC refused its mode (status " + std::to_string(status) + ")";
      if (int code = trap.Sync(); code != Success) return "a CRTC: " + XErrorText(display_, code);
    }
    // Set last, when its output is lit. None leaves the screen without a primary output.
    XRRSetOutputPrimary(display_, root_, target.primary);
    if (int code = trap.Sync(); code != Success)
      return "the primary output: " + XErrorText(display_, code);
    return "";
  }

  // Works out and checks the complete target first, then changes the server. Expects the server to
  // be grabbed by the caller, so that `before` stays true until it is compared or put back.
  bool ApplyGrabbed(const SessionLayout& layout, std::string& problem) {
    Resources res(XRRGetScreenResourcesCurrent(display_, root_));
    if (!res) return NoResources(problem);
    const ScreenSetting before = ReadScreenSetting(*res);
    ScreenSetting target = before;
    // The target starts with each known CRTC dark and no primary; the placements fill it in. An
    // output the layout leaves out therefore goes off.
    for (auto& [crtc, setting] : target.crtcs) setting = CrtcSetting{crtc};
    target.primary = None;
    target.width = target.height = 0;
    std::vector<RRCrtc> taken;
    struct Scaling {
      RROutput output;
      Atom value;
    };
    // Collected here and written after the loop, so a bad placement further on is refused before
    // any property has changed.
    std::vector<Scaling> scalings;
    for (const OutputPlacement& placement : layout.outputs) {
      OutputInfo info;
      const RROutput output = OutputNamed(*res, placement.name, &info);
      if (output == None) return Fail(problem, "the X server has no output " + placement.name);
      const RRMode mode = static_cast<RRMode>(std::strtoul(placement.mode_id.c_str(), nullptr, 10));
      const XRRModeInfo* mode_info = FindModeInfo(*res, mode);
      // Being in the screen's table is not enough: the output itself must list the mode, since the
      // table holds those of all outputs.
      if (!mode_info ||
          std::find(info->modes, info->modes + info->nmode, mode) == info->modes + info->nmode)
        return Fail(problem, placement.name + " has no such mode");
      // The output keeps its CRTC where it has one, else takes a free one it can use.
      RRCrtc crtc = None;
      // Free means not yet given to an earlier placement of this layout; what lights it at present
      // is tested further down.
      const auto free = [&](RRCrtc c) {
        return std::find(taken.begin(), taken.end(), c) == taken.end();
      };
      if (info->crtc != None && free(info->crtc)) crtc = info->crtc;
      for (int c = 0; c < info->ncrtc && crtc == None; ++c) {
        if (!free(info->crtcs[c])) continue;
        // Example: HDMI-1 is lit by a CRTC and DP-1, dark, comes first in the layout. If HDMI-1 is
        // in the layout too, its CRTC is claimed and DP-1 looks further; if HDMI-1 is left out,
        // DP-1 may take it.
        const auto owner = before.crtcs.find(info->crtcs[c]);
        // A CRTC lighting another output that stays lit is that output's.
        bool claimed = false;
        if (owner != before.crtcs.end())
          for (RROutput o : owner->second.outputs)
            for (const OutputPlacement& other : layout.outputs)
              if (&other != &placement && OutputNamed(*res, other.name) == o) claimed = true;
        if (!claimed) crtc = info->crtcs[c];
      }
      if (crtc == None) return Fail(problem, "no CRTC is free for " + placement.name);
      taken.push_back(crtc);
      CrtcInfo crtc_info(XRRGetCrtcInfo(display_, res.get(), crtc));
      // If the CRTC cannot be read, the upright position without reflection is the one transform
      // accepted.
      const std::uint32_t offered = crtc_info ? crtc_info->rotations : RR_Rotate_0;
      // Each bit asked for must be offered, and exactly one of them must be a rotation. 90 degrees
      // with a reflection passes if offered; 0 and 90 degrees together, or no rotation bit, do
      // not.
      if ((placement.transform & offered) != placement.transform ||
          std::popcount(placement.transform & kRotations) != 1)
        return Fail(problem, placement.name + "'s CRTC cannot take that rotation or reflection");
      // The area covered on the desktop is the mode's after rotation: 1920x1080 turned by 90
      // degrees covers 1080x1920.
      const std::uint32_t w =
          SwapsSides(placement.transform) ? mode_info->height : mode_info->width;
      const std::uint32_t h =
          SwapsSides(placement.transform) ? mode_info->width : mode_info->height;
      if (placement.x < 0 || placement.y < 0)
        return Fail(problem, "a position is left of or above the screen's origin");
      target.crtcs[crtc] = CrtcSetting{
          crtc,    mode, placement.x, placement.y, static_cast<Rotation>(placement.transform),
          {output}};
      // The screen grows to the box from the origin around all placements: 1920x1080 at 0,0 and
      // 2560x1440 at 1920,0 give 4480x1440.
      target.width = std::max(target.width, placement.x + static_cast<int>(w));
      target.height = std::max(target.height, placement.y + static_cast<int>(h));
      // If several placements are marked primary, the last one wins.
      if (placement.primary) target.primary = output;
      if (!placement.scaling_mode.empty()) {
        // Serves just to collect the choices. An output without the property leaves the list
        // empty, so whatever mode was named is refused.
        SessionOutput probe;
        if (HasProperty(output, scaling_)) ReadScalingMode(display_, output, scaling_, probe);
        if (std::find(probe.scaling_modes.begin(), probe.scaling_modes.end(),
                      placement.scaling_mode) == probe.scaling_modes.end())
          return Fail(problem,
                      placement.name + " has no scaling mode \"" + placement.scaling_mode + "\"");
        scalings.push_back({output, XInternAtom(display_, placement.scaling_mode.c_str(), False)});
      }
    }
    if (layout.outputs.empty()) return Fail(problem, "a layout needs one lit output");
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    XRRGetScreenSizeRange(display_, root_, &min_w, &min_h, &max_w, &max_h);
    if (target.width > max_w || target.height > max_h)
      return Fail(problem, "the desktop of " + std::to_string(target.width) + "x" +
                               std::to_string(target.height) +
                               " is larger than the screen's maximum of " + std::to_string(max_w) +
                               "x" + std::to_string(max_h));
    // A desktop smaller than the server's minimum is not an error; the screen is made larger than
    // the outputs need.
    target.width = std::max(target.width, min_w);
    target.height = std::max(target.height, min_h);
    // The screen keeps its pixel density.
    const double mm_per_px = before.width > 0 && before.width_mm > 0
                                 ? double(before.width_mm) / before.width
                                 : 25.4 / 96;
    // With 1920 pixels and 508 mm before, a new width of 4480 gives 4480 * 508 / 1920 = 1185 mm,
    // rounded.
    target.width_mm = static_cast<int>(std::lround(target.width * mm_per_px));
    target.height_mm = static_cast<int>(std::lround(target.height * mm_per_px));

    XErrorTrap trap(display_);
    for (const Scaling& s : scalings) {
      // Xlib reads format 32 data as an array of longs, so the atom has to be passed in one.
      long value = static_cast<long>(s.value);
      XRRChangeOutputProperty(display_, s.output, scaling_, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*>(&value), 1);
    }
    if (int code = trap.Sync(); code != Success)
      return Fail(problem, "the scaling mode: " + XErrorText(display_, code));
    const std::string failed = SetScreen(*res, before, target);
    if (failed.empty()) return true;
    // Put back what was there.
    Resources now(XRRGetScreenResourcesCurrent(display_, root_));
    // The failed attempt may have changed some CRTCs already, so the state to start from is read
    // again. Fresh resources matter too: they carry the configuration time the server compares in
    // CRTC requests.
    if (now) SetScreen(*now, ReadScreenSetting(*now), before);
    return Fail(problem,
                "the X server refused the layout (" + failed + "); the previous one is back");
  }

  // Runs until `stop` has something to tell, the connection is lost or poll fails, then closes
  // `events`. It touches no member of the backend, just its own connection and the callback.
  static void Watch(Display* events, int stop, const std::function<void()>& changed) {
    Window root = DefaultRootWindow(events);
    bool lost = false;
    XSetIOErrorExitHandler(events, &MarkConnectionLost, &lost);
    int event_base = 0, error_base = 0;
    XRRQueryExtension(events, &event_base, &error_base);
    XRRSelectInput(events, root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                       RROutputPropertyNotifyMask);
    // The selection sits in Xlib's buffer, and poll knows nothing of that buffer; unsent, no event
    // would ever come.
    XFlush(events);
    pollfd fds[2] = {{ConnectionNumber(events), POLLIN, 0}, {stop, POLLIN, 0}};
    while (!lost) {
      // There is no timeout, so the stop descriptor is the way to end an idle wait. A signal just
      // interrupts the wait and is no reason to leave.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents) break;
      bool randr = false;
      // Xlib reads many events from the socket at once into its own queue, where poll cannot see
      // them. Draining the queue keeps one from lying there until the next traffic.
      while (!lost && XPending(events)) {
        XEvent event;
        XNextEvent(events, &event);
        // RandR has two event types, screen change at the base and RRNotify just above it, which
        // covers CRTC, output and property changes. Core events lie outside that range.
        randr |= event.type >= event_base && event.type <= event_base + RRNotify;
      }
      // Events that came together lead to a single call, which tells that something changed and
      // not what.
      if (randr) changed();
      if (fds[0].revents & (POLLHUP | POLLERR)) break;
    }
    XCloseDisplay(events);
  }

  Display* display_;
  // Besides serving the messages, this is the name WatchChanges opens its second connection with.
  std::string name_;
  int major_, minor_;
  Window root_ = None;
  Atom edid_ = None, scaling_ = None;
  // Set by MarkConnectionLost through the address given to Xlib in the constructor.
  bool lost_ = false;
  WatchThread watcher_;
};

}  // namespace

std::unique_ptr<SessionBackend> OpenX11RandrBackend(const std::string& display_name,
                                                    std::string& problem) {
  // Comes before the first connection, so that no X error meets Xlib's default handlers, which end
  // the process.
  InstallXHandlers();
  const char* name = display_name.empty() ? nullptr : display_name.c_str();
  Display* display = XOpenDisplay(name);
  // For the messages alone: a null name makes Xlib take $DISPLAY by itself, and the text should
  // show which display that was.
  const std::string shown =
      name ? display_name : (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  if (!display) {
    problem = "cannot open the X display " +
              (shown.empty() ? std::string("(DISPLAY is not set)") : shown);
    return nullptr;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Outputs and CRTCs came with RandR 1.2, so 1.1 is refused and 1.2 or a later major version
  // passes. The connection is not yet owned by a backend and must be closed here.
  if (!XRRQueryExtension(display, &event_base, &error_base) ||
      !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 2)) {
    XCloseDisplay(display);
    problem = "the X server " + shown + " offers no RandR 1.2";
    return nullptr;
  }
  // DisplayString is the name Xlib actually used, so the watcher reaches the same server even if
  // $DISPLAY changes later. From here on the backend owns the connection.
  return std::make_unique<X11RandrBackend>(display, DisplayString(display), major, minor);
}

}  // namespace ovra::session
