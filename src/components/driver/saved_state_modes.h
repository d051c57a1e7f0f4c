// The saved-state sections of the desktop configuration (with the collage
// switch) and of the custom modes; rows of saved_state.cpp's table.
#pragma once

#include <string>

#include "components/driver/machine.h"
#include "components/kit/json.h"

namespace ovra::sim {

kit::JsonValue SaveDesktop(const Machine& machine);
bool LoadDesktop(const kit::JsonValue& saved, Machine& machine, std::string& problem);
kit::JsonValue SaveCustomModes(const Machine& machine);
bool LoadCustomModes(const kit::JsonValue& saved, Machine& machine, std::string& problem);

}  // namespace ovra::sim
