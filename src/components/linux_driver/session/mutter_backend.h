// The GNOME backend: Mutter's org.gnome.Mutter.DisplayConfig on the session
// bus (sd-bus): GetCurrentState for the monitors, ApplyMonitorsConfig with
// the state's serial for a layout, CRTC gamma through GetResources and
// SetCrtcGamma, PowerSaveMode for monitor power, MonitorsChanged for changes.
#pragma once

#include <memory>
#include <string>

#include "components/linux_driver/session/session_backend.h"

namespace ovra::session {

// How a layout is applied: kept for this session only (the default), or also
// saved to the user's monitor configuration, which GNOME Shell then asks the
// user to confirm.
enum class MutterMethod { kTemporary = 1, kPersistent = 2 };

// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS) and checks that
// Mutter answers there. Nothing, with `problem` set, otherwise.
std::unique_ptr<SessionBackend> OpenMutterBackend(MutterMethod method, std::string& problem);

}  // namespace ovra::session
