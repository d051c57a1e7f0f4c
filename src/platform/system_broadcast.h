// The system broadcast service of a host process: components loaded into the
// process (the simulated driver) announce device and display changes through
// it, and the host delivers them to its top-level windows as WM_DEVICECHANGE
// and WM_DISPLAYCHANGE. The host exports the entry point by name, since an
// in-process component carries its own copy of our libraries and cannot share
// the host's window table otherwise.
#pragma once

namespace ovra {

enum class SystemBroadcast : int { kDeviceChange = 1, kDisplayChange = 2 };

using SystemBroadcastFunction = void (*)(SystemBroadcast broadcast);
inline constexpr const char* kSystemBroadcastSymbol = "OvraPostSystemBroadcast";

}  // namespace ovra

// Defined in system_broadcast.cpp; executables that host components export it
// (link option -Wl,--export-dynamic-symbol=OvraPostSystemBroadcast).
extern "C" void OvraPostSystemBroadcast(ovra::SystemBroadcast broadcast);
