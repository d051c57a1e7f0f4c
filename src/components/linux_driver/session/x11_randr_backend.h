// The X11 backend: RandR 1.2+ (1.5 on current servers) through libXrandr for
// outputs, modes, layout and gamma; the DPMS extension (libXext) for monitor
// power.
#pragma once

#include <memory>
#include <string>

#include "components/linux_driver/session/session_backend.h"

namespace ovra::session {

// Connects to the X server `display_name` ("" for $DISPLAY). Nothing, with
// `problem` set, when it cannot be reached or offers no RandR 1.2.
std::unique_ptr<SessionBackend> OpenX11RandrBackend(const std::string& display_name,
                                                    std::string& problem);

}  // namespace ovra::session
