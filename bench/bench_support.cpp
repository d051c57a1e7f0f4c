// Statistics, result lines and the temporary server installation of the benchmarks.
#include "bench_support.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "api/classes.h"
#include "api/type_library.h"
#include "com/bstr.h"
#include "com/class_registry.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "platform/registry.h"
#include "rpc/client.h"
#include "rpc/messages.h"

// Turns raw timings into summary figures and result lines, starts and times helper programs, and
// sets up a throwaway server installation for benchmarks to run against. Durations travel as
// doubles in nanoseconds and become microseconds only when printed, with -1 for a failed timing.
// The installation is shared through the process environment: Create sets the variables first, the
// spawned registration command inherits them, and JoinInstallation reads them back to open the
// registry store and install activation. Teardown runs the other way round, with the server
// stopped before the store is closed and the directories are removed.
extern char** environ;

namespace ovra::bench {

// Takes the samples by value because it sorts them; the caller's order is left alone.
Summary Summarize(std::vector<double> samples) {
  Summary summary;
  // Past this return n is at least 1, which front(), back(), the division for the mean and the
  // clamp bounds below all rely on.
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  auto rank = [&](double fraction) {
    // Nearest rank: the smallest sample with at least `fraction` of them at or below it.
    std::size_t index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(n)));
    // The rank counts from 1, the vector from 0. With 12 samples the median has rank ceil(6.0) = 6
    // and is samples[5], a measured value and not an average of two; with 5 it has rank ceil(2.5)
    // = 3. Below 100 samples the p99 rank rounds up to n, so p99 equals the maximum.
    return samples[std::clamp<std::size_t>(index, 1, n) - 1];
  };
  summary.count = n;
  summary.median = rank(0.5);
  summary.p99 = rank(0.99);
  summary.min = samples.front();
  summary.max = samples.back();
  summary.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(n);
  return summary;
}

// The unit is chosen before rounding: 1500000 ns gives "1.50 ms", while 999999 ns is still below
// the limit and gives "1000.0 us".
std::string FormatDuration(double ns) {
  char text[64];
  if (ns >= 1e9)
    std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
  else if (ns >= 1e6)
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  else
    std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
  return text;
}

void PrintResult(std::string_view name, double value, std::string_view unit) {
  // A string_view need not end in a zero byte, so the lengths are passed through %.*s.
  std::printf("RESULT %.*s %.3f %.*s\n", static_cast<int>(name.size()), name.data(), value,
              static_cast<int>(unit.size()), unit.data());
  // Flushed per line, so that a reader on a pipe has each figure even if the benchmark dies later.
  std::fflush(stdout);
}

bool PrintGoal(std::string_view name, double value, double limit) {
  // A NaN ratio, such as 0/0, compares false and is reported as missed.
  const bool met = value <= limit;
  std::printf("GOAL %.*s %.3f %.3f %s\n", static_cast<int>(name.size()), name.data(), value, limit,
              met ? "met" : "missed");
  std::fflush(stdout);
  return met;
}

void PrintSummary(std::string_view name, const Summary& summary) {
  PrintResult(std::string(name) + "_median", summary.median / 1e3, "us");
  PrintResult(std::string(name) + "_p99", summary.p99 / 1e3, "us");
}

std::string AffinityText() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails, for one, when the kernel's CPU mask is larger than cpu_set_t; the text then says so and
  // the benchmark goes on.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "affinity unknown";
  const int count = CPU_COUNT(&set);
  if (count == 1) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) return "pinned to CPU " + std::to_string(cpu);
  }
  return "unpinned (" + std::to_string(count) + " CPUs)";
}

Flags ParseFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      // A --count with no value after it fails this test and ends up in rest.
      flags.quick = true;
    } else if (arg == "--count" && i + 1 < argc) {
      // The increment consumes the value, so the loop does not see it again. Text that is no
      // number gives 0, which the cold-start benchmarks treat like the default of -1.
      flags.count = std::strtol(argv[++i], nullptr, 10);
    } else {
      flags.rest.emplace_back(arg);
    }
  }
  return flags;
}

