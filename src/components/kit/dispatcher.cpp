// The header writes of the dispatcher; see dispatcher.h.
#include "components/kit/dispatcher.h"

namespace ovra::kit {

void WriteHeader(std::span<BYTE> record, BYTE status, HRESULT result, ULONG driver_error) {
  DriverHeader header{};
  header.status = status;
  header.result_code = result;
  header.driver_error_code = driver_error;
  RecordToBytes(header, record.first(kDriverHeaderSize));
}

void FinishHeader(std::span<BYTE> record, HRESULT result) {
  DriverHeader header = *RecordFromBytes<DriverHeader>(record.first(kDriverHeaderSize));
  if (FAILED(result) && header.status == 0) header.status = 1;
  header.result_code = result;
  RecordToBytes(header, record.first(kDriverHeaderSize));
}

}  // namespace ovra::kit
