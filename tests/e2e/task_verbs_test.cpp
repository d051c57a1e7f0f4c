// ovractl's task verbs against the real server on the built-in machine, each
// checked with a plain statement as a witness where it changes something:
// modes, layout (and extend, clone, single), caps, getvcp, setvcp, gamma,
// brightness, enums, show, and did-you-mean for verbs, members and names.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Runs each task verb as a user would type it and compares the text or JSON it prints. Where a
// verb changes something, a second ovractl process reads the same state back through plain
// statements, so the proof does not rest on the verb's own report. State lives in the server
// between the runs of a test, which makes their order matter: a layout, a custom mode or a gamma
// set by one run is what the next one finds. Mistaken input is checked for its exit code and for
// the hint it gives.
void ExpectIn(const CommandResult& result, const std::string& text) {
  EXPECT_NE(result.output.find(text), std::string::npos) << "missing: " << text << "\n"
                                                         << result.output;
}

TEST_F(E2eTest, ModesPrintsTheTableWithCurrentPreferredInterlacedAndCustomMarks) {
  Watchdog watchdog;
  CommandResult tv = RunOvractl({"modes", "0x30200"});
  ASSERT_EQ(tv.exit_code, 0) << tv.output;
  // The TV is connected but not part of the desktop, so none of its modes can be the current one.
  ExpectIn(tv, "0x30200  Lumen TV55 (OVRA_DISPLAYTYPE_HDMI, NOT_ACTIVE)\n");
  ExpectIn(tv, "  3840x2160   60+  50  30  24\n");  // the EDID's preferred timing
  ExpectIn(tv, "  1920x1080i  60   50\n");
  // The panel is on the desktop: its current mode has '*'.
  CommandResult all = RunOvractl({"modes"});
  ASSERT_EQ(all.exit_code, 0) << all.output;
  ExpectIn(all, "0x40100  Slate14 Panel");
  ExpectIn(all, "0x30300  Orbit 27Q");
  // 60 Hz carries both marks here, as the panel runs at its preferred timing.
  ExpectIn(all, "  1920x1080  60*+  48\n");

  // The mode is built up in variables: m holds the size and rate, x wraps it with a timing
  // standard, and only AddCustomMode hands it to the server.
  CommandResult added = RunOvractl(
      {"l = Display.ModeList", "m = new DisplayBasicModeDetails", "m.ResolutionSourceX = 2048",
       "m.ResolutionSourceY = 1152", "m.RefreshRate = 60", "x = new DisplayCustomMode",
       "x.ModeDetails = m", "x.TimingStandard = OVRA_TIMING_STANDARD_CVT_RB",
       "l.AddCustomMode(0x30300, x, false)", "l.Error"});
  ASSERT_EQ(added.exit_code, 0) << added.output;
  // A new process lists the mode, so it was kept by the server and not just by the session that
  // added it.
  CommandResult custom = RunOvractl({"modes", "0x30300"});
  ExpectIn(custom, "  2048x1152  60    custom\n");
  CommandResult json = RunOvractl({"--json", "modes", "0x30300"});
  // The script set no colour depth, yet the entry reports 32 bits per pixel.
  ExpectIn(
      json,
      "{\"width\": 2048, \"height\": 1152, \"refresh\": 60, \"interlaced\": false, \"bpp\": 32, "
      "\"current\": false, \"preferred\": false, \"custom\": true}");

  CommandResult unknown = RunOvractl({"modes", "0x30400"});
  EXPECT_EQ(unknown.exit_code, 1) << unknown.output;
  ExpectIn(unknown, "no display 0x30400 is connected (connected: 0x40100, 0x30200, 0x30300");
}

