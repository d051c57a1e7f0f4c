// Finding, starting and connecting to the local server.
#include "rpc/activation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "com/component_trust.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "rpc/local_server_endpoint.h"

extern char** environ;

namespace ovra::rpc {

namespace {

// A starting server listens within a few milliseconds: retry soon, then back
// off a little. A refused connect costs microseconds, a late one up to the
// whole interval of the start, so the interval stays short.
constexpr auto kFirstRetry = std::chrono::microseconds(100);
constexpr auto kLongestRetry = std::chrono::microseconds(500);
// While the started server can still say that it listens, connecting is tried
// this seldom, for a server that never says.
constexpr auto kReadinessFallback = std::chrono::milliseconds(5);
// The started server's end of the readiness socket.
constexpr int kReadinessFd = 3;
// How long the loser of a start race is waited for.
constexpr auto kLoserPoll = std::chrono::microseconds(20000);
// A server that refuses for load is asked again less often.
constexpr auto kBusyRetry = std::chrono::milliseconds(50);
constexpr int kConnectTimeoutMs = 2000;
// The exit status of a server that found another one holding the socket.
constexpr int kLostRaceExitStatus = kServerAlreadyListening & 0xFF;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// True when nobody holds the server's lock file: no server runs or starts.
bool NobodyServes(const std::string& socket_path) {
  int fd = open((socket_path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// An open descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The client's environment with the readiness variable naming kReadinessFd
// (or without it, when there is no readiness socket).
std::vector<std::string> ServerEnvironment(bool readiness) {
  const std::string prefix = std::string(kReadinessVariable) + "=";
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) variables.emplace_back(*entry);
  }
  if (readiness) variables.push_back(prefix + std::to_string(kReadinessFd));
  return variables;
}

// Starts the server; *ready is the client's end of its readiness socket, or
// invalid when none could be made (the server is then only polled for).
HRESULT Spawn(const std::string& executable, pid_t* pid, Descriptor* ready, std::string* error) {
  if (executable.empty() || executable.front() != '/') {
    SetError(error, "the registered server \"" + executable + "\" is not an absolute path");
    return CO_E_SERVER_EXEC_FAILURE;
  }
  // It runs with all of the user's rights: only a file nobody else could have changed.
  std::string distrust;
  if (const HRESULT trust = CheckServerExecutableTrust(executable, &distrust); FAILED(trust)) {
    SetError(error, distrust);
    return trust;
  }
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0 && pair[1] <= kReadinessFd) {
    // dup2 onto itself would leave it close-on-exec.
    const int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, kReadinessFd + 1);
    close(pair[1]);
    pair[1] = moved;
    if (moved < 0) {
      close(pair[0]);
      pair[0] = -1;
    }
  }
  Descriptor own_end(pair[0]);
  Descriptor server_end(pair[1]);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // First, while the client's descriptors are where they were.
  if (server_end.valid())
    posix_spawn_file_actions_adddup2(&actions, server_end.get(), kReadinessFd);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing else of the client's: a pipe it holds must not stay open for as
  // long as the server runs.
  posix_spawn_file_actions_addclosefrom_np(&actions, server_end.valid() ? kReadinessFd + 1 : 3);
  // Its own session, default signal handling and an empty signal mask, so
  // nothing of the client's terminal or signal state reaches the server.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string embedding = "-Embedding";
  std::string program = executable;
  char* argv[] = {program.data(), embedding.data(), nullptr};
  std::vector<std::string> variables = ServerEnvironment(server_end.valid());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int failed = posix_spawn(pid, executable.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    SetError(error, "cannot start " + executable + ": " + std::strerror(failed));
    return CO_E_SERVER_EXEC_FAILURE;
  }
  *ready = std::move(own_end);
  return S_OK;
}

// Waits at most `limit` for the started server to say it listens or to drop
// its readiness socket (it ended, or gave way to another server). Either
// answer is the last: the socket is closed then.
void WaitForReadiness(Descriptor* ready, std::chrono::steady_clock::duration limit) {
  const auto ns = std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count(), 0);
  const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd entry{ready->get(), POLLIN, 0};
  const int n = ppoll(&entry, 1, &timeout, nullptr);
  if (n == 0 || (n < 0 && errno == EINTR)) return;
  char byte = 0;
  if (n > 0 && recv(ready->get(), &byte, 1, MSG_DONTWAIT) < 0 &&
      (errno == EAGAIN || errno == EINTR))
    return;
  // The byte, the end, or a socket that fails: polling for the server is left.
  ready->Reset();
}

// Where a server that failed to start says why.
std::string LogHint() {
  const std::filesystem::path log = ServerLogFile();
  return log.empty() ? std::string() : "; its log is " + log.string();
}

// What a failed connection attempt says about the server.
enum class Attempt {
  kNobody,  // no server there: start one
  kBusy,    // a server is there but refuses for load or does not answer: wait for it
  kFinal,   // a refusal that waiting will not change
};

Attempt Classify(HRESULT hr) {
  if (hr == RPC_E_ACCESS_DENIED || hr == RPC_E_VERSION_MISMATCH || hr == E_INVALIDARG)
    return Attempt::kFinal;
  if (hr == kServerTooBusy || hr == RPC_E_TIMEOUT) return Attempt::kBusy;
  return Attempt::kNobody;
}

}  // namespace

