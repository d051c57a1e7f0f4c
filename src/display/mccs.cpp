// The MCCS object: DDC/CI messages to the monitor at 0x6E over the display's
// I2C bus, the capability string read and the VCP operations; see mccs.h.
#include "display/mccs.h"

#include <algorithm>
#include <initializer_list>

#include "driver_abi/data_channel_records.h"
#include "driver_abi/ddc_ci.h"
#include "feature/byte_arrays.h"

namespace ovra {
namespace {

// Operation types of Get and Set.
enum MccsOperation : ULONG {
  // Get and Set share one set of numbers: RunGet refuses a Set operation such as 6, and RunSet a
  // Get operation such as 5, both with MCCS_INVALID_INPUT.
  kOpUnsupportedGet = 1,
  kOpUnsupportedSet = 2,
  kOpMaximumValue = 3,
  kOpCodeSupported = 4,
  kOpCurrentValue = 5,
  kOpSetValue = 6,
  kOpRestoreDefault = 7,
  kOpSupportedCodes = 8,
  kOpCodeValues = 9,
};

// Begin enforces this limit, so the narrowing to BYTE in Code() loses nothing once an operation
// runs.
constexpr ULONG kMaxControlCode = 254;
// Sizes 3 and 4 pass Begin, but ReadValue and WriteValue then refuse them through RefuseWideSize.
constexpr ULONG kMaxValueWidth = 4;
// DDC/CI carries every VCP value in two bytes, big-endian: the maximum and
// current value of a reply, the value of a set request.
constexpr ULONG kVcpValueWidth = 2;
// ListValues tests for this Index before the range check, so 255 means the whole list and not
// element 255.
constexpr ULONG kAllValues = 255;
// Bounds the read when a monitor keeps answering and never sends the empty fragment that ends the
// string.
constexpr std::size_t kMaxCapabilityFragments = 200;
constexpr std::size_t kMaxCapabilityLength = 8999;
constexpr std::size_t kMaxListedCodes = 255;
constexpr ULONG kCapabilityReplyLength = 38;
constexpr std::size_t kFragmentTextOffset = 5;
constexpr std::size_t kVcpResultOffset = 3;
constexpr std::size_t kVcpMaximumOffset = 6;
constexpr std::size_t kVcpCurrentOffset = kVcpMaximumOffset + kVcpValueWidth;
// 6 + 2 + 2 + 1 = 11 bytes.
constexpr ULONG kVcpReplyLength = kVcpCurrentOffset + kVcpValueWidth + 1;  // with the checksum
constexpr std::size_t kRestoreReplyExtra = 9;

// One DDC/CI exchange with the monitor of a display: a message written to
// 0x6E with the host's sub-address, then the reply read back.
class DdcLink {
 public:
  // The accessor is borrowed: the ComPtr in Get or Set keeps it alive while the operation runs.
  DdcLink(IDIAccessor* accessor, ULONG display_id) : accessor_(accessor), display_id_(display_id) {}

  HRESULT Send(std::span<const BYTE> message) {
    I2CTransferRecord record = Addressed();
    record.write_count = static_cast<ULONG>(message.size());
    record.data.Assign(message);
    return Finish(accessor_->SetI2CData(&record), record);
  }

  // Reads `count` reply bytes; `reply` holds the record's whole data field.
  HRESULT Receive(ULONG count, I2CTransferRecord* reply) {
    *reply = Addressed();
    reply->read_count = count;
    return Finish(accessor_->GetI2CData(reply), *reply);
  }

  // A failed write ends the exchange before the read, and the caller's reply record stays as it
  // was.
  HRESULT Request(std::initializer_list<BYTE> message, ULONG count, I2CTransferRecord* reply) {
    OVRA_TRY(Send(std::span<const BYTE>(message.begin(), message.size())));
    return Receive(count, reply);
  }

 private:
  // The record starts zeroed, so a write leaves read_count at 0 and a read leaves write_count at
  // 0.
  I2CTransferRecord Addressed() const {
    I2CTransferRecord record{};
    record.display_id = display_id_;
    record.bus_selector = 0;
    record.address = ddc::kMonitorAddress;
    record.sub_address = ddc::kHostAddress;
    record.flags = kI2CFlagsIndexed;
    return record;
  }
  // A transfer can fail in two ways: through the call's HRESULT, or through a non-zero status in a
  // record whose call succeeded. The second becomes E_FAIL, so callers need to test only one
  // result.
  static HRESULT Finish(HRESULT hr, const I2CTransferRecord& record) {
    if (FAILED(hr)) return hr;
    return record.header.status.Get() != 0 ? E_FAIL : hr;
  }

