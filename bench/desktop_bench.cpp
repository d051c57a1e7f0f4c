// A configuration write and a gamma write through the Linux driver component
// and each session backend (ovractl -> server -> component -> display server)
// against the same change made by the display server's own tool (xrandr,
// wlr-randr, gdbus), in one run, as ratios of the medians. Each sample is one
// run of the command, the two sides alternating; each change moves a display
// (or the gamma) back and forth so every run changes something. The display
// servers are the tests' (Xorg dummy, sway headless, mutter headless). A change
// a headless server cannot make (gamma on sway's and mutter's virtual outputs)
// is named, not measured.
//
//   desktop_bench [--quick] [--count RUNS]   (default 21 runs a side; --quick 7)
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench_support.h"
#include "desktop/display_servers.h"

namespace ovra::bench {
namespace {

using desktop::CommandOutput;
using desktop::RunShell;

constexpr double kGoalRatio = 1.5;

std::string Ctl(const std::string& statements) {
  return std::string(OVRA_CTL_EXECUTABLE) + " " + statements;
}

struct Pair {
  const char* name;                            // the figure's name
  std::function<std::string(int run)> ours;    // the ovractl command of run i
  std::function<std::string(int run)> theirs;  // the peer tool's
};

// Medians of both sides in ms; false when a run failed.
bool Measure(const Pair& pair, long runs) {
  std::vector<double> ours, theirs;
  for (long i = 0; i < runs; ++i) {
    for (auto [command, samples] :
         {std::pair(pair.ours(i), &ours), std::pair(pair.theirs(i), &theirs)}) {
      const auto start = Clock::now();
      const CommandOutput out = RunShell(command);
      samples->push_back(NanosecondsBetween(start, Clock::now()) / 1e6);
      if (out.exit_code != 0 ||
          (samples == &ours &&
           out.text.substr(out.text.rfind('\n', out.text.size() - 2) + 1) != "0\n")) {
        std::fprintf(stderr, "desktop_bench: %s failed: %s\n%s\n", pair.name, command.c_str(),
                     out.text.c_str());
        return false;
      }
    }
  }
  const double a = Summarize(ours).median, b = Summarize(theirs).median;
  std::printf(
      "  %-26s through the component %7.1f ms, peer tool %7.1f ms, ratio %.2f (goal <= %.1f)\n",
      pair.name, a, b, a / b, kGoalRatio);
  PrintResult(std::string(pair.name) + "_component_median", a * 1e3, "us");
  PrintResult(std::string(pair.name) + "_peer_median", b * 1e3, "us");
  PrintGoal(std::string(pair.name) + "_ratio", a / b, kGoalRatio);
  return true;
}

// A fresh server registered with the Linux component for `backend`.
bool Install(ServerInstallation& installation, const char* backend) {
  ::setenv("OVRA_SESSION_BACKEND", backend, 1);
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "desktop_bench: %s\n", error.c_str());
    return false;
  }
  if (RunShell(ServerExecutable() + " /RegServerPerUser /Driver:linux").exit_code != 0)
    return false;
  return RunShell(Ctl("displays")).exit_code == 0;
}

std::string Position(int run, int base) { return std::to_string(base + (run % 2) * 16); }

bool BenchX11(long runs) {
  desktop::XorgDummy xorg;
  std::string missing;
  if (const std::string problem = xorg.Start(&missing); !problem.empty()) {
    std::printf("X11: not measured: %s\n", problem.c_str());
    return missing.empty() ? false : true;
  }
  ::setenv("DISPLAY", xorg.display().c_str(), 1);
  for (const char* step :
       {"--newmode 640x480-plugged 25.175 640 656 752 800 480 490 492 525 -hsync -vsync",
        "--addmode DUMMY1 640x480-plugged",
        "--output DUMMY1 --mode 640x480-plugged --right-of DUMMY0", ""})
    xorg.Xrandr(step);
  ServerInstallation installation;
  if (!Install(installation, "x11")) return false;
  std::printf("X11 (Xorg dummy on %s)\n", xorg.display().c_str());
  const std::string display = " -display " + xorg.display();
  const bool ok =
      Measure({"x11_configuration",
               [](int i) {
                 return Ctl("'c = Display.Configuration' 'c.Get()' 'c.Displays[1].PositionX = " +
                            Position(i, 1024) + "' 'c.Set()' 'c.Error'");
               },
               [&](int i) {
                 return "xrandr" + display + " --output DUMMY1 --pos " + Position(i, 1024) + "x0";
               }},
              runs) &&
      Measure({"x11_gamma",
               [](int i) {
                 const std::string g = i % 2 ? "50" : "60";
                 return Ctl(
                     "'c = Display.Color.Curves' 'c.Get(0x30f00)' 'c.Brightness.Red = 0' "
                     "'c.Brightness.Green = 0' "
                     "'c.Brightness.Blue = 0' 'c.Contrast.Red = 50' 'c.Contrast.Green = 50' "
                     "'c.Contrast.Blue = 50' "
                     "'c.Gamma.Red = " +
                     g + "' 'c.Gamma.Green = " + g + "' 'c.Gamma.Blue = " + g +
                     "' 'c.Set(0x30f00)' 'c.Error'");
               },
               [&](int i) {
                 const std::string g = i % 2 ? "0.5" : "0.6";
                 return "xrandr" + display + " --output DUMMY0 --gamma " + g + ":" + g + ":" + g;
               }},
              runs);
  installation.ShutDownServer();
  ::unsetenv("DISPLAY");
  return ok;
}

