// The status dialog: template 107, its message table, the start-up log lines,
// and the process-wide status pointer, present flag and server-held lock.
#include "server/status_window.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "api/internal/record_cache_flags.h"
#include "com/server_process.h"
#include "com/status_log.h"
#include "platform/last_error.h"
#include "server/server_log.h"

namespace ovra {
namespace {

// The "0. Launching..." line has its own, shorter buffer.
constexpr std::size_t kLaunchLineCapacity = 50;

// The object whose list box receives LogStatus lines. The sink and Current() load it without a
// lock, so a null result is normal before Activate and after the destructor.
std::atomic<CSDKStatus*> g_current{nullptr};
// Kept apart from g_current so that HoldServerForPlainInstance can test for the window without
// touching the object itself.
std::atomic<bool> g_present{false};

// Built on first use as a function-local static, so it does not depend on the initialisation order
// of other globals.
std::mutex& HeldLockMutex() {
  static std::mutex mutex;
  return mutex;
}
// True while exactly one server process reference taken by HoldServerForPlainInstance is still to
// be given back.
bool g_server_held = false;  // under HeldLockMutex

// Clears the flag under the mutex and releases only if it was set, so the reference is given back
// at most once: a second call finds false and does nothing.
void ReleaseServerHeldLock() {
  bool held = false;
  {
    std::lock_guard lock(HeldLockMutex());
    held = std::exchange(g_server_held, false);
  }
  if (held) CoReleaseServerProcess();
}

DialogTemplate BuildStatusDialogTemplate() {
  DialogTemplate dialog;
  // WS_VISIBLE is left out, so creating the dialog does not show it. DS_SETFONT is what makes the
  // font name and size below take effect.
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
  dialog.x = 0;
  dialog.y = 0;
  dialog.cx = 320;
  dialog.cy = 200;
  dialog.caption = "ovraSDK - Status";
  dialog.font_name = "MS Shell Dlg";
  dialog.font_size = 8;
  // Cancel is disabled and lacks WS_VISIBLE, yet its command is still handled in
  // HandleDialogMessage. The list box has no LBS_SORT, so lines stay in the order in which Log
  // adds them.
  dialog.items = {
      {"button", IDOK, 255, 179, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
       "OK"},
      {"static", kStatusLabelId, 17, 18, 81, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT,
       "SDK Info/Status"},
      {"button", IDCANCEL, 90, 179, 50, 14, WS_CHILD | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON,
       "Cancel"},
      {"listbox", kStatusListBoxId, 17, 33, 287, 138,
       WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY |
           LBS_NOINTEGRALHEIGHT,
       ""},
  };
  return dialog;
}

// Call this last before returning TRUE: messages handled in between, such as those ShowWindow
// sends, can overwrite the same slot.
void SetMessageResult(HWND dialog, LONG_PTR result) {
  SetWindowLongPtr(dialog, DWLP_MSGRESULT, result);
}

}  // namespace

// The template is built on the first call and shared afterwards, so the returned reference stays
// valid for later dialogs.
const DialogTemplate& StatusDialogTemplate() {
  static const DialogTemplate dialog = BuildStatusDialogTemplate();
  return dialog;
}

CSDKStatus::~CSDKStatus() {
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (device_notification_ != nullptr) UnregisterDeviceNotification(device_notification_);
  CSDKStatus* self = this;
  // Only the object that is still current clears the shared state. If another one has been
  // activated since, the exchange fails and that object's sink, flag and lock stay. The expected
  // value is a local copy because a failed exchange overwrites it.
  if (g_current.compare_exchange_strong(self, nullptr)) {
    SetStatusLogSink(nullptr);
    // Cleared before the lock is given back, so a creation that checks the flag from here on takes
    // no new one.
    g_present.store(false);
    ReleaseServerHeldLock();
  }
}

void CSDKStatus::Activate() {
  g_current.store(this);
  g_present.store(true);
  // The sink captures no object but looks up the current one for each line, so a line that arrives
  // after g_current is cleared is dropped.
  SetStatusLogSink([](std::string_view line) {
    if (CSDKStatus* status = g_current.load()) status->Log(line);
  });
}

// The dialog's procedure captures `this`, so the object must outlive the window; the destructor
// therefore destroys a window that is still there.
HWND CSDKStatus::Create(HWND parent) {
  // The procedure sets window_ during WM_INITDIALOG, so the log lines written
  // there already reach the list box.
  HWND dialog = CreateDialogIndirectParam(
      StatusDialogTemplate(), parent,
      [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        return HandleDialogMessage(hwnd, message, wparam, lparam);
      },
      0);
  // On success this stores the handle OnInitDialog already set. On failure it puts window_ back to
  // null, which turns Log and Lines into no-ops.
  window_ = dialog;
  return dialog;
}

void CSDKStatus::Log(std::string_view text) {
  // Without a window the line is dropped altogether: it does not reach the server log either.
  if (window_ == nullptr) return;
  if (ServerLog* log = ServerLog::Current()) log->Status(text);
  // The list box message needs a terminated string, which a string_view does not promise. The send
  // is synchronous, so the local copy lives long enough.
  std::string line(text);
  SendDlgItemMessage(window_, kStatusListBoxId, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(line.c_str()));
}

void CSDKStatus::LogLaunching() {
  char line[kLaunchLineCapacity];
  std::snprintf(line, sizeof line, "0. Launching...");
  Log(line);
}

// Reads the lines back from the list box itself, as no other copy is held here; once EndServer has
// cleared window_ the result is empty.
std::vector<std::string> CSDKStatus::Lines() const {
  if (window_ == nullptr) return {};
  HWND list_box = GetDlgItem(window_, kStatusListBoxId);
  return list_box == nullptr ? std::vector<std::string>{} : ListBoxLines(list_box);
}

CSDKStatus* CSDKStatus::Current() { return g_current.load(); }

INT_PTR CSDKStatus::HandleDialogMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      return TRUE;
    case WM_PAINT:
    case WM_NCPAINT:
      // The window is never shown: whenever it is asked to paint, it hides again.
      ShowWindow(dialog, SW_HIDE);
      SetMessageResult(dialog, 1);
      return TRUE;
    case WM_DISPLAYCHANGE:
      // Marking is all that happens here; the driver is asked again when the configuration is next
      // requested through GetDisplayConfig.
      MarkRecordStale(CachedRecord::kConfiguration);
      SetMessageResult(dialog, 0);
      return TRUE;
    case WM_DEVICECHANGE:
      // Any event code: an arrival, a removal or a device-node change.
      MarkRecordStale(CachedRecord::kConnectedDisplays);
      MarkRecordStale(CachedRecord::kSupportedConfigurations);
      SetMessageResult(dialog, 0);
      return TRUE;
    case WM_COMMAND:
      // The low word is the control and the high word its notification code, so only a click on OK
      // counts. IDCANCEL below is accepted with any code.
      if (LOWORD(wparam) == IDOK && HIWORD(wparam) == BN_CLICKED) {
        EndServer(/*unregister_session=*/true);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndServer(/*unregister_session=*/false);
        return TRUE;
      }
      return FALSE;
    default:
      // WM_DESTROY included: nothing to do, default processing.
      return FALSE;
  }
}

