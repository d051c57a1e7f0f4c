// Throughput workers and CPU accounting of the benchmarks.
#include "throughput.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "com/variant.h"

// Measures how many calls per second a group of client processes gets from a running server, and
// the CPU time each call costs. The parent starts copies of its own executable, waits until each
// reports itself ready over a pipe, then releases them with one byte each and reads back their
// counts. CPU times are sampled just before the release and again once the counts are in, so
// process start-up and connecting stay outside the figures. In the child, the same code pins the
// process, connects and runs the timed loop.
extern char** environ;

namespace ovra::bench {
namespace {

// A client process of the throughput run: connects to the running server,
// says 'R' on stdout, waits for a byte on stdin, calls for `seconds` and
// prints "<calls> <elapsed ns>".
int Work(double seconds) {
  std::string error;
  if (!JoinInstallation(&error)) {
    std::fprintf(stderr, "worker: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  {
    PropertyTarget target;
    if (!OpenPropertyTarget(&target, &error)) {
      std::fprintf(stderr, "worker: %s\n", error.c_str());
      return 1;
    }
    char byte = 'R';
    if (::write(1, &byte, 1) != 1 || ::read(0, &byte, 1) != 1) return 1;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    long calls = 0;
    // The clock is read after each call, so a last call that overruns the deadline counts in both
    // the number of calls and the elapsed time.
    auto now = start;
    while (now < deadline) {
      Variant value;
      if (FAILED(GetProperty(target.object.Get(), target.dispid, value.Get()))) {
        // The counts so far are still printed; the parent learns of the failure from the non-zero
        // exit status and drops the whole run.
        status = 1;
        break;
      }
      ++calls;
      now = Clock::now();
    }
    std::printf("%ld %.0f\n", calls, NanosecondsBetween(start, now));
    // Stdout is a pipe and thus fully buffered. Flushing here delivers the result before the
    // teardown, while the parent can still read this process's CPU time.
    std::fflush(stdout);
  }
  LeaveInstallation();
  return status;
}

struct Worker {
  pid_t pid = 0;
  double cpu_ns = -1;    // its CPU time when it was told to start
  int to = -1;           // its stdin
  FILE* from = nullptr;  // its stdout
};

bool StartWorker(double seconds, int cpu, Worker* worker) {
  int in[2];
  int out[2];
  // Close-on-exec keeps later workers from inheriting the pipe ends of earlier ones; otherwise
  // closing a worker's stdin in the parent would not give it end of file. The copies made by dup2
  // on 0 and 1 do survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = "/proc/self/exe";
  std::string mode = "--worker";
  std::string duration = std::to_string(seconds);
  std::string pinned = std::to_string(cpu);
  char* argv[] = {program.data(), mode.data(), duration.data(), pinned.data(), nullptr};
  // Passing environ hands on settings such as OVRA_CLIENT_SPIN_US that the caller changed between
  // runs.
  const int failed = posix_spawn(&worker->pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (failed != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  worker->to = in[1];
  worker->from = ::fdopen(out[0], "r");
  return worker->from != nullptr;
}

}  // namespace

// The first field of its schedstat.
double CpuTimeNs(pid_t pid) {
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  if (!file) return -1;
  double ns = -1;
  if (std::fscanf(file, "%lf", &ns) != 1) ns = -1;
  std::fclose(file);
  return ns;
}

// se.nr_migrations of /proc/PID/sched.
double Migrations(pid_t pid) {
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/sched").c_str(), "r");
  if (!file) return -1;
  char line[256];
  double count = -1;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "se.nr_migrations", 16) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) count = std::strtod(colon + 1, nullptr);
      break;
    }
  }
  std::fclose(file);
  return count;
}

Throughput MeasureThroughput(int clients, double seconds, pid_t server,
                             const std::vector<int>& cpus) {
  std::vector<Worker> workers(static_cast<std::size_t>(clients));
  bool ok = true;
  for (std::size_t i = 0; i < workers.size(); ++i) {
    // -1 travels through the argument list and tells RunWorker not to pin. With 3 CPUs, client 4
    // gets cpus[1].
    const int cpu = cpus.empty() ? -1 : cpus[i % cpus.size()];
    ok = ok && StartWorker(seconds, cpu, &workers[i]);
  }
  for (Worker& worker : workers) {
    if (!ok || !worker.from) break;
    // Blocks until the worker has connected; one that exits early yields EOF, which fails the run.
    ok = std::fgetc(worker.from) == 'R';
  }
  for (Worker& worker : workers) worker.cpu_ns = CpuTimeNs(worker.pid);
  const double cpu_before = CpuTimeNs(server);
  for (Worker& worker : workers) {
    if (worker.to >= 0 && ok) ok = ::write(worker.to, "G", 1) == 1;
  }
  long total_calls = 0;
  double longest_ns = 0;
  double client_cpu_ns = 0;
  for (Worker& worker : workers) {
    long calls = 0;
    double elapsed = 0;
    if (ok && worker.from && std::fscanf(worker.from, "%ld %lf", &calls, &elapsed) == 2) {
      total_calls += calls;
      longest_ns = std::max(longest_ns, elapsed);
      // Read before it is reaped; what it does after its last call is a few microseconds.
      const double cpu_ns = CpuTimeNs(worker.pid);
      // One missing sample makes the sum -1, and it stays so, since a partial sum would look too
      // cheap.
      if (cpu_ns < 0 || worker.cpu_ns < 0 || client_cpu_ns < 0)
        client_cpu_ns = -1;
      else
        client_cpu_ns += cpu_ns - worker.cpu_ns;
    } else {
      ok = false;
    }
  }
  const double cpu_after = CpuTimeNs(server);
  for (Worker& worker : workers) {
    // A worker never released sees end of file here and exits, so the wait below can finish.
    if (worker.to >= 0) ::close(worker.to);
    if (worker.from) std::fclose(worker.from);
    int status = 0;
    if (worker.pid > 0 && (::waitpid(worker.pid, &status, 0) != worker.pid || status != 0))
      ok = false;
  }
  Throughput result;
  if (!ok || longest_ns <= 0 || total_calls == 0) return result;
  // The slowest worker sets the window: 30000 calls with a longest time of 1.5e9 ns give 20000
  // calls/s.
  result.calls_per_second = static_cast<double>(total_calls) / (longest_ns / 1e9);
  // The workers' own set-up calls fall outside the window; their start-up is not counted.
  if (cpu_before >= 0 && cpu_after >= 0)
    result.server_cpu_ns_per_call = (cpu_after - cpu_before) / static_cast<double>(total_calls);
  if (client_cpu_ns >= 0)
    result.client_cpu_ns_per_call = client_cpu_ns / static_cast<double>(total_calls);
  return result;
}

bool IsWorkerCommand(int argc, char** argv) {
  return argc == 4 && std::strcmp(argv[1], "--worker") == 0;
}

int RunWorker(int, char** argv) {
  const int cpu = std::atoi(argv[3]);
  // Pinned before connecting, so threads started later inherit the CPU mask.
  if (cpu >= 0 && !PinToCpu(0, cpu)) return 1;
  return Work(std::strtod(argv[2], nullptr));
}

bool PinToCpu(pid_t pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(pid, sizeof set, &set) == 0;
}

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

}  // namespace ovra::bench
