#include "rpc/reply_spin.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace ovra::rpc {
namespace {

using namespace std::chrono_literals;
using Outcome = ReplySpin::Outcome;

// Budgets asked and spent without a reply until it rests; the budgets it gave.
int MissUntilResting(ReplySpin* spin) {
  int misses = 0;
  while (!spin->resting() && misses < 100) {
    EXPECT_GT(spin->Budget().count(), 0);
    spin->Record(200us, Outcome::kMissed);
    ++misses;
  }
  return misses;
}

// Calls it sits out, asking for a budget each time, until one is given.
std::uint32_t CallsResting(ReplySpin* spin) {
  std::uint32_t calls = 0;
  while (spin->Budget().count() == 0 && calls < 10000) ++calls;
  return calls;
}

TEST(ReplySpinTest, DisabledNeverSpins) {
  ReplySpin spin(0);
  for (Outcome outcome : {Outcome::kCaught, Outcome::kMissed, Outcome::kNotTried}) {
    EXPECT_EQ(spin.Budget().count(), 0);
    spin.Record(10us, outcome);
  }
  EXPECT_EQ(spin.cap_us(), 0);
}

TEST(ReplySpinTest, BudgetFollowsTheRepliesWithinTheCap) {
  ReplySpin spin(50);
  EXPECT_EQ(spin.Budget(), 50us);  // nothing timed yet
  for (int i = 0; i < 100; ++i) spin.Record(5us, Outcome::kCaught);
  EXPECT_GT(spin.Budget(), 5us);   // some room over the usual latency
  EXPECT_LT(spin.Budget(), 15us);  // but not the whole cap
  for (int i = 0; i < 100; ++i) spin.Record(400us, Outcome::kNotTried);
  EXPECT_EQ(spin.Budget(), 50us);
  EXPECT_EQ(ReplySpin(kMaxReplySpinUs * 10).cap_us(), kMaxReplySpinUs);
}

TEST(ReplySpinTest, RestsAfterMissesLongerWhileProbesFailAndResumesOnACatch) {
  ReplySpin spin(50);
  EXPECT_EQ(MissUntilResting(&spin), ReplySpin::kMissesBeforeRest);
  EXPECT_EQ(CallsResting(&spin), ReplySpin::kFirstRestCalls);
  // The call after the rest is a probe; its miss rests again, twice as long.
  spin.Record(200us, Outcome::kMissed);
  EXPECT_EQ(CallsResting(&spin), 2 * ReplySpin::kFirstRestCalls);
  for (int i = 0; i < 20; ++i) {
    spin.Record(200us, Outcome::kMissed);
    EXPECT_LE(CallsResting(&spin), ReplySpin::kLongestRestCalls);
  }
  // A probe that catches its reply ends the resting; the next rest is short again.
  spin.Record(20us, Outcome::kCaught);
  EXPECT_FALSE(spin.resting());
  EXPECT_EQ(MissUntilResting(&spin), ReplySpin::kMissesBeforeRest);
  EXPECT_EQ(CallsResting(&spin), ReplySpin::kFirstRestCalls);
}

TEST(ReplySpinTest, MissesBetweenCatchesDoNotRest) {
  ReplySpin spin(50);
  for (int i = 0; i < 100; ++i) {
    spin.Record(200us, i % ReplySpin::kMissesBeforeRest == 0 ? Outcome::kCaught : Outcome::kMissed);
    EXPECT_FALSE(spin.resting()) << i;
  }
}

TEST(ReplySpinTest, SettingFromTheEnvironment) {
  const struct {
    std::optional<std::string> value;
    int cap_us;
  } cases[] = {
      {std::nullopt, kDefaultReplySpinUs},
      {"", kDefaultReplySpinUs},
      {"0", 0},
      {"200", 200},
      {"1000", kMaxReplySpinUs},
      {"5000", kMaxReplySpinUs},
      {"99999999999999999999", kMaxReplySpinUs},
      {"-5", kDefaultReplySpinUs},
      {"12us", kDefaultReplySpinUs},
      {"fast", kDefaultReplySpinUs},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("OVRA_CLIENT_SPIN_US", c.value->c_str(), 1);
    else
      unsetenv("OVRA_CLIENT_SPIN_US");
    EXPECT_EQ(ReplySpinUsFromEnvironment(), c.cap_us) << c.value.value_or("(unset)");
  }
  unsetenv("OVRA_CLIENT_SPIN_US");
}

TEST(ReplySpinTest, NoSpinOnOneCpuTheServerMayUse) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  if (CPU_COUNT(&allowed) > 1) {
    EXPECT_TRUE(SpinLeavesServerCpu(getpid()));
  }
  // A thread pinned to one CPU, against this process's main thread as the
  // server, which may run there too.
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_FALSE(SpinLeavesServerCpu(getpid()));
    EXPECT_FALSE(SpinLeavesServerCpu(0));  // no server known
    EXPECT_FALSE(SpinLeavesServerCpu(-1));
  });
  pinned.join();
}

}  // namespace
}  // namespace ovra::rpc
