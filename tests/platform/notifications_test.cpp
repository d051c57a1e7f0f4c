// Notifications: device-interface filter checks, delivery to registered windows of
// the matching class only, device-node and display broadcasts, session records.
#include "platform/notifications.h"

#include <cstring>
#include <future>
#include <thread>

#include "com/hresult.h"
#include "message_loop_fixture.h"

namespace ovra::test {
namespace {

// The events delivered in these tests carry this class; the other one serves as a registration
// that must not match.
constexpr GUID kMonitorClass = MakeGuid("{E6DFDC31-31D0-46AC-86AF-DA1EB05FC599}");
constexpr GUID kOtherClass = MakeGuid("{4D36E96E-E325-11CE-BFC1-08002BE10318}");

// Builds a filter that passes the size and type checks, so a test can spoil one field at a time.
DEV_BROADCAST_DEVICEINTERFACE Filter(const GUID& interface_class) {
  DEV_BROADCAST_DEVICEINTERFACE filter;
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = interface_class;
  return filter;
}

// What a window saw of one WM_DEVICECHANGE, copied out of the event record.
struct DeviceEvent {
  HWND hwnd = nullptr;
  WPARAM event = 0;
  // This and the next three fields keep their zero or empty defaults when the event came without a
  // record.
  DWORD size = 0;
  DWORD device_type = 0;
  GUID interface_class{};
  std::u16string name;
  DWORD thread_id = 0;
};

class NotificationsTest : public MessageLoopTest {
 protected:
  // Ends the registrations while their windows still exist, then lets the base class destroy the
  // windows. A handle that a test has already unregistered simply fails here, and the result is
  // ignored.
  void TearDown() override {
    for (HDEVNOTIFY handle : registrations_) UnregisterDeviceNotification(handle);
    MessageLoopTest::TearDown();
  }

  HWND MakeListeningWindow(DWORD style = WS_POPUP, HWND parent = nullptr) {
    WindowCreateParams params;
    params.class_name = "Listener";
    params.style = style;
    params.parent = parent;
    params.procedure = [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message == WM_DEVICECHANGE) {
        DeviceEvent seen;
        seen.hwnd = hwnd;
        seen.event = wparam;
        seen.thread_id = GetCurrentThreadId();
        if (lparam != 0) {
          const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(lparam);
          seen.size = record->dbcc_size;
          seen.device_type = record->dbcc_devicetype;
          seen.interface_class = record->dbcc_classguid;
          seen.name =
              reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(record) +
                                                offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name));
        }
        events_.push_back(seen);
      }
      if (message == WM_DISPLAYCHANGE || message == WM_WTSSESSION_CHANGE) {
        other_.push_back({hwnd, message, wparam, lparam, GetCurrentThreadId()});
      }
      return 0;
    };
    return Track(CreateWindow(params));
  }

  // Remembers a successful handle for TearDown and returns null on failure, so the caller has to
  // check the result.
  HDEVNOTIFY Register(HWND hwnd, const GUID& interface_class, DWORD flags = 0) {
    DEV_BROADCAST_DEVICEINTERFACE filter = Filter(interface_class);
    HDEVNOTIFY handle = RegisterDeviceNotification(hwnd, &filter, flags);
    if (handle != nullptr) registrations_.push_back(handle);
    return handle;
  }

  std::vector<DeviceEvent> events_;
  std::vector<RecordedMessage> other_;
  std::vector<HDEVNOTIFY> registrations_;
};

