// The simulated driver's per-call cost over many calls: 100,000 monitor power
// reads (driver operation 68, in process) in one driver, the first thousand
// against the last. The call journal keeps the newest entries, so a call must
// cost the same at call 10 as at call 100,000.
//
//   driver_journal_bench [--quick] [--count CALLS]   (default 100,000; --quick 20,000)
#include <cstdio>

#include "bench_support.h"
#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"

namespace ovra::bench {
namespace {

constexpr long kWindow = 1000;  // calls per measured window
constexpr double kGoalRatio = 1.2;
constexpr ULONG kPanel = 0x00040100;  // the built-in machine's panel

int Run(const Flags& flags) {
  const long calls = flags.count > 0 ? flags.count : (flags.quick ? 20000 : 100000);
  if (calls < 2 * kWindow) {
    std::fprintf(stderr, "driver_journal_bench: --count must be at least %ld\n", 2 * kWindow);
    return 2;
  }
  sim::SimulatedDriver driver(sim::DefaultMachineProfile());

  // Each window's mean; every call's own time is too short to read the clock around.
  std::vector<double> first, last;
  auto start = Clock::now();
  for (long i = 0; i < calls; ++i) {
    MonitorPowerRecord record{};
    record.display_id = kPanel;
    record.power_state = kMonitorPowerQuery;
    if (driver.Read(kMonitorPowerOperation, sizeof record, AsBytes(record).data()) != S_OK) {
      std::fprintf(stderr, "driver_journal_bench: call %ld failed\n", i);
      return 1;
    }
    if ((i + 1) % 100 == 0) {
      const auto now = Clock::now();
      const double mean = NanosecondsBetween(start, now) / 100.0;
      if (i < kWindow) first.push_back(mean);
      if (i >= calls - kWindow) last.push_back(mean);
      start = Clock::now();
    }
  }
  const Summary f = Summarize(first), l = Summarize(last);
  std::printf("Monitor power read, %ld calls in one driver (%s)\n", calls, AffinityText().c_str());
  std::printf("  first %ld calls: median %s per call\n", kWindow, FormatDuration(f.median).c_str());
  std::printf("  last %ld calls:  median %s per call\n", kWindow, FormatDuration(l.median).c_str());
  std::printf("  ratio %.2f (goal <= %.1f)\n", l.median / f.median, kGoalRatio);
  PrintResult("driver_call_first_median", f.median / 1e3, "us");
  PrintResult("driver_call_last_median", l.median / 1e3, "us");
  PrintGoal("driver_call_last_to_first_ratio", l.median / f.median, kGoalRatio);
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
