// The power root and the power plan.
#include "power/power.h"

#include "platform/power_status.h"
#include "power/power_record.h"

namespace ovra {

// ---- CPower -------------------------------------------------------------------------

template <class Step>
HRESULT CPower::ForPlanThenFeatures(Step step) {
  OVRA_TRY(plan_.Ensure());
  OVRA_TRY(features_.Ensure());
  step(plan_.Existing());
  step(features_.Existing());
  return S_OK;
}

// The children's outcomes stay in their own Error.
HRESULT CPower::Get(OVRA_POWER_STATE_DATA power_state) {
  return ForPlanThenFeatures([&](auto* child) { child->Get(power_state); });
}

HRESULT CPower::Set(OVRA_POWER_STATE_DATA power_state) {
  return ForPlanThenFeatures([&](auto* child) { child->Set(power_state); });
}

HRESULT CPower::get_IsConnectedStandbyEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  return accessor->GetConnectedStandbyPlatform(enabled);
}

// Mains whenever the AC line is not reported offline, so a machine that cannot
// tell counts as running on mains.
HRESULT CPower::get_CurrentSystemPowerState(OVRA_POWER_STATE_DATA* power_state) {
  if (!power_state) return E_POINTER;
  SYSTEM_POWER_STATUS status;
  if (!GetSystemPowerStatus(&status)) return S_OK;
  *power_state = status.ACLineStatus != AC_LINE_OFFLINE ? PowerStateAC : PowerStateDC;
  return S_OK;
}

HRESULT CPower::get_Error(ULONG* error) {
  if (!error) return E_POINTER;
  ErrorMask<IPower::Codes> mask;
  FoldChildError(mask, features_, POWER_FEATURE_FAILED);
  FoldChildError(mask, plan_, POWER_PLAN_FAILED);
  return mask.Report(error);
}

// ---- CPowerPlan ---------------------------------------------------------------------

HRESULT CPowerPlan::Get(OVRA_POWER_STATE_DATA power_state) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  PowerSettingsRecord record = PowerRequest(power_state, kPowerRequestPlan);
  record.power_plan = static_cast<ULONG>(PowerPlanGetCurrent);
  const HRESULT hr = accessor->ReadPowerSettings(&record);
  if (FAILED(hr)) {
    error_.Add(POWER_PLAN_GET_FAILED);
    return hr;
  }
  value_ = static_cast<OVRA_POWER_PLAN_DATA>(record.power_plan.Get());
  return hr;
}

// The record carries the plan alone; the request kind tells the driver so.
HRESULT CPowerPlan::Set(OVRA_POWER_STATE_DATA power_state) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  PowerSettingsRecord record = PowerRequest(power_state, kPowerRequestPlan);
  record.power_plan = static_cast<ULONG>(value_);
  const HRESULT hr = accessor->SetPowerSettings(&record);
  if (FAILED(hr)) error_.Add(POWER_PLAN_SET_FAILED);
  return hr;
}

}  // namespace ovra
