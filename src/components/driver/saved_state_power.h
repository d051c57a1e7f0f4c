// The saved-state section of the power settings (what power writes change, per
// power source); a row of saved_state.cpp's table, defined in operations.cpp.
#pragma once

#include <string>

#include "components/driver/json.h"
#include "components/driver/machine.h"

namespace ovra::sim {

JsonValue SavePowerSettings(const Machine& machine);
bool LoadPowerSettings(const JsonValue& saved, Machine& machine, std::string& problem);

}  // namespace ovra::sim
