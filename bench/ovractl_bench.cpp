// The cost of one ovractl statement (a property get on a variable, d.Error)
// against the raw socket ping-pong of the same frame sizes, in one run: the
// runs of 1, 100, 1,000 and 10,000 statements are timed whole and each
// statement's cost is the difference to the one-statement run, so start-up
// and connection are not counted. The goal sets it beside the raw ping-pong
// measured the same way (runs of 10,000 round trips timed whole, the median
// of their means); the median of round trips timed one by one, which leaves
// out the interruptions every timed run has, is printed beside it.
//
//   ovractl_bench [--quick] [--count REPEATS]
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "raw_pingpong.h"

extern char** environ;

namespace ovra::bench {
namespace {

// ovractl 'd = Display' then `statements` times 'd.Error', output to /dev/null
// (not a terminal: written in whole buffers). Spawn to exit in ns, or -1.
double TimeOvractl(std::size_t statements) {
  std::vector<std::string> arguments = {OVRA_CTL_EXECUTABLE, "d = Display"};
  for (std::size_t i = 0; i < statements; ++i) arguments.emplace_back("d.Error");
  return TimeProgram(arguments, environ);
}

int Run(const Flags& flags) {
  const CallFrameSizes sizes = PropertyGetFrameSizes();
  RawPingPong raw(sizes);  // forked first, while this process has no threads
  if (!raw.ok()) {
    std::fprintf(stderr, "cannot start the ping-pong partner\n");
    return 1;
  }
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int repeats = flags.count > 0 ? static_cast<int>(flags.count) : (flags.quick ? 7 : 21);
  const std::size_t lengths[] = {1, 100, 1000, 10000};
  std::printf("ovractl statement (d.Error) vs raw ping-pong, %s, %d repeats\n",
              AffinityText().c_str(), repeats);
  if (TimeOvractl(1) < 0) {  // starts the server; caches the files
    std::fprintf(stderr, "ovractl failed\n");
    return 1;
  }
  std::vector<double> runs[4];
  std::vector<double> round_trips;
  std::vector<double> raw_runs;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    // Alternating order, so no length always follows the same one.
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t index = repeat % 2 ? 3 - k : k;
      const double ns = TimeOvractl(lengths[index]);
      if (ns < 0) {
        std::fprintf(stderr, "ovractl failed\n");
        return 1;
      }
      runs[index].push_back(ns);
    }
    const double raw_mean = raw.MeanOfRun(lengths[3]);
    if (raw_mean < 0 || !raw.Measure(2000, &round_trips)) {
      std::fprintf(stderr, "the ping-pong partner is gone\n");
      return 1;
    }
    raw_runs.push_back(raw_mean);
  }
  const Summary raw_summary = Summarize(round_trips);
  const double raw_run = Summarize(raw_runs).median;
  const double base = Summarize(runs[0]).median;
  double per_statement[4] = {0, 0, 0, 0};
  for (std::size_t k = 1; k < 4; ++k) {
    per_statement[k] = (Summarize(runs[k]).median - base) / static_cast<double>(lengths[k] - 1);
    std::printf("  %6zu statements: run %10s   per statement %s\n", lengths[k],
                FormatDuration(Summarize(runs[k]).median).c_str(),
                FormatDuration(per_statement[k]).c_str());
  }
  std::printf("  one statement's run (start, connect, exit) %s\n", FormatDuration(base).c_str());
  std::printf(
      "  raw ping-pong: runs of 10,000 %s per round trip; timed one by one median %s, p99 %s\n",
      FormatDuration(raw_run).c_str(), FormatDuration(raw_summary.median).c_str(),
      FormatDuration(raw_summary.p99).c_str());
  const double ratio = per_statement[3] / raw_run;
  const double spread = std::abs(per_statement[1] - per_statement[3]) / per_statement[3];
  std::printf(
      "  ratio (statement / raw run) %.2f (to the one-by-one median %.2f); "
      "100 vs 10,000 statements differ by %.1f%%\n",
      ratio, per_statement[3] / raw_summary.median, spread * 100);
  PrintResult("ovractl_run_1_median", base / 1e3, "us");
  PrintResult("ovractl_statement_100", per_statement[1] / 1e3, "us");
  PrintResult("ovractl_statement_1000", per_statement[2] / 1e3, "us");
  PrintResult("ovractl_statement_10000", per_statement[3] / 1e3, "us");
  PrintResult("raw_pingpong_run_mean", raw_run / 1e3, "us");
  PrintResult("raw_pingpong_median", raw_summary.median / 1e3, "us");
  PrintGoal("ovractl_statement_ratio", ratio, 1.5);
  PrintGoal("ovractl_statement_spread", spread, 0.10);
  installation.ShutDownServer();
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
