// What a user is told when something is wrong, end to end: registration,
// the machine profile, the registry store, a second server, the log file.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Provokes one kind of trouble after another and checks the exit code and the wording that reach
// the user. Commands run as separate processes, so a test steers them through files under home_
// and through environment variables set just before a run and cleared after it. The helper looks
// for each text on its own, in no particular order, and prints the whole output when one is
// missing. ReadFile serves to compare the log on disk with what ovractl repeated from it.
void ExpectIn(const CommandResult& run, std::initializer_list<std::string> texts) {
  for (const std::string& text : texts) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(E2eTest, AnUnregisteredServerGetsARegistrationHint) {
  Watchdog watchdog;
  ASSERT_EQ(RunServerCommand("/UnregServerPerUser"), 0);
  CommandResult run = RunOvractl({"Display.Error"});
  EXPECT_EQ(run.exit_code, 3) << run.output;
  ExpectIn(run, {"0x80040154 REGDB_E_CLASSNOTREG", "ovraSDK /RegServerPerUser"});
}

TEST_F(E2eTest, ABadMachineProfileIsShownWhereTheUserLooks) {
  Watchdog watchdog;
  const std::string profile = home_ + "/tv.json";
  std::ofstream(profile) << "{\"displays\": [{\"connector\": \"hdmi2\"}]}\n";
  ::setenv("OVRA_MACHINE", profile.c_str(), 1);
  CommandResult displays = RunOvractl({"displays"});
  // Runs after the failed listing, since that failure is what the "last errors" part is expected
  // to show. The status itself still succeeds with 0.
  CommandResult status = RunOvractl({"status"});
  ::unsetenv("OVRA_MACHINE");
  EXPECT_EQ(displays.exit_code, 1) << displays.output;
  ExpectIn(displays, {"DISPLAY_GET_CONNECTED_DISPLAYS_FAILED", "unknown connector \"hdmi2\"",
                      "(server log: " + home_ + "/ovraSDK.log)"});
  EXPECT_EQ(status.exit_code, 0) << status.output;
  ExpectIn(status, {"machine profile: " + profile + "\n",
                    "last errors:\n  ovra simulated driver: " + profile});
  EXPECT_NE(ReadFile(home_ + "/ovraSDK.log").find("unknown connector \"hdmi2\""),
            std::string::npos);

  // The running server keeps its profile: a changed OVRA_MACHINE is pointed out.
  const std::string other = home_ + "/other.json";
  ::setenv("OVRA_MACHINE", other.c_str(), 1);
  // The file other.json is never written: a path that differs from the running server's is enough
  // for the warning.
  CommandResult stale = RunOvractl({"Display.Error"});
  ::unsetenv("OVRA_MACHINE");
  ExpectIn(stale, {"warning: the running server", "uses the machine profile " + profile,
                   "not the machine profile " + other, "ovractl shutdown"});
}

TEST_F(E2eTest, ServerAndClientMessagesNameTheirCodes) {
  Watchdog watchdog;
  // -1 does not fit the unsigned DisplayID, so the call itself fails and ovractl exits with 1.
  CommandResult overflow = RunOvractl({"Display.GetEDID(-1, 0)"});
  EXPECT_EQ(overflow.exit_code, 1);
  ExpectIn(overflow, {"DISP_E_OVERFLOW (argument 1 of IDisplay.GetEDID)"});
  // 1 does fit but names no display: the call gives null, the run exits with 0, and the reason is
  // found only in the Error mask.
  CommandResult mask = RunOvractl({"Display.GetEDID(1, 0)", "Display.Error"});
  EXPECT_EQ(mask.exit_code, 0) << mask.output;
  EXPECT_EQ(mask.output, "null\n8192 DISPLAY_INVALID_DISPLAY_ID\n");

  // A second server finds the socket taken and says so, code and name.
  CommandResult second = RunCommand(OVRA_SERVER_EXECUTABLE, {"-Embedding"});
  // The exit code is the low byte of 0x800700B7.
  EXPECT_EQ(second.exit_code, 0xB7) << second.output;
  ExpectIn(second,
           {"another server is listening", "ovraSDK: failed: 0x800700B7 ERROR_ALREADY_EXISTS"});
  // Its lines do not count as the running server's errors.
  CommandResult status = RunOvractl({"status"});
  ExpectIn(status, {"last errors: none\n"});
}

TEST_F(E2eTest, ADamagedRegistryStoreIsNamed) {
  Watchdog watchdog;
  CloseRegistryStore();
  const std::string store = home_ + "/registry.db";
  std::ofstream(store, std::ios::trunc) << "not a registry store, nor any database at all\n";
  CommandResult registration = RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser"});
  EXPECT_NE(registration.exit_code, 0);
  ExpectIn(registration, {"0x800703F1 ERROR_BADDB", "registry store '" + store + "'"});
  CommandResult client = RunOvractl({"Display.Error"});
  // The same exit code as for an unregistered server, so the code in the text is what tells the
  // two apart.
  EXPECT_EQ(client.exit_code, 3) << client.output;
  ExpectIn(client, {"0x800703F1 ERROR_BADDB", "registry store '" + store + "'"});
}

}  // namespace
}  // namespace ovra::e2e