TEST_F(NotificationsTest, FilterChecks) {
  HWND hwnd = MakeListeningWindow();
  HWND dead = MakeListeningWindow();
  DestroyWindow(dead);
  struct Row {
    const char* name;
    HWND hwnd;
    DWORD size;
    DWORD device_type;
    DWORD flags;
    bool null_filter;
    DWORD error;  // 0: accepted
  };
  // The size is a lower bound: 31 is refused, while 32 and the longer 40 are accepted. A missing
  // filter or a bad flag gives ERROR_INVALID_PARAMETER, whereas a filter with bad contents gives
  // ERROR_INVALID_DATA.
  const Row rows[] = {
      {"valid", hwnd, 32, DBT_DEVTYP_DEVICEINTERFACE, DEVICE_NOTIFY_WINDOW_HANDLE, false, 0},
      {"all classes", hwnd, 32, DBT_DEVTYP_DEVICEINTERFACE, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES,
       false, 0},
      {"longer record", hwnd, 40, DBT_DEVTYP_DEVICEINTERFACE, 0, false, 0},
      {"null filter", hwnd, 32, DBT_DEVTYP_DEVICEINTERFACE, 0, true, ERROR_INVALID_PARAMETER},
      {"short size", hwnd, 31, DBT_DEVTYP_DEVICEINTERFACE, 0, false, ERROR_INVALID_DATA},
      {"zero size", hwnd, 0, DBT_DEVTYP_DEVICEINTERFACE, 0, false, ERROR_INVALID_DATA},
      {"handle type", hwnd, 32, DBT_DEVTYP_HANDLE, 0, false, ERROR_INVALID_DATA},
      {"service recipient", hwnd, 32, DBT_DEVTYP_DEVICEINTERFACE, DEVICE_NOTIFY_SERVICE_HANDLE,
       false, ERROR_INVALID_PARAMETER},
      {"unknown flag", hwnd, 32, DBT_DEVTYP_DEVICEINTERFACE, 0x10, false, ERROR_INVALID_PARAMETER},
      {"dead window", dead, 32, DBT_DEVTYP_DEVICEINTERFACE, 0, false, ERROR_INVALID_WINDOW_HANDLE},
      {"desktop", GetDesktopWindow(), 32, DBT_DEVTYP_DEVICEINTERFACE, 0, false,
       ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh valid filter, so the changes of one row do not carry over to
    // the next.
    DEV_BROADCAST_DEVICEINTERFACE filter = Filter(kMonitorClass);
    filter.dbcc_size = row.size;
    filter.dbcc_devicetype = row.device_type;
    // Clears the error left by the previous row, which could otherwise satisfy the check by
    // accident.
    SetLastError(0);
    HDEVNOTIFY handle =
        RegisterDeviceNotification(row.hwnd, row.null_filter ? nullptr : &filter, row.flags);
    if (row.error == 0) {
      EXPECT_NE(handle, nullptr) << row.name;
      registrations_.push_back(handle);
    } else {
      EXPECT_EQ(handle, nullptr) << row.name;
      EXPECT_EQ(GetLastError(), row.error) << row.name;
    }
  }
}

TEST_F(NotificationsTest, EventsReachRegisteredWindowsOfTheClassOnly) {
  HWND monitor_listener = MakeListeningWindow();
  HWND other_listener = MakeListeningWindow();
  HWND all_listener = MakeListeningWindow();
  HWND unregistered = MakeListeningWindow();
  ASSERT_NE(Register(monitor_listener, kMonitorClass), nullptr);
  ASSERT_NE(Register(other_listener, kOtherClass), nullptr);
  // The filter names the other class, but the flag makes the class irrelevant, so this window is
  // expected to get monitor events too.
  ASSERT_NE(Register(all_listener, kOtherClass, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES), nullptr);

  const std::u16string name = u"\\\\?\\DISPLAY#OVR0001#4&1&UID256#{e6dfdc31}";
  // The result counts the windows reached: the one registered for the class and the one registered
  // for all classes.
  EXPECT_EQ(DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kMonitorClass, name), 2);
  PumpPending();

  ASSERT_EQ(events_.size(), 2u);
  std::vector<HWND> reached = {events_[0].hwnd, events_[1].hwnd};
  // The comparison also fixes the order, which here is the order of registration.
  EXPECT_EQ(reached, (std::vector<HWND>{monitor_listener, all_listener}));
  for (const DeviceEvent& seen : events_) {
    EXPECT_EQ(seen.event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(seen.device_type, DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(seen.interface_class, kMonitorClass);
    EXPECT_EQ(seen.name, name);
    // The size covers the fixed part, the name and its terminating zero. This name has 41
    // characters, so (41 + 1) * 2 = 84 bytes follow the offset of dbcc_name.
    EXPECT_EQ(seen.size, offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name) +
                             (name.size() + 1) * sizeof(char16_t));
  }
  EXPECT_NE(events_[0].hwnd, unregistered);
}

TEST_F(NotificationsTest, UnregisteredAndDeadWindowsGetNothing) {
  HWND listener = MakeListeningWindow();
  HWND doomed = MakeListeningWindow();
  HDEVNOTIFY handle = Register(listener, kMonitorClass);
  ASSERT_NE(Register(doomed, kMonitorClass), nullptr);
  ASSERT_TRUE(UnregisterDeviceNotification(handle));
  SetLastError(0);
  EXPECT_FALSE(UnregisterDeviceNotification(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // This window is destroyed while still registered. Its registration must then no longer count,
  // which is why the delivery below reports 0.
  DestroyWindow(doomed);

  EXPECT_EQ(DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kMonitorClass, u"x"), 0);
  PumpPending();
  EXPECT_TRUE(events_.empty());
}

TEST_F(NotificationsTest, EventsFromAnotherThreadAreHandledOnTheWindowThread) {
  Watchdog watchdog;
  HWND listener = MakeListeningWindow();
  ASSERT_NE(Register(listener, kMonitorClass), nullptr);
  const DWORD main_thread = GetCurrentThreadId();
  // Quit is posted only after the delivery call has returned, so the loop cannot end before the
  // event has been handed over.
  std::thread hotplug([main_thread] {
    EXPECT_EQ(DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kMonitorClass, u"dev"), 1);
    PostThreadMessage(main_thread, WM_QUIT, 0, 0);
  });
  RunMessageLoop();
  hotplug.join();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].thread_id, main_thread);
  EXPECT_EQ(events_[0].name, u"dev");
}

