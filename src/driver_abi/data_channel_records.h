// The side-channel transfers of a display: native and I2C-over-AUX
// transactions (driver operation 108) and I2C transfers (operation 107).
#pragma once

#include "driver_abi/driver_header.h"
#include "driver_abi/operations.h"

namespace ovra {

inline constexpr std::size_t kAuxDataCapacity = 136;
inline constexpr std::size_t kI2CDataCapacity = 132;

// AUX operation types (AUX_OPERATION_TYPE): even values write, odd values read.
inline constexpr ULONG kAuxI2CWrite = 0;
inline constexpr ULONG kAuxI2CRead = 1;
inline constexpr ULONG kAuxI2CWriteStatusRequest = 2;
inline constexpr ULONG kAuxI2CWriteMot = 4;
inline constexpr ULONG kAuxI2CReadMot = 5;
inline constexpr ULONG kAuxI2CWriteStatusRequestMot = 6;
inline constexpr ULONG kAuxNativeWrite = 8;
inline constexpr ULONG kAuxNativeRead = 9;

// Driver error codes (header +8) of both transfers.
inline constexpr ULONG kAuxErrorDefer = 28;
inline constexpr ULONG kAuxErrorTimeout = 29;
inline constexpr ULONG kAuxErrorIncompleteWrite = 30;
inline constexpr ULONG kI2CErrorNoAcknowledge = 31;  // no device answered at the address
inline constexpr ULONG kI2CErrorBadReply =
    32;  // every reply of a DDC/CI monitor failed its checksum

struct AuxTransferRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 operation;
  LeU32 size;  // after an incomplete write: the count the driver wrote
  LeU32 address;
  ByteField<kAuxDataCapacity> data;
};
OVRA_RECORD_SIZE(AuxTransferRecord, kAuxDataRecordSize);
OVRA_RECORD_OFFSET(AuxTransferRecord, display_id, 24);
OVRA_RECORD_OFFSET(AuxTransferRecord, operation, 28);
OVRA_RECORD_OFFSET(AuxTransferRecord, size, 32);
OVRA_RECORD_OFFSET(AuxTransferRecord, address, 36);
OVRA_RECORD_OFFSET(AuxTransferRecord, data, 40);

// Transfer flags: the low bits are always set; kI2CFlagNoIndex says the
// transfer has no sub-address.
inline constexpr ULONG kI2CFlagsIndexed = 3;
inline constexpr ULONG kI2CFlagNoIndex = 16;
inline constexpr ULONG kI2CFlagsNotIndexed = kI2CFlagsIndexed | kI2CFlagNoIndex;

struct I2CTransferRecord {
  DriverHeader header;
  LeU32 display_id;
  LeU32 bus_selector;
  LeU32 address;      // 8-bit form (write address)
  LeU32 sub_address;  // index byte
  LeU32 flags;
  LeU32 write_count;
  LeU32 read_count;
  ByteField<kI2CDataCapacity> data;
};
OVRA_RECORD_SIZE(I2CTransferRecord, kI2CDataRecordSize);
OVRA_RECORD_OFFSET(I2CTransferRecord, display_id, 24);
OVRA_RECORD_OFFSET(I2CTransferRecord, bus_selector, 28);
OVRA_RECORD_OFFSET(I2CTransferRecord, address, 32);
OVRA_RECORD_OFFSET(I2CTransferRecord, sub_address, 36);
OVRA_RECORD_OFFSET(I2CTransferRecord, flags, 40);
OVRA_RECORD_OFFSET(I2CTransferRecord, write_count, 44);
OVRA_RECORD_OFFSET(I2CTransferRecord, read_count, 48);
OVRA_RECORD_OFFSET(I2CTransferRecord, data, 52);

}  // namespace ovra
