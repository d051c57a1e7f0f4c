// Compiled (never linked) by the record-type checks of tests/services: a record
// method of the driver accessor takes its own record and nothing else.
// OVRA_RECORD_ARGUMENT picks what the call passes: 0 its own record, which must
// compile; 1 another record of the same size; 2 bare bytes; 3 a pointer to const.
// The last three must not compile.
#include "api/internal/di_accessor.h"

namespace ovra {

HRESULT ReadAudioSettings(IDIAccessor* accessor) {
#if OVRA_RECORD_ARGUMENT == 0
  AudioSettingsRecord record{};
  return accessor->GetAudioSettings(&record);
#elif OVRA_RECORD_ARGUMENT == 1
  OutputFormatRecord record{};  // 80 bytes, as the audio record
  return accessor->GetAudioSettings(&record);
#elif OVRA_RECORD_ARGUMENT == 2
  BYTE record[sizeof(AudioSettingsRecord)] = {};
  return accessor->GetAudioSettings(record);
#elif OVRA_RECORD_ARGUMENT == 3
  const AudioSettingsRecord record{};
  return accessor->GetAudioSettings(&record);
#endif
}

}  // namespace ovra
