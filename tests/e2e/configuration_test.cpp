// The desktop configuration and the mode list through ovractl against the real
// server on the built-in machine: the examples of docs/configuration-and-modes.md.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// The panel extended onto the monitor, as the built-in machine starts.
const std::vector<std::string> kReadConfiguration = {"c = Display.Configuration",
                                                     "c.Get()",
                                                     "c.Error",
                                                     "c.PrimaryDisplayID",
                                                     "c.Displays[1].DisplayID",
                                                     "c.Displays[1].SourceID"};

// Builds the statements that move the second display to another source, size and position; nothing
// runs until the caller passes them to RunOvractl. Get comes first so that fields not assigned
// here keep their current values. The edits made through `d` and `m` must reach `c`, since only
// c.Set() applies them. The script ends with c.Error, so callers check the last output line.
std::vector<std::string> SwitchMonitor(int source, int width, int height, int left) {
  return {"c = Display.Configuration",
          "c.Get()",
          "d = c.Displays",
          "d[1].SourceID = " + std::to_string(source),
          "m = d[1].Mode",
          "m.ResolutionSourceX = " + std::to_string(width),
          "m.ResolutionSourceY = " + std::to_string(height),
          "d[1].PositionX = " + std::to_string(left),
          "c.Set()",
          "c.Error"};
}

// The output lines of a run.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // When the text ends in a newline, `start` reaches the size and the loop stops without adding an
  // empty line. Empty lines in the middle are kept.
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    // Without a further newline `end` is npos and the length is far too large; substr cuts it at
    // the end of the text, which yields the unfinished last line.
    lines.push_back(output.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Two displays are clones when they share a source, so the SourceID of Displays[1], printed last
// by kReadConfiguration, tells the states apart: 1 is extended, 0 is clone. Each change is read
// back in a new ovractl run rather than from the object that made it.
TEST_F(E2eTest, TheConfigurationIsReadSwitchedToCloneAndBack) {
  Watchdog watchdog;
  CommandResult read = RunOvractl(kReadConfiguration);
  ASSERT_EQ(read.exit_code, 0) << read.output;
  // Ids are printed in decimal: 262400 is 0x40100, the panel, and 197376 is 0x30300, the monitor.
  EXPECT_EQ(Lines(read.output), (std::vector<std::string>{"<IDisplayConfiguration>", "ok", "0",
                                                          "262400", "197376", "1"}));

  CommandResult clone = RunOvractl(SwitchMonitor(0, 1920, 1080, 0));
  ASSERT_EQ(clone.exit_code, 0) << clone.output;
  EXPECT_EQ(Lines(clone.output).back(), "0") << "Display.Configuration.Error after the switch";
  read = RunOvractl(kReadConfiguration);
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(Lines(read.output).back(), "0") << "the monitor shows the panel's source";

  // The desktop is the driver's: it stays after the server restarts.
  ASSERT_EQ(RunOvractl({"shutdown"}).exit_code, 0);
  // This run has to bring up a server again, so the 0 read here cannot come from the memory of the
  // one that was shut down.
  read = RunOvractl(kReadConfiguration);
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(Lines(read.output).back(), "0");

  // The left edge of 1920 places the monitor directly to the right of the 1920 pixel wide panel.
  CommandResult extended = RunOvractl(SwitchMonitor(1, 2560, 1440, 1920));
  ASSERT_EQ(extended.exit_code, 0) << extended.output;
  EXPECT_EQ(Lines(extended.output).back(), "0");
  read = RunOvractl(kReadConfiguration);
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(Lines(read.output).back(), "1");

  CommandResult supported = RunOvractl({"Display.Configuration.SupportedConfigList[9]"});
  ASSERT_EQ(supported.exit_code, 0) << supported.output;
  // Both entries name source 0, so this configuration shows one picture on 197120 (0x30200) and
  // 197376 (0x30300).
  EXPECT_EQ(supported.output,
            "{suppConfig: [{SourceID: 0, DisplayID: 197120}, {SourceID: 0, DisplayID: 197376}], "
            "IsCollage: 1, "
            "collageType: HORIZONTAL}\n");
}

TEST_F(E2eTest, ADisplaysModesAreListed) {
  Watchdog watchdog;
  CommandResult modes =
      RunOvractl({"l = Display.ModeList.GetSupportedModesFor(0x30200)",
                  "l[0].BasicModeDetails.ResolutionSourceX", "l[7].BasicModeDetails.IsInterlaced",
                  "l[0].SupportedRotations", "l[4].SupportedScalings", "Display.ModeList.Error"});
  ASSERT_EQ(modes.exit_code, 0) << modes.output;
  const auto lines = Lines(modes.output);
  ASSERT_EQ(lines.size(), 6u) << modes.output;
  // Each mode object prints as an interface name in angle brackets, so counting '<' counts the
  // modes.
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '<'), 14) << "the TV's fourteen modes";
  // The first line, the list itself, was checked by the count above and is left out of this
  // comparison.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"3840", "true", "1", "31", "0"}));
}

// Adding and removing happen in separate runs, so the mode must outlast the script objects that
// described it. The second run finds it by asking for the custom modes of 0x30300, not by anything
// kept from the first.
TEST_F(E2eTest, ACustomModeIsAddedListedReadBackAndRemoved) {
  Watchdog watchdog;
  CommandResult added = RunOvractl(
      {"l = Display.ModeList", "m = new DisplayBasicModeDetails", "m.ResolutionSourceX = 2048",
       "m.ResolutionSourceY = 1152", "m.RefreshRate = 60", "x = new DisplayCustomMode",
       "x.ModeDetails = m", "x.TimingStandard = OVRA_TIMING_STANDARD_CVT_RB",
       "l.AddCustomMode(0x30300, x, false)", "l.Error"});
  ASSERT_EQ(added.exit_code, 0) << added.output;
  EXPECT_EQ(Lines(added.output).back(), "0");

  CommandResult listed = RunOvractl(
      {"l = Display.ModeList", "k = l.GetCustomModes(0x30300, ALL_MODES)", "k[0].ResolutionSourceX",
       "t = l.GetCustomTiming(0x30300, k[0])", "t.HorizontalActivePixels", "t.VerticalScanRate",
       "l.RemoveCustomModes(0x30300, k)", "l.Error", "l.GetCustomModes(0x30300, ALL_MODES)"});
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  // The whole output is compared. One object in the second line means that no other custom mode
  // exists, and the closing [] comes from a fresh query after the removal, not from the list `k`
  // read earlier.
  EXPECT_EQ(Lines(listed.output),
            (std::vector<std::string>{"<IDisplayModeList>", "[<IDisplayBasicModeDetails>]", "2048",
                                      "<IDisplayCustomTiming>", "2048", "60", "ok", "0", "[]"}));
}

TEST_F(E2eTest, RestoreDefaultLeavesThePanelAlone) {
  Watchdog watchdog;
  CommandResult restored =
      RunOvractl({"Display.RestoreDefault()", "c = Display.Configuration", "c.Get()", "c.Displays",
                  "c.Displays[0].DisplayID", "c.Displays[0].Mode.ResolutionSourceX"});
  ASSERT_EQ(restored.exit_code, 0) << restored.output;
  // The list holds a single object, where the machine started with two displays. The exact
  // comparison makes a display that stayed active fail the test, and 262400 (0x40100) shows that
  // the one left is the panel.
  EXPECT_EQ(Lines(restored.output),
            (std::vector<std::string>{"ok", "<IDisplayConfiguration>", "ok",
                                      "[<IDisplayConfigDetails>]", "262400", "1920"}));
}

}  // namespace
}  // namespace ovra::e2e
