// ovractl against the real server: statements, commands, output and exit codes.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Runs ovractl as a shell command and judges it by its exit code and its merged standard output
// and error. Across the tests 0 stands for success, 1 for a statement that failed when run, 2 for
// input that could not be understood and 3 for a registry that could not be read. Where a test
// needs the server process itself, to stop it or to compare its pid, it opens a ServerControl
// beside the command. Settings changed for a run, such as OVRA_HOME or a stopped server, are put
// back before the results are checked.
TEST_F(E2eTest, OvractlListsTheDisplaysOfTheBuiltInMachine) {
  Watchdog watchdog;
  CommandResult displays = RunOvractl({"displays"});
  ASSERT_EQ(displays.exit_code, 0) << displays.output;
  for (const char* expected :
       {"0x40100", "0x30200", "0x30300", "OVRA_DISPLAYTYPE_HDMI", "ACTIVE_PRIMARY"}) {
    EXPECT_NE(displays.output.find(expected), std::string::npos) << expected << "\n"
                                                                 << displays.output;
  }
}

TEST_F(E2eTest, OvractlStatementsShareOneSession) {
  Watchdog watchdog;
  // The variable d is set by the first argument and used by the next two, which works only if one
  // run keeps its variables from statement to statement.
  CommandResult run = RunOvractl({"d = Display", "d.SetMonitorPowerState(0x30300, MONITOR_OFF)",
                                  "d.GetMonitorPowerState(0x30300)"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("MONITOR_OFF"), std::string::npos) << run.output;

  CommandResult json = RunOvractl({"--json", "Display.Error"});
  ASSERT_EQ(json.exit_code, 0) << json.output;
  EXPECT_NE(json.output.find("\"value\": 0"), std::string::npos) << json.output;
}

// The names come from the enumeration the object's description names.
TEST_F(E2eTest, OvractlNamesTheCodesOfAnErrorMask) {
  Watchdog watchdog;
  // Get(1) prints ok although no display has the ID 1: the failure shows only in the mask read
  // afterwards, and the exit code stays 0.
  CommandResult text = RunOvractl({"c = Display.Color.Curves", "c.Get(1)", "c.Error"});
  ASSERT_EQ(text.exit_code, 0) << text.output;
  EXPECT_EQ(text.output, "<IColorCurves>\nok\n32 CURVES_INVALID_DISPLAY_ID\n");
  CommandResult json = RunOvractl({"--json", "c = Display.Color.Curves", "c.Get(1)", "c.Error"});
  ASSERT_EQ(json.exit_code, 0) << json.output;
  EXPECT_NE(json.output.find("\"value\": 32, \"names\": [\"CURVES_INVALID_DISPLAY_ID\"]"),
            std::string::npos)
      << json.output;
}

TEST_F(E2eTest, OvractlReportsFailuresWithTheirStatement) {
  Watchdog watchdog;
  // The second row lacks its closing parenthesis, so it fails as syntax with 2 and a caret under
  // the statement. The other two parse and fail when they run, with 1: the last gives one argument
  // where the power state is needed as well.
  struct Row {
    std::vector<std::string> arguments;
    int exit_code;
    const char* text;
  } rows[] = {
      {{"Display.NoSuchMember"}, 1, "NoSuchMember"},
      {{"Display.GetEDID(0x30200"}, 2, "^"},
      {{"Display.SetMonitorPowerState(0x30300)"}, 1, "DISP_E_BADPARAMCOUNT"},
  };
  for (const Row& row : rows) {
    CommandResult run = RunOvractl(row.arguments);
    EXPECT_EQ(run.exit_code, row.exit_code) << row.arguments[0] << "\n" << run.output;
    EXPECT_NE(run.output.find(row.text), std::string::npos) << row.arguments[0] << "\n"
                                                            << run.output;
  }
}

TEST_F(E2eTest, OvractlGivesUpOnAStoppedServerAfterItsTimeout) {
  Watchdog watchdog;
  // Makes sure a server is running, so that there is a pid to stop.
  ASSERT_EQ(RunOvractl({"displays"}).exit_code, 0);
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  const pid_t server = control.server_pid();
  // SIGSTOP freezes the process but leaves its socket open, so the client meets silence instead of
  // a refused connection. Nothing up to SIGCONT may return early, or the server would stay frozen;
  // that is why the checks on the run come after it.
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  CommandResult run = RunOvractl({"--timeout", "1", "displays"});
  const auto waited = std::chrono::steady_clock::now() - start;
  ::kill(server, SIGCONT);
  EXPECT_NE(run.exit_code, 0) << run.output;
  // Five seconds leave a slow machine room above the one second asked for, and still catch a
  // timeout that is ignored.
  EXPECT_LT(waited, std::chrono::seconds(5)) << run.output;
  EXPECT_NE(run.output.find("RPC_E_TIMEOUT"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("pid " + std::to_string(server)), std::string::npos) << run.output;

  CommandResult bad = RunOvractl({"--timeout", "soon", "displays"});
  EXPECT_EQ(bad.exit_code, 2) << bad.output;
  EXPECT_NE(bad.output.find("--timeout takes a number of seconds"), std::string::npos)
      << bad.output;
}

TEST_F(E2eTest, OvractlSaysWhenTheRegistryCannotBeRead) {
  Watchdog watchdog;
  // A home that cannot be a folder: the store can be neither opened nor made.
  const std::string blocked = home_ + "/blocked";
  // A plain file stands where the path needs a folder, so "blocked/home" cannot be created below
  // it.
  std::ofstream(blocked) << "x";
  ::setenv("OVRA_HOME", (blocked + "/home").c_str(), 1);
  CommandResult run = RunOvractl({"displays"});
  ::setenv("OVRA_HOME", home_.c_str(), 1);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("ERROR_CANTREAD"), std::string::npos) << run.output;
  // An unreadable store must not be taken for a missing registration, which would send the user to
  // the wrong remedy.
  EXPECT_EQ(run.output.find("REGDB_E_CLASSNOTREG"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(blocked), std::string::npos) << run.output;
}

TEST_F(E2eTest, OvractlShowsTheStatusLinesAndShutsTheServerDown) {
  Watchdog watchdog;
  CommandResult status = RunOvractl({"status"});
  ASSERT_EQ(status.exit_code, 0) << status.output;
  rpc::ServerControl running;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &running), S_OK);
  // The line break belongs to the expected text: "process: 123\n" does not match a line "process:
  // 1234". The literals are wrapped in std::string because a braced list in a range-for needs
  // elements of one type.
  for (const std::string& expected :
       {"process: " + std::to_string(running.server_pid()) + "\n",
        std::string("machine profile: built-in\n"), "log: " + home_ + "/ovraSDK.log\n",
        std::string("last errors: none\n"),
        std::string("status window:\n  RegisterDeviceNotification succeeded\n"
                    "  1. Ready for clients to establish connections...\n  0. Launching...\n")}) {
    EXPECT_NE(status.output.find(expected), std::string::npos) << expected << "\n" << status.output;
  }
  CommandResult members = RunOvractl({"members", "Display"});
  ASSERT_EQ(members.exit_code, 0) << members.output;
  EXPECT_NE(
      members.output.find("GetEDID([in] unsigned long DisplayID, [in] unsigned long BlockNumber)"),
      std::string::npos)
      << members.output;
  CommandResult shutdown = RunOvractl({"shutdown"});
  EXPECT_EQ(shutdown.exit_code, 0) << shutdown.output;
  rpc::ServerControl control;
  // The server may still be closing when the command returns, so opening a control is tried until
  // it fails, for up to 15 seconds.
  EXPECT_TRUE(WaitUntil([&] { return FAILED(rpc::ServerControl::Open(nullptr, &control)); },
                        std::chrono::milliseconds(15000)));
}

}  // namespace
}  // namespace ovra::e2e
