// A monitor that answers DDC/CI on its I2C bus at 0x6E: checksummed host
// messages in, checksummed replies out, capability string fragments and VCP
// feature values. Plain state and a protocol peer that works on it, with no
// tie to the rest of the simulated driver, so any driver component can put
// one behind its bus.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "com/types.h"

namespace ovra::kit {

// One VCP feature: values are 16-bit, as the protocol carries them.
struct VcpFeature {
  std::uint16_t maximum = 100;
  std::uint16_t current = 0;
  std::uint16_t factory = 0;  // the value a restore request brings back
  friend bool operator==(const VcpFeature&, const VcpFeature&) = default;
};

// The capability replies of one monitor by offset, kept as they were read
// so a later request is answered without the bus: a monitor's capability
// string does not change while it stays connected.
struct CapabilityReplies {
  std::map<std::uint16_t, std::vector<BYTE>> by_offset;
  // What the next read returns, when the last request was answered from here.
  std::optional<std::vector<BYTE>> due;
  void Forget() { *this = {}; }
};

struct DdcMonitorState {
  std::string capabilities;             // served in fragments of 32 bytes
  std::map<BYTE, VcpFeature> features;  // the codes the monitor answers for
  unsigned transfer_delay_ms = 0;       // slept on every transfer, to study timing
  std::vector<BYTE> pending_reply;      // what the next read returns
  // With a transfer delay, capability replies already given come without it,
  // as a driver that keeps them answers; `replies_of` is the text they came from.
  CapabilityReplies replies;
  std::string replies_of;
  unsigned long transfers = 0;  // the transfers that reached the monitor
};

class DdcMonitor {
 public:
  explicit DdcMonitor(DdcMonitorState& state) : state_(state) {}

  // A write transaction: the bytes after the address byte, i.e. the source
  // address 0x51, the length byte, the message and the checksum. False when
  // the monitor ignores it (bad framing or checksum, unknown message); the
  // next read then returns a null message.
  bool Write(std::span<const BYTE> bytes);

  // A read transaction of out.size() bytes: the pending reply (a null message
  // when there is none), then 0xFF as an idle bus reads.
  void Read(std::span<BYTE> out);

  // Whether the last written message changed a feature value (the driver
  // then saves its state).
  bool changed() const { return changed_; }

 private:
  void Reply(std::span<const BYTE> message);
  void ReplyFeature(BYTE code);
  // A transfer that reaches the monitor: counted, and its delay slept.
  void Delay() const;

  DdcMonitorState& state_;
  bool changed_ = false;
};

// The bytes a host writes for a message: source address, length, message and
// checksum (what the driver puts on the wire for a DDC/CI transfer).
std::vector<BYTE> FrameHostMessage(std::span<const BYTE> message);

// The offset a framed capabilities request (51 83 F3 hi lo checksum) asks for;
// nothing for any other message.
std::optional<std::uint16_t> CapabilityRequestOffset(std::span<const BYTE> wire);
// Whether `reply` holds the whole, checksummed capabilities reply for `offset`.
bool IsCapabilityReply(std::span<const BYTE> reply, std::uint16_t offset);
// Copies a kept reply into a read: the bytes past it read 0xFF, as an idle bus reads.
void CopyReply(std::span<const BYTE> reply, std::span<BYTE> out);

}  // namespace ovra::kit