TEST_F(E2eTest, LayoutShowsAndChangesTheDesktop) {
  Watchdog watchdog;
  CommandResult shown = RunOvractl({"layout"});
  ASSERT_EQ(shown.exit_code, 0) << shown.output;
  ExpectIn(shown, "desktop: extended\n");
  ExpectIn(shown, "0x40100  0       0,0       1920x1080@60  Landscape  yes\n");
  // The monitor starts at x 1920, right where the 1920 pixels of the panel end.
  ExpectIn(shown, "0x30300  1       1920,0    2560x1440@60  Landscape\n");
  // The boxes are drawn to scale: with one border each they are 24 and 32 characters wide, as 1920
  // is to 2560. The right one is also taller, so its label comes further down than the rows
  // compared here.
  ExpectIn(shown,
           "\n  +-----------------------+-------------------------------+\n"
           "  |                       |                               |\n"
           "  |        0x40100        |                               |\n");

  CommandResult clone = RunOvractl({"layout", "clone", "0x40100", "0x30300"});
  ASSERT_EQ(clone.exit_code, 0) << clone.output;
  ExpectIn(clone, "desktop: clone\n");
  ExpectIn(clone, "0x40100=0x30300");
  CommandResult witness =
      RunOvractl({"c = Display.Configuration", "c.Get()", "c.Displays[1].SourceID",
                  "c.Displays[1].Mode.ResolutionSourceX"});
  // The second display has source 0 and a width of 1920: in a clone it shows the panel's picture
  // instead of its own 2560 pixels.
  ExpectIn(witness, "ok\n0\n1920\n");

  // Options wherever they stand: the monitor left of the panel, the monitor primary.
  CommandResult extend =
      RunOvractl({"layout", "--primary", "0x30300", "extend", "0x40100", "0x30300", "--left-of",
                  "0x40100", "--mode", "0x30300", "2560x1440@60"});
  ASSERT_EQ(extend.exit_code, 0) << extend.output;
  // Left of the panel would mean x -2560, but the primary display holds the origin. The whole
  // layout therefore moves right by 2560, which puts the panel at 2560,0.
  ExpectIn(extend,
           "0x30300  0       0,0       2560x1440@60  Landscape  yes\n"
           "0x40100  1       2560,0    1920x1080@60  Landscape\n");
  CommandResult primary =
      RunOvractl({"c = Display.Configuration", "c.Get()", "c.PrimaryDisplayID"});
  // 197376 is 0x30300 in decimal, as a plain statement prints the ID.
  ExpectIn(primary, "\n197376\n");

  // The others in a row below the anchor.
  CommandResult below =
      RunOvractl({"layout", "extend", "0x40100", "0x30300", "0x30200", "--below", "0x40100"});
  ASSERT_EQ(below.exit_code, 0) << below.output;
  // Both displays start at y 1080, the height of the panel above them. In the row the second
  // follows the first, so its x is 2560, the width of 0x30300.
  ExpectIn(below,
           "0x40100  0       0,0        1920x1080@60  Landscape  yes\n"
           "0x30300  1       0,1080     2560x1440@60  Landscape\n"
           "0x30200  2       2560,1080  ");

  CommandResult single =
      RunOvractl({"--json", "layout", "single", "0x30200", "--mode", "0x30200", "1920x1080@50"});
  ASSERT_EQ(single.exit_code, 0) << single.output;
  // JSON gives IDs as numbers: 197120 is 0x30200. The text is compared whole, so the two other
  // displays must be gone from the list.
  EXPECT_EQ(single.output,
            "{\"kind\": \"single\", \"primary\": 197120, \"displays\": [{\"id\": 197120, "
            "\"source\": 0, \"x\": 0, "
            "\"y\": 0, \"width\": 1920, \"height\": 1080, \"refresh\": 50, \"interlaced\": false, "
            "\"rotation\": "
            "\"Landscape\", \"primary\": true}]}\n");

  CommandResult no_mode =
      RunOvractl({"layout", "single", "0x30200", "--mode", "0x30200", "1234x567@60"});
  // The mode is refused before it can become the layout, and the message points to the verb that
  // lists the valid ones.
  EXPECT_EQ(no_mode.exit_code, 1) << no_mode.output;
  ExpectIn(no_mode, "0x30200 has no mode 1234x567@60 (see 'ovractl modes 0x30200')");
}

