// Soak: clients on their own connections make random calls for minutes, drop
// their connections at random, and the server is killed (SIGKILL) and started
// again by the next activation now and then. Reports the calls made, the
// errors other than the disconnects a kill or a drop explains (must be 0),
// the acknowledged writes that were not read back (must be 0), and the
// server's RSS and descriptors at quiet moments of each server's life (flat).
//
//   soak_bench [--quick] [--count SECONDS] [--clients N]   (default 180 s, 16; --quick 30 s)
//
// The writes are monitor power states: each of three writer clients owns one
// display, so every read it makes must give back its last acknowledged write.
// The simulated monitor's power state is not kept across a server restart,
// so a write is checked against the server that acknowledged it.
#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "api/classes.h"
#include "bench_support.h"
#include "com/bstr.h"
#include "com/safearray.h"
#include "rpc/activation.h"
#include "rpc/client.h"

namespace ovra::bench {
namespace {

constexpr ULONG kDisplays[] = {0x00040100, 0x00030200, 0x00030300};
constexpr int kWriters = 3;
constexpr long kMaxGrowthKiB = 8 * 1024;

int CountFds(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count;
}

// What every client shares with the conductor.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool pause = false;  // clients connect, then wait until it clears
  int paused = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> kills{0};  // a failure that began before a kill ended is explained by it
  std::atomic<long> calls{0};
  std::atomic<long> disconnects{0};  // failures a kill or a drop explains
  std::atomic<long> drops{0};
  std::atomic<long> writes{0};
  std::atomic<long> lost_writes{0};
  std::atomic<long> unexpected{0};
  std::atomic<pid_t> server{0};
  std::vector<std::string> messages;  // the first unexpected errors

  void Unexpected(const std::string& what) {
    ++unexpected;
    std::lock_guard lock(mutex);
    if (messages.size() < 10) messages.push_back(what);
  }
};

class SoakClient {
 public:
  SoakClient(Shared* shared, int index)
      : shared_(shared), index_(index), random_(index * 7919 + 1) {}

  void Run() {
    while (!shared_->stop) {
      WaitIfPaused();
      if (shared_->stop) break;
      if (!session_ && !Connect()) continue;
      Step();
    }
    Drop();
  }

 private:
  bool Connect() {
    const int kills = shared_->kills;
    rpc::ActivationOptions options;
    std::unique_ptr<rpc::ClientConnection> connection;
    std::string error;
    HRESULT hr = rpc::ConnectToLocalServer(ServerExecutable(), options, &connection, &error);
    if (SUCCEEDED(hr)) {
      session_ = rpc::ClientSession::Create(std::move(connection));
      hr = session_->CreateInstance(FindClassInfo("Zendor")->clsid, IDispatch::kIid,
                                    root_.PutVoid());
      if (SUCCEEDED(hr)) {
        Variant display;
        hr = CallByName(root_.Get(), "Display", DISPATCH_PROPERTYGET, {}, display.Get());
        if (SUCCEEDED(hr)) display_ = ComPtr<IDispatch>(display->pdispVal);
        error = session_->last_error();
      }
    }
    if (FAILED(hr)) {
      Failed(hr, kills, "connect: " + error);
      Drop();
      return false;
    }
    connected_kills_ = kills;
    shared_->server = session_->server_pid();
    if (server_ != session_->server_pid()) {
      server_ = session_->server_pid();
      written_ = -1;  // a new server knows nothing of the last one's writes
    }
    return true;
  }

  void Drop() {
    display_.Reset();
    root_.Reset();
    if (session_) session_->Disconnect();
    session_.reset();
  }

  // A lost connection is explained by a kill since it was made (or since the
  // attempt began); anything else is unexpected.
  void Failed(HRESULT hr, int kills_before, const std::string& what) {
    const bool gone = hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED;
    if (gone && shared_->kills != kills_before) {
      ++shared_->disconnects;
    } else if (shared_->kills != kills_before && hr == CO_E_SERVER_EXEC_FAILURE) {
      ++shared_->disconnects;  // the server died while it was being started
    } else {
      shared_->Unexpected("client " + std::to_string(index_) + ": " + what + ": " +
                          FormatHResult(hr) + " " + (session_ ? session_->last_error() : ""));
    }
  }

