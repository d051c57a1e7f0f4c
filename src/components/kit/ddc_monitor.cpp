// The DDC/CI monitor peer; see ddc_monitor.h and driver_abi/ddc_ci.h.
#include "components/kit/ddc_monitor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "driver_abi/ddc_ci.h"

namespace ovra::kit {

std::vector<BYTE> FrameHostMessage(std::span<const BYTE> message) {
  std::vector<BYTE> bytes{ddc::kHostAddress, static_cast<BYTE>(ddc::kLengthFlag | message.size())};
  bytes.insert(bytes.end(), message.begin(), message.end());
  bytes.push_back(ddc::Checksum(ddc::kMonitorAddress, bytes));
  return bytes;
}

std::optional<std::uint16_t> CapabilityRequestOffset(std::span<const BYTE> wire) {
  if (wire.size() != 6 || wire[0] != ddc::kHostAddress || wire[1] != (ddc::kLengthFlag | 3) ||
      wire[2] != ddc::kCapabilitiesRequest ||
      ddc::Checksum(ddc::kMonitorAddress, wire.first(5)) != wire[5])
    return std::nullopt;
  return static_cast<std::uint16_t>(wire[3] << 8 | wire[4]);
}

bool IsCapabilityReply(std::span<const BYTE> reply, std::uint16_t offset) {
  if (reply.size() < 6 || reply[0] != ddc::kMonitorAddress || !(reply[1] & ddc::kLengthFlag))
    return false;
  const std::size_t length = reply[1] & ddc::kMaxMessageLength;
  if (length < 3 || reply.size() < length + 3) return false;
  return reply[2] == ddc::kCapabilitiesReply && (reply[3] << 8 | reply[4]) == offset &&
         ddc::Checksum(ddc::kReplyDestination, reply.first(length + 2)) == reply[length + 2];
}

void CopyReply(std::span<const BYTE> reply, std::span<BYTE> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < reply.size() ? reply[i] : 0xFF;
}

void DdcMonitor::Delay() const {
  ++state_.transfers;
  if (state_.transfer_delay_ms != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(state_.transfer_delay_ms));
}

void DdcMonitor::Reply(std::span<const BYTE> message) {
  std::vector<BYTE> reply{ddc::kMonitorAddress,
                          static_cast<BYTE>(ddc::kLengthFlag | message.size())};
  reply.insert(reply.end(), message.begin(), message.end());
  reply.push_back(ddc::Checksum(ddc::kReplyDestination, reply));
  state_.pending_reply = std::move(reply);
}

// A VCP feature reply: result, code, type (0 set parameter), maximum, current.
void DdcMonitor::ReplyFeature(BYTE code) {
  const auto it = state_.features.find(code);
  if (it == state_.features.end()) {
    const BYTE message[] = {
        ddc::kGetVcpFeatureReply, ddc::kResultUnsupportedCode, code, 0, 0, 0, 0, 0};
    Reply(message);
    return;
  }
  const VcpFeature& f = it->second;
  const BYTE message[] = {ddc::kGetVcpFeatureReply,
                          ddc::kResultNoError,
                          code,
                          0,
                          static_cast<BYTE>(f.maximum >> 8),
                          static_cast<BYTE>(f.maximum),
                          static_cast<BYTE>(f.current >> 8),
                          static_cast<BYTE>(f.current)};
  Reply(message);
}

bool DdcMonitor::Write(std::span<const BYTE> bytes) {
  changed_ = false;
  state_.pending_reply.clear();
  CapabilityReplies& kept = state_.replies;
  kept.due.reset();
  // The offset of a capabilities request whose reply is kept, or -1.
  long kept_offset = -1;
  if (const auto offset = CapabilityRequestOffset(bytes); offset && state_.transfer_delay_ms != 0)
    kept_offset = *offset;
  if (kept_offset >= 0) {
    if (state_.replies_of != state_.capabilities) {
      kept.Forget();
      state_.replies_of = state_.capabilities;
    }
    if (const auto it = kept.by_offset.find(static_cast<std::uint16_t>(kept_offset));
        it != kept.by_offset.end()) {
      kept.due = it->second;
      return true;
    }
  }
  Delay();
  // Source, length, at least one message byte, checksum.
  if (bytes.size() < 4 || bytes[0] != ddc::kHostAddress || !(bytes[1] & ddc::kLengthFlag))
    return false;
  const std::size_t length = bytes[1] & ddc::kMaxMessageLength;
  if (bytes.size() != length + 3) return false;
  if (ddc::Checksum(ddc::kMonitorAddress, bytes.first(bytes.size() - 1)) != bytes.back())
    return false;
  const std::span<const BYTE> message = bytes.subspan(2, length);

  switch (message[0]) {
    case ddc::kCapabilitiesRequest: {
      if (message.size() != 3) return false;
      const std::size_t offset = std::size_t{message[1]} << 8 | message[2];
      const std::string& text = state_.capabilities;
      const std::size_t begin = std::min(offset, text.size());
      const std::size_t count = std::min(ddc::kCapabilityFragmentSize, text.size() - begin);
      std::vector<BYTE> reply{ddc::kCapabilitiesReply, message[1], message[2]};
      reply.insert(reply.end(), text.begin() + begin, text.begin() + begin + count);
      Reply(reply);
      if (kept_offset >= 0)
        kept.by_offset[static_cast<std::uint16_t>(kept_offset)] = state_.pending_reply;
      return true;
    }
    case ddc::kGetVcpFeature:
      if (message.size() != 2) return false;
      ReplyFeature(message[1]);
      return true;
    case ddc::kSetVcpFeature: {
      if (message.size() != 4) return false;
      const auto it = state_.features.find(message[1]);
      const std::uint16_t value = static_cast<std::uint16_t>(message[2] << 8 | message[3]);
      // Unsupported codes and values above the maximum are ignored, as monitors do.
      if (it != state_.features.end() && value <= it->second.maximum &&
          it->second.current != value) {
        it->second.current = value;
        changed_ = true;
      }
      return true;
    }
    case ddc::kRestoreVcpDefault: {
      if (message.size() != 2) return false;
      const auto it = state_.features.find(message[1]);
      if (it != state_.features.end() && it->second.current != it->second.factory) {
        it->second.current = it->second.factory;
        changed_ = true;
      }
      ReplyFeature(message[1]);
      return true;
    }
    default:
      return false;
  }
}

void DdcMonitor::Read(std::span<BYTE> out) {
  if (std::optional<std::vector<BYTE>>& due = state_.replies.due) {
    CopyReply(*due, out);
    due.reset();
    return;
  }
  Delay();
  if (state_.pending_reply.empty()) Reply({});
  CopyReply(state_.pending_reply, out);
  state_.pending_reply.clear();
}

}  // namespace ovra::kit
