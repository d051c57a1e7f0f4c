// CPower: the power root. Holds the features container and the power plan,
// and reports the connected-standby setting and the system's power source.
#pragma once

#include "api/power.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CPower : public ComObject<CPower, DispatchImpl<IPower>> {
 public:
  HRESULT Get(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT Set(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT get_PowerFeatures(IPowerFeatures** features) override { return features_.Get(features); }
  HRESULT put_PowerFeatures(IPowerFeatures* features) override { return features_.Put(features); }
  HRESULT get_IsConnectedStandbyEnabled(VARIANT_BOOL* enabled) override;
  HRESULT get_CurrentSystemPowerState(OVRA_POWER_STATE_DATA* power_state) override;
  HRESULT get_PowerPlan(IPowerPlan** plan) override { return plan_.Get(plan); }
  HRESULT put_PowerPlan(IPowerPlan* plan) override { return plan_.Put(plan); }
  HRESULT get_Error(ULONG* error) override;

 private:
  // Creates the missing children, then runs `step` on the plan and the features.
  template <class Step>
  HRESULT ForPlanThenFeatures(Step step);

  ChildSlot<IPowerFeatures> features_{ClassIdOf("PowerConservation")};
  ChildSlot<IPowerPlan> plan_{ClassIdOf("PowerPlan")};
};

class CPowerPlan : public ComObject<CPowerPlan, DispatchImpl<IPowerPlan>> {
 public:
  HRESULT Get(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT Set(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT get_Value(OVRA_POWER_PLAN_DATA* plan) override { return HandOut(value_, plan); }
  HRESULT put_Value(OVRA_POWER_PLAN_DATA plan) override {
    value_ = plan;
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  OVRA_POWER_PLAN_DATA value_ = PowerPlanGetCurrent;
  ErrorMask<IPowerPlan::Codes> error_;
};

}  // namespace ovra
