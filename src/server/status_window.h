// CSDKStatus: the hidden modeless dialog that gives the server a window on its
// main thread. It receives device and display broadcasts (which mark driver
// records stale), holds the start-up log in its list box, and its OK and Cancel
// commands end the server. While it exists the server keeps every plain object
// it creates (see HoldServerForPlainInstance).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/notifications.h"

namespace ovra {

inline constexpr int kStatusDialogId = 107;
inline constexpr int kStatusListBoxId = 201;
inline constexpr int kStatusLabelId = -1;

// The dialog template 107.
const DialogTemplate& StatusDialogTemplate();

// The device-interface class whose arrivals and removals reach the window.
inline constexpr GUID kStatusNotificationClass = MakeGuid("{E6DFDC31-31D0-46AC-86AF-DA1EB05FC599}");

class CSDKStatus {
 public:
  CSDKStatus() = default;
  // Clears the process-wide pointer and the status-window-present flag, gives
  // back the server-held lock, and destroys the window if it is still there.
  ~CSDKStatus();
  CSDKStatus(const CSDKStatus&) = delete;
  CSDKStatus& operator=(const CSDKStatus&) = delete;

  // Start of serving, before Create: makes this the process's status object
  // (Current(), StatusWindowPresent()) and the sink of LogStatus.
  void Activate();

  // Creates the dialog from template 107, owned by `parent`; the initialisation
  // runs before this returns. Null when the dialog could not be created.
  HWND Create(HWND parent);

  // Appends a line to list box 201; nothing when the window is gone.
  void Log(std::string_view text);
  // The line start of serving logs after Create: "0. Launching...".
  void LogLaunching();

  HWND Window() const { return window_; }
  std::vector<std::string> Lines() const;

  // The object made current by Activate, or null.
  static CSDKStatus* Current();

  // The dialog procedure: TRUE when the message was handled, its result then in
  // the DWLP_MSGRESULT slot (WM_INITDIALOG: the returned value).
  INT_PTR HandleDialogMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void OnInitDialog(HWND dialog);
  // The OK and Cancel commands; only OK gives up the session notification.
  void EndServer(bool unregister_session);

  HWND window_ = nullptr;
  HDEVNOTIFY device_notification_ = nullptr;
};

// True from CSDKStatus::Activate until that object is destroyed.
bool StatusWindowPresent();

// Called by the class factories after every successful creation of a plain
// (not aggregated) instance. While the status window exists, the first such
// creation takes one module lock that is kept until the status object is
// destroyed, so client releases never bring the lock count to zero; the objects
// themselves are still destroyed when nobody references them.
void HoldServerForPlainInstance();

}  // namespace ovra