bool BenchWlroots(long runs) {
  desktop::SwayHeadless sway;
  std::string missing;
  if (const std::string problem = sway.Start(&missing); !problem.empty()) {
    std::printf("wlroots: not measured: %s\n", problem.c_str());
    return !missing.empty();
  }
  sway.AddOutput();
  ::setenv("WAYLAND_DISPLAY", (sway.runtime_dir() + "/" + sway.wayland_display()).c_str(), 1);
  ServerInstallation installation;
  if (!Install(installation, "wlroots")) return false;
  std::printf("wlroots (sway headless)\n");
  const bool ok =
      Measure({"wlroots_configuration",
               [](int i) {
                 return Ctl("'c = Display.Configuration' 'c.Get()' 'c.Displays[1].PositionX = " +
                            Position(i, 1280) + "' 'c.Set()' 'c.Error'");
               },
               [&](int i) {
                 // wlr-randr sends every head: both are named, lit, at their sizes.
                 return "env " + sway.ClientEnvironment() +
                        " wlr-randr --output HEADLESS-1 --on --custom-mode 1280x720 --pos 0,0 "
                        "--output HEADLESS-2 --on "
                        "--custom-mode 1280x720 --pos " +
                        Position(i, 1280) + ",0";
               }},
              runs);
  std::printf(
      "  wlroots_gamma              not measured: wlroots' headless outputs have no gamma\n");
  installation.ShutDownServer();
  ::unsetenv("WAYLAND_DISPLAY");
  return ok;
}

bool BenchMutter(long runs) {
  desktop::MutterHeadless mutter;
  std::string missing;
  if (const std::string problem = mutter.Start(&missing); !problem.empty()) {
    std::printf("Mutter: not measured: %s\n", problem.c_str());
    return !missing.empty();
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", mutter.bus_address().c_str(), 1);
  ServerInstallation installation;
  if (!Install(installation, "mutter")) return false;
  std::printf("Mutter (mutter headless)\n");
  const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + mutter.bus_address();
  const bool ok = Measure(
      {"mutter_configuration",
       // Mutter keeps monitors edge to edge: the second goes right of the first, then below it.
       [](int i) {
         return Ctl("'c = Display.Configuration' 'c.Get()' 'd = c.Displays[1]' 'd.PositionX = " +
                    std::string(i % 2 ? "0" : "1024") +
                    "' 'd.PositionY = " + (i % 2 ? "768" : "0") + "' 'c.Set()' 'c.Error'");
       },
       [&](int i) {
         // A change needs the state's serial: one call to read it, one to apply.
         const std::string call =
             "gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path "
             "/org/gnome/Mutter/DisplayConfig --method org.gnome.Mutter.DisplayConfig.";
         return "export " + bus + "; s=$(" + call +
                "GetCurrentState | sed 's/^(uint32 \\([0-9]*\\),.*/\\1/'); " + call +
                "ApplyMonitorsConfig $s 1 \"[(0, 0, 1.0, 0, true, [('Meta-0', '1024x768@60.000', "
                "@a{sv} {})]), (" +
                (i % 2 ? "0, 768" : "1024, 0") +
                ", 1.0, 0, false, [('Meta-1', '1024x768@60.000', @a{sv} {})])]\" '@a{sv} {}'";
       }},
      runs);
  std::printf(
      "  mutter_gamma               not measured: Mutter's virtual monitors have no CRTC, so no "
      "gamma\n");
  installation.ShutDownServer();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return ok;
}

int Run(const Flags& flags) {
  const long runs = flags.count > 0 ? flags.count : (flags.quick ? 7 : 21);
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "OVRA_LINUX_ROOT"})
    ::unsetenv(name);
  std::printf("Desktop writes, %ld runs a side (%s)\n", runs, AffinityText().c_str());
  const bool ok = BenchX11(runs) && BenchWlroots(runs) && BenchMutter(runs);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
