// Windows: a process-wide table of windows with procedures, owned by the thread
// that created them; creation, destruction, visibility, painting requests, text,
// styles and the parent/child tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_queue.h"

namespace ovra {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// GetWindowLongPtr / SetWindowLongPtr indices.
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// Position and size as given at creation. There is no screen here, so nothing maps
// them to pixels; dialog items keep their dialog units.
struct WindowBounds {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

struct WindowCreateParams {
  // "button", "static" and "listbox" (any letter case) get the built-in control
  // procedures when no procedure is given; other classes DefWindowProc.
  std::string class_name;
  std::string text;
  DWORD style = 0;
  DWORD ex_style = 0;
  WindowBounds bounds{};
  // The parent of a WS_CHILD window (required, same thread); for other windows the
  // owner. Null or the desktop window makes an unowned top-level window.
  HWND parent = nullptr;
  int id = 0;  // control id of a child window
  WindowProcedure procedure;
  LPARAM create_param = 0;
};

// Creates the window on the calling thread and sends it WM_CREATE with lParam
// pointing at the params; a result of -1 destroys it again and gives null. A window
// without WS_VISIBLE starts hidden. Null with ERROR_TLW_WITH_WSCHILD for a child
// without a parent, ERROR_INVALID_WINDOW_HANDLE for a dead parent, ERROR_ACCESS_DENIED
// for a parent of another thread.
HWND CreateWindow(const WindowCreateParams& params);

// On the owning thread only (else FALSE, ERROR_ACCESS_DENIED): destroys the windows
// it owns, hides it, sends WM_DESTROY to it and then its children, WM_NCDESTROY
// children first, and invalidates every handle of the tree. Messages still queued
// for them are dropped.
BOOL DestroyWindow(HWND hwnd);

// A fixed handle that is always a window; parent of nothing, owner of nothing.
HWND GetDesktopWindow();

BOOL IsWindow(HWND hwnd);
// TRUE when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
// Sets or clears WS_VISIBLE; a window that becomes visible is marked for painting.
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsChild(HWND parent, HWND hwnd);
// The parent of a child window, the owner of a top-level one, else null.
HWND GetParent(HWND hwnd);
// The first direct child with the control id; null with ERROR_CONTROL_ID_NOT_FOUND.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
// The thread that owns the window, 0 for a dead one.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

// GWL_STYLE, GWL_EXSTYLE, GWLP_ID, GWLP_USERDATA; dialogs also take the DWLP_
// indices of platform/dialog.h. 0 with ERROR_INVALID_INDEX for any other index.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Returns the previous value.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Window text as UTF-8. GetWindowText copies at most max_count - 1 bytes plus the
// terminator and returns the bytes copied.
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int max_count);
int GetWindowTextLength(HWND hwnd);
std::string WindowText(HWND hwnd);
std::string WindowClassName(HWND hwnd);
std::optional<WindowBounds> GetWindowBounds(HWND hwnd);

// Painting: InvalidateRect marks the window for painting (the rectangle is not
// tracked); GetMessage then returns one WM_PAINT for it once nothing is posted and
// the window is visible. UpdateWindow sends that WM_PAINT at once on the owning
// thread. ValidateRect drops the request.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);

// WM_CLOSE destroys the window, WM_PAINT validates it; everything else gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Direct children in creation order.
std::vector<HWND> ChildWindows(HWND hwnd);
// Every live top-level window of the process, in creation order (not the desktop).
std::vector<HWND> TopLevelWindows();

// Posts the message to every top-level window of the process, hidden ones included,
// from any thread. Returns the number of windows it was posted to.
int BroadcastToTopLevelWindows(UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ovra
