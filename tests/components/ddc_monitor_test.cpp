// The DDC/CI monitor peer on its own: framing and checksums, capability
// fragments, VCP replies, set and restore.
#include "components/kit/ddc_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver_abi/ddc_ci.h"

namespace ovra::kit {
namespace {

using Bytes = std::vector<BYTE>;

// Plays the host on the bus: Send frames a message and writes it to the monitor, and Receive reads
// the reply back. DdcMonitor objects are created per call and hold little themselves; the pending
// reply, the features and the transfer count live in state_, which ties a write to the read that
// follows it. A request must therefore be sent before its reply is received.
class DdcMonitorTest : public ::testing::Test {
 protected:
  DdcMonitorTest() {
    // 47 characters, more than the 32 a fragment may carry, so a read takes fragments of 32 and 15
    // and then an empty one that marks the end.
    state_.capabilities = std::string(40, 'a') + "vcp(10)";
    // In order: maximum, current and factory value. All three differ, so a mix-up shows in the
    // replies.
    state_.features[0x10] = {100, 75, 60};
  }
  bool Send(const Bytes& message) { return DdcMonitor(state_).Write(FrameHostMessage(message)); }
  Bytes Receive(std::size_t count) {
    Bytes reply(count);
    DdcMonitor(state_).Read(reply);
    return reply;
  }
  // A reply's checksum: XOR of 0x50 and every byte before it.
  static bool ChecksumValid(const Bytes& reply) {
    // The low seven bits count the bytes after the length byte; two more cover the address and the
    // length byte itself. For 0x88 that is 8 + 2 = 10, the index of the checksum in an 11-byte
    // reply.
    const std::size_t length = (reply[1] & 0x7F) + 2;
    return ddc::Checksum(ddc::kReplyDestination, std::span(reply).first(length)) == reply[length];
  }

  // The whole capability string, fragment by fragment as a host reads it.
  std::string ReadCapabilities() {
    std::string text;
    for (std::size_t offset = 0;;) {
      EXPECT_TRUE(Send(Bytes{0xF3, static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset)}));
      // The largest fragment reply: address, length, opcode, two offset bytes, 32 characters and
      // the checksum make 38.
      const Bytes reply = Receive(38);
      EXPECT_TRUE(ChecksumValid(reply));
      EXPECT_EQ(reply[2], 0xE3);
      // The opcode and the two offset bytes are not text. A count below 3 wraps to a huge unsigned
      // value, which the check against 32 catches, so a null message ends the loop too.
      const std::size_t length = (reply[1] & 0x7F) - 3;
      if (length == 0 || length > 32) return text;
      text.append(reply.begin() + 5, reply.begin() + 5 + static_cast<std::ptrdiff_t>(length));
      offset += length;
    }
  }

  DdcMonitorState state_;
};

TEST_F(DdcMonitorTest, HostMessagesAreFramedAndChecksummed) {
  // 0x82 is 0x80 plus the two message bytes. The checksum also covers the destination 0x6E, which
  // is not part of the frame.
  EXPECT_EQ(FrameHostMessage(Bytes{0x01, 0x10}),
            (Bytes{0x51, 0x82, 0x01, 0x10, 0x6E ^ 0x51 ^ 0x82 ^ 0x01 ^ 0x10}));
  Bytes bad = FrameHostMessage(Bytes{0x01, 0x10});
  bad.back() ^= 1;
  EXPECT_FALSE(DdcMonitor(state_).Write(bad));
  EXPECT_EQ(Receive(4), (Bytes{0x6E, 0x80, 0xBE, 0xFF})) << "a null message, then an idle bus";
  EXPECT_FALSE(DdcMonitor(state_).Write(Bytes{0x51, 0x85, 0x01}));  // the length promises more
  EXPECT_FALSE(Send(Bytes{0x42}));  // not a message the monitor knows
}

TEST_F(DdcMonitorTest, TheCapabilityStringComesInFragments) {
  EXPECT_EQ(ReadCapabilities(), state_.capabilities);
}

TEST_F(DdcMonitorTest, WithItsPaceOnCapabilityRepliesAlreadyGivenComeWithoutATransfer) {
  // Without a pace every request is a transfer.
  ReadCapabilities();
  const unsigned long unpaced = state_.transfers;
  ReadCapabilities();
  EXPECT_EQ(state_.transfers, 2 * unpaced);

  state_.transfer_delay_ms = 1;
  state_.transfers = 0;
  EXPECT_EQ(ReadCapabilities(), state_.capabilities);
  // Replies read before the pace was set are not reused, so this read costs as much as an unpaced
  // one.
  EXPECT_EQ(state_.transfers, unpaced) << "the first read goes to the monitor";
  EXPECT_EQ(ReadCapabilities(), state_.capabilities);
  EXPECT_EQ(state_.transfers, unpaced) << "kept replies took the bus";
  // Other messages still take it.
  ASSERT_TRUE(Send(Bytes{0x01, 0x10}));
  EXPECT_EQ(Receive(11)[9], 75);
  // One transfer for the request and one for its reply.
  EXPECT_EQ(state_.transfers, unpaced + 2);

  // Another string (another monitor) is read anew.
  state_.capabilities = "(prot(monitor)vcp(10 12))";
  EXPECT_EQ(ReadCapabilities(), state_.capabilities);
  EXPECT_GT(state_.transfers, unpaced + 2);
}

TEST_F(DdcMonitorTest, VcpFeaturesAreReadSetAndRestored) {
  ASSERT_TRUE(Send(Bytes{0x01, 0x10}));
  Bytes reply = Receive(11);
  EXPECT_TRUE(ChecksumValid(reply));
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 10),
            (Bytes{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0, 100, 0, 75}));

  DdcMonitor monitor(state_);
  // The value is sent high byte first: 0x0028 is 40. The object is kept in a variable because
  // changed() reports on the write made through it.
  ASSERT_TRUE(monitor.Write(FrameHostMessage(Bytes{0x03, 0x10, 0x00, 0x28})));
  EXPECT_TRUE(monitor.changed());
  EXPECT_EQ(state_.features[0x10].current, 40);
  // The message is well formed, so Write accepts it; 101 exceeds the maximum of 100, so only the
  // value is left alone.
  ASSERT_TRUE(monitor.Write(FrameHostMessage(Bytes{0x03, 0x10, 0x00, 101})));
  EXPECT_FALSE(monitor.changed()) << "above the maximum";
  EXPECT_EQ(state_.features[0x10].current, 40);

  ASSERT_TRUE(Send(Bytes{0x09, 0x10}));
  reply = Receive(11);
  EXPECT_EQ(reply[3], 0x00);
  EXPECT_EQ(reply[9], 60) << "the factory value";
  EXPECT_EQ(state_.features[0x10].current, 60);
}

TEST_F(DdcMonitorTest, UnsupportedCodesAreMarkedInTheReply) {
  // The fixture defines only feature 0x10. The monitor still answers with a full, checksummed
  // reply that names the code and carries the error in its result byte.
  ASSERT_TRUE(Send(Bytes{0x01, 0x6B}));
  const Bytes reply = Receive(11);
  EXPECT_TRUE(ChecksumValid(reply));
  EXPECT_EQ(reply[3], ddc::kResultUnsupportedCode);
  EXPECT_EQ(reply[4], 0x6B);
}

}  // namespace
}  // namespace ovra::kit