  void Step() {
    const int kills = connected_kills_;
    const int r = static_cast<int>(random_() % 100);
    const bool writer = index_ < kWriters;
    const ULONG mine = kDisplays[index_ % 3];
    HRESULT hr = S_OK;
    std::string what;
    if (r < 45) {
      what = "GetMonitorPowerState";
      Variant state;
      hr = CallByName(display_.Get(), what, DISPATCH_METHOD, {Variant::FromULong(mine)},
                      state.Get());
      if (SUCCEEDED(hr) && writer && written_ >= 0 && session_->server_pid() == server_ &&
          state->lVal != written_)
        ++shared_->lost_writes;
    } else if (r < 60) {
      if (writer) {
        what = "SetMonitorPowerState";
        const LONG value = static_cast<LONG>(random_() % 2);
        hr = CallByName(display_.Get(), what, DISPATCH_METHOD,
                        {Variant::FromULong(mine), Variant::FromLong(value)}, nullptr);
        if (SUCCEEDED(hr)) {
          ++shared_->writes;
          written_ = value;
        } else {
          written_ = -1;  // unknown whether it was applied
        }
      } else {
        what = "Information.GetChipset";
        Variant information;
        hr = CallByName(root_.Get(), "Information", DISPATCH_PROPERTYGET, {}, information.Get());
        Variant chipset;
        if (SUCCEEDED(hr))
          hr = CallByName(information->pdispVal, "GetChipset", DISPATCH_METHOD, {}, chipset.Get());
      }
    } else if (r < 78) {
      what = "GetConnectedDisplays";
      Variant list;
      hr = CallByName(display_.Get(), what, DISPATCH_METHOD, {}, list.Get());
    } else if (r < 97) {
      what = "CreateInstance(ConnectedDisplays)";
      ComPtr<IDispatch> object;
      hr = session_->CreateInstance(FindClassInfo("ConnectedDisplays")->clsid, IDispatch::kIid,
                                    object.PutVoid());
    } else {
      ++shared_->drops;
      Drop();
      return;
    }
    ++shared_->calls;
    if (FAILED(hr)) {
      Failed(hr, kills, what);
      Drop();
    }
  }

  void WaitIfPaused() {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->pause) return;
    lock.unlock();
    // Quiet moments are measured with every client connected.
    while (!session_ && !shared_->stop && !Connect()) {
    }
    lock.lock();
    ++shared_->paused;
    shared_->changed.notify_all();
    shared_->changed.wait(lock, [&] { return !shared_->pause || shared_->stop; });
    --shared_->paused;
  }

  Shared* shared_;
  int index_;
  std::minstd_rand random_;
  std::shared_ptr<rpc::ClientSession> session_;
  ComPtr<IDispatch> root_;
  ComPtr<IDispatch> display_;
  pid_t server_ = 0;
  LONG written_ = -1;        // the last acknowledged write to this writer's display
  int connected_kills_ = 0;  // the kills before this session connected
};

struct Sample {
  pid_t pid = 0;
  long rss_kib = -1;
  int fds = -1;
};

// Stops every client at a quiet moment (all connected, none in a call) and
// measures the server; then lets them go on.
Sample QuietSample(Shared& shared, int clients) {
  std::unique_lock lock(shared.mutex);
  shared.pause = true;
  shared.changed.wait(lock, [&] { return shared.paused == clients; });
  Sample sample;
  sample.pid = shared.server;
  sample.rss_kib = ReadVmRssKiB(sample.pid);
  sample.fds = CountFds(sample.pid);
  shared.pause = false;
  shared.changed.notify_all();
  return sample;
}