TEST_F(NotificationsTest, DeviceNodeAndDisplayBroadcastsReachEveryTopLevelWindow) {
  HWND registered = MakeListeningWindow();
  HWND plain = MakeListeningWindow();
  HWND child = MakeListeningWindow(WS_CHILD, plain);
  ASSERT_NE(Register(registered, kMonitorClass), nullptr);

  // Only one of the two windows is registered, yet both are reached: this broadcast needs no
  // registration. The child is not counted, so the result is 2 and not 3.
  EXPECT_EQ(BroadcastDeviceNodesChanged(), 2);
  EXPECT_EQ(BroadcastDisplayChange(32, 1920, 1080), 2);
  PumpPending();

  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].hwnd, registered);
  EXPECT_EQ(events_[1].hwnd, plain);
  for (const DeviceEvent& seen : events_) {
    EXPECT_EQ(seen.event, DBT_DEVNODES_CHANGED);
    EXPECT_EQ(seen.size, 0u) << "no record comes with DBT_DEVNODES_CHANGED";
  }
  ASSERT_EQ(other_.size(), 2u);
  for (const RecordedMessage& seen : other_) {
    EXPECT_NE(seen.hwnd, child);
    EXPECT_EQ(seen.message, WM_DISPLAYCHANGE);
    EXPECT_EQ(seen.wparam, 32u);
    // The width travels in the low word of lparam and the height in the high word; wparam holds
    // the 32 bits per pixel.
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(seen.lparam)), 1920);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(seen.lparam)), 1080);
  }
}

TEST_F(NotificationsTest, SessionRegistrationIsRecorded) {
  HWND hwnd = MakeListeningWindow();
  HWND other = MakeListeningWindow();
  EXPECT_FALSE(IsSessionNotificationRegistered(hwnd));
  ASSERT_TRUE(WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION));
  EXPECT_TRUE(IsSessionNotificationRegistered(hwnd));
  EXPECT_FALSE(IsSessionNotificationRegistered(other));

  // Only the registered window is reached, so the count is 1. The event code arrives in wparam and
  // the session id 3 in lparam.
  EXPECT_EQ(DeliverSessionChange(WTS_SESSION_LOCK, 3), 1);
  PumpPending();
  ASSERT_EQ(other_.size(), 1u);
  EXPECT_EQ(other_[0].hwnd, hwnd);
  EXPECT_EQ(other_[0].message, WM_WTSSESSION_CHANGE);
  EXPECT_EQ(other_[0].wparam, WTS_SESSION_LOCK);
  EXPECT_EQ(other_[0].lparam, 3);

  SetLastError(0);
  // The window is alive and not yet registered, so the refusal is down to the flag value 2.
  EXPECT_FALSE(WTSRegisterSessionNotification(other, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The status window unregisters after destroying itself.
  DestroyWindow(hwnd);
  // The registration outlives its window, so a dead handle can still be unregistered, but only
  // once. Registering, by contrast, needs a living window.
  EXPECT_TRUE(WTSUnRegisterSessionNotification(hwnd));
  EXPECT_FALSE(WTSUnRegisterSessionNotification(hwnd));
  EXPECT_FALSE(WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
}  // namespace ovra::test
