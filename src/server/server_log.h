// The server's log file. While it serves, the server's standard error (and so
// anything a loaded component writes there) and its status lines go to
// $OVRA_HOME/ovraSDK.log: a server started on demand has no terminal, and
// this is where a user finds why it failed. The file is bounded: past
// kMaxLogBytes it becomes ovraSDK.log.1 (replacing the one before) and a new
// one starts.
//
// Line forms: "<time> [start] ..." when a server starts, "<time> [status] ..."
// for a status line, "<time> [error] ..." for the server's own errors; lines
// a component writes to standard error stand as they were written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovra {

// Who this server is, as `ovractl status` shows it.
struct ServerIdentity {
  pid_t pid = 0;
  std::int64_t start_time = 0;  // seconds since the epoch
  // The absolute path of $OVRA_MACHINE as the server found it at start,
  // empty for the built-in machine.
  std::string machine_profile;
};
// Taken on the first call, which main makes at start.
const ServerIdentity& CurrentServerIdentity();
// "pid 4242, ovraSDK 1.0.0, machine profile /home/me/tv.json" (or "built-in").
std::string StartLine(const ServerIdentity& identity);

inline constexpr std::uintmax_t kMaxLogBytes = 1024 * 1024;
inline constexpr std::size_t kRecentErrorLines = 5;

class ServerLog {
 public:
  ServerLog() = default;
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Opens file for appending (rotating it first when it is over the bound),
  // points standard error at it and writes the start line. The log is then
  // the process's current one. False with *error when the file cannot be opened;
  // standard error is then left as it was.
  bool Open(const std::filesystem::path& file, std::string_view start_line, std::string* error);
  // For a server a service manager runs: the lines go to standard error as it
  // is (the journal keeps their time; with JOURNAL_STREAM set each carries its
  // priority, "<3>" for errors), and the last error lines are kept in memory
  // for RecentErrors. The log is then the process's current one.
  void OpenStandardError(std::string_view start_line);

  // The process's open log, or null.
  static ServerLog* Current();

  void Status(std::string_view line);
  // Written to the log and to the standard error the process had before,
  // unless that was /dev/null, so a server run by hand says it too.
  void Error(std::string_view line);

  // Empty for a log on standard error.
  const std::filesystem::path& file() const { return file_; }
  // The last error lines of this server: from the file, or those kept in memory.
  std::vector<std::string> RecentErrors(pid_t pid) const;
  // Where the lines go, as `ovractl status` names it.
  std::string Target() const;

 private:
  void Write(std::string_view tag, std::string_view line);
  void RotateIfFull();

  std::filesystem::path file_;
  int original_stderr_ = -1;
  bool original_is_null_ = true;
  bool journal_ = false;                  // standard error is the journal's stream
  std::vector<std::string> kept_errors_;  // on standard error: the last kRecentErrorLines
};

// The error lines that the server `pid` wrote since its [start] line, at most
// `count`, oldest first: [error] lines without their time and tag, and lines
// that components wrote.
std::vector<std::string> RecentLogErrors(const std::filesystem::path& file, pid_t pid,
                                         std::size_t count = kRecentErrorLines);

// Reports an error of the server: into the log when one is open, else to
// standard error.
void ReportServerError(std::string_view line);

}  // namespace ovra
