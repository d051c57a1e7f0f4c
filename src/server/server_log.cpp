// The server's log file; see server_log.h.
#include "server/server_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace ovra {
namespace {

// The log that ReportServerError and ServerLog::Current reach. Both ways of opening a log set it,
// and the destructor clears it, so a reporter finds null rather than a destroyed log.
ServerLog* g_current = nullptr;

// Must stay 23 characters long, as in "2024-05-01 09:30:00.987": RecentLogErrors recognizes a
// tagged line by " [" at offset 23. Nanoseconds are cut, not rounded, so 987654321 gives .987.
std::string Timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03ld", now.tv_nsec / 1000000);
  return text;
}

// Continues after a short write and retries one a signal interrupted; on another failure the rest
// of the bytes is dropped without a report.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A descriptor that cannot be examined counts as null too, so nothing is echoed to it.
bool IsDevNull(int fd) {
  struct stat info {};
  struct stat null_info {};
  return fstat(fd, &info) != 0 || (stat("/dev/null", &null_info) == 0 &&
                                   info.st_rdev == null_info.st_rdev && S_ISCHR(info.st_mode));
}

// Points standard error at file (appending); false when it cannot be opened.
bool RedirectStandardError(const std::filesystem::path& file, std::string* error) {
  // Opened before standard error is touched, so a failure leaves that as it was. The copy dup2
  // makes keeps O_APPEND but not close-on-exec.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  return true;
}

}  // namespace

const ServerIdentity& CurrentServerIdentity() {
  // Built once: the start time is that of the first call, and a relative profile path is resolved
  // against the working directory of that moment.
  static const ServerIdentity identity = [] {
    ServerIdentity made;
    made.pid = ::getpid();
    made.start_time = static_cast<std::int64_t>(std::time(nullptr));
    if (const char* machine = std::getenv("OVRA_MACHINE"); machine && *machine) {
      std::error_code ignored;
      made.machine_profile =
          std::filesystem::absolute(machine, ignored).lexically_normal().string();
    }
    return made;
  }();
  return identity;
}

std::string StartLine(const ServerIdentity& identity) {
  // RecentLogErrors looks for this "pid N," at the start of the text, so the two must change
  // together.
  return "pid " + std::to_string(identity.pid) + ", ovraSDK " OVRA_VERSION ", machine profile " +
         (identity.machine_profile.empty() ? std::string("built-in") : identity.machine_profile);
}

ServerLog::~ServerLog() {
  if (g_current == this) g_current = nullptr;
  if (original_stderr_ >= 0) ::close(original_stderr_);
}

bool ServerLog::Open(const std::filesystem::path& file, std::string_view start_line,
                     std::string* error) {
  std::error_code ignored;
  // For a missing file, file_size returns the largest value, so the rename is tried as well and
  // its failure ignored.
  if (std::filesystem::file_size(file, ignored) > kMaxLogBytes) {
    std::filesystem::rename(file, file.string() + ".1", ignored);
  }
  // Duplicated before the redirection, which would otherwise lose the only way to the original
  // standard error.
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (!RedirectStandardError(file, error)) {
    if (saved >= 0) ::close(saved);
    return false;
  }
  original_stderr_ = saved;
  original_is_null_ = saved < 0 || IsDevNull(saved);
  // Set before Write, which takes an empty file_ to mean a log on standard error.
  file_ = file;
  g_current = this;
  Write("start", start_line);
  return true;
}

void ServerLog::OpenStandardError(std::string_view start_line) {
  file_.clear();
  original_is_null_ = true;  // the lines are on standard error already
  journal_ = std::getenv("JOURNAL_STREAM") != nullptr;
  g_current = this;
  Write("start", start_line);
}

ServerLog* ServerLog::Current() { return g_current; }

std::vector<std::string> ServerLog::RecentErrors(pid_t pid) const {
  return file_.empty() ? kept_errors_ : RecentLogErrors(file_, pid);
}

