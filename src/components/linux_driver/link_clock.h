// The clock of the side-channel transfers: DDC/CI monitors need waits between
// the messages of an exchange. Behind an interface, so tests run them without
// waiting.
#pragma once

#include <chrono>
#include <memory>

namespace ovra::linux_driver {

class LinkClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~LinkClock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepUntil(TimePoint when) = 0;
};

// The steady clock, sleeping the thread.
std::unique_ptr<LinkClock> MakeSteadyClock();

}  // namespace ovra::linux_driver
