// The wlroots backend: wlr-output-management (modes, custom modes,
// positions, transforms, scale, enable), wlr-gamma-control and
// wlr-output-power-management over libwayland-client, on the compositor of
// $WAYLAND_DISPLAY (sway and other wlroots compositors).
#pragma once

#include <memory>
#include <string>

#include "components/linux_driver/session/session_backend.h"

namespace ovra::session {

// Connects to the compositor `display_name` ("" for $WAYLAND_DISPLAY).
// Nothing, with `problem` set, when it cannot be reached or offers no output
// management.
std::unique_ptr<SessionBackend> OpenWlrootsBackend(const std::string& display_name,
                                                   std::string& problem);

}  // namespace ovra::session