void CSDKStatus::OnInitDialog(HWND dialog) {
  window_ = dialog;
  char line[kStatusLineCapacity];

  // The filter limits the registration to one device interface class. Its events reach this dialog
  // as WM_DEVICECHANGE, which marks the display records stale.
  DEV_BROADCAST_DEVICEINTERFACE filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kStatusNotificationClass;
  device_notification_ = RegisterDeviceNotification(dialog, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (device_notification_ != nullptr) {
    std::snprintf(line, sizeof line, "RegisterDeviceNotification succeeded");
  } else {
    // The error is read before any other call can replace it. A failed registration is only
    // logged: start-up goes on and device_notification_ stays null.
    std::snprintf(line, sizeof line, "RegisterDeviceNotification failed with error %ld...",
                  static_cast<long>(GetLastError()));
  }
  Log(line);

  // Session changes are registered for but not acted upon.
  WTSRegisterSessionNotification(dialog, NOTIFY_FOR_THIS_SESSION);

  // Template 107 has no dialog initialisation data to apply.

  std::snprintf(line, sizeof line, "1. Ready for clients to establish connections...");
  Log(line);
  ShowWindow(dialog, SW_HIDE);
}

// Ends the message loop from inside a command. It must run on the thread that owns the loop,
// because PostQuitMessage posts to the calling thread. The server-held lock is kept here and given
// back by the destructor.
void CSDKStatus::EndServer(bool unregister_session) {
  HWND dialog = window_;
  // Cleared before the window is destroyed, so Log calls made meanwhile do nothing and the
  // destructor does not destroy it a second time.
  window_ = nullptr;
  if (dialog != nullptr) DestroyWindow(dialog);
  PostQuitMessage(0);
  if (device_notification_ != nullptr) {
    UnregisterDeviceNotification(device_notification_);
    // Nulled so that the destructor does not unregister the same handle again.
    device_notification_ = nullptr;
  }
  if (unregister_session && dialog != nullptr) WTSUnRegisterSessionNotification(dialog);
}

bool StatusWindowPresent() { return g_present.load(); }

void HoldServerForPlainInstance() {
  if (!StatusWindowPresent()) return;
  // Taken under the mutex, so a concurrent release cannot give it back first.
  std::lock_guard lock(HeldLockMutex());
  // Later creations stop here: three plain instances still take one reference, matching the single
  // release in ReleaseServerHeldLock.
  if (g_server_held) return;
  g_server_held = true;
  CoAddRefServerProcess();
}

}  // namespace ovra
