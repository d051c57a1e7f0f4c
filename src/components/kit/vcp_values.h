// The saved form of a DDC/CI monitor's VCP values, [{"code", "current"}, ...]:
// what a monitor keeps across a restart, for any driver component that puts
// a monitor peer behind its bus.
#pragma once

#include "components/kit/ddc_monitor.h"
#include "components/kit/json.h"

namespace ovra::kit {

JsonValue SaveVcpValues(const DdcMonitorState& monitor);

// Applies each saved value the monitor still has a code for and that fits its
// maximum. False when an entry is damaged (not a code of 0..0xFF with a
// current value of 0..0xFFFF); the others are applied all the same.
bool LoadVcpValues(const JsonValue& saved, DdcMonitorState& monitor);

}  // namespace ovra::kit
