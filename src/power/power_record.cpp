// The power settings record requests shared by the power objects.
#include "power/power_record.h"

#include <algorithm>

namespace ovra {

// Builds the requests that the power objects send and interprets the rate list that comes back.
// Each request starts from a cleared record, which ReadPowerFeatures then has the driver accessor
// fill.
PowerSettingsRecord PowerRequest(OVRA_POWER_STATE_DATA power_state, ULONG request_kind) {
  PowerSettingsRecord record{};
  record.power_source = static_cast<ULONG>(power_state);
  record.request_kind = request_kind;
  return record;
}

HRESULT ReadPowerFeatures(IDIAccessor* accessor, OVRA_POWER_STATE_DATA power_state,
                          PowerSettingsRecord* record) {
  *record = PowerRequest(power_state, kPowerRequestFeatures);
  // AC has its own accessor call; any other source takes the general one.
  if (static_cast<ULONG>(power_state) == kPowerSourceAC) {
    return accessor->GetPowerSettingsSecondary(record);
  }
  return accessor->GetPowerSettings(record);
}

ULONG RefreshRateCount(const PowerSettingsRecord& record) {
  // Caps the reported count, so loops over refresh_rates stop at the limit.
  return std::min<ULONG>(record.refresh_rate_count, kMaxPowerRefreshRates);
}

bool ListsRefreshRate(const PowerSettingsRecord& record, ULONG rate) {
  const ULONG count = RefreshRateCount(record);
  for (ULONG i = 0; i < count; ++i) {
    if (record.refresh_rates[i] == rate) return true;
  }
  return false;
}

}  // namespace ovra
