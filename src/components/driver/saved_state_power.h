// The saved-state sections of the power settings (what power writes change, per
// power source) and of each monitor's power; rows of saved_state.cpp's table,
// defined in operations.cpp.
#pragma once

#include <string>

#include "components/driver/machine.h"
#include "components/kit/json.h"

namespace ovra::sim {

kit::JsonValue SavePowerSettings(const Machine& machine);
bool LoadPowerSettings(const kit::JsonValue& saved, Machine& machine, std::string& problem);
kit::JsonValue SaveMonitorPower(const Machine& machine);
bool LoadMonitorPower(const kit::JsonValue& saved, Machine& machine, std::string& problem);

}  // namespace ovra::sim
