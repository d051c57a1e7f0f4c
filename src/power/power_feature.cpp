// The refresh rate switching extension of the power feature family.
#include "power/power_feature.h"

namespace ovra {

// Adds a chosen rate and the driver's rate list to the switch that PowerFeatureObject implements.
// Get calls LoadExtras once the feature proves supported; Set calls ApplyExtras after placing the
// bit, and a discard there prevents the write.
void CDisplayRefreshRateSwitching::LoadExtras(const PowerSettingsRecord& record) {
  refresh_rate_ = record.current_refresh_rate;
  const ULONG count = RefreshRateCount(record);
  refresh_rates_.assign(record.refresh_rates.begin(), record.refresh_rates.begin() + count);
}

RecordFate CDisplayRefreshRateSwitching::ApplyExtras(PowerSettingsRecord& record) {
  // Switching off skips the rate check, so an unlisted rate cannot block it.
  if (!Enabled()) return RecordFate::kWrite;
  if (!ListsRefreshRate(record, refresh_rate_)) {
    error_.Add(DISPLAYREFRESHRATESWITCHING_INVALID_REFRESHRATE);
    return RecordFate::kDiscard;
  }
  record.current_refresh_rate = refresh_rate_;
  return RecordFate::kWrite;
}

HRESULT CDisplayRefreshRateSwitching::get_DisplayRefreshRateList(SAFEARRAY** rates) {
  if (!rates) return E_POINTER;
  *rates = nullptr;
  if (refresh_rates_.empty()) return S_OK;
  // The list ends early at its first rate of 0.
  ULONG length = 0;
  while (length < refresh_rates_.size() && refresh_rates_[length] != 0) ++length;
  // Rates 60, 48, 0, 40 give length 2; a leading 0 gives an empty array, not null.
  OwnedSafeArray array(SafeArrayCreateVector(VT_UI4, 0, length));
  if (!array) return E_OUTOFMEMORY;
  {
    ArrayDataAccess data(array.get());
    OVRA_TRY(data.status());
    std::copy_n(refresh_rates_.begin(), length, data.As<ULONG>());
  }
  *rates = array.release();
  return S_OK;
}

}  // namespace ovra
