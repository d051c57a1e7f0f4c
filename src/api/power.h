// IPower, the power root, and IPowerPlan: the driver's power settings for
// battery and mains operation. The features container is in power_features.h.
#pragma once

#include <string_view>

#include "api/power_features.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(POWER_ERROR_CODES, ULONG, POWER_SUCCESS = 0, POWER_FEATURE_FAILED = 1,
          POWER_PLAN_FAILED = 2);

OVRA_ENUM(OVRA_POWER_PLAN_DATA, LONG, PowerPlanGetCurrent = 0, PowerPlanBestPowerSavings = 1,
          PowerPlanBetterPowerSavings = 2, PowerPlanGoodPowerSavings = 3, PowerPlanMax = 4);

OVRA_ENUM(POWER_PLAN_ERROR_CODES, ULONG, POWER_PLAN_SUCCESS = 0, POWER_PLAN_GET_FAILED = 1,
          POWER_PLAN_SET_FAILED = 2);

struct IPowerPlan : IDispatch {
  static constexpr IID kIid = MakeGuid("{AAD4223E-70F1-45D7-82F1-8E23D9FA56F2}");
  static constexpr std::string_view kName = "IPowerPlan";
  using Base = IDispatch;
  using Codes = POWER_PLAN_ERROR_CODES;

  // Both return the driver's result as well as adding their Error code;
  // Error codes are never cleared.
  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT get_Value(OVRA_POWER_PLAN_DATA* plan) = 0;
  virtual HRESULT put_Value(OVRA_POWER_PLAN_DATA plan) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IPowerPlan() = default;
};

struct IPower : IDispatch {
  static constexpr IID kIid = MakeGuid("{0654B289-C64B-41CC-81EE-763169979924}");
  static constexpr std::string_view kName = "IPower";
  using Base = IDispatch;
  using Codes = POWER_ERROR_CODES;

  // The plan first, then the features.
  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT get_PowerFeatures(IPowerFeatures** features) = 0;
  virtual HRESULT put_PowerFeatures(IPowerFeatures* features) = 0;
  // The driver's answer, and the driver call's result.
  virtual HRESULT get_IsConnectedStandbyEnabled(VARIANT_BOOL* enabled) = 0;
  // The system's power source; left unwritten when it cannot be read.
  virtual HRESULT get_CurrentSystemPowerState(OVRA_POWER_STATE_DATA* power_state) = 0;
  virtual HRESULT get_PowerPlan(IPowerPlan** plan) = 0;
  virtual HRESULT put_PowerPlan(IPowerPlan* plan) = 0;
  // Computed from the children that exist.
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IPower() = default;
};

}  // namespace ovra