int Run(const Flags& flags) {
  ServerInstallation installation;
  std::string error;
  if (!installation.Create(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  int clients = 16;
  for (std::size_t i = 0; i + 1 < flags.rest.size(); ++i)
    if (flags.rest[i] == "--clients")
      clients = std::max(kWriters, std::atoi(flags.rest[i + 1].c_str()));
  const long seconds = flags.count > 0 ? flags.count : (flags.quick ? 30 : 180);
  std::printf(
      "soak: %d clients for %ld s, random calls and drops, the server killed now and then; %s\n",
      clients, seconds, AffinityText().c_str());

  Shared shared;
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<SoakClient>> soak_clients;
  for (int i = 0; i < clients; ++i)
    soak_clients.push_back(std::make_unique<SoakClient>(&shared, i));
  for (auto& client : soak_clients) threads.emplace_back([&client] { client->Run(); });

  // Each server's life: a few seconds of load, a quiet sample, load until the
  // next kill, a quiet sample, the kill. The last one ends with the soak.
  std::minstd_rand random(12345);
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  const auto warm_up = std::chrono::seconds(3);
  std::vector<std::pair<Sample, Sample>> lives;
  bool failed = false;
  while (Clock::now() + warm_up < end) {
    std::this_thread::sleep_for(warm_up);
    const Sample first = QuietSample(shared, clients);
    const auto life = std::chrono::seconds(10 + static_cast<long>(random() % 21));
    const auto kill_at = std::min(Clock::now() + life, end);
    std::this_thread::sleep_until(kill_at);
    const Sample last = QuietSample(shared, clients);
    lives.emplace_back(first, last);
    std::printf("  server %d: RSS %ld -> %ld KiB, fds %d -> %d\n", static_cast<int>(first.pid),
                first.rss_kib, last.rss_kib, first.fds, last.fds);
    std::fflush(stdout);
    if (first.pid != last.pid || first.rss_kib < 0 || last.rss_kib < 0) failed = true;
    if (Clock::now() + warm_up >= end) break;
    ++shared.kills;
    ::kill(last.pid, SIGKILL);
  }
  shared.stop = true;
  shared.changed.notify_all();
  for (auto& thread : threads) thread.join();

  const double elapsed = NanosecondsBetween(start, Clock::now()) / 1e9;
  long worst_growth = 0;
  int worst_fd_growth = 0;
  for (const auto& [first, last] : lives) {
    worst_growth = std::max(worst_growth, last.rss_kib - first.rss_kib);
    worst_fd_growth = std::max(worst_fd_growth, last.fds - first.fds);
  }
  std::printf(
      "  %.0f s: %ld calls (%.0f/s), %ld acknowledged writes, %d kills, %ld drops, "
      "%ld expected disconnects\n",
      elapsed, shared.calls.load(), static_cast<double>(shared.calls) / elapsed,
      shared.writes.load(), shared.kills.load(), shared.drops.load(), shared.disconnects.load());
  std::printf("  unexpected errors %ld, acknowledged writes lost %ld\n", shared.unexpected.load(),
              shared.lost_writes.load());
  for (const std::string& message : shared.messages) std::printf("    %s\n", message.c_str());
  if (!lives.empty()) {
    std::printf("  first server RSS %ld KiB, fds %d; last server RSS %ld KiB, fds %d\n",
                lives.front().first.rss_kib, lives.front().first.fds, lives.back().second.rss_kib,
                lives.back().second.fds);
    PrintResult("soak_rss_first_start", static_cast<double>(lives.front().first.rss_kib), "KiB");
    PrintResult("soak_rss_last_end", static_cast<double>(lives.back().second.rss_kib), "KiB");
    PrintResult("soak_fds_first_start", lives.front().first.fds, "fds");
    PrintResult("soak_fds_last_end", lives.back().second.fds, "fds");
  }
  PrintResult("soak_calls", static_cast<double>(shared.calls), "calls");
  PrintResult("soak_kills", shared.kills, "kills");
  PrintGoal("soak_unexpected_errors", static_cast<double>(shared.unexpected), 0);
  PrintGoal("soak_lost_writes", static_cast<double>(shared.lost_writes), 0);
  PrintGoal("soak_rss_growth_kib", static_cast<double>(worst_growth), kMaxGrowthKiB);
  PrintGoal("soak_fd_growth", worst_fd_growth, 0);
  if (failed) std::fprintf(stderr, "a server could not be measured\n");
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
