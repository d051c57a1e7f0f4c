// The operations a display server's backend answers (session/): layout and
// modes (95, 98, 116, 129), custom modes (124-127), gamma (122, 163) and
// monitor power (68), and the reads that must know the session's own outputs
// (117, 96, 22). Their rows are asked before the kernel's
// (LinuxDriver::SetSessionOperations); a row hands a call about a display
// the session does not show on to the kernel's row. They answer with the
// codes, status bytes and driver errors of the simulated driver.
#pragma once

#include <span>

#include "components/linux_driver/linux_driver.h"

namespace ovra::linux_driver {

std::span<const LinuxDriver::OperationRow> SessionOperationRows();

// The name a custom mode made through the driver has on the display server:
// "1280x720@60-custom" for a basic mode, "…-timing" for a detailed one
// ("1920x1080i@60-custom" interlaced). Modes of other names are the display
// server's own, never listed or removed as custom modes.
std::string CustomModeName(ULONG width, ULONG height, ULONG refresh_rate, bool interlaced,
                           bool detailed);

}  // namespace ovra::linux_driver
