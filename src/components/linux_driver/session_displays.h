// The display IDs of a session's outputs. An output is the kernel's connector
// when their EDIDs are the same, else when their names are (the display
// server's name for it: "HDMI-A-1" as the kernel writes it, or X's "HDMI-1",
// "DisplayPort-0" for the same connector), so its display ID is the one
// docs/linux.md gives the connector. An output the kernel tree does not show
// (a virtual or headless one) gets its ID from its name by the same scheme:
// a kernel-style name by its type, any other as a Virtual connector of card
// 0 numbered by the digits it ends with ("DUMMY1" is 0x30f01).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/session/session_backend.h"

namespace ovra::linux_driver {

struct SessionDisplay {
  ULONG display_id = 0;
  const DrmConnector* connector = nullptr;  // the kernel's, when the tree has it
  session::SessionOutput output;
};

// The connected outputs with their display IDs, in the session's order.
// `edid_of` reads a connector's EDID from the kernel (empty when it has none).
std::vector<SessionDisplay> MatchSessionOutputs(
    const DrmTree& tree, std::vector<session::SessionOutput> outputs,
    const std::function<std::vector<std::uint8_t>(const DrmConnector&)>& edid_of);

// The ID of an output the kernel tree does not show.
ULONG SessionOnlyDisplayId(std::string_view name);

}  // namespace ovra::linux_driver