TEST_F(E2eTest, CapsGetvcpAndSetvcpTalkToTheMonitor) {
  Watchdog watchdog;
  CommandResult caps = RunOvractl({"caps", "0x30300"});
  ASSERT_EQ(caps.exit_code, 0) << caps.output;
  ExpectIn(caps, "capabilities: (prot(monitor)type(lcd)");
  ExpectIn(caps, "\nMCCS version: 2.1\n");
  ExpectIn(caps, "\n  0x10 Brightness\n");
  ExpectIn(caps, "\n  0x14 Select Color Preset: 0x01 sRGB, 0x05 6500 K");
  ExpectIn(caps, "0x0F DisplayPort-1, 0x11 HDMI-1");
  CommandResult caps_json = RunOvractl({"--json", "caps", "0x30300"});
  // Code 16 is 0x10. Brightness is a range and not a choice, so its list of values is empty,
  // unlike that of the colour preset above.
  ExpectIn(caps_json, "{\"code\": 16, \"name\": \"Brightness\", \"values\": []}");

  CommandResult get = RunOvractl({"getvcp", "0x30300", "brightness"});
  ASSERT_EQ(get.exit_code, 0) << get.output;
  EXPECT_EQ(get.output, "0x10 Brightness: current 75, maximum 100\n");
  CommandResult set = RunOvractl({"setvcp", "0x30300", "0x10", "40"});
  ASSERT_EQ(set.exit_code, 0) << set.output;
  EXPECT_EQ(set.output, "0x10 Brightness: 40\n");
  // The MCCS object as a script uses it is the witness.
  CommandResult witness =
      RunOvractl({"m = Display.DataChannel.MCCS; m.DeviceID = 0x30300; m.Size = 2; "
                  "m.OperationType = 5; m.ControlCode = 0x10; m.Get(); m.Value"});
  // Semicolons put several statements into one argument, and each still prints its own line. The
  // value follows the last "ok", and adding 3 skips the "ok" and its line break.
  EXPECT_EQ(witness.output.substr(witness.output.rfind("ok\n") + 3), "40\n") << witness.output;

  CommandResult named = RunOvractl({"setvcp", "0x30300", "input-source", "hdmi-1"});
  // The name is matched without regard to case and turned into 0x11, the number the capabilities
  // give for HDMI-1.
  EXPECT_EQ(named.output, "0x60 Input Source: 0x11 (HDMI-1)\n");
  CommandResult unsupported = RunOvractl({"getvcp", "0x30300", "0x9F"});
  EXPECT_EQ(unsupported.exit_code, 1) << unsupported.output;
  ExpectIn(unsupported,
           "0x30300 does not support VCP code 0x9F (ovractl caps 0x30300 lists those it does)");
  CommandResult panel = RunOvractl({"getvcp", "0x40100", "brightness"});
  EXPECT_EQ(panel.exit_code, 1) << panel.output;
  // The text ends at the colon because the reason behind it is not fixed by this test.
  ExpectIn(panel, "no DDC/CI monitor answers on the bus of 0x40100: ");
  // 150 is above the maximum of 100 that getvcp reported.
  CommandResult refused = RunOvractl({"setvcp", "0x30300", "brightness", "150"});
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  // The MCCS object refuses a value above the code's maximum before it writes.
  ExpectIn(refused, "MCCS.Error = 128 MCCS_SET_FAILED");
}

