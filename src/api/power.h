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

// clang-format off
#define OVRA_IPOWERPLAN_MEMBERS(MEMBER)                                                            \
  /* Both return the driver's result as well as adding their Error code; Error codes are never     \
   * cleared. */                                                                                   \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerState"))           \
  MEMBER(PropGet, get_Value, (OVRA_POWER_PLAN_DATA* plan), 3, "Value")                             \
  MEMBER(PropPut, put_Value, (OVRA_POWER_PLAN_DATA plan), 3, "Value", Arg("Value"))                \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)
// clang-format on

struct IPowerPlan : IDispatch {
  static constexpr IID kIid = MakeGuid("{AAD4223E-70F1-45D7-82F1-8E23D9FA56F2}");
  static constexpr std::string_view kName = "IPowerPlan";
  using Base = IDispatch;
  using Codes = POWER_PLAN_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IPOWERPLAN_MEMBERS)

 protected:
  ~IPowerPlan() = default;
};

// clang-format off
#define OVRA_IPOWER_MEMBERS(MEMBER)                                                                \
  /* The plan first, then the features. */                                                         \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerState"))           \
  MEMBER(PropGet, get_PowerFeatures, (IPowerFeatures** features), 3, "PowerFeatures")              \
  MEMBER(PropPut, put_PowerFeatures, (IPowerFeatures* features), 3, "PowerFeatures",               \
         Arg("PowerFeatures"))                                                                     \
  /* The driver's answer, and the driver call's result. */                                         \
  MEMBER(PropGet, get_IsConnectedStandbyEnabled, (VARIANT_BOOL* enabled), 4,                       \
         "IsConnectedStandbyEnabled")                                                              \
  /* The system's power source; left unwritten when it cannot be read. */                          \
  MEMBER(PropGet, get_CurrentSystemPowerState, (OVRA_POWER_STATE_DATA* power_state), 5,            \
         "CurrentSystemPowerState")                                                                \
  MEMBER(PropGet, get_PowerPlan, (IPowerPlan** plan), 6, "PowerPlan")                              \
  MEMBER(PropPut, put_PowerPlan, (IPowerPlan* plan), 6, "PowerPlan", Arg("PowerPlan"))             \
  /* Computed from the children that exist. */                                                     \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 7)
// clang-format on

struct IPower : IDispatch {
  static constexpr IID kIid = MakeGuid("{0654B289-C64B-41CC-81EE-763169979924}");
  static constexpr std::string_view kName = "IPower";
  using Base = IDispatch;
  using Codes = POWER_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IPOWER_MEMBERS)

 protected:
  ~IPower() = default;
};

}  // namespace ovra
