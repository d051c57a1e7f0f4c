// Remote property get against the raw socket ping-pong of the same frame
// sizes, measured side by side in one run, and calls per second with 1 and 8
// concurrent client processes.
//
//   remote_call_bench [--quick] [--count CALLS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench_support.h"
#include "com/variant.h"
#include "raw_pingpong.h"
#include "throughput.h"

extern char** environ;

namespace ovra::bench {
namespace {

// Round trips or calls made on each of the three paths before anything is recorded.
constexpr std::size_t kWarmUpCalls = 2000;

// Times the three paths in turn within each round, so that a slow drift of the machine falls on
// all of them alike, and then measures throughput against the same server. Returns 1 as soon as a
// set-up step or a measured call fails.
int Run(const Flags& flags) {
  const CallFrameSizes sizes = PropertyGetFrameSizes();
  // Forked first, while this process has no threads.
  RawPingPong raw(sizes);
  // This partner is forked while raw's socket is open and so inherits a copy of it. Locals are
  // destroyed in reverse order, so this partner is gone before raw closes its end; the other way
  // round, raw's partner would see no end of stream and raw's destructor would wait forever.
  RawPingPong polled(sizes, PingPongMode::kPollDriven);
  if (!raw.ok() || !polled.ok()) {
    std::fprintf(stderr, "cannot start the ping-pong partner\n");
    return 1;
  }
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  PropertyTarget target;
  if (!OpenPropertyTarget(&target, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  const std::size_t total =
      flags.count > 0 ? static_cast<std::size_t>(flags.count) : (flags.quick ? 20000 : 50000);
  const std::size_t rounds = flags.quick ? 8 : 20;
  // The division rounds down, with at least one call per round: 50000 calls in 20 rounds are 2500
  // each, while --count 5 still makes 20 calls. The line printed below therefore shows per_round *
  // rounds, not the number asked for.
  const std::size_t per_round = std::max<std::size_t>(1, total / rounds);
  std::printf("remote property get (ConnectedDisplays.DisplayID) vs raw ping-pong, %s\n",
              AffinityText().c_str());
  std::printf(
      "frames: request %zu bytes, reply %zu bytes; %zu calls each in %zu alternating rounds\n",
      sizes.request, sizes.reply, per_round * rounds, rounds);

  std::vector<double> raw_samples;
  std::vector<double> polled_samples;
  std::vector<double> remote_samples;
  // The warm-up results are not checked here; a path that is broken fails again in the first
  // measured round, which does check.
  raw.Measure(kWarmUpCalls, &raw_samples);
  polled.Measure(kWarmUpCalls, &polled_samples);
  // The Variant is built before the clock starts and destroyed after the sample is stored, so
  // neither is part of the time. A failed get adds no sample and ends the round.
  auto remote_round = [&](std::size_t count, std::vector<double>* samples) {
    for (std::size_t i = 0; i < count; ++i) {
      Variant value;
      const auto start = Clock::now();
      if (FAILED(GetProperty(target.object.Get(), target.dispid, value.Get()))) return false;
      samples->push_back(NanosecondsBetween(start, Clock::now()));
    }
    return true;
  };
  remote_round(kWarmUpCalls, &remote_samples);
  // Drops the warm-up samples, so first-use costs stay out of the medians and p99s.
  raw_samples.clear();
  polled_samples.clear();
  remote_samples.clear();
  // CPU time of the answering side (kernel time included), for the breakdown.
  const pid_t server = RunningServerPid();
  // The order raw, poll-driven, server holds for all the arrays of three below. These readings
  // come after the warm-up, so its CPU time is not charged to the measured calls.
  const double answer_cpu_before[] = {CpuTimeNs(raw.partner()), CpuTimeNs(polled.partner()),
                                      CpuTimeNs(server)};
  const double migrations_before[] = {Migrations(raw.partner()), Migrations(polled.partner()),
                                      Migrations(server)};
  // Every path makes per_round calls in each round, which lets one divisor serve all three below.
  for (std::size_t round = 0; round < rounds; ++round) {
    if (!raw.Measure(per_round, &raw_samples) || !polled.Measure(per_round, &polled_samples)) {
      std::fprintf(stderr, "the ping-pong partner went away\n");
      return 1;
    }
    if (!remote_round(per_round, &remote_samples)) {
      std::fprintf(stderr, "a remote property get failed\n");
      return 1;
    }
  }
  // Read right after the last round, before the throughput runs load the same server.
  const double answer_cpu_after[] = {CpuTimeNs(raw.partner()), CpuTimeNs(polled.partner()),
                                     CpuTimeNs(server)};
  const double migrations_after[] = {Migrations(raw.partner()), Migrations(polled.partner()),
                                     Migrations(server)};
  double answer_cpu_per_call[3];
  double migrations_per_call[3];
  const double calls = static_cast<double>(per_round * rounds);
  for (int i = 0; i < 3; ++i) {
    // For example, 500 ms more CPU time over 50000 calls is 10000 ns per call.
    answer_cpu_per_call[i] = (answer_cpu_after[i] - answer_cpu_before[i]) / calls;
    migrations_per_call[i] = (migrations_after[i] - migrations_before[i]) / calls;
  }
  const Summary raw_summary = Summarize(raw_samples);
  const Summary polled_summary = Summarize(polled_samples);
  const Summary remote_summary = Summarize(remote_samples);
  auto line = [](const char* what, const Summary& summary) {
    std::printf("  %-34s median %10s   p99 %10s\n", what, FormatDuration(summary.median).c_str(),
                FormatDuration(summary.p99).c_str());
  };
  line("raw ping-pong (blocking)", raw_summary);
  line("raw ping-pong, poll-driven", polled_summary);
  line("remote get", remote_summary);
  // A ratio of two medians, not the median of paired ratios: 12 us against 8 us gives 1.50.
  const double median_ratio = remote_summary.median / raw_summary.median;
  const double p99_ratio = remote_summary.p99 / raw_summary.p99;
  std::printf("  %-34s median %10.2f   p99 %10.2f\n", "ratio remote / raw", median_ratio,
              p99_ratio);
  // Compares the two ping-pongs alone, so no server work is in it; it shows how much of the remote
  // ratio the polling pattern by itself accounts for.
  std::printf("  %-34s median %10.2f   p99 %10.2f\n", "ratio poll-driven / raw",
              polled_summary.median / raw_summary.median, polled_summary.p99 / raw_summary.p99);
  std::printf("  CPU per call of the answering side: raw %s, poll-driven %s, server %s\n",
              FormatDuration(answer_cpu_per_call[0]).c_str(),
              FormatDuration(answer_cpu_per_call[1]).c_str(),
              FormatDuration(answer_cpu_per_call[2]).c_str());
  // A negative count from the raw partner leaves this line out.
  if (migrations_before[0] >= 0)
    std::printf(
        "  CPU migrations per call of the answering side: raw %.2f, poll-driven %.2f, server "
        "%.2f\n",
        migrations_per_call[0], migrations_per_call[1], migrations_per_call[2]);
  PrintSummary("raw_pingpong", raw_summary);
  PrintSummary("raw_pingpong_polled", polled_summary);
  PrintSummary("remote_get", remote_summary);
  // CPU times are held in ns, so dividing by 1e3 gives the us named as the unit.
  PrintResult("raw_partner_cpu_per_call", answer_cpu_per_call[0] / 1e3, "us");
  PrintResult("server_cpu_per_call", answer_cpu_per_call[2] / 1e3, "us");
  PrintResult("server_migrations_per_call", migrations_per_call[2], "per call");
  PrintResult("polled_vs_raw_median_ratio", polled_summary.median / raw_summary.median, "x");
  PrintResult("remote_get_p99_ratio", p99_ratio, "x");
  // The one figure of this run that is set against a goal; the others are printed as plain
  // results.
  PrintGoal("remote_get_median_ratio", median_ratio, 2.0);

  const double seconds = flags.quick ? 1.0 : 2.0;
  // One client first, then eight, each for the full duration. Both runs get the same server pid,
  // which ties the CPU per call to the server measured above.
  for (int clients : {1, 8}) {
    const Throughput throughput = MeasureThroughput(clients, seconds, server);
    // A negative rate marks a failed run.
    if (throughput.calls_per_second < 0) {
      std::fprintf(stderr, "the throughput run with %d clients failed\n", clients);
      return 1;
    }
    std::printf("  %d client%s: %8.0f calls/s   server CPU per call %s\n", clients,
                clients == 1 ? " " : "s", throughput.calls_per_second,
                FormatDuration(throughput.server_cpu_ns_per_call).c_str());
    // The result name keeps the plural even for one client, as in calls_per_second_1_clients,
    // unlike the text line above.
    const std::string suffix = std::to_string(clients) + "_clients";
    PrintResult("calls_per_second_" + suffix, throughput.calls_per_second, "calls/s");
    PrintResult("server_cpu_per_call_" + suffix, throughput.server_cpu_ns_per_call / 1e3, "us");
  }
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) {
  // This executable also acts as the worker. The test comes before ParseFlags and Run, so a worker
  // forks no ping-pong partners and creates no installation of its own.
  if (ovra::bench::IsWorkerCommand(argc, argv)) return ovra::bench::RunWorker(argc, argv);
  return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv));
}