TEST_F(E2eTest, GammaAndBrightnessChangeTheDesktopCurves) {
  Watchdog watchdog;
  EXPECT_EQ(RunOvractl({"gamma", "0x30300"}).output, "gamma: 1.00\n");
  CommandResult gamma = RunOvractl({"gamma", "0x30300", "1.0:0.9:0.8"});
  ASSERT_EQ(gamma.exit_code, 0) << gamma.output;
  // Three factors come back as red, green and blue; a single one, as in the first call, stands for
  // equal channels.
  EXPECT_EQ(gamma.output, "gamma: 1.00:0.90:0.80\n");
  CommandResult brightness = RunOvractl({"brightness", "0x30300", "-20"});
  EXPECT_EQ(brightness.output, "brightness: -20\n");
  CommandResult witness =
      RunOvractl({"c = Display.Color.Curves; c.Get(0x30300); c.Gamma.Blue; c.Brightness.Green"});
  // The curves object counts gamma in hundredths, so 0.8 for blue reads as 80. It is still there
  // after the brightness call, so that verb changes its own part and keeps the rest.
  EXPECT_EQ(witness.output, "<IColorCurves>\nok\n80\n-20\n");

  CommandResult bad_id = RunOvractl({"brightness", "0x1", "10"});
  EXPECT_EQ(bad_id.exit_code, 1) << bad_id.output;
  ExpectIn(bad_id, "Display.Color.Curves.Error = 32 CURVES_INVALID_DISPLAY_ID");
}

TEST_F(E2eTest, EnumsShowAndDidYouMean) {
  Watchdog watchdog;
  CommandResult all = RunOvractl({"enums"});
  ASSERT_EQ(all.exit_code, 0) << all.output;
  // The line breaks on both sides make sure the name stands alone as a heading.
  ExpectIn(all, "\nMONITOR_POWER_STATE\n");
  // Asking for a member shows the whole enumeration it belongs to, with its values in columns.
  CommandResult one = RunOvractl({"enums", "MONITOR_ON"});
  EXPECT_EQ(one.output,
            "MONITOR_POWER_STATE\n  UNKNOWN      -1\n  MONITOR_OFF  0\n  MONITOR_ON   1\n");
  CommandResult typo = RunOvractl({"enums", "MONITOR_OM"});
  EXPECT_EQ(typo.exit_code, 1);
  ExpectIn(typo, "no enumeration or member 'MONITOR_OM'; did you mean 'MONITOR_ON'?");

  CommandResult show = RunOvractl({"show", "Display.Color.Curves.Gamma"});
  ASSERT_EQ(show.exit_code, 0) << show.output;
  ExpectIn(show, "IDisplayGamma\n  Red              = ");
  ExpectIn(show, "  Maximum          = 500\n");
  ExpectIn(show, "  DoublePrecision  = true\n");
  // The curves are read per display, so show needs an ID to call Get with. Leaving it out, as
  // below, counts as wrong usage and exits with 2.
  CommandResult show_get = RunOvractl({"--json", "show", "Display.Color.Curves", "0x30300"});
  ExpectIn(show_get,
           "{\"object\": \"IColorCurves\", \"properties\": {\"Brightness\": {\"object\": "
           "\"IDisplayBrightness\"}");
  CommandResult needs_id = RunOvractl({"show", "Display.Color.Curves"});
  EXPECT_EQ(needs_id.exit_code, 2);
  ExpectIn(needs_id, "IColorCurves.Get takes a display ID: ovractl show Display.Color.Curves ID");

  // A word that is no verb is run as a statement, so the complaint is about a member of the root
  // object, while the suggestion still comes from the verbs.
  ExpectIn(RunOvractl({"mode"}), "no member 'mode' on IZendor; did you mean 'ovractl modes'?");
  ExpectIn(RunOvractl({"Display.Colr"}), "no member 'Colr' on IDisplay; did you mean 'Color'?");
  ExpectIn(RunOvractl({"Display.SetMonitorPowerState(0x30300, MONITOR_OF)"}),
           "did you mean 'MONITOR_OFF'?");
}

}  // namespace
}  // namespace ovra::e2e
