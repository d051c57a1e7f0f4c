// Picks the session backend when the Linux driver component loads, by what
// the session offers, in this order:
//   1. Mutter's DisplayConfig, when its name is on the session bus (GNOME,
//      on Wayland or X11: Mutter owns the layout there and undoes other changes);
//   2. the wlroots protocols, when $WAYLAND_DISPLAY's compositor offers
//      output management (sway and other wlroots compositors);
//   3. X11 RandR, when $DISPLAY names an X server with RandR 1.2 or later;
//   4. none: writes answer not supported.
// OVRA_SESSION_BACKEND=mutter|wlroots|x11|none asks for one; it is then the
// only one tried.
#pragma once

#include <memory>
#include <string>

#include "components/linux_driver/session/session_backend.h"

namespace ovra::session {

struct SessionChoice {
  std::unique_ptr<SessionBackend> backend;  // nullptr: no display server to talk to
  // Which backend and why, or why none: one line for `ovractl status` and the log.
  std::string reason;
};

SessionChoice ChooseSessionBackend();

}  // namespace ovra::session
