// The transaction of an I2C transfer record; see i2c_transaction.h.
#include "components/kit/i2c_transaction.h"

namespace ovra::kit {

std::optional<I2CTransaction> I2CTransactionOf(I2CTransferRecord& record, CallKind kind,
                                               std::vector<BYTE>& written) {
  const ULONG write = record.write_count, read = record.read_count;
  const bool other_direction = kind == CallKind::kWrite ? read != 0 : write != 0;
  if (record.bus_selector > 1 || write > kI2CDataCapacity || read > kI2CDataCapacity ||
      other_direction)
    return std::nullopt;
  written.assign(record.data.bytes, record.data.bytes + write);
  I2CTransaction transaction;
  transaction.address = record.address;
  if (!(record.flags & kI2CFlagNoIndex))
    transaction.sub_address = static_cast<BYTE>(record.sub_address.Get());
  transaction.write = written;
  transaction.read = record.data.Span().first(read);
  return transaction;
}

}  // namespace ovra::kit
