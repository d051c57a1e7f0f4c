// Internal to the platform layer: the process-wide window table that the queue,
// window, dialog and notification code share. Its mutex is a leaf lock: nothing
// else is locked while it is held, and no procedure is called under it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"

namespace ovra::window_registry {

struct DialogState {
  DialogProcedure procedure;
  LONG_PTR message_result = 0;
  LONG_PTR user = 0;
  std::optional<DialogFont> font;
};

struct WindowRecord {
  HWND handle = nullptr;
  DWORD thread_id = 0;
  std::string class_name;
  std::string text;
  DWORD style = 0;
  DWORD ex_style = 0;
  int id = 0;
  HWND parent = nullptr;  // WS_CHILD windows
  HWND owner = nullptr;   // owned top-level windows
  WindowBounds bounds{};
  WindowProcedure procedure;
  LONG_PTR user_data = 0;
  bool paint_pending = false;
  bool destroying = false;
  std::vector<HWND> children;           // creation order
  std::vector<std::string> list_lines;  // list box content
  std::optional<DialogState> dialog;    // set for dialog windows
};

std::unique_lock<std::mutex> Lock();
// Under Lock(): the live record of hwnd, or null.
WindowRecord* FindLocked(HWND hwnd);

// Creates the window record and runs WM_CREATE; the dialog state, when given, is in
// place before any message reaches the window.
HWND CreateWindowWithState(const WindowCreateParams& params, std::optional<DialogState> dialog);

// True when target is filter or one of its descendants.
bool MatchesWindowFilter(HWND filter, HWND target);
// The owning thread of a live window, else 0.
DWORD OwnerThread(HWND hwnd);
// Calls the window's procedure on the calling thread; 0 for a dead window.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// A visible window of the thread marked for painting that matches the filter;
// remove clears its mark.
HWND TakePaintRequest(DWORD thread_id, HWND filter, bool remove);
// Drops every window of a thread that is ending, without messages.
void ForgetThreadWindows(DWORD thread_id);

// The procedure of a built-in control class, or empty.
WindowProcedure BuiltInProcedure(std::string_view class_name);

}  // namespace ovra::window_registry
