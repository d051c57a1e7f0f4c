// Device-interface registrations and their delivery, device-node and display-change
// broadcasts, and the session notification registrations.
#include "platform/notifications.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "com/hresult.h"
#include "platform/event_loop.h"
#include "platform/window_registry.h"

namespace ovra {

namespace {

// Keeps one process-wide table of windows that asked for device or session messages, and turns
// system events into window messages. Registration validates its input before adding an entry.
// Delivery copies the matching windows out under the table's mutex, releases it, and only then
// queues work, so no message is sent with the mutex held. Device events run as tasks on the
// window's thread because their lParam points at a record that must stay alive; the other messages
// carry plain values and are posted. A window's destruction removes no entry here, so delivery
// checks for dead windows itself.
struct DeviceRegistration {
  HDEVNOTIFY handle = nullptr;
  HWND hwnd = nullptr;
  GUID interface_class{};
  bool all_classes = false;
};

// The mutex guards the other three members. The public functions take it themselves, and it is not
// recursive, so none of them may be called with it held.
struct NotificationTable {
  std::mutex mutex;
  std::vector<DeviceRegistration> devices;
  std::uintptr_t next_handle = 0x4000;
  std::vector<HWND> sessions;
};

// The table is allocated once and never destroyed, so a call made during static destruction at
// process exit still finds it.
NotificationTable& Table() {
  static auto* table = new NotificationTable;
  return *table;
}

// The desktop window is excluded explicitly; for other handles an owner thread of 0 means there is
// no live window.
bool IsLiveWindow(HWND hwnd) {
  return hwnd != GetDesktopWindow() && window_registry::OwnerThread(hwnd) != 0;
}

// An event record: the fixed part followed by the zero-terminated device name.
std::shared_ptr<std::vector<std::byte>> MakeEventRecord(const GUID& interface_class,
                                                        std::u16string_view device_name) {
  constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name);
  // For the name "ab" this is 28 + 3 * 2 = 34 bytes, terminator included. An empty name gives 30,
  // which the next line raises to the 32 bytes of the struct.
  std::size_t size = kNameOffset + (device_name.size() + 1) * sizeof(char16_t);
  size = std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE));
  auto bytes = std::make_shared<std::vector<std::byte>>(size);  // zeroed
  // Construct the record before copying the name: its initialisers clear dbcc_name and would wipe
  // the first character. The terminator comes from the zeroed vector.
  auto* record = new (bytes->data()) DEV_BROADCAST_DEVICEINTERFACE;
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_classguid = interface_class;
  std::memcpy(bytes->data() + kNameOffset, device_name.data(),
              device_name.size() * sizeof(char16_t));
  return bytes;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const void* filter, DWORD flags) {
  // Only 0 and DEVICE_NOTIFY_ALL_INTERFACE_CLASSES pass; DEVICE_NOTIFY_SERVICE_HANDLE is refused
  // as an unknown bit.
  if (filter == nullptr || (flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsLiveWindow(recipient)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Only the header is read until dbch_size promises a full filter, since the caller's buffer may
  // be shorter than 32 bytes. Copying also avoids assuming that the pointer is aligned.
  DEV_BROADCAST_HDR header;
  std::memcpy(&header, filter, sizeof header);
  if (header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header.dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  DEV_BROADCAST_DEVICEINTERFACE interface_filter;
  std::memcpy(&interface_filter, filter, sizeof interface_filter);

  std::lock_guard lock(Table().mutex);
  DeviceRegistration registration;
  registration.handle = reinterpret_cast<HDEVNOTIFY>(Table().next_handle);
  Table().next_handle += 4;
  registration.hwnd = recipient;
  registration.interface_class = interface_filter.dbcc_classguid;
  registration.all_classes = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
  // Duplicates are not merged: a window registered twice for a class gets two handles and two
  // messages per event.
  Table().devices.push_back(registration);
  return registration.handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  std::lock_guard lock(Table().mutex);
  auto& devices = Table().devices;
  auto it = std::find_if(devices.begin(), devices.end(),
                         [&](const DeviceRegistration& r) { return r.handle == handle; });
  if (handle == nullptr || it == devices.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  devices.erase(it);
  return TRUE;
}

int DeliverDeviceInterfaceEvent(WPARAM event, const GUID& interface_class,
                                std::u16string_view device_name) {
  std::vector<HWND> recipients;
  {
    std::lock_guard lock(Table().mutex);
    for (const DeviceRegistration& registration : Table().devices) {
      if (registration.all_classes || registration.interface_class == interface_class) {
        recipients.push_back(registration.hwnd);
      }
    }
  }
  auto record = MakeEventRecord(interface_class, device_name);
  int delivered = 0;
  for (HWND hwnd : recipients) {
    // The window may have died since the copy was made, so its thread is looked up now, and the
    // task checks the window once more when it runs.
    DWORD thread_id = window_registry::OwnerThread(hwnd);
    if (thread_id == 0) continue;
    // Sent on the window's own thread, so the record outlives the call.
    bool queued = PostTask(thread_id, [hwnd, event, record] {
      if (IsWindow(hwnd)) {
        SendMessage(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record->data()));
      }
    });
    // Counts queued tasks, not handled messages; a window that dies before its task runs is still
    // counted.
    if (queued) ++delivered;
  }
  return delivered;
}

int BroadcastDeviceNodesChanged() {
  return BroadcastToTopLevelWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

int BroadcastDisplayChange(UINT bits_per_pixel, WORD width, WORD height) {
  return BroadcastToTopLevelWindows(WM_DISPLAYCHANGE, bits_per_pixel, MAKELPARAM(width, height));
}

BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags) {
  if (!IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (flags != NOTIFY_FOR_THIS_SESSION && flags != NOTIFY_FOR_ALL_SESSIONS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(Table().mutex);
  auto& sessions = Table().sessions;
  // A window is listed once however often it registers, so a single unregister call removes it.
  if (std::find(sessions.begin(), sessions.end(), hwnd) == sessions.end()) {
    sessions.push_back(hwnd);
  }
  return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  if (std::erase(Table().sessions, hwnd) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL IsSessionNotificationRegistered(HWND hwnd) {
  std::lock_guard lock(Table().mutex);
  auto& sessions = Table().sessions;
  return std::find(sessions.begin(), sessions.end(), hwnd) != sessions.end() ? TRUE : FALSE;
}

int DeliverSessionChange(WPARAM event, DWORD session_id) {
  std::vector<HWND> recipients;
  {
    std::lock_guard lock(Table().mutex);
    recipients = Table().sessions;
  }
  int posted = 0;
  for (HWND hwnd : recipients) {
    // Dead windows stay in the table until they are unregistered; they are skipped here and not
    // counted.
    if (IsLiveWindow(hwnd) &&
        PostMessage(hwnd, WM_WTSSESSION_CHANGE, event, static_cast<LPARAM>(session_id))) {
      ++posted;
    }
  }
  return posted;
}

}  // namespace ovra
