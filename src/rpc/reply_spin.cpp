// The client's reply spin: its setting, its CPU check and its budget.
#include "rpc/reply_spin.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace ovra::rpc {

int ReplySpinUsFromEnvironment() {
  const char* text = std::getenv("OVRA_CLIENT_SPIN_US");
  if (text == nullptr || *text == '\0') return kDefaultReplySpinUs;
  long value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, failure] = std::from_chars(text, end, value);
  if (failure == std::errc::result_out_of_range && *text != '-') return kMaxReplySpinUs;
  if (failure != std::errc() || stop != end || value < 0) return kDefaultReplySpinUs;
  return static_cast<int>(std::min<long>(value, kMaxReplySpinUs));
}

bool SpinLeavesServerCpu(pid_t server) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return false;
  if (CPU_COUNT(&mine) > 1) return true;
  // Pinned to one CPU: spinning there is harmless only where the server may not run.
  cpu_set_t theirs;
  CPU_ZERO(&theirs);
  if (server <= 0 || sched_getaffinity(server, sizeof theirs, &theirs) != 0) return false;
  cpu_set_t shared;
  CPU_AND(&shared, &mine, &theirs);
  return CPU_COUNT(&shared) == 0;
}

ReplySpin::ReplySpin(int cap_us)
    : cap_(std::chrono::microseconds(std::clamp(cap_us, 0, kMaxReplySpinUs))),
      // Until replies have been timed, the whole cap.
      latency_ns_(static_cast<double>(cap_.count()) / 2) {}

std::chrono::nanoseconds ReplySpin::Budget() {
  if (cap_.count() == 0) return {};
  if (rest_left_ > 0) {
    --rest_left_;
    return {};
  }
  return std::min(cap_, std::chrono::nanoseconds(static_cast<std::int64_t>(2 * latency_ns_)));
}

void ReplySpin::Record(std::chrono::nanoseconds latency, Outcome outcome) {
  if (cap_.count() == 0) return;
  // Weight 1/8: a few slow calls do not end the spinning, a slower server soon does.
  latency_ns_ += (static_cast<double>(latency.count()) - latency_ns_) / 8;
  switch (outcome) {
    case Outcome::kNotTried:
      return;
    case Outcome::kCaught:
      misses_ = 0;
      rest_calls_ = kFirstRestCalls;
      return;
    case Outcome::kMissed:
      if (++misses_ < kMissesBeforeRest) return;
      rest_left_ = rest_calls_;
      rest_calls_ = std::min(rest_calls_ * 2, kLongestRestCalls);
      // After the rest one probe decides: another miss rests again, longer.
      misses_ = kMissesBeforeRest - 1;
      return;
  }
}

}  // namespace ovra::rpc
