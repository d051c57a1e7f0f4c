// Messages a user can act on, from the real server and ovractl: ovraSDK's
// usage for an unknown switch and its confirmation of a registration, shutdown
// and status without a server, --strict, options wherever they stand, one form
// of masks, the hint after E_POINTER from a video object, a state folder this
// user cannot read, a broken machine profile named instead of the display ID,
// and the reason the Linux driver gave for a refused desktop.
#include <unistd.h>

#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Runs the server executable and ovractl with wrong, early or refused requests and compares exit
// codes and printed text with the wording a user should get. Text that is fixed as a whole is
// compared whole, while ExpectIn looks for a fragment where a pid, a path or a log line varies
// around it. Tests share the fixture's home folder and registration, and pass settings to the
// server through environment variables, which have to be set before the command that starts it.
// RefusedDesktopE2eTest registers the Linux driver on a copied tree instead, so that its commands
// meet real refusals.
void ExpectIn(const CommandResult& result, const std::string& text) {
  EXPECT_NE(result.output.find(text), std::string::npos) << "missing: " << text << "\n"
                                                         << result.output;
}

// Counts a server as running when a control connection opens. The connection is local to the
// function and is given up on return, so asking does not keep hold of the server.
bool ServerRunning() {
  rpc::ServerControl control;
  return SUCCEEDED(rpc::ServerControl::Open(nullptr, &control));
}

TEST_F(E2eTest, TheServerRefusesAnUnknownSwitchAndConfirmsRegistration) {
  Watchdog watchdog;
  CommandResult typo = RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegSrvPerUser"});
  // Exit code 2 stands for a command line that was not understood; ovractl gives the same for an
  // unknown option further down.
  EXPECT_EQ(typo.exit_code, 2) << typo.output;
  ExpectIn(typo, "ovraSDK: unknown switch 'RegSrvPerUser'\nusage: ovraSDK /RegServerPerUser");
  // A mistyped switch must not be skipped, or the process would carry on as a server the user
  // never asked for.
  EXPECT_FALSE(ServerRunning());
  CommandResult help = RunCommand(OVRA_SERVER_EXECUTABLE, {"--help"});
  EXPECT_EQ(help.exit_code, 0) << help.output;
  ExpectIn(help, "usage: ovraSDK");

  CommandResult registered = RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser"});
  EXPECT_EQ(registered.exit_code, 0) << registered.output;
  // The whole output is compared, so a change in the number of registered classes has to be made
  // here and in the unregistration text of the next test.
  EXPECT_EQ(registered.output, "registered 77 classes for this user in " + home_ +
                                   "/registry.db; driver: simulated\n");
  // This run leaves a server behind, which the control below needs in order to learn a pid.
  ASSERT_EQ(RunOvractl({"displays"}).exit_code, 0);
  rpc::ServerControl running;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &running), S_OK);
  // The registration changes to linux while the live server still has the simulated component
  // loaded, so the output has to give both the new driver and the pid of the server that does not
  // use it yet.
  CommandResult again = RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser", "/Driver:linux"});
  ExpectIn(again, "driver: linux\na server is running (pid " +
                      std::to_string(running.server_pid()) +
                      "): it keeps the driver component it loaded until 'ovractl shutdown'\n");
}

TEST_F(E2eTest, ShutdownAndStatusWithoutAServerSaySo) {
  Watchdog watchdog;
  // Nothing has started a server yet in this test. Having nothing to shut down is a success, hence
  // exit code 0.
  CommandResult shutdown = RunOvractl({"shutdown"});
  EXPECT_EQ(shutdown.exit_code, 0) << shutdown.output;
  EXPECT_EQ(shutdown.output, "no server is running\n");
  // The registration has to go before status is asked: with it in place, status starts a server
  // and succeeds, as the --json test below shows.
  CommandResult removed = RunCommand(OVRA_SERVER_EXECUTABLE, {"/UnregServerPerUser"});
  ExpectIn(removed,
           "removed the registration of 77 classes for this user from " + home_ + "/registry.db\n");
  CommandResult status = RunOvractl({"status"});
  EXPECT_EQ(status.exit_code, 3) << status.output;
  ExpectIn(status, "REGDB_E_CLASSNOTREG");
}

TEST_F(E2eTest, StrictEndsTheRunAtANonZeroMask) {
  Watchdog watchdog;
  // Display 1 does not exist, so Get(1) itself returns normally and only leaves a mask in c.Error.
  // Without --strict that is no failure: the third statement prints the mask and the run exits
  // with 0.
  const std::vector<std::string> curves = {"c = Display.Color.Curves", "c.Get(1)", "c.Error"};
  CommandResult plain = RunOvractl(curves);
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_EQ(plain.output, "<IColorCurves>\nok\n32 CURVES_INVALID_DISPLAY_ID\n");
  std::vector<std::string> strict = curves;
  strict.push_back("--strict");
  CommandResult stopped = RunOvractl(strict);
  EXPECT_EQ(stopped.exit_code, 1) << stopped.output;
  // Statements count from 1, so c.Get(1) is number 2. The run ends there and c.Error is never
  // evaluated; the mask in the text comes from the --strict check.
  EXPECT_EQ(stopped.output,
            "<IColorCurves>\nok\novractl: statement 2 (c.Get(1)): left c.Error = 32 "
            "CURVES_INVALID_DISPLAY_ID "
            "(--strict)\n");
  // Here the option comes before the statements, and no variable holds the object, so the message
  // names it by its path, Display.Error.
  CommandResult mask = RunOvractl({"--strict", "Display.GetEDID(1, 0)"});
  EXPECT_EQ(mask.exit_code, 1) << mask.output;
  ExpectIn(mask, "left Display.Error = 8192 DISPLAY_INVALID_DISPLAY_ID (--strict)");
}

