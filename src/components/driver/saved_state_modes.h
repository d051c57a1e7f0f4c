// The saved-state sections of the desktop configuration (with the collage
// switch) and of the custom modes; rows of saved_state.cpp's table.
#pragma once

#include <string>

#include "components/driver/json.h"
#include "components/driver/machine.h"

namespace ovra::sim {

JsonValue SaveDesktop(const Machine& machine);
bool LoadDesktop(const JsonValue& saved, Machine& machine, std::string& problem);
JsonValue SaveCustomModes(const Machine& machine);
bool LoadCustomModes(const JsonValue& saved, Machine& machine, std::string& problem);

}  // namespace ovra::sim
