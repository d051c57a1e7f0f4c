// The pace of a DDC/CI exchange with a real monitor. A monitor needs time to
// prepare its reply: the host waits 40 ms after a VCP feature request and
// 50 ms after a capabilities request before reading, and leaves 50 ms between
// the messages it writes. A reply that fails its checksum, or a null message
// where a reply was due, is asked for again by writing the request anew (three
// attempts in all), and no driver call spends more than a second on the bus.
// A capabilities request the monitor answered before is answered again from
// the reply it gave, without the bus and without the waits.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "com/types.h"
#include "components/kit/ddc_monitor.h"
#include "components/linux_driver/i2c_bus.h"
#include "components/linux_driver/link_clock.h"

namespace ovra::linux_driver {

using std::chrono::milliseconds;

inline constexpr milliseconds kMessageSpacing{50};
inline constexpr milliseconds kVcpReplyWait{40};
inline constexpr milliseconds kCapabilitiesReplyWait{50};
inline constexpr int kReplyAttempts = 3;
inline constexpr milliseconds kTransferBudget{1000};

// What one bus remembers between the driver calls of an exchange (a request
// is written by one call and its reply read by the next), and the monitor's
// capability replies, kept until its connector reports a hot-plug.
struct DdcPace {
  std::optional<LinkClock::TimePoint> last_write;  // when the last message was written
  std::vector<BYTE> request;                       // the request whose reply is due, as written
  milliseconds reply_wait{0};
  kit::CapabilityReplies capabilities;
};

enum class DdcStatus {
  kDone,
  kBusError,  // the transfer failed with `error` (an errno)
  kTimeout,   // the waits would run past the deadline
  kBadReply,  // every attempt read a reply that failed its checksum
};

struct DdcResult {
  DdcStatus status = DdcStatus::kDone;
  int error = 0;
};

// One exchange step on a bus with a DDC/CI monitor at 0x6E.
class DdcExchange {
 public:
  DdcExchange(I2cBus& bus, LinkClock& clock, DdcPace& pace, LinkClock::TimePoint deadline)
      : bus_(bus), clock_(clock), pace_(pace), deadline_(deadline) {}

  // Writes a host message: the bytes after the address (source 0x51, length,
  // message, checksum).
  DdcResult Write(std::span<const BYTE> message);
  // Reads into `reply`: after a request, its reply, once the monitor had its
  // time; a null message after every attempt is handed on as the monitor's
  // answer.
  DdcResult Read(std::span<BYTE> reply);

 private:
  bool WaitUntil(LinkClock::TimePoint when);

  I2cBus& bus_;
  LinkClock& clock_;
  DdcPace& pace_;
  LinkClock::TimePoint deadline_;
};

}  // namespace ovra::linux_driver
