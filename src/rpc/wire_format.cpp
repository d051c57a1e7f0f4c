// Frame encoding and decoding, and the little-endian reader and writer.
#include "rpc/wire_format.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace ovra::rpc {

namespace {

struct TypeName {
  MessageType type;
  const char* name;
};

constexpr TypeName kTypeNames[] = {
    {MessageType::kHello, "Hello"},
    {MessageType::kCreateInstance, "CreateInstance"},
    {MessageType::kQueryInterface, "QueryInterface"},
    {MessageType::kAddRef, "AddRef"},
    {MessageType::kRelease, "Release"},
    {MessageType::kGetIDsOfNames, "GetIDsOfNames"},
    {MessageType::kInvoke, "Invoke"},
    {MessageType::kGetTypeInfo, "GetTypeInfo"},
    {MessageType::kGetStatusLines, "GetStatusLines"},
    {MessageType::kShutdown, "Shutdown"},
    {MessageType::kNotify, "Notify"},
    {MessageType::kGetServerInfo, "GetServerInfo"},
    {MessageType::kBatch, "Batch"},
};

std::uint32_t LoadU32(const std::uint8_t* p) {
  // Each byte is widened to 32 bits before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit. Bytes 01 02 00 00 give 0x0201.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

}  // namespace

bool IsKnownRequestType(MessageType type) {
  // Reply codes and kError have no row, so both come out as false.
  for (const auto& row : kTypeNames)
    if (row.type == type) return true;
  return false;
}

std::string MessageTypeName(MessageType type) {
  // Must come before the reply bit is masked off: 0xFFFF has that bit set and would become 0x7FFF,
  // which matches no row.
  if (type == MessageType::kError) return "Error";
  // Clearing the reply bit lets one row name both directions: 0x8015 becomes 0x0015 and yields
  // "Invoke reply".
  const auto request = static_cast<MessageType>(static_cast<std::uint16_t>(type) & ~kReplyBit);
  for (const auto& row : kTypeNames)
    if (row.type == request) return IsReplyType(type) ? std::string(row.name) + " reply" : row.name;
  // Six characters such as "0x1234" and the terminator take 7 of the 8 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(type));
  return text;
}

void EncodeFrameHeader(MessageType type, std::uint32_t request_id, std::uint32_t length,
                       std::uint8_t (&header)[kFrameHeaderSize]) {
  const std::uint16_t code = static_cast<std::uint16_t>(type);
  const std::uint8_t bytes[kFrameHeaderSize] = {static_cast<std::uint8_t>(length),
                                                static_cast<std::uint8_t>(length >> 8),
                                                static_cast<std::uint8_t>(length >> 16),
                                                static_cast<std::uint8_t>(length >> 24),
                                                static_cast<std::uint8_t>(code),
                                                static_cast<std::uint8_t>(code >> 8),
                                                static_cast<std::uint8_t>(request_id),
                                                static_cast<std::uint8_t>(request_id >> 8),
                                                static_cast<std::uint8_t>(request_id >> 16),
                                                static_cast<std::uint8_t>(request_id >> 24)};
  std::copy(std::begin(bytes), std::end(bytes), std::begin(header));
}

void AppendFrame(std::vector<std::uint8_t>* out, MessageType type, std::uint32_t request_id,
                 std::span<const std::uint8_t> payload) {
  std::uint8_t header[kFrameHeaderSize];
  EncodeFrameHeader(type, request_id, static_cast<std::uint32_t>(payload.size()), header);
  out->insert(out->end(), std::begin(header), std::end(header));
  out->insert(out->end(), payload.begin(), payload.end());
}

std::vector<std::uint8_t> EncodeFrame(MessageType type, std::uint32_t request_id,
                                      std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out;
  // Reserves the exact frame size, so the two inserts in AppendFrame do not reallocate.
  out.reserve(kFrameHeaderSize + payload.size());
  AppendFrame(&out, type, request_id, payload);
  return out;
}

void FrameDecoder::Feed(std::span<const std::uint8_t> bytes) {
  // A failed stream has lost its frame boundaries, so further input is dropped instead of piling
  // up.
  if (failed_) return;
  // Drop consumed bytes before growing, so the buffer holds at most one frame
  // plus whatever arrived behind it.
  if (start_ > 0 && (start_ == buffer_.size() || start_ >= 64 * 1024)) {
    // Erasing moves the unread tail to the front. Waiting for 64 KiB of consumed bytes spares that
    // move when many small frames arrive together.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

FrameDecoder::Status FrameDecoder::Next(Frame* frame) {
  if (failed_) return Status::kError;
  // Leaves the partial header in place; the caller feeds more bytes and calls again. The
  // subtraction from buffered() further down relies on this check, as it would wrap with fewer
  // than 10 bytes.
  if (buffered() < kFrameHeaderSize) return Status::kNeedMore;
  const std::uint8_t* header = buffer_.data() + start_;
  const std::uint32_t length = LoadU32(header);
  // Checked before waiting for the payload, so an oversized announcement fails on its header
  // alone.
  if (length > max_payload_) {
    failed_ = true;
    error_ = "frame payload of " + std::to_string(length) + " bytes exceeds the maximum of " +
             std::to_string(max_payload_);
    return Status::kError;
  }
  // With 12 bytes buffered and a length of 5, only 2 payload bytes are there, so nothing is
  // consumed and the header is parsed again on the next call.
  if (buffered() - kFrameHeaderSize < length) return Status::kNeedMore;
  frame->type = static_cast<MessageType>(header[4] | (header[5] << 8));
  frame->request_id = LoadU32(header + 6);
  const std::uint8_t* payload = header + kFrameHeaderSize;
  // Copies the payload out, so the frame stays valid when buffer_ is later cleared, erased or
  // grown. The header and payload pointers do not survive those changes.
  frame->payload.assign(payload, payload + length);
  start_ += kFrameHeaderSize + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
    // A buffer that held a large frame gives its memory back.
    if (buffer_.capacity() > 1024 * 1024) buffer_.shrink_to_fit();
  }
  return Status::kFrame;
}

void ByteWriter::F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
void ByteWriter::F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }

void ByteWriter::Guid(const GUID& guid) {
  const auto bytes = GuidToBytes(guid);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::Bytes(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::String(std::string_view utf8) {
  U32(static_cast<std::uint32_t>(utf8.size()));
  bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
}

bool ByteReader::Fail(std::string what) {
  // Later failures are usually consequences of the first, so only the first message is kept.
  // Returning false lets readers write "return Fail(...)".
  if (ok_) {
    ok_ = false;
    error_ = std::move(what);
  }
  return false;
}

// Every read of message bytes goes through here, which makes this the one place that checks bounds
// and moves pos_. On failure pos_ stays put and *data is not set.
bool ByteReader::Take(std::size_t size, const std::uint8_t** data, std::string_view what) {
  if (!ok_) return false;
  // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + size could for a
  // huge size.
  if (bytes_.size() - pos_ < size)
    return Fail("truncated " + std::string(what) + " at offset " + std::to_string(pos_));
  *data = bytes_.data() + pos_;
  pos_ += size;
  return true;
}

bool ByteReader::U8(std::uint8_t* value) {
  const std::uint8_t* p;
  if (!Take(1, &p, "u8")) return false;
  *value = p[0];
  return true;
}

bool ByteReader::U16(std::uint16_t* value) {
  const std::uint8_t* p;
  if (!Take(2, &p, "u16")) return false;
  *value = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  return true;
}

bool ByteReader::U32(std::uint32_t* value) {
  const std::uint8_t* p;
  if (!Take(4, &p, "u32")) return false;
  *value = LoadU32(p);
  return true;
}

bool ByteReader::U64(std::uint64_t* value) {
  const std::uint8_t* p;
  // The low half comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
  if (!Take(8, &p, "u64")) return false;
  *value = LoadU32(p) | (std::uint64_t{LoadU32(p + 4)} << 32);
  return true;
}

bool ByteReader::I32(std::int32_t* value) {
  std::uint32_t bits;
  if (!U32(&bits)) return false;
  *value = static_cast<std::int32_t>(bits);
  return true;
}

bool ByteReader::F32(float* value) {
  std::uint32_t bits;
  if (!U32(&bits)) return false;
  *value = std::bit_cast<float>(bits);
  return true;
}

bool ByteReader::F64(double* value) {
  std::uint64_t bits;
  if (!U64(&bits)) return false;
  *value = std::bit_cast<double>(bits);
  return true;
}

bool ByteReader::Guid(GUID* guid) {
  const std::uint8_t* p;
  if (!Take(16, &p, "GUID")) return false;
  *guid = GuidFromBytes(p);
  return true;
}

// The view points into the reader's input and copies nothing, so it is valid only as long as that
// input is.
bool ByteReader::Bytes(std::size_t size, std::span<const std::uint8_t>* out) {
  const std::uint8_t* p;
  if (!Take(size, &p, "byte block")) return false;
  *out = std::span<const std::uint8_t>(p, size);
  return true;
}

bool ByteReader::String(std::string* utf8) {
  std::uint32_t size;
  if (!U32(&size)) return false;
  const std::uint8_t* p;
  // The announced size is checked against the remaining bytes before assign allocates, so a false
  // length costs no memory.
  if (!Take(size, &p, "string")) return false;
  utf8->assign(reinterpret_cast<const char*>(p), size);
  return true;
}

bool ByteReader::Count(std::uint32_t* count, std::size_t min_element_size, std::uint32_t max_count,
                       std::string_view what) {
  if (!U32(count)) return false;
  if (*count > max_count)
    return Fail(std::string(what) + " count " + std::to_string(*count) + " exceeds the limit of " +
                std::to_string(max_count));
  if (min_element_size > 0 && *count > remaining() / min_element_size)
    return Fail(std::string(what) + " count " + std::to_string(*count) +
                " does not fit in the remaining " + std::to_string(remaining()) + " bytes");
  return true;
}

// Callers should charge before they allocate. The total only grows and is shared by all values
// read through this reader, so many small arrays count together.
bool ByteReader::Spend(std::uint64_t bytes) {
  if (!ok_) return false;
  // spent_ never exceeds the maximum, so the subtraction cannot wrap, and a huge request cannot
  // overflow a sum. A refused charge is not added.
  if (bytes > kMaxDecodedBytes - spent_)
    return Fail("the message's values need more than " + std::to_string(kMaxDecodedBytes >> 20) +
                " MiB of memory");
  spent_ += bytes;
  return true;
}

bool ByteReader::ExpectEnd() {
  // An earlier failure keeps its own message instead of being reported as leftover bytes.
  if (!ok_) return false;
  if (pos_ != bytes_.size())
    return Fail(std::to_string(bytes_.size() - pos_) + " unexpected bytes after the message");
  return true;
}

}  // namespace ovra::rpc
