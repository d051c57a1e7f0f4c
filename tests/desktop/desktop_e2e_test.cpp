// The real server with the Linux driver component on real display servers,
// driven by ovractl: on Xorg with the dummy driver the docs' clone and extend,
// a custom mode added, set and removed, gamma lowered and read back, monitor
// power; on sway headless the layout and a custom mode; on mutter headless
// the layout and its modes. Every change is checked with the display
// server's own tool too (xrandr, swaymsg and wlr-randr, gdbus).
#include "display_servers.h"
#include "e2e/e2e_fixture.h"

namespace ovra::desktop {
namespace {

using e2e::CommandResult;
using e2e::RunOvractl;

// DUMMY0 and DUMMY1 of the dummy driver, the second plugged in by the fixture.
constexpr char kFirst[] = "0x30f00";
constexpr char kSecond[] = "0x30f01";

// The last statement's value: ovractl indents the log lines a call produced
// (its reasons) under it, and those are skipped.
std::string LastLine(const std::string& output) {
  // For the output "8 DISPLAY_CONFIG_SET_FAILED" followed by a line indented by two spaces, the
  // result is the first of the two. Output with no usable line gives an empty string, which
  // matches none of the expected values.
  std::string last;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    // Searching backwards from position 0 can match at position 0 alone, so this is a test for a
    // prefix.
    if (!line.empty() && line.rfind("  ", 0) != 0) last = line;
    start = end + 1;
  }
  return last;
}

// Shared by the three display server fixtures. Each starts its server first, then registers the
// component for its backend, and then sets the variable that leads to that server.
class DesktopE2eTest : public e2e::E2eTest {
 protected:
  // Registers the Linux component for a session of `backend`.
  void RegisterLinuxComponent(const char* backend) {
    // Clears what could lead to the desktop session the tests are started from. It also clears
    // anything a fixture has set itself, so DISPLAY, WAYLAND_DISPLAY and the bus address must be
    // set after this function and not before.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "OVRA_LINUX_ROOT"})
      ::unsetenv(name);
    ::setenv("OVRA_SESSION_BACKEND", backend, 1);
    CommandResult registered =
        e2e::RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser", "/Driver:linux"});
    ASSERT_EQ(registered.exit_code, 0) << registered.output;
  }
  void TearDown() override {
    // The base fixture is torn down while the backend variable is still set, and the variable is
    // removed afterwards so that it does not reach the next test.
    E2eTest::TearDown();
    ::unsetenv("OVRA_SESSION_BACKEND");
  }
  // ovractl's output; a failed run fails the test.
  std::string Ovractl(const std::vector<std::string>& statements) {
    // Each call is a separate run of ovractl. Names such as c and d do not carry over, which is
    // why the scripts below fetch their objects again each time.
    CommandResult run = RunOvractl(statements);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
};

class XorgE2eTest : public DesktopE2eTest {
 protected:
  void SetUp() override {
    DesktopE2eTest::SetUp();
    std::string missing;
    const std::string problem = xorg_.Start(&missing);
    // A non-empty missing means that something the server needs is not there, which skips the
    // test. A problem without it is a real failure.
    if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
    ASSERT_EQ(problem, "");
    // DISPLAY is set after this call because the call clears it. The xrandr steps below depend on
    // their order: a mode must exist before it can be added to an output, and be added before the
    // output can use it. The new mode runs at 25.175 MHz / (800 x 525), about 59.94 Hz.
    RegisterLinuxComponent("x11");
    ::setenv("DISPLAY", xorg_.display().c_str(), 1);
    // A monitor on DUMMY1: the dummy driver connects an output once it has a
    // mode, and says so at the next probe.
    for (const char* step :
         {"--newmode 640x480-plugged 25.175 640 656 752 800 480 490 492 525 -hsync -vsync",
          "--addmode DUMMY1 640x480-plugged",
          "--output DUMMY1 --mode 640x480-plugged --right-of DUMMY0", ""})
      ASSERT_EQ(xorg_.Xrandr(step).exit_code, 0) << step;
  }
  void TearDown() override {
    DesktopE2eTest::TearDown();
    ::unsetenv("DISPLAY");
  }
  // Asks the X server through xrandr, so the checks do not rest on what the server under test says
  // of itself. Results of FindXrandrOutput point into the returned list: keep the list in a
  // variable for as long as they are used, or use them within the same statement.
  std::vector<XrandrOutput> Witness() { return ParseXrandrVerbose(xorg_.Xrandr("--verbose").text); }