int RunProgram(const std::string& executable, const std::string& argument) {
  // argv needs writable char pointers, hence the copies. The child inherits the standard streams
  // and the current environment, which is how a registration command sees the temporary OVRA_HOME.
  std::string program = executable;
  std::string arg = argument;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  // An end by signal has no exit status and counts as -1, the same as a failed spawn.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The caller owns the child and has to wait for *pid, which is set only on success. The arguments
// must not be empty: the first one is the path, used without a PATH search.
bool SpawnDetached(const std::vector<std::string>& arguments, pid_t* pid, int ready_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child runs these actions in order, so ready_fd must be above 2 or the opens before would
  // have replaced it. The duplicate at 3 carries no close-on-exec flag and survives the exec, even
  // if ready_fd itself does not.
  if (ready_fd >= 0) posix_spawn_file_actions_adddup2(&actions, ready_fd, 3);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The mask and the default set take effect only with their flags given here. The new session
  // keeps terminal signals such as Ctrl+C from reaching the child along with the benchmark.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  // The pointers refer into copies, which must neither change nor go away until posix_spawn has
  // returned.
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int failed = posix_spawn(pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0;
}

CreateFrames MakeCreateFrames() {
  CreateFrames frames;
  std::vector<std::uint8_t> payload;
  rpc::EncodeMessage(rpc::CreateInstanceRequest{FindClassInfo("Zendor")->clsid, IDispatch::kIid},
                     nullptr, &payload);
  frames.request = rpc::EncodeFrame(rpc::MessageType::kCreateInstance, 1, payload);
  // This reply is encoded only to learn its length; its contents are never sent. The size covers
  // header and payload, because ExchangeCreateFrames counts raw bytes from the socket.
  std::vector<std::uint8_t> reply;
  rpc::EncodeMessage(rpc::ReferenceReply{S_OK, 1}, nullptr, &reply);
  frames.reply_size = reply.size() + rpc::kFrameHeaderSize;
  return frames;
}

// Checks only the number of bytes, not what the reply says. A short write counts as a failure and
// is not resumed.
bool ExchangeCreateFrames(int fd, const CreateFrames& frames) {
  if (::write(fd, frames.request.data(), frames.request.size()) !=
      static_cast<ssize_t>(frames.request.size()))
    return false;
  std::vector<unsigned char> reply(frames.reply_size);
  std::size_t got = 0;
  // A stream socket may hand over the reply in pieces, so reading goes on until the full size is
  // there. A read of 0 means the peer closed early.
  while (got < reply.size()) {
    const ssize_t n = ::read(fd, reply.data() + got, reply.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes a new socket for each try and closes it on failure, so callers can retry in a tight loop
// without running out of descriptors. The caller closes the returned one.
int ConnectUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

double TimeProgram(const std::vector<std::string>& arguments, char** environment) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The clock starts after the argument list and file actions are built, so only spawn, run and
  // exit are measured.
  const auto start = Clock::now();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  // A non-zero exit gives -1 too, so a program that fails early cannot pass for a fast one.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return NanosecondsBetween(start, Clock::now());
}

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> environment;
  const std::string prefix = name + "=";
  for (char** entry = environ; *entry; ++entry) {
    // The prefix includes the equals sign, so setting OVRA_HOME drops "OVRA_HOME=..." but keeps a
    // longer name such as "OVRA_HOME_X=...".
    if (std::string_view(*entry).substr(0, prefix.size()) != prefix)
      environment.emplace_back(*entry);
  }
  environment.push_back(prefix + value);
  return environment;
}

namespace {

// The name must end in XXXXXX, which mkdtemp overwrites in place with the unique part. Empty when
// the directory cannot be made.
std::string MakeTempDirectory(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string();
  if (!::mkdtemp(pattern.data())) return {};
  ::chmod(pattern.c_str(), 0700);
  return pattern;
}

// Runs the server with one argument; its exit status, or -1.
int RunServerCommand(const std::string& argument) {
  return RunProgram(ServerExecutable(), argument);
}

// Signal 0 only tests for existence. A process that has ended but is not yet reaped still exists
// here, and EPERM also means that it is there.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

HRESULT CallByName(IDispatch* object, std::string_view name, WORD flags, std::vector<Variant> args,
                   VARIANT* result) {
  std::u16string wide = Utf16FromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  DISPID dispid = 0;
  HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed;
  // IDispatch expects the arguments last to first: (a, b) is passed as {b, a}. These are shallow
  // copies; args keeps ownership and stays alive until Invoke has returned.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->Get());
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                        nullptr);
}

std::string ServerExecutable() {
  if (const char* path = std::getenv("OVRA_BENCH_SERVER")) return path;
  return OVRA_SERVER_EXECUTABLE;
}

bool JoinInstallation(std::string* error) {
  const char* home = std::getenv("OVRA_HOME");
  if (!home) {
    *error = "OVRA_HOME is not set";
    return false;
  }
  // The store is opened before activation is installed, and LeaveInstallation undoes the two in
  // reverse order. When this fails, activation has not been installed.
  if (OpenRegistryStore(std::filesystem::path(home) / "registry.db") != ERROR_SUCCESS) {
    *error = std::string("cannot open the registry store under ") + home;
    return false;
  }
  OvraSdkTypeLibrary();
  rpc::InstallLocalServerActivation();
  return true;
}

void LeaveInstallation() {
  rpc::UninstallLocalServerActivation();
  CloseRegistryStore();
}

bool ServerInstallation::Create(std::string* error) {
  home_ = MakeTempDirectory("ovra-bench-home-XXXXXX");
  runtime_ = MakeTempDirectory("ovra-bench-run-XXXXXX");
  if (home_.empty() || runtime_.empty()) {
    *error = "cannot create temporary directories";
    return false;
  }
  ::setenv("OVRA_HOME", home_.c_str(), 1);
  ::setenv("OVRA_RUNTIME_DIR", runtime_.c_str(), 1);
  ::unsetenv("OVRA_MACHINE");
  ::unsetenv("OVRA_SIM_JOURNAL");
  // Must come after the environment changes, since the child registers itself in whatever home it
  // inherits.
  if (RunServerCommand("/RegServerPerUser") != 0) {
    *error = ServerExecutable() + " /RegServerPerUser failed";
    return false;
  }
  if (!JoinInstallation(error)) return false;
  // Set last, so that after a failed Create the destructor removes the directories but does not
  // leave an installation it never joined.
  joined_ = true;
  return true;
}

bool ServerInstallation::Register(const std::string& executable) {
  // A server still running would go on answering as the old executable; once it is gone, the next
  // activation has to start a new one.
  ShutDownServer();
  return RunProgram(executable, "/RegServerPerUser") == 0;
}

void ServerInstallation::ShutDownServer() {
  rpc::ServerControl control;
  if (FAILED(rpc::ServerControl::Open(nullptr, &control))) return;
  // Read before the shutdown, while the connection can still name the process.
  const pid_t pid = control.server_pid();
  control.Shutdown(10000);
  // The activation reaps the server it started; wait until it is gone.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // The pid > 0 test matters: kill with pid 0 addresses the caller's whole process group, so the
  // benchmark itself would be killed at the deadline.
  while (pid > 0 && !ProcessGone(pid)) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "the server %d did not end after the OK command; killing it\n",
                   static_cast<int>(pid));
      ::kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ServerInstallation::~ServerInstallation() {
  if (joined_) {
    ShutDownServer();
    LeaveInstallation();
  }
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
}

pid_t RunningServerPid() {
  rpc::ServerControl control;
  if (FAILED(rpc::ServerControl::Open(nullptr, &control))) return 0;
  return control.server_pid();
}

long ReadVmRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the 6 characters of "VmRSS:"; strtol then passes over the blanks and stops at the
    // unit, so "VmRSS:   5124 kB" gives 5124.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// On failure target may be partly filled, for example with root set and object empty.
bool OpenPropertyTarget(PropertyTarget* target, std::string* error) {
  const ClassInfo* zendor = FindClassInfo("Zendor");
  HRESULT hr = CoCreateInstance(zendor->clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid,
                                target->root.PutVoid());
  if (FAILED(hr)) {
    *error = "creating Zendor: " + FormatHResult(hr) + " " + rpc::LastClientError();
    return false;
  }
  Variant display;
  hr = CallByName(target->root.Get(), "Display", DISPATCH_PROPERTYGET, {}, display.Get());
  if (FAILED(hr) || display->vt != VT_DISPATCH || !display->pdispVal) {
    *error = "Zendor.Display: " + FormatHResult(hr);
    return false;
  }
  Variant list;
  hr = CallByName(display->pdispVal, "GetConnectedDisplays", DISPATCH_METHOD, {}, list.Get());
  if (FAILED(hr) || list->vt != (VT_ARRAY | VT_DISPATCH) ||
      SafeArrayElementCount(list->parray) == 0) {
    *error = "Display.GetConnectedDisplays(): " + FormatHResult(hr) + " or no displays";
    return false;
  }
  LONG first = 0;
  IDispatch* entry = nullptr;
  if (FAILED(SafeArrayGetElement(list->parray, &first, &entry)) || !entry) {
    *error = "no first connected display";
    return false;
  }
  // SafeArrayGetElement has already added a reference for the caller, so Attach takes it over
  // without another AddRef. The object thus outlives the list, which is released on return.
  target->object = ComPtr<IDispatch>::Attach(entry);
  std::u16string name = u"DisplayID";
  LPOLESTR names[] = {name.data()};
  hr = target->object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &target->dispid);
  if (FAILED(hr)) {
    *error = "ConnectedDisplays.DisplayID: " + FormatHResult(hr);
    return false;
  }
  // One trial get, so a benchmark does not start timing a property that fails or has an unexpected
  // type.
  Variant value;
  hr = GetProperty(target->object.Get(), target->dispid, value.Get());
  if (FAILED(hr) || value->vt != VT_UI4) {
    *error = "ConnectedDisplays.DisplayID get: " + FormatHResult(hr);
    return false;
  }
  return true;
}

// Takes a DISPID resolved beforehand, so a timed loop does not include the name lookup that
// CallByName makes on every call.
HRESULT GetProperty(IDispatch* object, DISPID dispid, VARIANT* value) {
  DISPPARAMS params{};
  return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params,
                        value, nullptr, nullptr);
}

}  // namespace ovra::bench
