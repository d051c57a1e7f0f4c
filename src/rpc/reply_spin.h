// How long a client keeps polling its socket for a reply before it sleeps in
// poll. A client asleep when its reply is sent costs the server a wake-up of
// another CPU inside sendmsg; one still polling costs it nothing, and a short
// call is usually answered within tens of microseconds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace ovra::rpc {

// The cap when OVRA_CLIENT_SPIN_US does not say otherwise, and the most it may say.
inline constexpr int kDefaultReplySpinUs = 300;
inline constexpr int kMaxReplySpinUs = 1000;

// OVRA_CLIENT_SPIN_US: microseconds, 0 disables; unset or not a number in
// 0..kMaxReplySpinUs gives the default (a larger number is held to the most).
int ReplySpinUsFromEnvironment();

// False when spinning could take a CPU the server needs: this process may run
// on one CPU only and the server may run there too (or its CPUs are unknown).
bool SpinLeavesServerCpu(pid_t server);
using SpinCheck = std::function<bool(pid_t server)>;

// The adaptive budget: up to twice the recent reply latency, never past the
// cap; after a run of spins that the reply outlasted it rests (no spinning)
// for a number of calls that doubles while probes keep failing.
class ReplySpin {
 public:
  enum class Outcome { kNotTried, kCaught, kMissed };

  // cap_us <= 0 disables it.
  explicit ReplySpin(int cap_us = 0);

  // How long to poll before blocking for the next reply; zero: block at once.
  std::chrono::nanoseconds Budget();
  // The reply to a call came `latency` after its request went out.
  void Record(std::chrono::nanoseconds latency, Outcome outcome);

  bool enabled() const { return cap_.count() > 0; }
  int cap_us() const { return static_cast<int>(cap_.count() / 1000); }
  bool resting() const { return rest_left_ > 0; }

  static constexpr int kMissesBeforeRest = 8;
  static constexpr std::uint32_t kFirstRestCalls = 64;
  static constexpr std::uint32_t kLongestRestCalls = 4096;

 private:
  std::chrono::nanoseconds cap_;
  double latency_ns_;                           // moving average of reply latency
  int misses_ = 0;                              // spins in a row that the reply outlasted
  std::uint32_t rest_calls_ = kFirstRestCalls;  // the next rest's length
  std::uint32_t rest_left_ = 0;
};

}  // namespace ovra::rpc
