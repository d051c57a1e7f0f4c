// The server's log: rotation at its bound and the errors of one server's run.
#include "server/server_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ovra {
namespace {

// Checks the server log from its two sides: reading back the errors of one run, and writing
// through a ServerLog that becomes the current one while it is open. The reading test feeds
// hand-written lines to RecentLogErrors, while the others open a real log on a file or on standard
// error. As an open log can take over standard error, those tests save the descriptor first and
// put it back once the log is destroyed. Each test works in its own temporary directory.
class ServerLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/ovra-log-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ / "ovraSDK.log";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Appends, and the temporary stream closes at the end of the statement, so the text is on disk
  // before a test reads it.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::app) << text; }

  std::filesystem::path dir_;
  std::filesystem::path file_;
};

TEST_F(ServerLogTest, RecentErrorsAreThoseOfOneServersRun) {
  // Three runs share the file. For pid 11 the lines between its [start] and that of pid 12 count:
  // the [status] line is dropped, and the line without time and tag is kept whole as an error.
  Write(
      "2025-01-01 10:00:00.000 [start] pid 10, machine profile built-in\n"
      "2025-01-01 10:00:00.001 [error] an old run's error\n"
      "2025-01-01 10:00:01.000 [start] pid 11, machine profile /p.json\n"
      "2025-01-01 10:00:01.001 [status] 0. Launching...\n"
      "ovra simulated driver: /p.json: unknown connector \"hdmi2\"\n"
      "2025-01-01 10:00:02.000 [start] pid 12, machine profile built-in\n"
      "2025-01-01 10:00:02.001 [error] another server is listening at /run/ovraSDK.sock\n"
      "2025-01-01 10:00:03.000 [error] cannot open the driver\n");
  // pid 12 lost the race for the socket: its lines are not pid 11's.
  EXPECT_EQ(
      RecentLogErrors(file_, 11),
      (std::vector<std::string>{"ovra simulated driver: /p.json: unknown connector \"hdmi2\""}));
  EXPECT_EQ(RecentLogErrors(file_, 12),
            (std::vector<std::string>{"another server is listening at /run/ovraSDK.sock",
                                      "cannot open the driver"}));
  // With a limit of 1 the newest error is kept and the earlier one dropped.
  EXPECT_EQ(RecentLogErrors(file_, 12, 1), (std::vector<std::string>{"cannot open the driver"}));
  EXPECT_TRUE(RecentLogErrors(file_, 99).empty());
  EXPECT_TRUE(RecentLogErrors(dir_ / "missing.log", 11).empty());
}

TEST_F(ServerLogTest, AFullLogIsRotatedOnOpen) {
  // Makes kMaxLogBytes + 2 bytes with the newline, just past the bound.
  Write(std::string(kMaxLogBytes + 1, 'x') + "\n");
  const int saved = ::dup(STDERR_FILENO);
  {
    ServerLog log;
    std::string error;
    ASSERT_TRUE(log.Open(file_, "pid 1, machine profile built-in", &error)) << error;
    EXPECT_EQ(ServerLog::Current(), &log);
    log.Status("0. Launching...");
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(ServerLog::Current(), nullptr);
  // The old text moved to the .1 file whole, and the new file starts with this run's lines.
  EXPECT_GT(std::filesystem::file_size(dir_ / "ovraSDK.log.1"), kMaxLogBytes);
  std::ifstream in(file_);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // The line begins with a varying time, so the test searches for the fixed part.
  EXPECT_NE(first.find(" [start] pid 1, machine profile built-in"), std::string::npos) << first;
  EXPECT_NE(second.find(" [status] 0. Launching..."), std::string::npos) << second;
}

// Under a service manager the lines go to standard error as it is, with the
// journal's priority prefixes when it is the journal, and the last errors are
// kept in memory.
TEST_F(ServerLogTest, OnStandardErrorLinesCarryTheirPriorityAndErrorsAreKept) {
  struct Row {
    bool journal;
    std::string start_line;
    std::string error_line;
  } rows[] = {{false, "[start] pid 1\n", "[error] cannot open\n"},
              {true, "<6>[start] pid 1\n", "<3>[error] cannot open\n"}};
  for (const Row& row : rows) {
    if (row.journal) {
      // systemd sets this variable for services that log to the journal. Each row sets or clears
      // it, so the result does not depend on how the tests were started.
      setenv("JOURNAL_STREAM", "8:12345", 1);
    } else {
      unsetenv("JOURNAL_STREAM");
    }
    const std::filesystem::path captured = dir_ / "stderr";
    const int saved = ::dup(STDERR_FILENO);
    FILE* out = std::fopen(captured.c_str(), "w");
    ::dup2(::fileno(out), STDERR_FILENO);
    {
      ServerLog log;
      log.OpenStandardError("pid 1");
      EXPECT_EQ(ServerLog::Current(), &log);
      EXPECT_TRUE(log.file().empty());
      EXPECT_EQ(log.Target(),
                row.journal ? "the journal (journalctl --user -u ovra.service)" : "standard error");
      // Seven errors are logged and five come back, oldest first: "error 0" and "error 1" have
      // been dropped.
      for (int i = 0; i < 7; ++i) log.Error(i == 6 ? "cannot open" : "error " + std::to_string(i));
      EXPECT_EQ(log.RecentErrors(1), (std::vector<std::string>{"error 2", "error 3", "error 4",
                                                               "error 5", "cannot open"}));
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(out);
    std::ifstream in(captured);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, row.start_line.size()), row.start_line) << text;
    EXPECT_EQ(text.substr(text.size() - row.error_line.size()), row.error_line) << text;
    // Logging to standard error must not create the log file as well.
    EXPECT_FALSE(std::filesystem::exists(file_));
  }
  unsetenv("JOURNAL_STREAM");
}

}  // namespace
}  // namespace ovra