HRESULT FindLocalServerExecutable(REFCLSID clsid, std::string* executable, std::string* error) {
  const std::string key_path = "CLSID\\" + FormatGuid(clsid) + "\\LocalServer32";
  RegistryKey key;
  LONG status = key.Open(HKEY_CLASSES_ROOT, key_path);
  if (status == ERROR_SUCCESS) status = key.GetString("ServerExecutable", executable);
  if (status == ERROR_BADDB || status == ERROR_CANTREAD) {
    // Not "not registered": the store itself cannot be read.
    SetError(error, LastRegistryError());
    return HRESULT_FROM_WIN32(status);
  }
  if (status != ERROR_SUCCESS || executable->empty()) {
    SetError(error, "class " + FormatGuid(clsid) +
                        " has no local server registered; register the server for this user "
                        "with 'ovraSDK /RegServerPerUser'");
    return REGDB_E_CLASSNOTREG;
  }
  return S_OK;
}

HRESULT ConnectToLocalServer(const std::string& executable, const ActivationOptions& options,
                             std::unique_ptr<ClientConnection>* connection, std::string* error) {
  std::string socket_path = options.socket_path;
  if (socket_path.empty()) {
    socket_path = DefaultSocketPath(error);
    if (socket_path.empty()) return CO_E_SERVER_EXEC_FAILURE;
  }
  const int start_timeout_ms = std::max(options.start_timeout_ms, 1);
  ClientOptions client = options.client;
  const int connect_timeout_ms = std::min(kConnectTimeoutMs, start_timeout_ms);
  if (client.handshake_timeout_ms < 0 || client.handshake_timeout_ms > connect_timeout_ms)
    client.handshake_timeout_ms = connect_timeout_ms;

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(start_timeout_ms);
  bool spawned = false;
  pid_t child = 0;
  Descriptor ready;
  bool child_running = false;
  int status = 0;
  auto retry = kFirstRetry;
  std::string problem;
  HRESULT hr = S_OK;
  for (;;) {
    hr = ClientConnection::Connect(socket_path, client, connection, &problem);
    if (SUCCEEDED(hr)) break;
    const Attempt attempt = Classify(hr);
    if (attempt == Attempt::kFinal) {
      SetError(error, problem);
      break;
    }
    if (attempt == Attempt::kNobody && !spawned) {
      if (executable.empty()) {
        SetError(error, "no server is running (" + problem + ")");
        return RPC_E_DISCONNECTED;
      }
      hr = Spawn(executable, &child, &ready, error);
      if (FAILED(hr)) return hr;
      spawned = child_running = true;
      continue;
    }
    if (child_running && waitpid(child, &status, WNOHANG) == child) child_running = false;
    // A child that lost the race to another server exits; that server answers
    // soon. If that one was ending instead (killed, or idle), start another.
    if (spawned && !child_running && attempt == Attempt::kNobody && NobodyServes(socket_path)) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == kLostRaceExitStatus &&
          std::chrono::steady_clock::now() < deadline) {
        spawned = false;
        continue;
      }
      SetError(error, executable + " ended (" +
                          (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                             : "signal " + std::to_string(WTERMSIG(status))) +
                          ") before it answered" + LogHint());
      return CO_E_SERVER_EXEC_FAILURE;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (attempt == Attempt::kBusy) {
        // The server is there: its own answer is the reason.
        SetError(error, problem);
      } else {
        SetError(error, (executable.empty() ? "the server" : executable) +
                            " did not answer within " + std::to_string(start_timeout_ms) + " ms (" +
                            problem + ")" + LogHint());
        hr = CO_E_SERVER_EXEC_FAILURE;
      }
      // Given up on: it must not start serving later with nobody asking.
      if (child_running) kill(child, SIGTERM);
      break;
    }
    if (attempt == Attempt::kBusy) {
      std::this_thread::sleep_for(kBusyRetry);
      continue;
    }
    if (ready.valid()) {
      WaitForReadiness(&ready,
                       std::min<std::chrono::steady_clock::duration>(
                           kReadinessFallback, deadline - std::chrono::steady_clock::now()));
      continue;
    }
    std::this_thread::sleep_for(retry);
    retry = std::min(retry * 2, kLongestRetry);
  }
  if (!spawned) return hr;
  if (SUCCEEDED(hr) && child_running && (*connection)->server_pid() != child) {
    // Our server lost the race: it exits on finding the socket taken. Waiting
    // for that keeps it from taking over later, once the winner has ended.
    while (child_running && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(child, &status, WNOHANG) == child) {
        child_running = false;
        break;
      }
      std::this_thread::sleep_for(kLoserPoll);
    }
    if (child_running) kill(child, SIGTERM);
  }
  // The server outlives this call; its exit status is collected when it ends,
  // so it never lingers as a zombie of the client.
  if (child_running) std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return hr;
}

int TakeReadinessSocket() {
  const char* value = std::getenv(kReadinessVariable);
  if (value == nullptr) return -1;
  const std::string_view text(value);
  int fd = -1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), fd);
  const bool number = failure == std::errc() && end == text.data() + text.size();
  unsetenv(kReadinessVariable);
  if (!number || fd <= STDERR_FILENO) return -1;
  int type = 0;
  socklen_t size = sizeof type;
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.pid != getppid())
    return -1;
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return -1;
  return fd;
}

void SignalReadiness(int fd) {
  if (fd < 0) return;
  const char byte = 1;
  // The client may have given up already: no SIGPIPE for that.
  (void)!send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
}

}  // namespace ovra::rpc
