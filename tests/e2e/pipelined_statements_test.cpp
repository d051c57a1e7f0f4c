// Statements pipelined by ovractl: the driver sees the calls of the same
// statements one by one, in the same order and no call past a failure, the
// output and the exit code are the same, and the run sends fewer frames.
#include <fstream>
#include <iostream>
#include <sstream>

#include "e2e_fixture.h"
#include "rpc/client_session.h"
#include "tools/local_server_control.h"
#include "tools/script/commands.h"

namespace ovra::e2e {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct JournaledRun {
  int code = -1;
  std::string out, err;
  std::string journal;
  std::size_t frames = 0;  // request frames after the handshake
};

// Every field of every mode of the built-in TV, one statement each.
std::vector<std::string> ModeListScript() {
  std::vector<std::string> script = {"l = Display.ModeList.GetSupportedModesFor(0x30200)"};
  for (int i = 0; i < 14; ++i) {
    script.push_back("m = l[" + std::to_string(i) + "]");
    script.push_back("b = m.BasicModeDetails");
    for (const char* field :
         {"ResolutionSourceX", "ResolutionSourceY", "ColorBPP", "RefreshRate", "IsInterlaced"})
      script.push_back(std::string("b.") + field);
    script.push_back("m.SupportedRotations");
    script.push_back("m.SupportedScalings");
  }
  return script;
}

class PipelinedStatementsTest : public E2eTest {
 protected:
  // `ovractl args` in this process over the client library, on a server of
  // its own that journals its driver calls, on the machine as the simulated
  // driver starts it; pipelined or --no-pipeline.
  JournaledRun Run(std::vector<std::string> args, bool pipelined) {
    const std::string journal = home_ + "/journal.jsonl";
    std::error_code ignored;
    std::filesystem::remove(journal, ignored);
    std::filesystem::remove_all(home_ + "/sim-driver", ignored);
    ::setenv("OVRA_SIM_JOURNAL", journal.c_str(), 1);
    if (!pipelined) args.insert(args.begin(), "--no-pipeline");
    script::ClientLibraryRootProvider roots;
    script::LocalServerControl control;
    script::ClientBinding binding;
    binding.roots = &roots;
    binding.control = &control;
    std::ostringstream out, err;
    JournaledRun run;
    run.code = script::RunOvractl(args, out, err, binding);
    run.out = out.str();
    run.err = err.str();
    std::shared_ptr<rpc::ClientSession> session;
    if (SUCCEEDED(rpc::GetClientSession(nullptr, &session, nullptr)))
      run.frames = session->frames_sent();
    ShutDownServer();
    ::unsetenv("OVRA_SIM_JOURNAL");
    run.journal = ReadFile(journal);
    return run;
  }

  static std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " | ") + a;
    return text;
  }
};

TEST_F(PipelinedStatementsTest, ScriptsMakeTheDriverCallsOfTheirStatementsOneByOne) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::size_t most_pipelined_frames;
  };
  std::vector<std::string> json_modes = {"--json"};
  for (const std::string& statement : ModeListScript()) json_modes.push_back(statement);
  json_modes.resize(21);  // the first two modes
  const Case cases[] = {
      // The root, the list, then every field of every mode.
      {ModeListScript(), 0, 3},
      {json_modes, 0, 3},
      // After a call that gives nothing (the driver is asked about once), a
      // failing call ends the run: the power state read after it never runs.
      {{"Display.GetEDID(1, 0)", "Display.GetMonitorPowerState(0x30200)",
        "Display.GetEDID(-1, 0)", "Display.GetMonitorPowerState(0x30300)"},
       1,
       8},
      // A failing put: the Set after it never reaches the driver.
      {{"c = Display.Color.Curves", "c.Get(0x30200)", "c.Brightness.Red = 10",
        "c.Brightness.Green = \"green\"", "c.Set(0x30200)"},
       1,
       6},
      // A put, a Set that may be refused (the server's log is read before and
      // after), and reads after it.
      {{"c = Display.Color.Curves", "c.Get(0x30200)", "c.Brightness.Red = 10", "c.Set(0x30200)",
        "c.Error", "c.Brightness.Red", "c.Contrast.Red"},
       0,
       12},
      // --strict ends the run at a mask that is not 0, before the reads after it.
      {{"--strict", "c = Display.Color.Curves", "c.Get(1)", "c.Brightness.Red",
        "Display.GetMonitorPowerState(0x30200)"},
       1,
       8},
      // A record array: its elements and fields are read here, once it came.
      {{"s = Display.Configuration.SupportedConfigList", "s[0].IsCollage", "s[0]",
        "Display.Configuration.SupportedConfigList[1]"},
       0,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const JournaledRun one_by_one = Run(c.args, false);
    const JournaledRun pipelined = Run(c.args, true);
    EXPECT_EQ(one_by_one.code, c.code) << one_by_one.err;
    EXPECT_EQ(pipelined.code, one_by_one.code);
    EXPECT_EQ(pipelined.out, one_by_one.out);
    EXPECT_EQ(pipelined.err, one_by_one.err);
    EXPECT_FALSE(one_by_one.journal.empty());
    EXPECT_EQ(pipelined.journal, one_by_one.journal);
    EXPECT_LE(pipelined.frames, c.most_pipelined_frames);
    EXPECT_LT(pipelined.frames, one_by_one.frames);
    std::cout << Joined(c.args).substr(0, 60) << ": " << one_by_one.frames
              << " frames one by one, " << pipelined.frames << " pipelined\n";
  }
}

}  // namespace
}  // namespace ovra::e2e
