// Cold activation: the first CoCreateInstance with no server running, against
// spawning a trivial C program that binds a socket and answers one request,
// both started in alternating order after the same idle gap.
// Also the server's own start-up, timed with a fine retry, to tell it apart
// from the client's wait.
//
//   activation_bench [--quick] [--count ROUNDS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "api/classes.h"
#include "bench_support.h"
#include "com/class_registry.h"
#include "com/variant.h"
#include "rpc/client.h"
#include "rpc/local_server_endpoint.h"
#include "rpc/messages.h"

extern char** environ;

namespace ovra::bench {
namespace {

// How often the baselines try to connect while the program starts.
constexpr auto kFineRetry = std::chrono::microseconds(100);
// Every start is timed after the same idle time, the server's exit pause
// included, so no side finds a warmer CPU than the other.
constexpr auto kIdleGap = std::chrono::milliseconds(300);

// Spawn, connect (fine retry), one request, its reply. ns, or -1.
double TrivialColdStart(const std::string& socket_path, const CreateFrames& frames) {
  ::unlink(socket_path.c_str());
  const auto start = Clock::now();
  pid_t pid = 0;
  if (!SpawnDetached({OVRA_TRIVIAL_SERVER, socket_path, std::to_string(frames.reply_size)}, &pid))
    return -1;
  int fd = -1;
  const auto deadline = start + std::chrono::seconds(5);
  while ((fd = ConnectUnix(socket_path)) < 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(kFineRetry);
  double elapsed = -1;
  if (fd >= 0) {
    if (ExchangeCreateFrames(fd, frames)) elapsed = NanosecondsBetween(start, Clock::now());
    ::close(fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return elapsed;
}

struct ColdCall {
  double create_ns = -1;     // CoCreateInstance returned the root
  double first_get_ns = -1;  // and its first property get (Zendor.Display) came back
};

ColdCall OvraColdStart() {
  ColdCall times;
  const auto start = Clock::now();
  ComPtr<IDispatch> root;
  if (FAILED(CoCreateInstance(FindClassInfo("Zendor")->clsid, nullptr, CLSCTX_LOCAL_SERVER,
                              IDispatch::kIid, root.PutVoid())))
    return times;
  times.create_ns = NanosecondsBetween(start, Clock::now());
  std::u16string name = u"Display";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = 0;
  Variant display;
  if (SUCCEEDED(root->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid)) &&
      SUCCEEDED(GetProperty(root.Get(), dispid, display.Get())))
    times.first_get_ns = NanosecondsBetween(start, Clock::now());
  return times;
}

struct OwnStart {
  double connected_ns = -1;  // the handshake passed: the server listens
  double created_ns = -1;    // and answered the first CreateInstance
};

// The server started by hand and connected to with the fine retry: its own
// start-up up to the first CreateInstance answered, without the activation's
// wait between tries.
OwnStart ServerStartFineRetry() {
  OwnStart times;
  const std::string socket_path = rpc::DefaultSocketPath();
  const auto start = Clock::now();
  pid_t pid = 0;
  if (!SpawnDetached({ServerExecutable(), "-Embedding"}, &pid)) return times;
  std::unique_ptr<rpc::ClientConnection> connection;
  const auto deadline = start + std::chrono::seconds(10);
  std::string error;
  while (FAILED(rpc::ClientConnection::Connect(socket_path, {}, &connection, &error)) &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(kFineRetry);
  if (connection) {
    times.connected_ns = NanosecondsBetween(start, Clock::now());
    std::shared_ptr<rpc::ClientSession> session = rpc::ClientSession::Create(std::move(connection));
    {
      ComPtr<IDispatch> root;
      if (SUCCEEDED(session->CreateInstance(FindClassInfo("Zendor")->clsid, IDispatch::kIid,
                                            root.PutVoid())))
        times.created_ns = NanosecondsBetween(start, Clock::now());
    }
    session->Shutdown(10000);
  } else {
    ::kill(pid, SIGKILL);
  }
  ::waitpid(pid, nullptr, 0);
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
  const std::string trivial_socket = installation.runtime_dir() + "/trivial.sock";
  std::printf("cold activation vs a trivial C server, %s, %d rounds\n", AffinityText().c_str(),
              rounds);

  std::vector<double> trivial;
  std::vector<double> create;
  std::vector<double> first_get;
  std::vector<double> fine;
  std::vector<double> fine_connected;
  // One of each untimed first, so every timed round finds the files cached.
  TrivialColdStart(trivial_socket, frames);
  OvraColdStart();
  installation.ShutDownServer();
  for (int round = 0; round < rounds; ++round) {
    // Alternating order, each start after the same idle gap (a server that
    // is shut down is waited for until its process is gone first).
    double baseline = -1;
    ColdCall cold;
    for (int side = 0; side < 2; ++side) {
      std::this_thread::sleep_for(kIdleGap);
      if ((side == 0) == (round % 2 == 0)) {
        baseline = TrivialColdStart(trivial_socket, frames);
      } else {
        cold = OvraColdStart();
        installation.ShutDownServer();
      }
    }
    std::this_thread::sleep_for(kIdleGap);
    const OwnStart own = ServerStartFineRetry();
    if (baseline < 0 || cold.create_ns < 0 || cold.first_get_ns < 0 || own.created_ns < 0) {
      std::fprintf(stderr, "round %d failed: %s\n", round, rpc::LastClientError().c_str());
      return 1;
    }
    trivial.push_back(baseline);
    create.push_back(cold.create_ns);
    first_get.push_back(cold.first_get_ns);
    fine.push_back(own.created_ns);
    fine_connected.push_back(own.connected_ns);
  }
  const Summary trivial_summary = Summarize(trivial);
  const Summary create_summary = Summarize(create);
  const Summary get_summary = Summarize(first_get);
  const Summary fine_summary = Summarize(fine);
  const Summary connected_summary = Summarize(fine_connected);
  auto line = [](const char* what, const Summary& summary) {
    std::printf("  %-44s median %10s   max %10s\n", what, FormatDuration(summary.median).c_str(),
                FormatDuration(summary.max).c_str());
  };
  line("trivial C server: spawn to reply", trivial_summary);
  line("CoCreateInstance(Zendor), server not running", create_summary);
  line("  and its first property get", get_summary);
  line("server by hand, 100 us retry: handshake done", connected_summary);
  line("  and the first CreateInstance answered", fine_summary);
  const double ratio = create_summary.median / trivial_summary.median;
  std::printf("  ratio (CoCreateInstance / trivial)  median %.2f\n", ratio);
  std::printf("  ratio (server by hand / trivial)    median %.2f\n",
              fine_summary.median / trivial_summary.median);
  PrintResult("trivial_cold_median", trivial_summary.median / 1e3, "us");
  PrintResult("cold_create_median", create_summary.median / 1e3, "us");
  PrintResult("cold_first_get_median", get_summary.median / 1e3, "us");
  PrintResult("server_start_fine_retry_median", fine_summary.median / 1e3, "us");
  PrintResult("server_listen_fine_retry_median", connected_summary.median / 1e3, "us");
  PrintResult("server_start_fine_retry_ratio", fine_summary.median / trivial_summary.median, "x");
  PrintGoal("cold_activation_median_ratio", ratio, 2.0);
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
