// The data channel container and its AUX and I2C bus children; see data_channel.h.
#include "display/data_channel.h"

#include <algorithm>
#include <cstdint>

#include "feature/byte_arrays.h"

namespace ovra {
namespace {

// Moves byte arrays between a client and a monitor over the DisplayPort AUX channel or the I2C
// bus, using the driver accessor. A transfer obtains the accessor, checks the display, operation,
// address and size, and only then fills a record and calls the driver. Refusals and driver errors
// add bits to the object's `error_`, which these methods never clear. CAux hides every failure but
// E_POINTER behind S_OK, so its client must look at the error mask, while CBus's Read and Write
// also return the failure.
constexpr ULONG kRefusedI2CAddresses[] = {0x70, 0x72, 0x74};

// DisplayPort AUX ranges closed to native transfers, first and last address.
struct AuxRange {
  ULONG first;
  ULONG last;
};
constexpr AuxRange kRefusedAuxRanges[] = {{0x68000, 0x68FFF}, {0x70000, 0x78FFF}};
// The DPCD address space is 20 bits wide: its last address is 0xFFFFF.
constexpr std::uint64_t kAuxAddressSpace = 0x100000;

// Bytes a read hands out from the I2C record's data field.
constexpr ULONG kI2CReadLimit = 128;

// Relies on the numbering of the operation codes: even numbers up to kAuxNativeWrite count as
// writes, so 0 passes and 3 does not. New codes have to keep to this pattern.
bool IsWriteOperation(ULONG operation) {
  return operation % 2 == 0 && operation <= kAuxNativeWrite;
}

}  // namespace

// Compares for equality only and is shared by CBus and the I2C operations of CAux.
bool IsRefusedI2CAddress(ULONG address) {
  return std::find(std::begin(kRefusedI2CAddresses), std::end(kRefusedI2CAddresses), address) !=
         std::end(kRefusedI2CAddresses);
}

bool IsRefusedAuxRange(ULONG address, ULONG size) {
  // Past the end of the address space nothing answers; counted without wrapping.
  if (std::uint64_t{address} + size > kAuxAddressSpace || address >= kAuxAddressSpace) return true;
  // The sum cannot wrap after the check above. `end` is exclusive while `last` is inclusive, hence
  // the different comparisons: 8 bytes at 0x67FF8 end at 0x68000 and pass, while 16 bytes there
  // reach 0x68008 and are refused.
  const ULONG end = address + size;
  return std::any_of(
      std::begin(kRefusedAuxRanges), std::end(kRefusedAuxRanges),
      [&](const AuxRange& range) { return end > range.first && address <= range.last; });
}

// ---- CDataChannel -------------------------------------------------------------------

HRESULT CDataChannel::get_Error(ULONG* error) {
  // The masks of the three children are merged, so a bit that several of them use does not tell
  // which one set it.
  if (!error) return E_POINTER;
  *error = ChildError(aux_.Existing()) | ChildError(bus_.Existing()) | ChildError(mccs_.Existing());
  return S_OK;
}

// ---- CAux ---------------------------------------------------------------------------

bool CAux::CheckAddress(bool write) {
  // Whatever is not the native operation of the given direction is treated as I2C over AUX. The
  // callers must therefore have checked the operation type first.
  const bool native = operation_ == (write ? AUX_WRITE : AUX_READ);
  if (native) {
    if (!IsRefusedAuxRange(address_, size_)) return true;
    error_ |= AUX_INVALID_ADDRESS;
    return false;
  }
  if (!IsRefusedI2CAddress(address_)) return true;
  error_ |= AUX_INVALID_OPERATION_TYPE;
  return false;
}

// Starts from a zeroed record, so fields not set here reach the driver as 0. Both directions use
// it after their checks.
AuxTransferRecord CAux::AddressedRecord() const {
  AuxTransferRecord record{};
  record.display_id = device_id_;
  record.operation = static_cast<ULONG>(operation_);
  record.size = size_;
  record.address = address_;
  return record;
}

HRESULT CAux::Read(SAFEARRAY** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  const HRESULT hr = ReadTransfer(data);
  // A refused or failed read ends as S_OK with a null array; the reason is found in `error_`.
  return hr == E_POINTER ? hr : S_OK;
}

HRESULT CAux::Write(SAFEARRAY* data) {
  const HRESULT hr = WriteTransfer(data);
  return hr == E_POINTER ? hr : S_OK;
}

HRESULT CAux::ReadTransfer(SAFEARRAY** data) {
  // Comes before the checks, so a missing accessor is returned without setting an error bit.
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(device_id_)) {
    error_ |= kDataChannelInvalidDisplay;
    return E_FAIL;
  }
  if (operation_ != AUX_READ && operation_ != I2C_AUX_READ && operation_ != I2C_AUX_READ_MOT) {
    error_ |= AUX_INVALID_OPERATION_TYPE;
    return E_FAIL;
  }
  if (!CheckAddress(false)) return E_FAIL;
  // This limit also keeps the `first(size_)` below inside the record's data field.
  if (size_ > kAuxDataCapacity) {
    error_ |= AUX_INVALID_INPUT;
    return E_FAIL;
  }
  AuxTransferRecord record = AddressedRecord();
  const HRESULT hr = accessor->GetAuxData(&record);
  // The array has the length the client asked for. It is also handed out when the call succeeds
  // but the record's status is not zero.
  if (SUCCEEDED(hr)) OVRA_TRY(NewByteArray(record.data.Span().first(size_), data));
  // The driver can report trouble through the call's result or through the record's status, so
  // both are looked at. Codes other than defer and timeout set no bit.
  if (FAILED(hr) || record.header.status.Get() != 0) {
    const ULONG code = record.header.driver_error_code;
    if (code == kAuxErrorDefer) error_ |= AUX_DEFER;
    if (code == kAuxErrorTimeout) error_ |= AUX_TIMEOUT;
  }
  return hr;
}