  IDIAccessor* accessor_;
  ULONG display_id_;
};

bool FromMonitor(const I2CTransferRecord& reply) {
  return reply.data.bytes[0] == ddc::kMonitorAddress;
}

// The bytes 0x01 and 0x2C give 1 * 256 + 44 = 300.
ULONG BigEndian(std::span<const BYTE> bytes) {
  ULONG value = 0;
  for (BYTE b : bytes) value = value << 8 | b;
  return value;
}

}  // namespace

HRESULT CMCCS::HandOver(std::optional<std::vector<BYTE>>& array, SAFEARRAY** out) {
  // The array is forgotten only after a successful hand-out, so a failed call leaves it for
  // another try.
  OVRA_TRY(HandOutBytes(array, out));
  array.reset();
  return S_OK;
}

HRESULT CMCCS::Get() {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  // The operation's own HRESULT is dropped: only a missing accessor makes the call fail, and in
  // that case no Error bit is set.
  RunGet(accessor.Get());
  return S_OK;
}

HRESULT CMCCS::Set() {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  RunSet(accessor.Get());
  return S_OK;
}

// A bad display ends the checks at once, while ControlCode and Size are both tested so that one
// call reports both. Code 300 with Size 0 sets both bits and MCCS_INVALID_INPUT. Bits are ORed in,
// and none is cleared here.
HRESULT CMCCS::Begin() {
  if (!IsConnectedDisplayId(device_id_)) {
    error_ |= kDataChannelInvalidDisplay;
    return E_FAIL;
  }
  bool refused = false;
  if (control_code_ > kMaxControlCode) {
    error_ |= MCCS_INVALID_CONTROLCODE;
    refused = true;
  }
  if (size_ < 1 || size_ > kMaxValueWidth) {
    error_ |= MCCS_INVALID_SIZE;
    refused = true;
  }
  if (refused) {
    error_ |= MCCS_INVALID_INPUT;
    return E_FAIL;
  }
  // DeviceID may have changed since the last operation, and CheckCode would otherwise judge the
  // code by another monitor's string. A refused call returns before this point and keeps the old
  // string and lists.
  capabilities_.reset();
  lists_ = {};
  return S_OK;
}

HRESULT CMCCS::RunGet(IDIAccessor* accessor) {
  OVRA_TRY(Begin());
  switch (operation_) {
    case kOpUnsupportedGet:
      error_ |= MCCS_UNSUPPORTED_FEATURE;
      return E_FAIL;
    case kOpMaximumValue:
      return ReadValue(accessor, true);
    case kOpCodeSupported: {
      // The answer to this operation is the Error bit itself: if MCCS_GET_FAILED is not added, the
      // code is listed or answered the probe.
      HRESULT hr = ReadCapabilitiesTwice(accessor);
      if (SUCCEEDED(hr)) hr = CheckCode(accessor, Code());
      if (FAILED(hr)) error_ |= MCCS_GET_FAILED;
      return hr;
    }
    case kOpCurrentValue:
      return ReadValue(accessor, false);
    case kOpSupportedCodes:
      return ListCodes(accessor);
    case kOpCodeValues:
      return ListValues(accessor);
    default:
      error_ |= MCCS_INVALID_INPUT;
      return E_FAIL;
  }
}

HRESULT CMCCS::RunSet(IDIAccessor* accessor) {
  OVRA_TRY(Begin());
  switch (operation_) {
    case kOpSetValue:
      return WriteValue(accessor);
    case kOpRestoreDefault:
      return RestoreDefault(accessor);
    case kOpUnsupportedSet:
      error_ |= MCCS_UNSUPPORTED_FEATURE;
      return E_FAIL;
    default:
      error_ |= MCCS_INVALID_INPUT;
      return E_FAIL;
  }
}

// Asks for the string piece by piece, each request naming the offset reached so far, until an
// empty fragment arrives. The text is collected locally, so a transfer that fails midway leaves no
// partial string in capabilities_.
HRESULT CMCCS::ReadCapabilities(IDIAccessor* accessor) {
  DdcLink link(accessor, device_id_);
  std::string text;
  ULONG offset = 0;
  for (std::size_t fragment = 0; fragment < kMaxCapabilityFragments; ++fragment) {
    I2CTransferRecord reply{};
    OVRA_TRY(link.Request({static_cast<BYTE>(ddc::kLengthFlag | 3), ddc::kCapabilitiesRequest,
                           static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset)},
                          kCapabilityReplyLength, &reply));
    if (!FromMonitor(reply)) return kInvalidMonitorReply;
    const std::size_t length = reply.data.bytes[1] & ddc::kMaxMessageLength;
    // The length also counts the opcode and the two offset bytes. A length of 35 leaves 32
    // characters, and a length of 3 is the empty fragment that ends the string.
    const std::size_t fragment_length = length >= 3 ? length - 3 : length;
    if (fragment_length == 0) break;
    // Never past the record's data field, whatever the length byte claims.
    const std::size_t end = std::min(kFragmentTextOffset + fragment_length, kI2CDataCapacity);
    // A zero byte or the length cap ends the copying of this fragment only; the outer loop still
    // asks for the next one.
    for (std::size_t i = kFragmentTextOffset; i < end && text.size() < kMaxCapabilityLength; ++i) {
      if (reply.data.bytes[i] == 0) break;
      text.push_back(static_cast<char>(reply.data.bytes[i]));
    }
    // Advances by the length the monitor claimed, not by the characters kept, so the next request
    // matches the monitor's own count. Offset 256 goes out as the bytes 0x01, 0x00.
    offset += static_cast<ULONG>(fragment_length);
  }
  if (!HasVcpList(text)) return E_FAIL;
  capabilities_ = std::move(text);
  return S_OK;
}

