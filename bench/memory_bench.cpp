// Server memory under churn: the server's VmRSS after N remote create/release
// cycles of a plain object (ConnectedDisplays), against its value after the
// first 10,000.
//
//   memory_bench [--quick] [--count CYCLES]     (default 1,000,000; --quick 100,000)
#include <cstdio>

#include "api/classes.h"
#include "bench_support.h"
#include "com/class_registry.h"
#include "rpc/activation.h"
#include "rpc/client.h"

namespace ovra::bench {
namespace {

constexpr long kBaselineCycles = 10000;
constexpr long kBreakdownCycles = 5000;

// Where a CoCreateInstance cycle's time goes: the same cycle straight on the
// session (no registry look-up, no liveness check), and the look-up alone.
void PrintCycleBreakdown(const CLSID& clsid) {
  std::shared_ptr<rpc::ClientSession> session;
  if (FAILED(rpc::GetClientSession(nullptr, &session))) return;
  auto mean_us = [](auto&& body) {
    const auto start = Clock::now();
    for (long i = 0; i < kBreakdownCycles; ++i) body();
    return NanosecondsBetween(start, Clock::now()) / 1e3 / static_cast<double>(kBreakdownCycles);
  };
  const double full = mean_us([&] {
    ComPtr<IDispatch> object;
    CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid, object.PutVoid());
  });
  const double direct = mean_us([&] {
    ComPtr<IDispatch> object;
    session->CreateInstance(clsid, IDispatch::kIid, object.PutVoid());
  });
  const double lookup = mean_us([&] {
    std::string executable;
    std::string ignored;
    rpc::FindLocalServerExecutable(clsid, &executable, &ignored);
  });
  const double alive = mean_us([&] { session->IsAlive(); });
  std::printf(
      "  per cycle: CoCreateInstance %.1f us; on the session %.1f us; "
      "LocalServer32 look-up %.1f us; liveness check %.1f us\n",
      full, direct, lookup, alive);
  PrintResult("cycle_cocreateinstance", full, "us");
  PrintResult("cycle_session_create", direct, "us");
  PrintResult("cycle_registry_lookup", lookup, "us");
  PrintResult("cycle_liveness_check", alive, "us");
}

int Run(const Flags& flags) {
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const long cycles = flags.count > 0 ? flags.count : (flags.quick ? 100000 : 1000000);
  const CLSID clsid = FindClassInfo("ConnectedDisplays")->clsid;
  // The root stays alive, as a client's would, so the server does not go
  // idle and end between cycles.
  ComPtr<IDispatch> root;
  if (FAILED(CoCreateInstance(FindClassInfo("Zendor")->clsid, nullptr, CLSCTX_LOCAL_SERVER,
                              IDispatch::kIid, root.PutVoid()))) {
    std::fprintf(stderr, "cannot start the server: %s\n", rpc::LastClientError().c_str());
    return 1;
  }
  const pid_t server = RunningServerPid();
  std::printf("server RSS over %ld create/release cycles of ConnectedDisplays, %s, server pid %d\n",
              cycles, AffinityText().c_str(), static_cast<int>(server));
  const long start_kib = ReadVmRssKiB(server);
  long baseline_kib = -1;
  const long report_every = std::max<long>(cycles / 10, kBaselineCycles);
  const auto start = Clock::now();
  for (long i = 1; i <= cycles; ++i) {
    ComPtr<IDispatch> object;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid, object.PutVoid());
    if (FAILED(hr)) {
      std::fprintf(stderr, "cycle %ld: %s %s\n", i, FormatHResult(hr).c_str(),
                   rpc::LastClientError().c_str());
      return 1;
    }
    object.Reset();  // the release is posted; the next create's reply follows it
    if (i == kBaselineCycles) baseline_kib = ReadVmRssKiB(server);
    if (i % report_every == 0 || i == cycles) {
      const double seconds = NanosecondsBetween(start, Clock::now()) / 1e9;
      std::printf("  %8ld cycles  RSS %7ld KiB  %.1f s (%.1f us per cycle)\n", i,
                  ReadVmRssKiB(server), seconds, seconds * 1e6 / static_cast<double>(i));
      std::fflush(stdout);
    }
  }
  // One more round trip so every posted release has been served.
  ComPtr<IDispatch> last;
  CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid, last.PutVoid());
  last.Reset();
  const long end_kib = ReadVmRssKiB(server);
  if (start_kib < 0 || end_kib < 0) {
    std::fprintf(stderr, "cannot read the server's VmRSS\n");
    return 1;
  }
  if (baseline_kib < 0) baseline_kib = start_kib;
  const double growth_mib = static_cast<double>(end_kib - baseline_kib) / 1024.0;
  std::printf("  RSS at start %ld KiB, after %ld cycles %ld KiB, at the end %ld KiB: %+.2f MiB\n",
              start_kib, kBaselineCycles, baseline_kib, end_kib, growth_mib);
  PrintResult("server_rss_start", static_cast<double>(start_kib), "KiB");
  PrintResult("server_rss_after_10000", static_cast<double>(baseline_kib), "KiB");
  PrintResult("server_rss_end", static_cast<double>(end_kib), "KiB");
  PrintResult("create_release_cycle_mean",
              NanosecondsBetween(start, Clock::now()) / 1e3 / static_cast<double>(cycles), "us");
  PrintCycleBreakdown(clsid);
  PrintGoal("server_rss_growth_mib", growth_mib, 8.0);
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
