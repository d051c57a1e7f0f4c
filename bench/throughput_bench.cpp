// Calls per second for 1 to 16 client processes, the server on a CPU of its
// own and the clients on the others, and the server's and the clients' CPU
// time per call. The server is measured with clients as configured (they spin
// for their replies by default) and with clients that do not spin
// (OVRA_CLIENT_SPIN_US=0). With --baseline-server PATH, another server
// executable (an older build, say) is measured in the same run with clients
// that do not spin, for a before and after of the whole system; curves are
// measured in turn. The last point holds idle connections open beside the
// busy ones, for what a wake-up of the server costs per connection it has.
//
//   throughput_bench [--quick] [--baseline-server PATH]
#include <cstdio>
#include <cstdlib>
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
  std::vector<double> client_cpu_per_call;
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
      if (FAILED(
              rpc::ClientConnection::Connect(rpc::DefaultSocketPath(), {}, &connection, &error))) {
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
    curve->client_cpu_per_call.push_back(throughput.client_cpu_ns_per_call);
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
  std::printf(
      "calls/s of ConnectedDisplays.DisplayID, server on CPU %d, clients on %zu other CPUs\n",
      server_cpu, client_cpus.size());

  // A server executable and the clients' spin setting (null: as this process has it).
  struct Measured {
    std::string name, executable;
    const char* spin_us;
    Curve curve;
  };
  const char* inherited = std::getenv("OVRA_CLIENT_SPIN_US");
  const std::string spin_setting = inherited ? inherited : "";
  std::vector<Measured> servers = {
      {"server", ServerExecutable(), inherited ? spin_setting.c_str() : nullptr, {}},
      {"nospin", ServerExecutable(), "0", {}}};
  if (!baseline.empty()) servers.push_back({"baseline", baseline, "0", {}});
  // In turn, twice, the second pass in the other order, so none always runs first.
  const int passes = 2;
  std::vector<std::vector<Curve>> runs(servers.size());
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t k = 0; k < servers.size(); ++k) {
      const std::size_t index = pass % 2 ? servers.size() - 1 - k : k;
      const Measured& server = servers[index];
      if (!installation.Register(server.executable)) {
        std::fprintf(stderr, "cannot register %s\n", server.executable.c_str());
        return 1;
      }
      // The workers inherit it.
      if (server.spin_us)
        ::setenv("OVRA_CLIENT_SPIN_US", server.spin_us, 1);
      else
        ::unsetenv("OVRA_CLIENT_SPIN_US");
      Curve curve;
      if (!MeasureCurve(points, seconds, server_cpu, client_cpus, &curve)) return 1;
      runs[index].push_back(std::move(curve));
    }
  }
  installation.ShutDownServer();
  std::printf("  %-10s", "clients");
  for (const Measured& server : servers)
    std::printf("  %10s calls/s  server/call  clients/call", server.name.c_str());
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
      const Curve* best = &runs[k].front();
      for (const Curve& curve : runs[k]) {
        if (curve.calls_per_second[c] > best->calls_per_second[c]) best = &curve;
      }
      Curve& kept = servers[k].curve;
      kept.calls_per_second.push_back(best->calls_per_second[c]);
      kept.cpu_per_call.push_back(best->cpu_per_call[c]);
      kept.client_cpu_per_call.push_back(best->client_cpu_per_call[c]);
      std::printf("  %18.0f  %11s  %12s", kept.calls_per_second[c],
                  FormatDuration(kept.cpu_per_call[c]).c_str(),
                  FormatDuration(kept.client_cpu_per_call[c]).c_str());
    }
    std::printf("\n");
  }
  for (const Measured& server : servers) {
    for (std::size_t c = 0; c < points.size(); ++c) {
      const std::string suffix = "_" + label(points[c], "_");
      PrintResult(server.name + "_calls_per_second" + suffix, server.curve.calls_per_second[c],
                  "calls/s");
      PrintResult(server.name + "_cpu_per_call" + suffix, server.curve.cpu_per_call[c] / 1e3, "us");
      PrintResult(server.name + "_client_cpu_per_call" + suffix,
                  server.curve.client_cpu_per_call[c] / 1e3, "us");
    }
  }
  // Saturation: the point with the most calls per second, of those without
  // idle connections.
  auto saturated = [&](const Curve& curve) {
    std::size_t best = 0;
    for (std::size_t c = 1; c < points.size(); ++c) {
      if (points[c].idle == 0 && curve.calls_per_second[c] > curve.calls_per_second[best]) best = c;
    }
    return best;
  };
  std::vector<std::size_t> at(servers.size());
  for (std::size_t k = 0; k < servers.size(); ++k) {
    const Measured& server = servers[k];
    at[k] = saturated(server.curve);
    const std::string prefix = k == 0 ? std::string("server") : server.name;
    PrintResult(prefix + "_cpu_per_call_saturated", server.curve.cpu_per_call[at[k]] / 1e3, "us");
    PrintResult(prefix + "_client_cpu_per_call_saturated",
                server.curve.client_cpu_per_call[at[k]] / 1e3, "us");
    std::printf(
        "  at saturation, %-8s %s clients: %.0f calls/s, server %s per call, clients %s per call\n",
        server.name.c_str(), label(points[at[k]], "+").c_str(),
        server.curve.calls_per_second[at[k]],
        FormatDuration(server.curve.cpu_per_call[at[k]]).c_str(),
        FormatDuration(server.curve.client_cpu_per_call[at[k]]).c_str());
  }
  const double now = servers[0].curve.cpu_per_call[at[0]];
  const double still = servers[1].curve.cpu_per_call[at[1]];
  std::printf("  server CPU per call at saturation, spinning clients / clients that block: %.2f\n",
              now / still);
  if (servers.size() > 2) {
    const double before = servers[2].curve.cpu_per_call[at[2]];
    std::printf(
        "  server CPU per call at saturation: %s now, %s before (ratio %.2f; the server alone "
        "%.2f)\n",
        FormatDuration(now).c_str(), FormatDuration(before).c_str(), now / before, still / before);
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