// The second attempt starts again at offset 0 and its result is the one returned. A string without
// a VCP list is retried just like a failed transfer.
HRESULT CMCCS::ReadCapabilitiesTwice(IDIAccessor* accessor) {
  if (SUCCEEDED(ReadCapabilities(accessor))) return S_OK;
  return ReadCapabilities(accessor);
}

void CMCCS::Parse(std::optional<BYTE> value_code) {
  lists_ = ParseCapabilityString(capabilities_ ? *capabilities_ : std::string(), value_code);
}

HRESULT CMCCS::CheckCode(IDIAccessor* accessor, BYTE code) {
  if (!capabilities_ && FAILED(ReadCapabilities(accessor))) return kInvalidMonitorReply;
  // Three empty lists stand for a string not parsed yet, as Begin leaves them. A string that
  // yields nothing is simply parsed again.
  if (lists_.commands.empty() && lists_.vcp_codes.empty() && lists_.values.empty()) {
    Parse(std::nullopt);
  }
  const auto& codes = lists_.vcp_codes;
  if (std::find(codes.begin(), codes.end(), code) != codes.end()) return S_OK;
  // The probe's values are dropped; only whether the monitor gives a valid answer matters here.
  ULONG maximum = 0, current = 0;
  return GetFeature(accessor, code, &maximum, &current);
}

// Both values come from one reply and are written only after it passes the checks, so on failure
// the caller's variables are unchanged.
HRESULT CMCCS::GetFeature(IDIAccessor* accessor, BYTE code, ULONG* maximum, ULONG* current) {
  DdcLink link(accessor, device_id_);
  I2CTransferRecord reply{};
  OVRA_TRY(link.Request({static_cast<BYTE>(ddc::kLengthFlag | 2), ddc::kGetVcpFeature, code},
                        kVcpReplyLength, &reply));
  const std::span<const BYTE> bytes = reply.data.Span();
  if (!FromMonitor(reply) || bytes[kVcpResultOffset] != ddc::kResultNoError)
    return kInvalidMonitorReply;
  *maximum = BigEndian(bytes.subspan(kVcpMaximumOffset, kVcpValueWidth));
  *current = BigEndian(bytes.subspan(kVcpCurrentOffset, kVcpValueWidth));
  return S_OK;
}

bool CMCCS::RefuseWideSize() {
  if (size_ <= kVcpValueWidth) return false;
  error_ |= MCCS_INVALID_SIZE | MCCS_INVALID_INPUT;
  return true;
}

// Size is checked before any traffic. A failed capability read counts as MCCS_GET_FAILED for both
// operations, even when the cause was an invalid reply.
HRESULT CMCCS::ReadValue(IDIAccessor* accessor, bool maximum) {
  if (RefuseWideSize()) return E_FAIL;
  const HRESULT capabilities = ReadCapabilitiesTwice(accessor);
  if (FAILED(capabilities)) {
    error_ |= MCCS_GET_FAILED;
    return capabilities;
  }
  ULONG max_value = 0, current_value = 0;
  HRESULT hr = CheckCode(accessor, Code());
  if (SUCCEEDED(hr)) hr = GetFeature(accessor, Code(), &max_value, &current_value);
  if (FAILED(hr)) {
    // Only the current-value read tells an invalid reply (a code the monitor
    // does not answer for) from a failed transfer.
    error_ |= (!maximum && hr == kInvalidMonitorReply) ? MCCS_INVALID_CONTROLCODE : MCCS_GET_FAILED;
    return hr;
  }
  // This is the same field put_Value fills, so a later Set sends the value read here unless the
  // client stores another.
  value_ = maximum ? max_value : current_value;
  return S_OK;
}

