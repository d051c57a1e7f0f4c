// The task verbs' batched reads and the pipelined statements: the driver sees
// the calls made one Invoke at a time, in the same order and no call past a
// failure, the output and the exit code are the same, and fewer frames go.
#include <fstream>
#include <iostream>
#include <sstream>

#include "e2e_fixture.h"
#include "rpc/client_session.h"
#include "tools/local_server_control.h"
#include "tools/script/commands.h"
#include "tools/script/evaluator.h"
#include "tools/script/parser.h"
#include "tools/script/printer.h"

namespace ovra::e2e {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct JournaledRun {
  int code = -1;
  std::string output;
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

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : " | ") + a;
  return text;
}

class BatchedReadsTest : public E2eTest {
 protected:
  // `ovractl args` in this process, on a server of its own that journals its
  // driver calls, on the machine as the simulated driver starts it: batched
  // (the client library's root provider, statements pipelined) or one Invoke
  // each (the plain local-server provider, --no-pipeline).
  JournaledRun Run(std::vector<std::string> args, bool batched) {
    const std::string journal = home_ + "/journal.jsonl";
    std::error_code ignored;
    std::filesystem::remove(journal, ignored);
    std::filesystem::remove_all(home_ + "/sim-driver", ignored);
    ::setenv("OVRA_SIM_JOURNAL", journal.c_str(), 1);
    if (!batched) args.insert(args.begin(), "--no-pipeline");
    script::LocalServerRootProvider one_by_one;
    script::ClientLibraryRootProvider batching;
    script::LocalServerControl control;
    script::ClientBinding binding;
    binding.roots = batched ? static_cast<script::RootProvider*>(&batching) : &one_by_one;
    binding.control = &control;
    std::ostringstream out, err;
    JournaledRun run;
    run.code = script::RunOvractl(args, out, err, binding);
    run.output = out.str() + err.str();
    std::shared_ptr<rpc::ClientSession> session;
    if (SUCCEEDED(rpc::GetClientSession(nullptr, &session, nullptr)))
      run.frames = session->frames_sent();
    ShutDownServer();
    ::unsetenv("OVRA_SIM_JOURNAL");
    run.journal = ReadFile(journal);
    return run;
  }
};

TEST_F(BatchedReadsTest, BatchedVerbsMakeTheDriverCallsOfTheirReadsOneByOneInFewerFrames) {
  Watchdog watchdog;
  struct Case {
    std::vector<std::string> args;
    std::size_t most_batched_frames;
    bool calls_the_driver = true;  // the video objects call components of their own
  };
  // The built-in machine: three displays, every one with a full mode list.
  const Case cases[] = {
      {{"displays"}, 5},
      {{"--json", "modes"}, 41},
      {{"modes", "0x30200"}, 21},
      {{"layout"}, 7},
      // Every property, a failing one among them (read before Get).
      {{"show", "Display.Color.Curves", "0x30200"}, 7},
      {{"--json", "show", "Video.Quality.Sharpness"}, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const JournaledRun single = Run(c.args, false);
    const JournaledRun batched = Run(c.args, true);
    ASSERT_EQ(single.code, 0) << single.output;
    EXPECT_EQ(batched.code, 0) << batched.output;
    EXPECT_EQ(batched.output, single.output);
    EXPECT_EQ(single.journal.empty(), !c.calls_the_driver);
    EXPECT_EQ(batched.journal, single.journal);
    EXPECT_LE(batched.frames, c.most_batched_frames);
    EXPECT_LT(batched.frames, single.frames);
    std::cout << "ovractl " << c.args.front() << " " << c.args.back() << ": " << single.frames
              << " frames one by one, " << batched.frames << " batched\n";
  }
}

TEST_F(BatchedReadsTest, ReadsThatNameAnEarlierReadFindItWhileReleasesWait) {
  script::ClientLibraryRootProvider roots;
  script::Session session(&roots);
  // Objects that went away leave their releases waiting for the next request.
  for (const char* text : {"c = Display.Color", "c = 1", "p = Power", "p = 2", "z = Zendor"}) {
    std::vector<script::Statement> statements;
    script::SyntaxError syntax;
    ASSERT_TRUE(script::ParseStatements(text, &statements, &syntax)) << text;
    script::StatementResult result;
    script::EvalError error;
    ASSERT_TRUE(session.Execute(statements.front(), &result, &error)) << error.message;
  }
  const script::MemberRead reads[] = {
      {session.Variable("z"), 0, "Display"}, {nullptr, 0, "Color"}, {nullptr, 1, "Curves"}};
  std::vector<script::Value> values;
  std::vector<script::EvalError> errors;
  script::EvalError error;
  ASSERT_TRUE(session.ReadEach(reads, &values, &errors, &error)) << error.message;
  ASSERT_EQ(errors.size(), 3u);
  for (const script::EvalError& failed : errors) EXPECT_EQ(failed.hr, S_OK) << failed.message;
  EXPECT_EQ(script::FormatValue(values[2], script::OutputFormat::kText), "<IColorCurves>");
}

TEST_F(BatchedReadsTest, PipelinedStatementsMakeTheDriverCallsOfTheirStatementsOneByOne) {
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
      {{"Display.GetEDID(1, 0)", "Display.GetMonitorPowerState(0x30200)", "Display.GetEDID(-1, 0)",
        "Display.GetMonitorPowerState(0x30300)"},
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
    EXPECT_EQ(one_by_one.code, c.code) << one_by_one.output;
    EXPECT_EQ(pipelined.code, one_by_one.code);
    EXPECT_EQ(pipelined.output, one_by_one.output);
    EXPECT_FALSE(one_by_one.journal.empty());
    EXPECT_EQ(pipelined.journal, one_by_one.journal);
    EXPECT_LE(pipelined.frames, c.most_pipelined_frames);
    EXPECT_LT(pipelined.frames, one_by_one.frames);
    std::cout << Joined(c.args).substr(0, 60) << ": " << one_by_one.frames << " frames one by one, "
              << pipelined.frames << " pipelined\n";
  }
}

}  // namespace
}  // namespace ovra::e2e
