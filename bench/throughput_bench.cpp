// Calls per second for 1 to 16 client processes, the server on a CPU of its
// own and the clients on the others, and the server's CPU time per call. With
// --baseline-server PATH, another server executable (an older build, say) is
// measured in the same run, curve by curve in turn, for a before and after.
// The last point holds idle connections open beside the busy ones, for what a
// wake-up of the server costs per connection it has.
//
//   throughput_bench [--quick] [--baseline-server PATH]
#include <cstdio>
#include <memory>
#include <string>

#include "bench_support.h"
#include "rpc/local_server_endpoint.h"
#include "throughput.h"

namespace ovra::bench {
namespace {

// Client processes calling, and connections open beside them that do nothing.
struct Point {
  int clients;
  int idle;
};

struct Curve {
  std::vector<double> calls_per_second;
  std::vector<double> cpu_per_call;
};

bool MeasureCurve(const std::vector<Point>& points, double seconds, int server_cpu,
                  const std::vector<int>& client_cpus, Curve* curve) {
  PropertyTarget target;  // starts the server
  std::string error;
  if (!OpenPropertyTarget(&target, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  const pid_t server = RunningServerPid();
  if (server_cpu >= 0 && !PinToCpu(server, server_cpu)) {
    std::fprintf(stderr, "cannot pin the server to CPU %d\n", server_cpu);
    return false;
  }
  for (const Point& point : points) {
    std::vector<std::unique_ptr<rpc::ClientConnection>> idle(static_cast<std::size_t>(point.idle));
    for (auto& connection : idle) {
      if (FAILED(rpc::ClientConnection::Connect(rpc::DefaultSocketPath(), {}, &connection, &error))) {
        std::fprintf(stderr, "an idle connection: %s\n", error.c_str());
        return false;
      }
    }
    const Throughput throughput = MeasureThroughput(point.clients, seconds, server, client_cpus);
    if (throughput.calls_per_second < 0) {
      std::fprintf(stderr, "the run with %d clients failed\n", point.clients);
      return false;
    }
    curve->calls_per_second.push_back(throughput.calls_per_second);
    curve->cpu_per_call.push_back(throughput.server_cpu_ns_per_call);
  }
  return true;
}

int Run(const Flags& flags) {
  std::string baseline;
  for (std::size_t i = 0; i + 1 < flags.rest.size(); ++i) {
    if (flags.rest[i] == "--baseline-server") baseline = flags.rest[i + 1];
  }
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<int> cpus = AllowedCpus();
  // The server alone on the first CPU, the clients on the rest; with fewer
  // than 3 CPUs everything shares.
  const int server_cpu = cpus.size() >= 3 ? cpus.front() : -1;
  const std::vector<int> client_cpus =
      cpus.size() >= 3 ? std::vector<int>(cpus.begin() + 1, cpus.end()) : std::vector<int>();
  const std::vector<Point> points = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {12, 0}, {16, 0}, {16, 200}};
  const double seconds = flags.quick ? 0.5 : 1.5;
  std::printf("calls/s of ConnectedDisplays.DisplayID, server on CPU %d, clients on %zu other CPUs\n",
              server_cpu, client_cpus.size());

  struct Measured {
    std::string name, executable;
    Curve curve;
  };
  std::vector<Measured> servers = {{"server", ServerExecutable(), {}}};
  if (!baseline.empty()) servers.push_back({"baseline", baseline, {}});
  // In turn, twice each when there are two, so neither always runs first.
  const int passes = servers.size() > 1 ? 2 : 1;
  std::vector<Curve> runs[2];
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t k = 0; k < servers.size(); ++k) {
      const std::size_t index = pass % 2 ? servers.size() - 1 - k : k;
      if (!installation.Register(servers[index].executable)) {
        std::fprintf(stderr, "cannot register %s\n", servers[index].executable.c_str());
        return 1;
      }
      Curve curve;
      if (!MeasureCurve(points, seconds, server_cpu, client_cpus, &curve)) return 1;
      runs[index].push_back(std::move(curve));
    }
  }
  installation.ShutDownServer();
  std::printf("  %-10s", "clients");
  for (const Measured& server : servers) std::printf("  %12s calls/s  CPU/call", server.name.c_str());
  std::printf("\n");
  auto label = [&](const Point& point, const char* between) {
    std::string text = std::to_string(point.clients);
    if (point.idle > 0) text += between + std::to_string(point.idle) + "idle";
    return text;
  };
  for (std::size_t c = 0; c < points.size(); ++c) {
    std::printf("  %-10s", label(points[c], "+").c_str());
    for (std::size_t k = 0; k < servers.size(); ++k) {
      // The better of the passes: interference only ever slows a run down.
      double calls = 0;
      double cpu = 0;
      for (const Curve& curve : runs[k]) {
        if (curve.calls_per_second[c] > calls) {
          calls = curve.calls_per_second[c];
          cpu = curve.cpu_per_call[c];
        }
      }
      servers[k].curve.calls_per_second.push_back(calls);
      servers[k].curve.cpu_per_call.push_back(cpu);
      std::printf("  %20.0f  %8s", calls, FormatDuration(cpu).c_str());
    }
    std::printf("\n");
  }
  for (const Measured& server : servers) {
    for (std::size_t c = 0; c < points.size(); ++c) {
      const std::string suffix = "_" + label(points[c], "_");
      PrintResult(server.name + "_calls_per_second" + suffix, server.curve.calls_per_second[c], "calls/s");
      PrintResult(server.name + "_cpu_per_call" + suffix, server.curve.cpu_per_call[c] / 1e3, "us");
    }
  }
  // Saturation: the run with the most calls per second, of those without idle
  // connections; its CPU per call.
  auto saturated = [&](const Curve& curve) {
    std::size_t best = 0;
    for (std::size_t c = 1; c < points.size(); ++c) {
      if (points[c].idle == 0 && curve.calls_per_second[c] > curve.calls_per_second[best]) best = c;
    }
    return curve.cpu_per_call[best];
  };
  const double now = saturated(servers[0].curve);
  PrintResult("server_cpu_per_call_saturated", now / 1e3, "us");
  if (servers.size() > 1) {
    const double before = saturated(servers[1].curve);
    PrintResult("baseline_cpu_per_call_saturated", before / 1e3, "us");
    std::printf("  CPU per call at saturation: %s now, %s before (ratio %.2f)\n", FormatDuration(now).c_str(),
                FormatDuration(before).c_str(), now / before);
    PrintGoal("server_cpu_per_call_saturated_ratio", now / before, 0.5);
  }
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) {
  if (ovra::bench::IsWorkerCommand(argc, argv)) return ovra::bench::RunWorker(argc, argv);
  return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv));
}
