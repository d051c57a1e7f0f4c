// The table of saved state sections.
#include "components/driver/saved_state.h"

#include "components/driver/links.h"
#include "components/driver/saved_state_modes.h"
#include "components/driver/saved_state_power.h"

namespace ovra::sim {

// Each area keeps its functions in its own file.
kit::JsonValue SaveColorState(const Machine& machine);  // operations_color.cpp
bool LoadColorState(const kit::JsonValue& saved, Machine& machine, std::string& problem);

std::span<const SavedStateSection> SavedStateSections() {
  // Rows as {"section", &SaveX, &LoadX}; each area keeps its functions in its
  // own file. The named settings are saved by the store itself.
  static constexpr SavedStateSection kSections[] = {
      // Links first: the desktop and custom modes may name a virtual display.
      {"links", &SaveLinks, &LoadLinks},
      {"desktop", &SaveDesktop, &LoadDesktop},
      {"customModes", &SaveCustomModes, &LoadCustomModes},
      {"power", &SavePowerSettings, &LoadPowerSettings},
      {"monitorPower", &SaveMonitorPower, &LoadMonitorPower},
      {"color", &SaveColorState, &LoadColorState},
  };
  return kSections;
}

}  // namespace ovra::sim
