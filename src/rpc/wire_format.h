// Frames of the local server's wire protocol (docs/wire-protocol.md): the header,
// the limits, the incremental frame decoder and the bounds-checked little-endian
// reader and writer that every message codec is built on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/guid.h"
#include "com/hresult.h"

namespace ovra::rpc {

// "OVRA" as the four bytes 4F 56 52 41 on the wire.
inline constexpr std::uint32_t kProtocolMagic = 0x4152564F;
inline constexpr std::uint16_t kProtocolVersion = 1;

// u32 payload length, u16 message type, u32 request id.
inline constexpr std::size_t kFrameHeaderSize = 10;
inline constexpr std::uint32_t kMaxFramePayload = 16u * 1024 * 1024;

// Caps that keep a decoder's work proportional to its input.
inline constexpr std::uint32_t kMaxNames = 4096;      // GetIDsOfNames
inline constexpr std::uint32_t kMaxArguments = 4096;  // Invoke arguments, named DISPIDs
inline constexpr std::uint32_t kMaxArrayDimensions = 8;
inline constexpr std::uint32_t kMaxVariantDepth = 8;  // arrays of VARIANTs inside arrays
inline constexpr std::uint32_t kMaxStringBytes = kMaxFramePayload;
inline constexpr std::uint32_t kMaxBatchCalls = 4096;

// Requests have the high bit clear; the reply to a request carries the request's
// type with kReplyBit set. kError answers any request that could not be served
// at all (undecodable, unknown type, refused connection).
enum class MessageType : std::uint16_t {
  kHello = 0x0001,
  kCreateInstance = 0x0010,
  kQueryInterface = 0x0011,
  kAddRef = 0x0012,
  kRelease = 0x0013,
  kGetIDsOfNames = 0x0014,
  kInvoke = 0x0015,
  kGetTypeInfo = 0x0016,
  kGetStatusLines = 0x0020,
  kShutdown = 0x0021,
  kNotify = 0x0022,
  kGetServerInfo = 0x0023,
  kBatch = 0x0030,
  kError = 0xFFFF,
};

inline constexpr std::uint16_t kReplyBit = 0x8000;

constexpr MessageType ReplyTypeOf(MessageType request) {
  return static_cast<MessageType>(static_cast<std::uint16_t>(request) | kReplyBit);
}
constexpr bool IsReplyType(MessageType type) {
  return (static_cast<std::uint16_t>(type) & kReplyBit) != 0;
}
// True for the request types this protocol version defines.
bool IsKnownRequestType(MessageType type);
// "Invoke", "Invoke reply", "Error", or "0x1234" for an unknown type.
std::string MessageTypeName(MessageType type);

struct Frame {
  MessageType type = MessageType::kError;
  std::uint32_t request_id = 0;
  std::vector<std::uint8_t> payload;
};

// Appends one whole frame (header and payload) to out.
void EncodeFrameHeader(MessageType type, std::uint32_t request_id, std::uint32_t length,
                       std::uint8_t (&header)[kFrameHeaderSize]);
void AppendFrame(std::vector<std::uint8_t>* out, MessageType type, std::uint32_t request_id,
                 std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> EncodeFrame(MessageType type, std::uint32_t request_id,
                                      std::span<const std::uint8_t> payload);

// Splits a byte stream into frames. A header announcing more than the maximum
// payload is an error of the stream itself: the decoder says so as soon as the
// header is complete and never buffers or allocates for the announced length.
class FrameDecoder {
 public:
  enum class Status { kFrame, kNeedMore, kError };

  explicit FrameDecoder(std::uint32_t max_payload = kMaxFramePayload) : max_payload_(max_payload) {}

  void Feed(std::span<const std::uint8_t> bytes);
  // Takes the next complete frame out of the buffer. After kError the decoder
  // stays failed; error() says why.
  Status Next(Frame* frame);

  const std::string& error() const { return error_; }
  std::uint32_t max_payload() const { return max_payload_; }
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::uint32_t max_payload_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  bool failed_ = false;
  std::string error_;
};

// Little-endian writer of message bodies. It may be handed the storage of an
// earlier message to write into, so a loop that encodes one reply after another
// reuses one buffer instead of allocating each time.
class ByteWriter {
 public:
  ByteWriter() = default;
  // Writes into `storage`, emptied first; its capacity is kept.
  explicit ByteWriter(std::vector<std::uint8_t> storage) : bytes_(std::move(storage)) {
    bytes_.clear();
  }

  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { Unsigned<2>(value); }
  void U32(std::uint32_t value) { Unsigned<4>(value); }
  void U64(std::uint64_t value) { Unsigned<8>(value); }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void F32(float value);
  void F64(double value);
  void Guid(const GUID& guid);
  void Bytes(std::span<const std::uint8_t> bytes);
  // u32 byte count, then UTF-8 bytes.
  void String(std::string_view utf8);

  std::size_t size() const { return bytes_.size(); }
  // Drops what was written after the first `size` bytes.
  void Truncate(std::size_t size) { bytes_.resize(std::min(size, bytes_.size())); }

  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  // Most messages fit the first reservation, so a body grows once.
  static constexpr std::size_t kFirstReservation = 64;

  template <int kSize>
  void Unsigned(std::uint64_t value) {
    std::uint8_t little[kSize];
    for (int i = 0; i < kSize; ++i) little[i] = static_cast<std::uint8_t>(value >> (8 * i));
    if (bytes_.capacity() == 0) bytes_.reserve(kFirstReservation);
    bytes_.insert(bytes_.end(), little, little + kSize);
  }
  std::vector<std::uint8_t> bytes_;
};

// Bounds-checked reader of message bodies. Every read checks the remaining
// length; the first failure is kept (with what was being read) and every later
// read fails too, so a decoder may check ok() once at the end of a group.
class ByteReader {
 public:
  // Memory the values decoded from one message (arrays, strings) may take,
  // however compact their wire form: an empty string is 4 bytes on the wire
  // and 32 in memory, an empty VARIANT 2 and 24.
  static constexpr std::uint64_t kMaxDecodedBytes = 2ull * kMaxFramePayload;

  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool U8(std::uint8_t* value);
  bool U16(std::uint16_t* value);
  bool U32(std::uint32_t* value);
  bool U64(std::uint64_t* value);
  bool I32(std::int32_t* value);
  bool F32(float* value);
  bool F64(double* value);
  bool Guid(GUID* guid);
  // A view of the next `size` bytes.
  bool Bytes(std::size_t size, std::span<const std::uint8_t>* out);
  bool String(std::string* utf8);
  // Reads an element count; fails unless count <= max_count and count elements
  // of at least min_element_size bytes each fit in what is left.
  bool Count(std::uint32_t* count, std::size_t min_element_size, std::uint32_t max_count,
             std::string_view what);
  // Fails unless every byte was consumed.
  bool ExpectEnd();
  // Charges `bytes` of decoded memory to this message; fails once the message
  // would need more than kMaxDecodedBytes.
  bool Spend(std::uint64_t bytes);

  // Records a failure (the first one wins) and returns false.
  bool Fail(std::string what);

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }

 private:
  bool Take(std::size_t size, const std::uint8_t** data, std::string_view what);
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::uint64_t spent_ = 0;
  bool ok_ = true;
  std::string error_;
};

}  // namespace ovra::rpc