  XorgDummy xorg_;
};

TEST_F(XorgE2eTest, StatusNamesTheBackendAndDisplaysAreTheOutputs) {
  e2e::Watchdog watchdog;
  const std::string displays = Ovractl({"displays"});
  // The first output must be the primary one; the tests below rely on it being index 0 in Displays
  // and the second being index 1.
  EXPECT_NE(displays.find(std::string(kFirst) + "  OVRA_DISPLAYTYPE_DVI  ACTIVE_PRIMARY"),
            std::string::npos)
      << displays;
  EXPECT_NE(displays.find(std::string(kSecond) + "  OVRA_DISPLAYTYPE_DVI  ACTIVE_NON_PRIMARY"),
            std::string::npos)
      << displays;
  const std::string status = Ovractl({"status"});
  // Stops after the major version, so the test does not depend on the minor version of RandR.
  EXPECT_NE(status.find("\nsession: X11 RandR 1."), std::string::npos) << status;
  EXPECT_NE(status.find(" on " + xorg_.display() + " (OVRA_SESSION_BACKEND=x11)\n"),
            std::string::npos)
      << status;
}

// A clone is two displays with the same SourceID. Sharing a source means sharing its size and
// position, so the script brings both displays to 640x480 at X 0 before the one Set.
TEST_F(XorgE2eTest, TheDocsCloneAndExtendChangeTheXServer) {
  e2e::Watchdog watchdog;
  // Clone: the second display takes the first one's source and size.
  std::string out =
      Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "d[1].SourceID = 0",
               "m = d[1].Mode", "m.ResolutionSourceX = 640", "m.ResolutionSourceY = 480",
               "d[1].PositionX = 0", "n = d[0].Mode", "n.ResolutionSourceX = 640",
               "n.ResolutionSourceY = 480", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  auto witness = Witness();
  const XrandrOutput* d0 = FindXrandrOutput(witness, "DUMMY0");
  const XrandrOutput* d1 = FindXrandrOutput(witness, "DUMMY1");
  // Fatal, because both pointers are dereferenced from here on.
  ASSERT_TRUE(d0 && d1);
  EXPECT_EQ(std::tie(d0->width, d0->height, d0->x, d0->y), std::make_tuple(640, 480, 0, 0));
  EXPECT_EQ(std::tie(d1->width, d1->height, d1->x, d1->y), std::make_tuple(640, 480, 0, 0));
  EXPECT_TRUE(d0->primary);
  // A new run reads the configuration again, so the 0 does not come from the object that was
  // changed above.
  out = Ovractl({"c = Display.Configuration", "c.Get()", "c.Displays[1].SourceID"});
  EXPECT_EQ(LastLine(out), "0") << "read back as a clone\n" << out;

  // And back to extended, the second right of the first at their own modes.
  out = Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "d[1].SourceID = 1",
                 "n = d[0].Mode", "n.ResolutionSourceX = 1024", "n.ResolutionSourceY = 768",
                 "d[1].PositionX = 1024", "c.Set()", "c.Error"});
  // The second display's X of 1024 is the new width of the first, so the two meet without gap or
  // overlap. Its mode is left alone by the script and stays 640x480.
  EXPECT_EQ(LastLine(out), "0") << out;
  witness = Witness();
  // The list was replaced, so the old pointers are no longer valid and both outputs are looked up
  // again.
  d0 = FindXrandrOutput(witness, "DUMMY0");
  d1 = FindXrandrOutput(witness, "DUMMY1");
  EXPECT_EQ(std::tie(d0->width, d0->height, d0->x, d0->y), std::make_tuple(1024, 768, 0, 0));
  EXPECT_EQ(std::tie(d1->width, d1->height, d1->x, d1->y), std::make_tuple(640, 480, 1024, 0));

