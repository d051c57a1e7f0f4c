// The Linux driver component's EDID read (driver operation 96 through the
// component's driver, in process) against reading the connector's edid file
// directly with open/read/close, on a copy of the fake laptop tree. Rounds of
// each alternate; the goal is judged on the medians of the per-round means.
//
//   linux_driver_bench [--quick] [--count READS_PER_ROUND]   (default 20,000; --quick 2,000)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench_support.h"
#include "components/linux_driver/linux_driver.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/operations.h"

namespace ovra::bench {
namespace {

constexpr int kRounds = 15;
constexpr ULONG kMonitor = 0x00030A01;  // card0-DP-1 of the laptop tree
constexpr double kGoalRatio = 2.0;

int Run(const Flags& flags) {
  const long reads = flags.count > 0 ? flags.count : (flags.quick ? 2000 : 20000);
  char pattern[] = "/tmp/ovra-linux-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path root = std::filesystem::path(pattern) / "root";
  std::filesystem::copy(
      std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop", root,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  const std::filesystem::path edid_file = root / "sys/class/drm/card0-DP-1/edid";

  linux_driver::LinuxDriverOptions options;
  options.roots.root = root;
  linux_driver::LinuxDriver driver(std::move(options));

  auto component_read = [&] {
    EdidRecord record{};
    record.display_id = kMonitor;
    return driver.Read(kEdidOperation, sizeof record, AsBytes(record).data()) == S_OK;
  };
  auto direct_read = [&] {
    BYTE buffer[4096];
    const int fd = ::open(edid_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n == 256;
  };
  auto mean_ns = [&](auto&& read) {
    const auto start = Clock::now();
    for (long i = 0; i < reads; ++i)
      if (!read()) return -1.0;
    return NanosecondsBetween(start, Clock::now()) / static_cast<double>(reads);
  };

  std::vector<double> component, direct;
  for (int round = 0; round < kRounds; ++round) {
    component.push_back(mean_ns(component_read));
    direct.push_back(mean_ns(direct_read));
  }
  std::filesystem::remove_all(pattern);
  const Summary c = Summarize(component), d = Summarize(direct);
  if (c.min < 0 || d.min < 0) {
    std::fprintf(stderr, "linux_driver_bench: a read failed\n");
    return 1;
  }
  std::printf("EDID read, %ld reads x %d rounds (%s)\n", reads, kRounds, AffinityText().c_str());
  std::printf("  component (operation 96): median %s per read\n", FormatDuration(c.median).c_str());
  std::printf("  edid file directly:       median %s per read\n", FormatDuration(d.median).c_str());
  std::printf("  ratio %.2f (goal <= %.1f)\n", c.median / d.median, kGoalRatio);
  PrintResult("linux_edid_read_median", c.median / 1e3, "us");
  PrintResult("sysfs_edid_read_median", d.median / 1e3, "us");
  PrintGoal("linux_edid_read_ratio", c.median / d.median, kGoalRatio);
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
