// What the link operations share with the rest of the simulated driver: the
// virtual displays (operation 173 and the saved state both attach them) and
// the saved "links" section.
#pragma once

#include <string>
#include <vector>

#include "components/driver/machine.h"
#include "components/kit/json.h"

namespace ovra::sim {

// The display a virtual display becomes: its EDID (one is generated when
// `edid` is empty), the preferred mode its first detailed timing gives, and
// its place in the supported configurations. Nothing when the EDID is not
// whole blocks with a valid header.
std::optional<Display> MakeVirtualDisplay(ULONG id, std::vector<BYTE> edid);
// Adds it to the connected displays and the supported configurations.
void AttachVirtualDisplay(Machine& machine, Display display);
// A free ID for the next virtual display; 0 when there is no room.
ULONG NextVirtualDisplayId(const Machine& machine);

// The saved-state section: audio routing, HDMI infoframe fields, DPCD and
// I2C memory, VCP values and the virtual displays.
kit::JsonValue SaveLinks(const Machine& machine);
bool LoadLinks(const kit::JsonValue& saved, Machine& machine, std::string& problem);

}  // namespace ovra::sim
