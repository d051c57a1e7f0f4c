/*
 * Checks the RPC byte layer from both ends: frames are encoded or appended to a stream and decoded
 * again, and a writer's output is read back by a reader. Expected bytes are written out by hand
 * where the layout itself is under test, since a round trip alone would pass if both sides shared
 * a mistake. The failure tests fix a common rule: once a decoder or reader has failed, later calls
 * keep failing. Lengths and counts taken from the input are checked against limits before they are
 * relied on.
 */
#include "rpc/wire_format.h"

#include <gtest/gtest.h>

namespace ovra::rpc {
namespace {

// Builds a bare ten-byte header (4 + 2 + 4) with no payload behind it, so a test can announce a
// length without supplying the bytes.
std::vector<std::uint8_t> Header(std::uint32_t length, std::uint16_t type, std::uint32_t id) {
  ByteWriter w;
  w.U32(length);
  w.U16(type);
  w.U32(id);
  return w.Take();
}

TEST(FrameTest, HeaderIsLittleEndianLengthTypeId) {
  const std::uint8_t payload[] = {0xAA, 0xBB};
  const auto frame = EncodeFrame(MessageType::kInvoke, 0x01020304, payload);
  // The length field counts the payload only, so it is 2 and not 12. The id 0x01020304 goes out
  // lowest byte first, as 4, 3, 2, 1.
  const std::vector<std::uint8_t> expected = {2, 0, 0, 0, 0x15, 0x00, 4, 3, 2, 1, 0xAA, 0xBB};
  EXPECT_EQ(frame, expected);
}

TEST(FrameTest, DecoderReassemblesFramesFedByteByByte) {
  std::vector<std::uint8_t> stream;
  const std::uint8_t first[] = {1, 2, 3};
  AppendFrame(&stream, MessageType::kCreateInstance, 7, first);
  AppendFrame(&stream, ReplyTypeOf(MessageType::kRelease), 8, {});
  FrameDecoder decoder;
  std::vector<Frame> frames;
  // The stream is 13 bytes plus 10, and Next runs after each one, so it must tolerate a header cut
  // at any position. The second frame has no payload and is complete with its tenth byte.
  for (std::uint8_t byte : stream) {
    decoder.Feed(std::span<const std::uint8_t>(&byte, 1));
    Frame frame;
    while (decoder.Next(&frame) == FrameDecoder::Status::kFrame) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, MessageType::kCreateInstance);
  EXPECT_EQ(frames[0].request_id, 7u);
  EXPECT_EQ(frames[0].payload, std::vector<std::uint8_t>(first, first + 3));
  EXPECT_EQ(frames[1].type, ReplyTypeOf(MessageType::kRelease));
  EXPECT_TRUE(frames[1].payload.empty());
  EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(FrameTest, OversizedLengthFailsAsSoonAsTheHeaderIsComplete) {
  struct Row {
    std::uint32_t length;
    FrameDecoder::Status status;
  } rows[] = {
      {kMaxFramePayload, FrameDecoder::Status::kNeedMore},
      {kMaxFramePayload + 1, FrameDecoder::Status::kError},
      {0xFFFFFFFF, FrameDecoder::Status::kError},
  };
  // A length equal to the maximum is legal and merely waits for its payload. One more fails on the
  // header alone, before any payload byte is fed.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    FrameDecoder decoder;
    decoder.Feed(Header(row.length, 0x15, 1));
    Frame frame;
    EXPECT_EQ(decoder.Next(&frame), row.status);
    if (row.status == FrameDecoder::Status::kError) {
      EXPECT_NE(decoder.error().find("exceeds the maximum"), std::string::npos);
      // Failed for good: more bytes change nothing.
      decoder.Feed(Header(0, 0x15, 2));
      EXPECT_EQ(decoder.Next(&frame), FrameDecoder::Status::kError);
    }
  }
}

TEST(FrameTest, SmallerLimitIsHonoured) {
  FrameDecoder decoder(16);
  // 17 is the smallest length above the limit of 16.
  decoder.Feed(Header(17, 1, 1));
  Frame frame;
  EXPECT_EQ(decoder.Next(&frame), FrameDecoder::Status::kError);
}

TEST(FrameTest, TypeNames) {
  EXPECT_EQ(MessageTypeName(MessageType::kInvoke), "Invoke");
  EXPECT_EQ(MessageTypeName(ReplyTypeOf(MessageType::kGetTypeInfo)), "GetTypeInfo reply");
  // A value without a name is shown as hex instead of failing, so it can still be put in a
  // message.
  EXPECT_EQ(MessageTypeName(static_cast<MessageType>(0x1234)), "0x1234");
  EXPECT_TRUE(IsKnownRequestType(MessageType::kNotify));
  EXPECT_FALSE(IsKnownRequestType(static_cast<MessageType>(0x0099)));
  EXPECT_FALSE(IsKnownRequestType(ReplyTypeOf(MessageType::kInvoke)));
}

TEST(ByteReaderTest, ReadsWhatTheWriterWrote) {
  ByteWriter w;
  w.U8(0xFE);
  w.U16(0xBEEF);
  w.U32(0xDEADBEEF);
  w.U64(0x0102030405060708ull);
  w.I32(-5);
  w.F32(1.5f);
  w.F64(-2.25);
  const GUID guid = MakeGuid("{12062400-F48E-42E4-97E6-594F3C1D12FE}");
  w.Guid(guid);
  w.String("Brightness");
  const auto bytes = w.Take();

  ByteReader r(bytes);
  std::uint8_t u8;
  std::uint16_t u16;
  std::uint32_t u32;
  std::uint64_t u64;
  std::int32_t i32;
  float f32;
  double f64;
  GUID g;
  std::string text;
  // The reads must follow the order of the writes, and && stops at the first failure. ASSERT then
  // ends the test before unset locals are compared.
  ASSERT_TRUE(r.U8(&u8) && r.U16(&u16) && r.U32(&u32) && r.U64(&u64) && r.I32(&i32) &&
              r.F32(&f32) && r.F64(&f64) && r.Guid(&g) && r.String(&text));
  EXPECT_TRUE(r.ExpectEnd());
  EXPECT_EQ(u8, 0xFE);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(u32, 0xDEADBEEF);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(i32, -5);
  EXPECT_EQ(f32, 1.5f);
  EXPECT_EQ(f64, -2.25);
  EXPECT_EQ(g, guid);
  EXPECT_EQ(text, "Brightness");
}

TEST(ByteReaderTest, FailuresAreStickyAndNamed) {
  const std::uint8_t bytes[] = {1, 2, 3};
  ByteReader r(bytes);
  std::uint32_t value = 0;
  std::uint8_t small = 0;
  EXPECT_FALSE(r.U32(&value));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("truncated u32"), std::string::npos);
  // A later read that would fit still fails: decoders may check ok() once.
  EXPECT_FALSE(r.U8(&small));
  // The three bytes were never consumed, yet a failed reader reports nothing left, so a loop
  // driven by remaining() ends.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReaderTest, StringLongerThanTheBufferFailsWithoutAllocating) {
  ByteWriter w;
  // The prefix claims 4,294,967,280 characters while one byte follows, so the length has to be
  // compared with the remaining bytes before the string is sized.
  w.U32(0xFFFFFFF0);
  w.U8('x');
  const auto bytes = w.Take();
  ByteReader r(bytes);
  std::string text;
  EXPECT_FALSE(r.String(&text));
  EXPECT_TRUE(text.empty());
}

TEST(ByteReaderTest, CountChecksLimitAndRemainingBytes) {
  struct Row {
    std::uint32_t count;
    std::size_t trailing_bytes;
    std::size_t min_size;
    std::uint32_t max_count;
    bool ok;
  } rows[] = {
      {3, 12, 4, 10, true},    {4, 12, 4, 10, false},  // 16 bytes needed, 12 left
      {11, 100, 4, 10, false},                         // over the cap
      {0, 0, 4, 10, true},     {0xFFFFFFFF, 8, 1, 0xFFFFFFFF, false},
  };
  // In the first row 3 elements of 4 bytes need exactly the 12 available, which passes. The last
  // row's cap admits its count, so only the check against the 8 remaining bytes can refuse it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    ByteWriter w;
    w.U32(row.count);
    for (std::size_t i = 0; i < row.trailing_bytes; ++i) w.U8(0);
    const auto bytes = w.Take();
    ByteReader r(bytes);
    std::uint32_t count = 0;
    EXPECT_EQ(r.Count(&count, row.min_size, row.max_count, "element"), row.ok);
  }
}

TEST(ByteReaderTest, TrailingBytesAreAnError) {
  const std::uint8_t bytes[] = {1, 0, 7};
  ByteReader r(bytes);
  std::uint16_t value;
  // U16 takes two of the three bytes, which leaves the single 7 that the message counts.
  ASSERT_TRUE(r.U16(&value));
  EXPECT_FALSE(r.ExpectEnd());
  EXPECT_NE(r.error().find("1 unexpected bytes"), std::string::npos);
}

}  // namespace
}  // namespace ovra::rpc