HRESULT CAux::WriteTransfer(SAFEARRAY* data) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(device_id_)) {
    error_ |= kDataChannelInvalidDisplay;
    return E_FAIL;
  }
  if (!IsWriteOperation(operation_)) {
    error_ |= AUX_INVALID_OPERATION_TYPE;
    return E_FAIL;
  }
  if (!CheckAddress(true)) return E_FAIL;
  const auto bytes = BytesOfArray(data);
  // The record carries at most its data field, taken from the client's array.
  if (size_ > kAuxDataCapacity || !bytes || bytes->size() < size_) {
    error_ |= AUX_INVALID_INPUT;
    return E_FAIL;
  }
  AuxTransferRecord record = AddressedRecord();
  // Only the first `size_` bytes are sent: with a size of 4, the rest of a 16-byte array is
  // ignored.
  record.data.Assign(std::span<const BYTE>(*bytes).first(size_));
  const HRESULT hr = accessor->SetAuxData(&record);
  if (FAILED(hr) || record.header.status.Get() != 0) {
    switch (record.header.driver_error_code.Get()) {
      case kAuxErrorDefer:
        error_ |= AUX_DEFER;
        break;
      case kAuxErrorTimeout:
        error_ |= AUX_TIMEOUT;
        break;
      case kAuxErrorIncompleteWrite:
        error_ |= AUX_INCOMPLETE_WRITE;
        // Takes over the size found in the record after the call, so the client can read it back.
        // A later transfer uses this size unless the client sets a new one.
        size_ = record.size;
        break;
      default:
        break;
    }
  }
  return hr;
}

// ---- CBus ---------------------------------------------------------------------------

HRESULT CBus::Check(BUS_OPERATION_TYPE wanted, ULONG count) {
  // Each refusal returns at once, so a call adds one bit at most, that of the first check that
  // fails.
  const auto refuse = [this](ULONG bit) {
    error_ |= bit;
    return E_FAIL;
  };
  if (!IsConnectedDisplayId(device_id_)) return refuse(kDataChannelInvalidDisplay);
  if (bus_type_ != 1 && bus_type_ != 2) return refuse(BUS_INVALID_TYPE);
  if (operation_ != wanted) return refuse(BUS_INVALID_OPERATION_TYPE);
  if (IsRefusedI2CAddress(address_)) return refuse(BUS_INVALID_ADDRESS);
  if (indexing_ != BUS_USE_INDEXING && indexing_ != BUS_NO_INDEXING)
    return refuse(BUS_INVALID_INDEXING);
  // The record's data field bounds a transfer.
  if (count == 0 || count > kI2CDataCapacity) return refuse(BUS_INVALID_INPUT);
  return S_OK;
}

I2CTransferRecord CBus::AddressedRecord() const {
  I2CTransferRecord record{};
  record.display_id = device_id_;
  // Check lets only types 1 and 2 through, so the 0 here stands for type 2.
  record.bus_selector = bus_type_ == 1 ? 1 : 0;
  record.address = address_;
  record.sub_address = sub_address_;
  record.flags = indexing_ == BUS_NO_INDEXING ? kI2CFlagsNotIndexed : kI2CFlagsIndexed;
  return record;
}

HRESULT CBus::Read(SAFEARRAY** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  OVRA_TRY(Check(BUS_GET, read_count_));
  I2CTransferRecord record = AddressedRecord();
  record.read_count = read_count_;
  const HRESULT hr = accessor->GetI2CData(&record);
  if (FAILED(hr)) {
    error_ |= BUS_GET_FAILED;
    return hr;
  }
  // The array always has the requested length, but at most kI2CReadLimit bytes come from the
  // record. If Check allows a count of 200, the first 128 bytes are copied and the other 72 stay
  // zero.
  std::vector<BYTE> bytes(read_count_, 0);
  const auto read = record.data.Span().first(std::min(read_count_, kI2CReadLimit));
  std::copy(read.begin(), read.end(), bytes.begin());
  OVRA_TRY(NewByteArray(bytes, data));
  return hr;
}

HRESULT CBus::Write(SAFEARRAY* data) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  OVRA_TRY(Check(BUS_SET, write_count_));
  const auto bytes = BytesOfArray(data);
  // An array shorter than the count is refused, which also keeps the `first(write_count_)` below
  // within its bytes; a longer one is cut to the count.
  if (!bytes || bytes->size() < write_count_) {
    error_ |= BUS_INVALID_INPUT;
    return E_FAIL;
  }
  I2CTransferRecord record = AddressedRecord();
  record.write_count = write_count_;
  record.data.Assign(std::span<const BYTE>(*bytes).first(write_count_));
  const HRESULT hr = accessor->SetI2CData(&record);
  if (FAILED(hr)) error_ |= BUS_SET_FAILED;
  return hr;
}

HRESULT CBus::WriteRead(SAFEARRAY** data) {
  if (!data) return E_POINTER;
  if (FAILED(Write(*data))) {
    error_ |= BUS_SET_FAILED;
    return S_OK;
  }
  SAFEARRAY* read = nullptr;
  if (FAILED(Read(&read))) {
    error_ |= BUS_GET_FAILED;
    return S_OK;
  }
  DestroyArrayLogged(*data);
  *data = read;
  return S_OK;
}

}  // namespace ovra
