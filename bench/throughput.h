// Client processes calling the running server at once, for calls per second,
// and the CPU accounting of a process (/proc/PID/schedstat and sched).
#pragma once

#include <sys/types.h>

#include <vector>

namespace ovra::bench {

// Time a process has spent on a CPU, in ns (kernel time included), or -1.
double CpuTimeNs(pid_t pid);
// How often the scheduler moved a process to another CPU, or -1.
double Migrations(pid_t pid);

struct Throughput {
  double calls_per_second = -1;
  double server_cpu_ns_per_call = -1;
  // The clients' CPU time over the same window, all of them together.
  double client_cpu_ns_per_call = -1;
};

// `clients` processes (this executable with --worker), each with its own
// connection, calling for `seconds` at once. With cpus not empty, client i is
// pinned to cpus[i % size]. calls_per_second < 0 when a worker failed.
Throughput MeasureThroughput(int clients, double seconds, pid_t server,
                             const std::vector<int>& cpus = {});

// A benchmark's main hands "--worker SECONDS CPU" to RunWorker.
bool IsWorkerCommand(int argc, char** argv);
int RunWorker(int argc, char** argv);

// Pins a process (0: this one) to one CPU; false when the kernel refused.
bool PinToCpu(pid_t pid, int cpu);
// The CPUs this process may run on.
std::vector<int> AllowedCpus();

}  // namespace ovra::bench
