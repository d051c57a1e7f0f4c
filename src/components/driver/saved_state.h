// The parts of the machine the driver keeps across restarts besides its named
// settings: the desktop, custom modes, color state, monitors, power ... Each
// area adds one row (a section name and how to write and read its part); the
// driver saves every section after each change a handler persists, and loads
// the saved sections over the profile's machine at start.
#pragma once

#include <span>
#include <string>

#include "components/driver/machine.h"
#include "components/kit/json.h"

namespace ovra::sim {

struct SavedStateSection {
  const char* name;
  kit::JsonValue (*save)(const Machine& machine);
  // Applies a saved section to the machine; false (the machine unchanged and
  // `problem` set) when the section is damaged.
  bool (*load)(const kit::JsonValue& saved, Machine& machine, std::string& problem);
};

std::span<const SavedStateSection> SavedStateSections();

}  // namespace ovra::sim
