// The steady clock; see link_clock.h.
#include "components/linux_driver/link_clock.h"

#include <thread>

namespace ovra::linux_driver {
namespace {

// Implements LinkClock on std::chrono's steady clock, which never jumps back, and puts the calling
// thread to sleep; a time already past returns at once.
class SteadyClock : public LinkClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

}  // namespace

std::unique_ptr<LinkClock> MakeSteadyClock() { return std::make_unique<SteadyClock>(); }

}  // namespace ovra::linux_driver