TEST_F(E2eTest, OptionsStandAnywhereAndMasksHaveOneForm) {
  Watchdog watchdog;
  CommandResult json = RunOvractl({"status", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.output;
  // rfind with position 0 can match only at the start, so this also fails if anything is printed
  // ahead of the JSON.
  EXPECT_EQ(json.output.rfind("{\"server\": {\"pid\": ", 0), 0u) << json.output;
  CommandResult help = RunOvractl({"members", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  ExpectIn(help, "usage: ovractl [--json] members [PATH]");
  CommandResult option = RunOvractl({"-v"});
  EXPECT_EQ(option.exit_code, 2);
  ExpectIn(option, "unknown option '-v'");

  // The data channel sets the not-connected bit beyond its enumerations.
  CommandResult aux =
      RunOvractl({"a = Display.DataChannel.Aux; a.DeviceID = 1; a.Read(); a.Error"});
  // Four lines for four statements: the object, ok for the property, null from Read() and the
  // mask. The invalid ID is accepted when set and refused only when it is used.
  EXPECT_EQ(aux.output, "<IAux>\nok\nnull\n8192 DISPLAY_INVALID_DISPLAY_ID\n");
  CommandResult aux_json =
      RunOvractl({"--json", "a = Display.DataChannel.Aux; a.DeviceID = 1; a.Read(); a.Error"});
  ExpectIn(aux_json, "\"value\": 8192, \"names\": [\"DISPLAY_INVALID_DISPLAY_ID\"]");
  // Set() without any displays leaves 16. The newline at the front of the expected text makes the
  // number match as a whole, not as the tail of a longer one.
  CommandResult configuration = RunOvractl({"c = Display.Configuration; c.Set(); c.Error"});
  ExpectIn(configuration, "\n16 DISPLAY_CONFIG_DISPLAYS_EMPTY\n");

  // Reading the property before Get() fails with an HRESULT, not with a mask, so the run exits
  // with 1 even without --strict.
  CommandResult video = RunOvractl({"v = Video", "v.SupportedFeatures"});
  EXPECT_EQ(video.exit_code, 1);
  ExpectIn(video,
           "0x80004003 E_POINTER (IVideo.SupportedFeatures; its values come with Get(): call Get() "
           "on it first)");
}

TEST_F(E2eTest, AHomeThisUserCannotReadIsNamed) {
  Watchdog watchdog;
  std::string ovractl = OVRA_CTL_EXECUTABLE;
  std::vector<std::string> arguments = {"displays"};
  if (::geteuid() == 0) {
    // root reads everything: ask as a user the folder is closed to.
    ASSERT_EQ(::chmod(home_.c_str(), 0700), 0);
    // setpriv takes the program to run after its own options, so the path of ovractl has to go
    // into the list before the variable is overwritten. Clearing the groups keeps root's
    // supplementary groups from opening the folder.
    arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", ovractl, "displays"};
    ovractl = "setpriv";
  } else {
    // Mode 0 shuts out the owner too, which is enough for a user other than root.
    ASSERT_EQ(::chmod(home_.c_str(), 0), 0);
  }
  CommandResult run = RunCommand(ovractl, arguments);
  // The command is the last argument with and without setpriv, so replacing the last element
  // serves both forms.
  arguments.back() = "status";
  CommandResult status = RunCommand(ovractl, arguments);
  ::chmod(home_.c_str(), 0700);
  for (const CommandResult* result : {&run, &status}) {
    EXPECT_EQ(result->exit_code, 3) << result->output;
    ExpectIn(*result, "permission denied: " + home_ + " ($OVRA_HOME) cannot be read by this user");
    // Advice to register would mislead here: the registration may well exist and just cannot be
    // read.
    EXPECT_EQ(result->output.find("RegServerPerUser"), std::string::npos) << result->output;
  }
}

TEST_F(E2eTest, ABrokenMachineProfileIsNamedNotTheDisplayId) {
  Watchdog watchdog;
  const std::string profile = home_ + "/broken.json";
  // The JSON breaks off after the colon, so it cannot be parsed. The temporary stream closes at
  // the end of the statement, which puts the text in the file before a server reads it.
  std::ofstream(profile) << "{\"connectors\": ";
  ::setenv("OVRA_MACHINE", profile.c_str(), 1);
  // 0x30200 is a display of the built-in machine, so a mask that blames the ID would send the user
  // the wrong way.
  CommandResult edid = RunOvractl({"Display.GetEDID(0x30200, 0)", "Display.Error"});
  CommandResult curves = RunOvractl({"c = Display.Color.Curves", "c.Get(0x30200)", "c.Error"});
  // The server that read the broken profile has to end here, or the last command of this test
  // would reach it again in spite of the cleared variable.
  ShutDownServer();
  ::unsetenv("OVRA_MACHINE");
  for (const CommandResult* result : {&edid, &curves}) {
    EXPECT_EQ(result->exit_code, 1) << result->output;
    ExpectIn(*result, "the driver component answers no call, so the display ID is not to blame");
    ExpectIn(*result, "the server reports:\n  ovra simulated driver: " + profile + ": ");
  }
  // With the driver there, a display that is not connected is blamed as before.
  CommandResult fine = RunOvractl({"Display.GetEDID(1, 0)", "Display.Error"});
  // The same kind of mask ends with 0 here and with 1 above: only a missing driver turns it into a
  // failed run.
  EXPECT_EQ(fine.exit_code, 0) << fine.output;
  EXPECT_EQ(fine.output, "null\n8192 DISPLAY_INVALID_DISPLAY_ID\n");
}

// The Linux driver on a fake tree refuses a new desktop (it needs DRM master)
// and says why in the server's log: ovractl prints it after the mask.
class RefusedDesktopE2eTest : public E2eTest {
 protected:
  // The base goes first because home_ is needed for the copy. Links are copied as links to keep
  // the shape of the tree, and the variable is set before any command can start a server that
  // reads it.
  void SetUp() override {
    E2eTest::SetUp();
    const std::filesystem::path root = std::filesystem::path(home_) / "root";
    std::filesystem::copy(
        std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop", root,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    ::setenv("OVRA_LINUX_ROOT", root.c_str(), 1);
    // Replaces the fixture's registration. No server runs yet, so the first one started loads the
    // Linux component.
    ASSERT_EQ(RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser", "/Driver:linux"}).exit_code,
              0);
  }
  // The variable outlives the base's teardown and is then removed, so later tests in this process
  // do not see the fake tree.
  void TearDown() override {
    E2eTest::TearDown();
    ::unsetenv("OVRA_LINUX_ROOT");
  }
};

constexpr char kNeedsMaster[] = "operation 95 write: not supported: needs DRM master";

TEST_F(RefusedDesktopE2eTest, LayoutPrintsTheDriversReason) {
  Watchdog watchdog;
  CommandResult layout = RunOvractl({"layout", "single", "0x40e01"});
  // The layout command reports the refusal as a failure of its own, while the statements in the
  // last test leave the same mask and still exit with 0.
  EXPECT_EQ(layout.exit_code, 1) << layout.output;
  ExpectIn(layout,
           "ovractl: layout single: the desktop was not applied: Display.Configuration.Error = ");
  ExpectIn(layout, "DISPLAY_CONFIG_SET_FAILED\n  ovra linux driver: " + std::string(kNeedsMaster));
}

TEST_F(RefusedDesktopE2eTest, ModesNeedNoDesktop) {
  Watchdog watchdog;
  // Reading modes has to work on the very tree where applying a desktop is refused.
  CommandResult modes = RunOvractl({"modes", "0x30b01"});
  EXPECT_EQ(modes.exit_code, 0) << modes.output;
  ExpectIn(modes, "  1920x1080i  ");
}

TEST_F(RefusedDesktopE2eTest, TheMaskOfARefusedSetIsFollowedByTheReason) {
  Watchdog watchdog;
  // The list holds one entry so that the driver gets to refuse it; an empty one would end earlier
  // with 16 DISPLAY_CONFIG_DISPLAYS_EMPTY.
  CommandResult set =
      RunOvractl({"c = Display.Configuration", "d = new DisplayConfigDetails",
                  "d.DisplayID = 0x40e01", "c.Displays = [d]", "c.Set()", "c.Error"});
  EXPECT_EQ(set.exit_code, 0) << set.output;
  // The reasons follow the mask: the session the component found, then the refusal.
  ExpectIn(set, "ok\n8 DISPLAY_CONFIG_SET_FAILED\n  ovra linux driver: ");
  ExpectIn(set, "\n  ovra linux driver: " + std::string(kNeedsMaster));

  // A custom mode the driver refuses: its reason after the mode list's mask.
  CommandResult custom =
      RunOvractl({"--json", "l = Display.ModeList", "m = new DisplayBasicModeDetails",
                  "m.ResolutionSourceX = 1280", "m.ResolutionSourceY = 720", "m.RefreshRate = 60",
                  "x = new DisplayCustomMode", "x.ModeDetails = m",
                  "l.AddCustomMode(0x30a01, x, false)", "l.Error"});
  EXPECT_EQ(custom.exit_code, 0) << custom.output;
  // In JSON the reasons form an array. The operation's number is left open by checking the text
  // before and after it separately.
  ExpectIn(custom, "\"reasons\": [\"ovra linux driver: operation ");
  ExpectIn(custom, " write: not supported: needs DRM master");
}

}  // namespace
}  // namespace ovra::e2e
