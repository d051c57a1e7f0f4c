// A cold server against its floors, in alternating rounds after the same idle
// gap:
// - the floor: the trivial C server spawned with a readiness socket, as the
//   activation starts the server (descriptor 3; one byte once it listens),
//   waited for on that socket, then one CreateInstance-sized request and reply;
// - CoCreateInstance(Zendor) with no server running (the activation waits on
//   the same kind of socket), against that floor;
// - then the first driver-bound call of that server (Display.GetConnectedDisplays(),
//   which loads the driver component and the machine profile), against the
//   cold CoCreateInstance.
//
//   cold_call_bench [--quick] [--count ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "api/classes.h"
#include "bench_support.h"
#include "com/class_registry.h"
#include "com/variant.h"
#include "rpc/client.h"

namespace ovra::bench {
namespace {

constexpr auto kIdleGap = std::chrono::milliseconds(300);

// Spawn, wait for the readiness byte, connect, one request, its reply. ns, or -1.
double ReadyFloor(const std::string& socket_path, const CreateFrames& frames) {
  ::unlink(socket_path.c_str());
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  // dup2 onto descriptor 3 clears close-on-exec only when it moves the descriptor.
  if (pair[1] == 3) {
    const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    pair[1] = moved;
  }
  const auto start = Clock::now();
  pid_t pid = 0;
  const bool spawned = SpawnDetached(
      {OVRA_TRIVIAL_SERVER, socket_path, std::to_string(frames.reply_size), "3"}, &pid, pair[1]);
  ::close(pair[1]);
  double elapsed = -1;
  char byte = 0;
  pollfd ready{pair[0], POLLIN, 0};
  if (spawned && ::poll(&ready, 1, 5000) == 1 && ::read(pair[0], &byte, 1) == 1) {
    const int fd = ConnectUnix(socket_path);
    if (fd >= 0) {
      if (ExchangeCreateFrames(fd, frames)) elapsed = NanosecondsBetween(start, Clock::now());
      ::close(fd);
    }
  }
  ::close(pair[0]);
  if (spawned) ::waitpid(pid, nullptr, 0);
  return elapsed;
}

struct ColdServer {
  double create_ns = -1;       // CoCreateInstance(Zendor), no server running
  double display_ns = -1;      // Zendor.Display after it
  double driver_call_ns = -1;  // then Display.GetConnectedDisplays()
};

ColdServer ColdDriverCall() {
  ColdServer times;
  auto start = Clock::now();
  ComPtr<IDispatch> root;
  if (FAILED(CoCreateInstance(FindClassInfo("Zendor")->clsid, nullptr, CLSCTX_LOCAL_SERVER,
                              IDispatch::kIid, root.PutVoid())))
    return times;
  times.create_ns = NanosecondsBetween(start, Clock::now());
  start = Clock::now();
  Variant display;
  if (FAILED(CallByName(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, display.Get())) ||
      display->vt != VT_DISPATCH)
    return times;
  times.display_ns = NanosecondsBetween(start, Clock::now());
  start = Clock::now();
  Variant list;
  if (SUCCEEDED(
          CallByName(display->pdispVal, "GetConnectedDisplays", DISPATCH_METHOD, {}, list.Get())) &&
      (list->vt & VT_ARRAY))
    times.driver_call_ns = NanosecondsBetween(start, Clock::now());
  return times;
}

int Run(const Flags& flags) {
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int rounds = flags.count > 0 ? static_cast<int>(flags.count) : (flags.quick ? 5 : 12);
  const CreateFrames frames = MakeCreateFrames();
  const std::string floor_socket = installation.runtime_dir() + "/trivial.sock";
  std::printf("cold server vs a trivial C server told of readiness, %s, %d rounds\n",
              AffinityText().c_str(), rounds);
  // One of each untimed first, so every timed round finds the files cached.
  ReadyFloor(floor_socket, frames);
  ColdDriverCall();
  installation.ShutDownServer();
  std::vector<double> floor, create, display, driver_call;
  for (int round = 0; round < rounds; ++round) {
    double baseline = -1;
    ColdServer cold;
    for (int side = 0; side < 2; ++side) {
      std::this_thread::sleep_for(kIdleGap);
      if ((side == 0) == (round % 2 == 0)) {
        baseline = ReadyFloor(floor_socket, frames);
      } else {
        cold = ColdDriverCall();
        installation.ShutDownServer();
      }
    }
    if (baseline < 0 || cold.driver_call_ns < 0) {
      std::fprintf(stderr, "round %d failed: %s\n", round, rpc::LastClientError().c_str());
      return 1;
    }
    floor.push_back(baseline);
    create.push_back(cold.create_ns);
    display.push_back(cold.display_ns);
    driver_call.push_back(cold.driver_call_ns);
  }
  const Summary f = Summarize(floor), c = Summarize(create), d = Summarize(display),
                g = Summarize(driver_call);
  auto line = [](const char* what, const Summary& summary) {
    std::printf("  %-52s median %10s   max %10s\n", what, FormatDuration(summary.median).c_str(),
                FormatDuration(summary.max).c_str());
  };
  line("trivial C server told of readiness: spawn to reply", f);
  line("CoCreateInstance(Zendor), server not running", c);
  line("  then Zendor.Display", d);
  line("  then the first driver-bound call (GetConnectedDisplays)", g);
  std::printf("  ratio cold activation / floor %.2f; first driver call / cold activation %.2f\n",
              c.median / f.median, g.median / c.median);
  PrintResult("ready_floor_median", f.median / 1e3, "us");
  PrintResult("cold_create_median", c.median / 1e3, "us");
  PrintResult("cold_display_get_median", d.median / 1e3, "us");
  PrintResult("cold_driver_call_median", g.median / 1e3, "us");
  PrintGoal("cold_activation_vs_ready_floor", c.median / f.median, 2.0);
  PrintGoal("cold_driver_call_vs_activation", g.median / c.median, 2.0);
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
