// DDC/CI waits and retries; see ddc_pacing.h.
#include "components/linux_driver/ddc_pacing.h"

#include <algorithm>

#include "driver_abi/ddc_ci.h"

namespace ovra::linux_driver {
namespace {

// Keeps the pace of DDC/CI messages and replies on one bus. Write sends a message and, when a
// reply is expected, stores the request and its wait in the pace state; Read then waits until that
// time has passed since the write, reads, and checks the reply. A bad or null reply makes Read
// write the stored request anew. Since this state lives in DdcPace and not in the exchange, a
// Write and its Read may come from different DdcExchange objects.
constexpr std::uint8_t kMonitor = ddc::kMonitorAddress >> 1;

// The wait before the reply to a host message; nothing for a message that
// has no reply.
std::optional<milliseconds> ReplyWaitOf(std::span<const BYTE> message) {
  // Source, length, message code ...
  if (message.size() < 4 || !(message[1] & ddc::kLengthFlag) ||
      (message[1] & ddc::kMaxMessageLength) == 0)
    return std::nullopt;
  switch (message[2]) {
    case ddc::kGetVcpFeature:
    case ddc::kRestoreVcpDefault:
      return kVcpReplyWait;
    case ddc::kCapabilitiesRequest:
      return kCapabilitiesReplyWait;
    default:
      return std::nullopt;
  }
}

enum class ReplyCheck { kGood, kNull, kBad };

// A read shorter than the reply it holds cannot be checked and counts as good.
ReplyCheck CheckReply(std::span<const BYTE> reply) {
  if (reply.size() < 2) return ReplyCheck::kGood;
  if (reply[0] != ddc::kMonitorAddress || !(reply[1] & ddc::kLengthFlag)) return ReplyCheck::kBad;
  const std::size_t length = reply[1] & ddc::kMaxMessageLength;
  // The whole message takes length + 3 bytes: address, length byte, payload and checksum. With a
  // length of 8 that is 11 bytes, the checksum at index 10.
  if (reply.size() < length + 3) return ReplyCheck::kGood;
  if (ddc::Checksum(ddc::kReplyDestination, reply.first(length + 2)) != reply[length + 2])
    return ReplyCheck::kBad;
  return length == 0 ? ReplyCheck::kNull : ReplyCheck::kGood;
}

}  // namespace

// Refuses before it sleeps: a wait that would end after the deadline is not begun. A time already
// past needs no sleep, but still fails once the deadline is behind.
bool DdcExchange::WaitUntil(LinkClock::TimePoint when) {
  // A slow bus may have used the time up already.
  if (std::max(when, clock_.Now()) > deadline_) return false;
  if (when > clock_.Now()) clock_.SleepUntil(when);
  return true;
}

DdcResult DdcExchange::Write(std::span<const BYTE> message) {
  kit::CapabilityReplies& kept = pace_.capabilities;
  // A kept reply that was never read belongs to the previous request and must not answer this
  // message.
  kept.due.reset();
  if (const auto offset = kit::CapabilityRequestOffset(message)) {
    if (const auto it = kept.by_offset.find(*offset); it != kept.by_offset.end()) {
      pace_.request.clear();
      kept.due = it->second;
      return {};
    }
  }
  if (pace_.last_write && !WaitUntil(*pace_.last_write + kMessageSpacing))
    return {DdcStatus::kTimeout};
  const int error = bus_.Transfer(kMonitor, message, {});
  // Taken after the transfer and also when it failed, so the spacing counts from the end of any
  // attempt on the bus.
  pace_.last_write = clock_.Now();
  pace_.request.clear();
  if (error != 0) return {DdcStatus::kBusError, error};
  if (const auto wait = ReplyWaitOf(message)) {
    pace_.request.assign(message.begin(), message.end());
    pace_.reply_wait = *wait;
  }
  return {};
}

DdcResult DdcExchange::Read(std::span<BYTE> reply) {
  if (std::optional<std::vector<BYTE>>& due = pace_.capabilities.due) {
    kit::CopyReply(*due, reply);
    due.reset();
    return {};
  }
  // No reply is due, so the bytes are read at once and handed on unchecked.
  if (pace_.request.empty()) {
    const int error = bus_.Transfer(kMonitor, {}, reply);
    return error != 0 ? DdcResult{DdcStatus::kBusError, error} : DdcResult{};
  }
  // A copy is needed because Write clears and refills pace_.request while it reads the message
  // passed to it.
  const std::vector<BYTE> request = pace_.request;
  ReplyCheck check = ReplyCheck::kBad;
  for (int attempt = 1; attempt <= kReplyAttempts; ++attempt) {
    if (attempt > 1) {
      if (const DdcResult written = Write(request); written.status != DdcStatus::kDone)
        return written;
    }
    // last_write is set here, since Write stores a request only after noting the time. With
    // instant transfers a VCP request written at 0 ms is read at 40, written again at 50 and read
    // at 90.
    if (!WaitUntil(*pace_.last_write + pace_.reply_wait)) return {DdcStatus::kTimeout};
    if (const int error = bus_.Transfer(kMonitor, {}, reply); error != 0) {
      pace_.request.clear();
      return {DdcStatus::kBusError, error};
    }
    check = CheckReply(reply);
    if (check == ReplyCheck::kGood) break;
  }
  pace_.request.clear();
  if (check == ReplyCheck::kBad) return {DdcStatus::kBadReply};
  if (const auto offset = kit::CapabilityRequestOffset(request);
      offset && kit::IsCapabilityReply(reply, *offset)) {
    // Keeps the message alone, without whatever follows it in a longer caller's buffer.
    const std::size_t length = (reply[1] & ddc::kMaxMessageLength) + 3u;
    pace_.capabilities.by_offset[*offset].assign(
        reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return {};
}

}  // namespace ovra::linux_driver
