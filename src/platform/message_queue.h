// Messages and the per-thread message queue: window handles, message ids, posted
// and sent messages, and the GetMessage/PeekMessage/DispatchMessage family.
#pragma once

#include <cstdint>

#include "com/types.h"
#include "platform/last_error.h"

namespace ovra {

struct HWND__;
using HWND = HWND__*;  // opaque: never dereferenced, compared and passed only
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Error codes of the window layer (the common ones live in com/hresult.h).

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // milliseconds of a monotonic clock when the message was queued
  POINT pt{};
};

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Posts to every top-level window of the process (PostMessage only).
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(std::uintptr_t{0xFFFF});

// PeekMessage removal flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Our stand-in for the system thread id: unique within the process, never reused,
// never 0.
DWORD GetCurrentThreadId();

// Creates the calling thread's queue if it has none yet, so that other threads can
// post to it before it first waits. Creating a window does the same.
void EnsureMessageQueue();

// Queues a message for the window's thread. hwnd null posts a thread message to the
// calling thread; HWND_BROADCAST posts to every top-level window. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a handle that is not a live window.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Queues a thread message (hwnd null). FALSE with ERROR_INVALID_THREAD_ID when the
// thread has no queue.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);

// Calls the window procedure and returns its result. On the window's own thread the
// call is direct; from another thread the message is queued for that thread and the
// caller waits, handling messages sent to itself meanwhile. 0 with
// ERROR_INVALID_WINDOW_HANDLE for a dead window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Waits for the next message of the calling thread. Sent messages, posted tasks and
// watched file descriptors are served while waiting. Order: posted messages first in
// first out, then the quit request of PostQuitMessage, then WM_PAINT for windows
// marked for painting. hwnd null takes any message, (HWND)-1 thread messages only,
// another handle that window's and its descendants' messages; min/max 0/0 any id.
// Returns 0 for WM_QUIT, -1 on error (null msg, or hwnd not a window of this thread),
// else 1.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);

// As GetMessage without waiting: TRUE when a message was found (removed with
// PM_REMOVE).
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);

// No keyboard translation exists here: always FALSE.
BOOL TranslateMessage(const MSG* msg);

// Calls the target window's procedure; 0 for thread messages and dead windows.
LRESULT DispatchMessage(const MSG* msg);

// Asks the calling thread's loop to end: GetMessage returns WM_QUIT with the exit
// code in wParam once no posted message is left.
void PostQuitMessage(int exit_code);

}  // namespace ovra