std::string ServerLog::Target() const {
  if (!file_.empty()) return file_.string();
  return journal_ ? "the journal (journalctl --user -u ovra.service)" : "standard error";
}

void ServerLog::Status(std::string_view line) { Write("status", line); }

void ServerLog::Error(std::string_view line) {
  Write("error", line);
  if (file_.empty()) {
    kept_errors_.emplace_back(line);
    // A sixth line pushes out the oldest.
    if (kept_errors_.size() > kRecentErrorLines) kept_errors_.erase(kept_errors_.begin());
    return;
  }
  if (!original_is_null_) WriteAll(original_stderr_, "ovraSDK: " + std::string(line) + "\n");
}

void ServerLog::Write(std::string_view tag, std::string_view line) {
  if (file_.empty()) {
    // The journal reads the priority from the very front of the line, hence "<3>[error] ...".
    const std::string priority = !journal_ ? "" : tag == "error" ? "<3>" : "<6>";
    WriteAll(STDERR_FILENO, priority + "[" + std::string(tag) + "] " + std::string(line) + "\n");
    return;
  }
  RotateIfFull();
  WriteAll(STDERR_FILENO, Timestamp() + " [" + std::string(tag) + "] " + std::string(line) + "\n");
}

void ServerLog::RotateIfFull() {
  struct stat info {};
  // Measures the open descriptor, so output that components wrote counts too. A file of exactly
  // kMaxLogBytes is still kept.
  if (fstat(STDERR_FILENO, &info) != 0 ||
      static_cast<std::uintmax_t>(info.st_size) <= kMaxLogBytes) {
    return;
  }
  std::error_code ignored;
  // Standard error follows the renamed file until it is redirected; if the new file cannot be
  // opened, lines keep going to the old one.
  std::filesystem::rename(file_, file_.string() + ".1", ignored);
  RedirectStandardError(file_, nullptr);
}

std::vector<std::string> RecentLogErrors(const std::filesystem::path& file, pid_t pid,
                                         std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // The tail is enough: a run's recent errors are near the end.
  constexpr std::streamoff kTail = 64 * 1024;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(size > kTail ? size - kTail : 0);
  // A section runs from a [start] line to the next; another server (one that
  // lost the race for the socket, say) may have written one in between.
  const std::string own_start = "pid " + std::to_string(pid) + ",";
  bool own = false;
  std::vector<std::string> errors;
  std::string line;
  if (size > kTail) std::getline(in, line);  // a partial first line
  while (std::getline(in, line)) {
    // "<date> <time> [tag] text" for the server's own lines.
    const std::size_t open = line.find(" [");
    const std::size_t close = open == std::string::npos ? open : line.find("] ", open);
    // In "<23 characters> [start] pid 42, ..." open is 23 and close is 30, so the tag is the 5
    // characters from 25 and the text begins at 32.
    const bool tagged = open == 23 && close != std::string::npos;
    const std::string tag = tagged ? line.substr(open + 2, close - open - 2) : std::string();
    if (tag == "start") {
      own = line.compare(close + 2, own_start.size(), own_start) == 0;
      // An earlier server may have had the same pid; its errors are dropped.
      if (own) errors.clear();
    } else if (!own) {
      continue;
    } else if (tag == "error") {
      // Status lines match neither branch and are left out.
      errors.push_back(line.substr(close + 2));
    } else if (!tagged && !line.empty()) {
      errors.push_back(line);
    }
  }
  // With 7 errors and a count of 5, the first 2 go.
  if (errors.size() > count)
    errors.erase(errors.begin(), errors.end() - static_cast<std::ptrdiff_t>(count));
  return errors;
}

void ReportServerError(std::string_view line) {
  if (ServerLog* log = ServerLog::Current()) {
    log->Error(line);
  } else {
    // The length is passed because a string_view need not end in a null character.
    std::fprintf(stderr, "ovraSDK: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

}  // namespace ovra
