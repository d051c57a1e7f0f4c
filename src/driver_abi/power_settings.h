// PowerSettingsRecord of driver operation 66: the power features or the power
// plan of one power source.
#pragma once

#include "driver_abi/driver_header.h"

namespace ovra {

// Power sources (OVRA_POWER_STATE_DATA); the accessor keeps mains apart.
inline constexpr ULONG kPowerSourceDC = 1;
inline constexpr ULONG kPowerSourceAC = 2;
// Request kinds.
inline constexpr ULONG kPowerRequestFeatures = 1;
inline constexpr ULONG kPowerRequestPlan = 3;
inline constexpr std::size_t kMaxPowerRefreshRates = 20;

struct PowerSettingsRecord {
  DriverHeader header;
  LeU32 power_source;
  LeU32 request_kind;
  LeU32 power_plan;  // OVRA_POWER_PLAN_DATA (plan requests)
  Reserved<4> reserved0;
  LeU32 supported_features;  // OVRA_POWER_FEATURES bits, from the driver
  LeU32 enabled_features;
  Reserved<4> reserved1;
  LeU32 dpst_level;  // display power saving level
  LeU32 dpst_max_level;
  Reserved<8> reserved2;
  LeU32 pstate_level;  // graphics P-state level
  LeU32 pstate_max_level;
  LeU32 rrs_condition_a;  // refresh rate switching is offered when A is 0 ...
  LeU32 rrs_condition_b;  // ... and B non-zero
  LeArray<LeU32, kMaxPowerRefreshRates> refresh_rates;
  LeU32 current_refresh_rate;
  LeU32 refresh_rate_count;
  Reserved<68> reserved3;
};
OVRA_RECORD_SIZE(PowerSettingsRecord, 240);
OVRA_RECORD_OFFSET(PowerSettingsRecord, power_source, 24);
OVRA_RECORD_OFFSET(PowerSettingsRecord, request_kind, 28);
OVRA_RECORD_OFFSET(PowerSettingsRecord, power_plan, 32);
OVRA_RECORD_OFFSET(PowerSettingsRecord, supported_features, 40);
OVRA_RECORD_OFFSET(PowerSettingsRecord, enabled_features, 44);
OVRA_RECORD_OFFSET(PowerSettingsRecord, dpst_level, 52);
OVRA_RECORD_OFFSET(PowerSettingsRecord, dpst_max_level, 56);
OVRA_RECORD_OFFSET(PowerSettingsRecord, pstate_level, 68);
OVRA_RECORD_OFFSET(PowerSettingsRecord, pstate_max_level, 72);
OVRA_RECORD_OFFSET(PowerSettingsRecord, rrs_condition_a, 76);
OVRA_RECORD_OFFSET(PowerSettingsRecord, rrs_condition_b, 80);
OVRA_RECORD_OFFSET(PowerSettingsRecord, refresh_rates, 84);
OVRA_RECORD_OFFSET(PowerSettingsRecord, current_refresh_rate, 164);
OVRA_RECORD_OFFSET(PowerSettingsRecord, refresh_rate_count, 168);

}  // namespace ovra
