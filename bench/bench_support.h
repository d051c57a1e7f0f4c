// Shared pieces of the benchmarks: sample statistics, the result lines that
// scripts/bench reads, and a temporary per-user installation of the real server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/variant.h"

namespace ovra::bench {

using Clock = std::chrono::steady_clock;

inline double NanosecondsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

struct Summary {
  std::size_t count = 0;
  double median = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
  double mean = 0;
};

// Statistics of a set of samples (nearest-rank percentiles); all zero when empty.
Summary Summarize(std::vector<double> samples);

// "12.3 us" style text for a duration in nanoseconds.
std::string FormatDuration(double ns);

// Machine-readable lines, one per figure:
//   RESULT <name> <value> <unit>
//   GOAL <name> <value> <limit> met|missed
// A goal is met when value <= limit.
void PrintResult(std::string_view name, double value, std::string_view unit);
bool PrintGoal(std::string_view name, double value, double limit);
// The median and p99 of a summary as two RESULT lines (<name>_median, <name>_p99), in us.
void PrintSummary(std::string_view name, const Summary& summary);

// What the process may run on: "pinned to CPU 1" or "unpinned (15 CPUs)".
std::string AffinityText();

// Command-line flags shared by the benchmarks.
struct Flags {
  bool quick = false;
  long count = -1;  // --count N: the benchmark's main iteration count; -1 for its default
  std::vector<std::string> rest;
};
Flags ParseFlags(int argc, char** argv);

// A temporary OVRA_HOME and OVRA_RUNTIME_DIR (mode 0700) exported to this
// process and the ones it starts, the real server registered per user in
// them, the registry store open and local-server activation installed. The
// first CoCreateInstance(..., CLSCTX_LOCAL_SERVER, ...) starts the server.
class ServerInstallation {
 public:
  ServerInstallation() = default;
  ~ServerInstallation();
  ServerInstallation(const ServerInstallation&) = delete;
  ServerInstallation& operator=(const ServerInstallation&) = delete;

  // False with *error set when a step failed.
  bool Create(std::string* error);
  // Ends the running server, if any, and waits until its process is gone.
  void ShutDownServer();
  // Ends the running server and registers another executable in its place.
  bool Register(const std::string& executable);

  const std::string& home() const { return home_; }
  const std::string& runtime_dir() const { return runtime_; }

 private:
  std::string home_;
  std::string runtime_;
  bool joined_ = false;
};

// For a process started by one that made the installation (the environment
// names it): opens its registry store and installs activation.
bool JoinInstallation(std::string* error);
void LeaveInstallation();

// The pid of the running server (from the handshake), 0 when none runs.
pid_t RunningServerPid();
// VmRSS of a process in KiB, -1 when it cannot be read.
long ReadVmRssKiB(pid_t pid);

// The Zendor root and the object of the cheap property get the call benchmarks
// time: the first entry of Display.GetConnectedDisplays() and the DISPID of
// its DisplayID.
struct PropertyTarget {
  ComPtr<IDispatch> root;
  ComPtr<IDispatch> object;
  DISPID dispid = 0;
};
bool OpenPropertyTarget(PropertyTarget* target, std::string* error);

// Calls a member by name with the arguments in their natural order.
HRESULT CallByName(IDispatch* object, std::string_view name, WORD flags, std::vector<Variant> args,
                   VARIANT* result);

// One remote property get; S_OK when the value came back.
HRESULT GetProperty(IDispatch* object, DISPID dispid, VARIANT* value);

// The executable of the server and of the benchmarks' helpers.
std::string ServerExecutable();
// Runs a program with one argument; its exit status, or -1.
int RunProgram(const std::string& executable, const std::string& argument);

// Starts a program the way the activation starts the server: its own
// session, default signals, standard streams on /dev/null; with a
// `ready_fd`, that descriptor becomes its descriptor 3.
bool SpawnDetached(const std::vector<std::string>& arguments, pid_t* pid, int ready_fd = -1);
// The frame of a CreateInstance(Zendor) request and the size of its reply.
struct CreateFrames {
  std::vector<std::uint8_t> request;
  std::size_t reply_size = 0;
};
CreateFrames MakeCreateFrames();
// Writes the request on a connected socket and reads its whole reply: false
// when either falls short.
bool ExchangeCreateFrames(int fd, const CreateFrames& frames);

// A connected Unix stream socket, or -1.
int ConnectUnix(const std::string& path);
// Runs a program to its end with stdout on /dev/null and `environment` as its
// environment; spawn to exit in ns, or -1 when it failed.
double TimeProgram(const std::vector<std::string>& arguments, char** environment);
// The process environment with NAME=value set (added or replaced).
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);

}  // namespace ovra::bench
