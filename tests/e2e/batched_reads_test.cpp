// The task verbs' batched reads: the driver sees the calls of the same reads
// made one Invoke at a time, in the same order, and the verb sends fewer frames.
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
  std::string output;
  std::string journal;
  std::size_t frames = 0;  // request frames after the handshake
};

class BatchedReadsTest : public E2eTest {
 protected:
  // `ovractl args` in this process, on a server of its own that journals its
  // driver calls; the reads batched (the client library's root provider) or
  // one Invoke each (the plain local-server provider).
  JournaledRun Run(const std::vector<std::string>& args, bool batched) {
    const std::string journal = home_ + (batched ? "/batched.jsonl" : "/one_by_one.jsonl");
    ::setenv("OVRA_SIM_JOURNAL", journal.c_str(), 1);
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
  };
  // The built-in machine: three displays, every one with a full mode list.
  const Case cases[] = {
      {{"displays"}, 5},
      {{"--json", "modes"}, 41},
      {{"modes", "0x30200"}, 21},
      {{"layout"}, 7},
      // Every property, a failing one among them (read before Get).
      {{"show", "Display.Color.Curves", "0x30200"}, 7},
      {{"--json", "show", "Video.Quality.Sharpness"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const JournaledRun single = Run(c.args, false);
    const JournaledRun batched = Run(c.args, true);
    ASSERT_EQ(single.code, 0) << single.output;
    EXPECT_EQ(batched.code, 0) << batched.output;
    EXPECT_EQ(batched.output, single.output);
    EXPECT_FALSE(single.journal.empty());
    EXPECT_EQ(batched.journal, single.journal);
    EXPECT_LE(batched.frames, c.most_batched_frames);
    EXPECT_LT(batched.frames, single.frames);
    std::cout << "ovractl " << c.args.front() << " " << c.args.back() << ": " << single.frames
              << " frames one by one, " << batched.frames << " batched\n";
  }
}

}  // namespace
}  // namespace ovra::e2e