HRESULT CMCCS::ListCodes(IDIAccessor* accessor) {
  const HRESULT hr = ReadCapabilities(accessor);
  if (FAILED(hr)) {
    error_ |= MCCS_GET_FAILED;
    return hr;
  }
  Parse(std::nullopt);
  if (lists_.vcp_codes.empty()) {
    error_ |= MCCS_GET_FAILED;
    return E_FAIL;
  }
  const std::size_t count = std::min(lists_.vcp_codes.size(), kMaxListedCodes);
  // Replaced only on success; after a failed listing, codes from an earlier one can still be
  // fetched.
  codes_ = std::vector<BYTE>(lists_.vcp_codes.begin(), lists_.vcp_codes.begin() + count);
  return S_OK;
}

HRESULT CMCCS::ListValues(IDIAccessor* accessor) {
  const HRESULT hr = ReadCapabilities(accessor);
  if (FAILED(hr)) {
    error_ |= MCCS_GET_FAILED;
    return hr;
  }
  Parse(Code());
  const std::vector<BYTE>& values = lists_.values;
  if (values.empty()) {
    error_ |= MCCS_GET_FAILED;
    return E_FAIL;
  }
  // With the values 1, 3 and 15, Index 1 puts 3 into Value, Index 3 is refused, and 255 copies all
  // three. The copy is needed because Begin empties lists_ at the next operation.
  if (index_ == kAllValues) {
    values_ = values;
  } else if (index_ < values.size()) {
    value_ = values[index_];
  } else {
    error_ |= MCCS_INVALID_INDEX;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CMCCS::WriteValue(IDIAccessor* accessor) {
  // Must precede the shift below: it leaves Size at 1 or 2, while Size 4 would shift a 32-bit
  // value by 32, which is undefined. With Size 1, 255 passes and 300 is refused because 300 >> 8
  // is 1.
  if (RefuseWideSize()) return E_FAIL;
  // A value wider than Size would lose its high bytes on the way.
  if ((value_ >> (8 * size_)) != 0) {
    error_ |= MCCS_INVALID_INPUT;
    return E_FAIL;
  }
  const HRESULT hr = SendValue(accessor);
  if (FAILED(hr)) error_ |= MCCS_SET_FAILED;
  return hr;
}

HRESULT CMCCS::SendValue(IDIAccessor* accessor) {
  OVRA_TRY(ReadCapabilities(accessor));
  OVRA_TRY(CheckCode(accessor, Code()));
  // A monitor ignores a value above the code's maximum without a word.
  ULONG maximum = 0, current = 0;
  OVRA_TRY(GetFeature(accessor, Code(), &maximum, &current));
  if (value_ > maximum) return E_FAIL;
  // The length 4 counts the opcode, the code and two value bytes. A value of 300 is sent as 0x01,
  // 0x2C; WriteValue has already ruled out higher bytes.
  const BYTE message[] = {static_cast<BYTE>(ddc::kLengthFlag | 4), ddc::kSetVcpFeature, Code(),
                          static_cast<BYTE>(value_ >> 8), static_cast<BYTE>(value_)};
  // No reply is read, so success means the message was transferred, not that the monitor applied
  // it.
  return DdcLink(accessor, device_id_).Send(message);
}

HRESULT CMCCS::RestoreDefault(IDIAccessor* accessor) {
  // Each step runs only if the one before succeeded, so all failures reach the single place below
  // that records them.
  HRESULT hr = ReadCapabilities(accessor);
  if (SUCCEEDED(hr)) hr = CheckCode(accessor, Code());
  I2CTransferRecord reply{};
  if (SUCCEEDED(hr)) {
    hr = DdcLink(accessor, device_id_)
             .Request({static_cast<BYTE>(ddc::kLengthFlag | 2), ddc::kRestoreVcpDefault, Code()},
                      size_ + kRestoreReplyExtra, &reply);
  }
  // The reply is judged only after a good transfer; otherwise the zeroed record would replace the
  // real failure code with kInvalidMonitorReply.
  if (SUCCEEDED(hr) &&
      (!FromMonitor(reply) || reply.data.bytes[kVcpResultOffset] != ddc::kResultNoError)) {
    hr = kInvalidMonitorReply;
  }
  // The reply's value (bytes 8 and 9) is not kept.
  if (FAILED(hr)) error_ = MCCS_SET_FAILED;
  return hr;
}

}  // namespace ovra
