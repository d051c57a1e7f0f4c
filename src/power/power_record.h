// Reading the driver's power settings record: one zeroed PowerSettingsRecord
// per request, mains through the accessor's secondary copy, every other
// source through its primary one.
#pragma once

#include "api/internal/di_accessor.h"
#include "api/power_features.h"

namespace ovra {

// A zeroed record naming the power source and the request kind.
PowerSettingsRecord PowerRequest(OVRA_POWER_STATE_DATA power_state, ULONG request_kind);

// Reads a feature request (kind 1) for `power_state` into *record.
HRESULT ReadPowerFeatures(IDIAccessor* accessor, OVRA_POWER_STATE_DATA power_state,
                          PowerSettingsRecord* record);

// The valid entries of a record's refresh rate list: at most the list's 20,
// however large a count the driver reports.
ULONG RefreshRateCount(const PowerSettingsRecord& record);
bool ListsRefreshRate(const PowerSettingsRecord& record, ULONG rate);

}  // namespace ovra