  // A mode the output does not have is refused and nothing changes.
  out = Ovractl({"c = Display.Configuration", "c.Get()", "m = c.Displays[1].Mode",
                 "m.ResolutionSourceX = 2000", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "8 DISPLAY_CONFIG_SET_FAILED") << out;
  // DUMMY1 was asked for 2000x480, since the script changes the width alone. It still shows 640.
  EXPECT_EQ(FindXrandrOutput(Witness(), "DUMMY1")->width, 640);
}

// Follows one custom mode through its life: added, refused a second time, listed with its timing,
// set, protected while in use, and removed once another mode is set.
TEST_F(XorgE2eTest, ACustomModeIsAddedSetAndRemoved) {
  e2e::Watchdog watchdog;
  std::string out = Ovractl({"l = Display.ModeList", "m = new DisplayBasicModeDetails",
                             "m.ResolutionSourceX = 1280", "m.ResolutionSourceY = 720",
                             "m.RefreshRate = 60", "x = new DisplayCustomMode", "x.ModeDetails = m",
                             "x.TimingStandard = OVRA_TIMING_STANDARD_CVT_RB",
                             std::string("l.AddCustomMode(") + kFirst + ", x, false)", "l.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  // The modes are copied out here, because the list they come from is gone at the end of the
  // statement.
  auto modes = FindXrandrOutput(Witness(), "DUMMY0")->modes;
  // The name on the X server is built from the request: width, height and rate, then a suffix that
  // marks it as custom.
  EXPECT_NE(std::find(modes.begin(), modes.end(), "1280x720@60-custom"), modes.end());
  // Twice is an existing custom mode.
  out = Ovractl({"l = Display.ModeList", "m = new DisplayBasicModeDetails",
                 "m.ResolutionSourceX = 1280", "m.ResolutionSourceY = 720", "m.RefreshRate = 60",
                 "x = new DisplayCustomMode", "x.ModeDetails = m",
                 std::string("l.AddCustomMode(") + kFirst + ", x, false)", "l.Error"});
  // This second request names no timing standard, unlike the first, and is still taken for the
  // mode that exists.
  EXPECT_EQ(LastLine(out), "1024 DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE") << out;

  out = Ovractl(
      {"l = Display.ModeList", std::string("k = l.GetCustomModes(") + kFirst + ", ALL_MODES)",
       "k[0].ResolutionSourceX", std::string("t = l.GetCustomTiming(") + kFirst + ", k[0])",
       "t.HorizontalActivePixels", "t.VerticalScanRate"});
  // Reads in statement order: the width of the custom mode, the type name printed for the
  // assignment to t, then the active pixels and the scan rate of its timing.
  EXPECT_NE(out.find("1280\n<IDisplayCustomTiming>\n1280\n60\n"), std::string::npos) << out;

  // Set: the first display alone at the custom mode.
  out = Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "c.Displays = [d[0]]",
                 "m = d[0].Mode", "m.ResolutionSourceX = 1280", "m.ResolutionSourceY = 720",
                 "m.RefreshRate = 60", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  auto witness = Witness();
  EXPECT_EQ(FindXrandrOutput(witness, "DUMMY0")->current_mode, "1280x720@60-custom");
  // Leaving a display out of Displays turns it off. The first one is the only element in the list
  // that was set.
  EXPECT_FALSE(FindXrandrOutput(witness, "DUMMY1")->lit);

  // In use it stays; back at the native mode it goes.
  out = Ovractl({"l = Display.ModeList",
                 std::string("k = l.GetCustomModes(") + kFirst + ", ALL_MODES)",
                 std::string("l.RemoveCustomModes(") + kFirst + ", k)", "l.Error"});
  // The mode is still the current one of DUMMY0, so the removal is refused and the mode stays.
  EXPECT_EQ(LastLine(out), "2048 DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL") << out;
  out = Ovractl({"c = Display.Configuration", "c.Get()", "m = c.Displays[0].Mode",
                 "m.ResolutionSourceX = 1024", "m.ResolutionSourceY = 768", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  out = Ovractl({"l = Display.ModeList",
                 std::string("k = l.GetCustomModes(") + kFirst + ", ALL_MODES)",
                 std::string("l.RemoveCustomModes(") + kFirst + ", k)", "l.Error",
                 std::string("l.GetCustomModes(") + kFirst + ", ALL_MODES)"});
  // The answers of the last three statements: the removal returned ok, Error is 0, and the list of
  // custom modes is empty.
  EXPECT_NE(out.find("ok\n0\n[]\n"), std::string::npos) << out;
  modes = FindXrandrOutput(Witness(), "DUMMY0")->modes;
  // Gone from the X server too, not just from the list that ovractl shows.
  EXPECT_EQ(std::find(modes.begin(), modes.end(), "1280x720@60-custom"), modes.end());
}

// Brightness 0 and contrast 50 are set together with the gamma, and the ramp still reaches its
// full 65280 at the last point, so the curve checked below is shaped by the gamma alone. Gamma 50
// stands for 0.5.
TEST_F(XorgE2eTest, GammaIsLoweredAndReadBack) {
  e2e::Watchdog watchdog;
  // A std::string, so that it can be joined to the literals with +, which two character arrays do
  // not allow.
  const std::string id = kFirst;
  std::string out =
      Ovractl({"c = Display.Color.Curves", "c.Get(" + id + ")", "c.Brightness.Red = 0",
               "c.Brightness.Green = 0", "c.Brightness.Blue = 0", "c.Contrast.Red = 50",
               "c.Contrast.Green = 50", "c.Contrast.Blue = 50", "g = c.Gamma", "g.Red = 50",
               "g.Green = 50", "g.Blue = 50", "c.Set(" + id + ")", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  // A gamma of 0.5 squares the ramp; xrandr names that 2.0.
  EXPECT_EQ(FindXrandrOutput(Witness(), "DUMMY0")->gamma, "2.0:2.0:2.0");
  // Set names one display, and the other keeps its straight ramp.
  EXPECT_EQ(FindXrandrOutput(Witness(), "DUMMY1")->gamma, "1.0:1.0:1.0");
  out = Ovractl({"t = Display.Color.Curves.CustomLookUpTable", "t.Get(" + id + ")", "t.Error",
                 "r = t.Red", "r[16]", "r[128]", "r[255]"});
  // (j/255)^2 of 65280: the ramp as the X server holds it, resampled to 256 points.
  EXPECT_NE(out.find("\n0\n"), std::string::npos) << out;
  // The three table entries are the last three statements of the script, so they are the last
  // three lines of the output. LastLine would give just one of them.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> l;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) l.push_back(line);
    return l;
  }();
  // Fatal, because the size is unsigned and subtracting 3 from a smaller one would wrap around to
  // a huge index.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NEAR(std::stod(lines[lines.size() - 3]), 65280.0 * (16 / 255.0) * (16 / 255.0), 300)
      << out;
  // Expected are about 257 at point 16, 16448 at 128 and 65280 at 255. The middle point is the
  // telling one: a straight ramp would have 32768 there.
  EXPECT_NEAR(std::stod(lines[lines.size() - 2]), 65280.0 * (128 / 255.0) * (128 / 255.0), 300)
      << out;
  EXPECT_NEAR(std::stod(lines.back()), 65280.0, 300) << out;
}

TEST_F(XorgE2eTest, MonitorPowerWithoutDpmsFailsWithTheReason) {
  e2e::Watchdog watchdog;
  // The dummy driver has no power control, so Xorg offers no DPMS: the write
  // fails, says why, and the monitor stays on.
  ASSERT_NE(RunShell("DISPLAY=" + xorg_.display() + " xset q")
                .text.find("Server does not have the DPMS Extension"),
            std::string::npos);
  const std::string out =
      Ovractl({std::string("Display.SetMonitorPowerState(") + kFirst + ", MONITOR_OFF)",
               "Display.Error", std::string("Display.GetMonitorPowerState(") + kFirst + ")"});
  // The power state follows directly after the error code, so the same run sees the monitor still
  // on. 2048 has this meaning for Display; the mode list uses the same number for a removal that
  // failed.
  EXPECT_NE(out.find("2048 DISPLAY_MONITOR_POWER_SET_FAILED\nMONITOR_ON\n"), std::string::npos)
      << out;
  const std::string status = Ovractl({"status"});
  // Status is asked in a run of its own, so the reason has to outlive the run in which the write
  // failed.
  EXPECT_NE(status.find("operation 68 write: not supported: the X server " + xorg_.display() +
                        " offers no DPMS"),
            std::string::npos)
      << status;
  EXPECT_TRUE(FindXrandrOutput(Witness(), "DUMMY0")->lit);
}

class SwayE2eTest : public DesktopE2eTest {
 protected:
  void SetUp() override {
    DesktopE2eTest::SetUp();
    std::string missing;
    const std::string problem = sway_.Start(&missing);
    if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
    ASSERT_EQ(problem, "");
    // The test needs two displays, and this adds the second, HEADLESS-2.
    ASSERT_TRUE(sway_.AddOutput());
    // WAYLAND_DISPLAY is set after this call because the call clears it. It gets the full socket
    // path, which Wayland clients accept in place of a name looked up in the runtime directory.
    RegisterLinuxComponent("wlroots");
    ::setenv("WAYLAND_DISPLAY", (sway_.runtime_dir() + "/" + sway_.wayland_display()).c_str(), 1);
  }
  void TearDown() override {
    DesktopE2eTest::TearDown();
    ::unsetenv("WAYLAND_DISPLAY");
  }
  // The space added to the name keeps HEADLESS-1 from matching a name such as HEADLESS-10. An
  // output that is not listed gives an empty string, which fails the prefix checks.
  std::string SwayLine(const std::string& name) {
    std::istringstream lines(sway_.Outputs().text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(name + " ", 0) == 0) return line;
    return "";
  }
  SwayHeadless sway_;
};

// HEADLESS-1 and HEADLESS-2.
TEST_F(SwayE2eTest, CloneExtendAndACustomModeChangeSway) {
  e2e::Watchdog watchdog;
  std::string out = Ovractl({"displays"});
  // Sway counts its headless outputs from 1, so the ids start at 0x30f01 here. On Xorg, DUMMY0 is
  // 0x30f00.
  EXPECT_NE(out.find("0x30f01  OVRA_DISPLAYTYPE_DVI  ACTIVE_PRIMARY"), std::string::npos) << out;
  EXPECT_NE(out.find("0x30f02  OVRA_DISPLAYTYPE_DVI  ACTIVE_NON_PRIMARY"), std::string::npos)
      << out;
  EXPECT_NE(Ovractl({"status"}).find("\nsession: wlroots output management on "),
            std::string::npos);

  // The mode has to be added before the configuration can use it: the Set below asks for 1024x768
  // on an output that has no list of modes to choose from.
  out = Ovractl({"l = Display.ModeList", "m = new DisplayBasicModeDetails",
                 "m.ResolutionSourceX = 1024", "m.ResolutionSourceY = 768", "m.RefreshRate = 60",
                 "x = new DisplayCustomMode", "x.ModeDetails = m",
                 "l.AddCustomMode(0x30f02, x, false)", "l.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  out = Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "m = d[1].Mode",
                 "m.ResolutionSourceX = 1024", "m.ResolutionSourceY = 768", "m.RefreshRate = 60",
                 "d[1].PositionX = 1280", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  // Read as width x height + X + Y. X 1280 is the width of HEADLESS-1, so the second output starts
  // where the first ends. The match stops at the @ and leaves the exact rate open.
  EXPECT_EQ(SwayLine("HEADLESS-2").rfind("HEADLESS-2 active 1024x768+1280+0@", 0), 0u)
      << SwayLine("HEADLESS-2");
  EXPECT_NE(sway_.WlrRandr("").text.find("HEADLESS-2"), std::string::npos);

  // Clone: both at the origin at the first one's size, which HEADLESS-2 gets
  // as a custom mode (a headless output has no mode list).
  out = Ovractl({"l = Display.ModeList", "m = new DisplayBasicModeDetails",
                 "m.ResolutionSourceX = 1280", "m.ResolutionSourceY = 720", "m.RefreshRate = 60",
                 "x = new DisplayCustomMode", "x.ModeDetails = m",
                 "l.AddCustomMode(0x30f02, x, false)", "l.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  out = Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "d[1].SourceID = 0",
                 "m = d[1].Mode", "m.ResolutionSourceX = 1280", "m.ResolutionSourceY = 720",
                 "m.RefreshRate = 60", "d[1].PositionX = 0", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  // The first output was not named in the clone script and must be unchanged: its 1280x720 at the
  // origin is what the second one has to match.
  EXPECT_EQ(SwayLine("HEADLESS-1").rfind("HEADLESS-1 active 1280x720+0+0@", 0), 0u)
      << SwayLine("HEADLESS-1");
  EXPECT_EQ(SwayLine("HEADLESS-2").rfind("HEADLESS-2 active 1280x720+0+0@", 0), 0u)
      << SwayLine("HEADLESS-2");
}

class MutterE2eTest : public DesktopE2eTest {
 protected:
  void SetUp() override {
    DesktopE2eTest::SetUp();
    std::string missing;
    const std::string problem = mutter_.Start(&missing);
    if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
    ASSERT_EQ(problem, "");
    // Mutter is reached over the session bus, so its variable is the bus address. It is set after
    // this call, which clears it.
    RegisterLinuxComponent("mutter");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", mutter_.bus_address().c_str(), 1);
  }
  void TearDown() override {
    DesktopE2eTest::TearDown();
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  MutterHeadless mutter_;
};

// Meta-0 and Meta-1, side by side at 1024x768.
TEST_F(MutterE2eTest, CloneAndExtendChangeMutterAndTheModesAreItsOwn) {
  e2e::Watchdog watchdog;
  std::string out =
      Ovractl({"l = Display.ModeList.GetSupportedModesFor(0x30f01)",
               "l[0].BasicModeDetails.ResolutionSourceX", "l[0].BasicModeDetails.RefreshRate"});
  // The first supported mode is the one the monitor runs at, 1024 wide at 60 Hz. The leading
  // newline skips what the assignment to l prints.
  EXPECT_NE(out.find("\n1024\n60\n"), std::string::npos) << out;
  EXPECT_NE(Ovractl({"status"})
                .find("\nsession: Mutter DisplayConfig on the session bus (temporary changes)"),
            std::string::npos);
  // No mode is changed for the clone, since both monitors already run at 1024x768. Source and
  // position are enough.
  out = Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "d[1].SourceID = 0",
                 "d[1].PositionX = 0", "c.Set()", "c.Error"});
  EXPECT_EQ(LastLine(out), "0") << out;
  const std::string state = mutter_.Gdbus("org.gnome.Mutter.DisplayConfig.GetCurrentState").text;
  // In Mutter's state a clone is one logical monitor at 0, 0 that lists both Meta-0 and Meta-1; an
  // extended desktop has one logical monitor for each. The true marks it as primary.
  EXPECT_NE(
      state.find(
          "[(0, 0, 1.0, uint32 0, true, [('Meta-0', 'MetaVendor', 'MetaVirtualMonitor', '0x00'), "
          "('Meta-1', 'MetaVendor', 'MetaVirtualMonitor', '0x01')], @a{sv} {})]"),
      std::string::npos)
      << state;
  out = Ovractl({"c = Display.Configuration", "c.Get()", "d = c.Displays", "d[1].SourceID = 1",
                 "d[1].PositionX = 1024", "c.Set()", "c.Error", "c.Get()",
                 "c.Displays[1].PositionX"});
  // The answers of the last three statements: Error is 0, the second Get is ok, and the position
  // read back is 1024.
  EXPECT_NE(out.find("\n0\nok\n1024\n"), std::string::npos) << out;
  // Meta-1 is now the first monitor of a logical monitor of its own at X 1024, not primary. The
  // transform is a bare 0 here and "uint32 0" above because the text form names the type in the
  // first array element only.
  EXPECT_NE(mutter_.Gdbus("org.gnome.Mutter.DisplayConfig.GetCurrentState")
                .text.find("(1024, 0, 1.0, 0, false, [('Meta-1'"),
            std::string::npos);
  // Mutter keeps no user modes: the custom mode is refused as invalid.
  out = Ovractl({"l = Display.ModeList", "m = new DisplayBasicModeDetails",
                 "m.ResolutionSourceX = 800", "m.ResolutionSourceY = 600", "m.RefreshRate = 60",
                 "x = new DisplayCustomMode", "x.ModeDetails = m",
                 "l.AddCustomMode(0x30f00, x, false)", "l.Error"});
  EXPECT_EQ(LastLine(out), "512 DISPLAY_MODELIST_INVALID_INPUT_PARAMETER") << out;
}

}  // namespace
}  // namespace ovra::desktop
