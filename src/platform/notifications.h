// System notifications delivered to windows: device-interface arrival and removal
// for registered windows, device-node and display-change broadcasts, and session
// change registrations.
#pragma once

#include <cstddef>
#include <string_view>

#include "com/guid.h"
#include "platform/window.h"

namespace ovra {

struct HDEVNOTIFY__;
using HDEVNOTIFY = HDEVNOTIFY__*;

// WM_DEVICECHANGE event codes (wParam).
inline constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr DWORD DBT_DEVTYP_HANDLE = 6;

// RegisterDeviceNotification flags.
inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0;
inline constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 0x1;
inline constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 0x4;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size = 0;
  DWORD dbch_devicetype = 0;
  DWORD dbch_reserved = 0;
};

// The device-interface filter and event record. Events carry the device name as a
// zero-terminated UTF-16 string that runs past dbcc_name; dbcc_size covers it.
struct DEV_BROADCAST_DEVICEINTERFACE {
  DWORD dbcc_size = 0;
  DWORD dbcc_devicetype = 0;
  DWORD dbcc_reserved = 0;
  GUID dbcc_classguid{};
  char16_t dbcc_name[1] = {};
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE) == 32);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_classguid) == 12);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name) == 28);

// Registers the window for device-interface events of the filter's class (of every
// class with DEVICE_NOTIFY_ALL_INTERFACE_CLASSES). Null on failure, with
// ERROR_INVALID_PARAMETER for a null filter or flags other than a window recipient,
// ERROR_INVALID_WINDOW_HANDLE for a dead window, ERROR_INVALID_DATA for a filter
// whose size is below 32 bytes or whose device type is not DBT_DEVTYP_DEVICEINTERFACE.
HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const void* filter, DWORD flags);
// FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

// Delivers a device-interface event (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, ...)
// to every live window registered for the class: on the window's thread, inside its
// message loop, WM_DEVICECHANGE is sent with lParam pointing at a
// DEV_BROADCAST_DEVICEINTERFACE that carries the device name and lives for the call.
// Callable from any thread; returns the number of deliveries queued.
int DeliverDeviceInterfaceEvent(WPARAM event, const GUID& interface_class,
                                std::u16string_view device_name);

// Posts WM_DEVICECHANGE / DBT_DEVNODES_CHANGED (lParam 0) to every top-level window.
int BroadcastDeviceNodesChanged();
// Posts WM_DISPLAYCHANGE (wParam bits per pixel, lParam width and height) to every
// top-level window.
int BroadcastDisplayChange(UINT bits_per_pixel, WORD width, WORD height);

// Session notifications: recorded per window, nothing more.
inline constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
inline constexpr DWORD NOTIFY_FOR_ALL_SESSIONS = 1;
inline constexpr WPARAM WTS_SESSION_LOCK = 0x7;
inline constexpr WPARAM WTS_SESSION_UNLOCK = 0x8;

// FALSE with ERROR_INVALID_WINDOW_HANDLE for a dead window, ERROR_INVALID_PARAMETER
// for other flags.
BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags);
// Works on the handle value, so a window may unregister after its destruction.
// FALSE with ERROR_INVALID_PARAMETER when the window is not registered.
BOOL WTSUnRegisterSessionNotification(HWND hwnd);
BOOL IsSessionNotificationRegistered(HWND hwnd);
// Posts WM_WTSSESSION_CHANGE (wParam event, lParam session id) to registered live
// windows; returns how many.
int DeliverSessionChange(WPARAM event, DWORD session_id);

}  // namespace ovra
