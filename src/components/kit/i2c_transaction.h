// One I2C transaction a driver call asks for: an optional write, then an
// optional read, on the bus of a display. What the I2C transfer record (107)
// and the AUX channel's I2C-over-AUX requests (108) come to.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "components/kit/call_keys.h"
#include "driver_abi/data_channel_records.h"

namespace ovra::kit {

struct I2CTransaction {
  ULONG address = 0;                // 8-bit form
  std::optional<BYTE> sub_address;  // indexed transfers
  std::span<const BYTE> write;
  std::span<BYTE> read;
};

// The transaction of an I2C transfer record: `written` keeps a copy of the
// bytes to write, since the bytes read go to the same data field. Nothing
// when the bus selector or a count is out of range, or the count of the other
// direction is not 0 (a read writes nothing, a write reads nothing).
std::optional<I2CTransaction> I2CTransactionOf(I2CTransferRecord& record, CallKind kind,
                                               std::vector<BYTE>& written);

}  // namespace ovra::kit
