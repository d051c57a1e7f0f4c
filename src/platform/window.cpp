// The window table and the window functions: creation and destruction of window
// trees, visibility, painting requests, text, long values and broadcasts.
#include "platform/window.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "com/hresult.h"
#include "platform/thread_message_queue.h"
#include "platform/window_registry.h"

namespace ovra {
namespace window_registry {

namespace {

// The one table of windows for the whole process, shared by its threads. The mutex guards the map,
// the handle counter and the fields of each record.
struct WindowTable {
  std::mutex mutex;
  std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows;  // by handle: creation order
  // Only ever increases, by kHandleStep: 0x20000, 0x20004 and so on. A destroyed window's handle
  // is therefore not handed to a new window, and a stale handle just fails its lookup.
  std::uintptr_t next_handle = 0x20000;
};

// Never destroyed: windows are forgotten by ending threads during static destruction.
WindowTable& Table() {
  static auto* table = new WindowTable;
  return *table;
}

// Lies below the first window handle, so the two cannot collide. The desktop has no record in the
// table, which is why functions that accept it compare the handle first.
constexpr std::uintptr_t kDesktopHandle = 0x10010;
constexpr std::uintptr_t kHandleStep = 4;

std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

// A window counts as visible only if it and each parent up to the top have WS_VISIBLE: a visible
// button in a hidden dialog gives false. Owner links play no part. A null record gives false.
bool VisibleLocked(const WindowRecord* record) {
  while (record != nullptr) {
    if ((record->style & WS_VISIBLE) == 0) return false;
    if (record->parent == nullptr) return true;
    record = FindLocked(record->parent);
  }
  return false;
}

// Strict: a window is not its own descendant. Only parent links are followed, so an owned window
// is not a descendant of its owner.
bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  const WindowRecord* record = FindLocked(hwnd);
  while (record != nullptr && record->parent != nullptr) {
    if (record->parent == ancestor) return true;
    record = FindLocked(record->parent);
  }
  return false;
}

// hwnd and its descendants, parents before children.
void CollectTreeLocked(HWND hwnd, std::vector<HWND>* out) {
  // DestroyWindow depends on this order, walking it forwards for WM_DESTROY and backwards for
  // WM_NCDESTROY.
  WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) return;
  out->push_back(hwnd);
  for (HWND child : record->children) CollectTreeLocked(child, out);
}

// A paint request is only a flag in the table, so an owner asleep in its queue would not notice it
// without a wake. Callers release the table lock first.
void WakeOwner(DWORD thread_id) {
  if (thread_id == 0) return;
  if (auto queue = queue_internal::FindQueue(thread_id)) queue->Wake();
}

}  // namespace

// The mutex is not recursive. Functions ending in Locked expect it held, while nearly everything
// else here takes it, so calling one of those with it held would deadlock.
std::unique_lock<std::mutex> Lock() { return std::unique_lock(Table().mutex); }

// The pointer is good only while the lock is held, since any thread may erase its own windows once
// it is released. Null and the desktop handle both give null.
WindowRecord* FindLocked(HWND hwnd) {
  auto& windows = Table().windows;
  auto it = windows.find(Key(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

// Registers the record, then sends WM_CREATE, then shows the window. The window can be found by
// handle before its procedure has seen any message. `dialog` is set only for windows that need the
// dialog slots.
HWND CreateWindowWithState(const WindowCreateParams& params, std::optional<DialogState> dialog) {
  // The calling thread becomes the owner, so it needs a queue before the window exists.
  if (!queue_internal::CurrentQueue()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const DWORD thread_id = GetCurrentThreadId();
  const bool child = (params.style & WS_CHILD) != 0;
  // The desktop as parent means no parent: a top-level window is then unowned, and a WS_CHILD
  // window is refused just below.
  HWND parent = params.parent == GetDesktopWindow() ? nullptr : params.parent;
  HWND handle;
  {
    auto lock = Lock();
    WindowRecord* parent_record = nullptr;
    if (child && parent == nullptr) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (parent != nullptr) {
      parent_record = FindLocked(parent);
      // Refusing a parent that is being destroyed keeps new windows from attaching to a tree that
      // is about to be erased.
      if (parent_record == nullptr || parent_record->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Parent and owner must belong to the calling thread, so a window tree never spans threads.
      if (parent_record->thread_id != thread_id) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    auto record = std::make_unique<WindowRecord>();
    handle = reinterpret_cast<HWND>(Table().next_handle);
    Table().next_handle += kHandleStep;
    record->handle = handle;
    record->thread_id = thread_id;
    record->class_name = params.class_name;
    record->text = params.text;
    record->style = params.style & ~WS_VISIBLE;  // shown after WM_CREATE
    record->ex_style = params.ex_style;
    record->id = params.id;
    record->bounds = params.bounds;
    record->procedure = params.procedure;
    // An explicit procedure wins, then the one built in for the class, then DefWindowProc, so the
    // record always has something to call. BuiltInProcedure runs with the table lock held and must
    // not take it.
    if (!record->procedure) record->procedure = BuiltInProcedure(params.class_name);
    if (!record->procedure) record->procedure = DefWindowProc;
    record->dialog = std::move(dialog);
    // WS_CHILD decides what the given parent means. A child is linked into the parent's children;
    // any other window only remembers it as owner and stays top-level.
    if (child) {
      record->parent = parent;
      parent_record->children.push_back(handle);
    } else {
      record->owner = parent;
    }
    Table().windows.emplace(Key(handle), std::move(record));
  }
  // Sent after the lock is released, because the procedure may call window functions. The pointer
  // to params is good only during this message.
  LRESULT created = CallWindowProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&params));
  if (created == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The procedure may have destroyed its own window during WM_CREATE without returning -1.
  if (!IsWindow(handle)) return nullptr;
  if ((params.style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOWNORMAL);
  return handle;
}

// A null filter is no wildcard here: it matches only a null target.
bool MatchesWindowFilter(HWND filter, HWND target) {
  if (filter == target) return true;
  auto lock = Lock();
  return IsDescendantLocked(filter, target);
}

DWORD OwnerThread(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  return record == nullptr ? 0 : record->thread_id;
}

// The procedure is copied under the lock and run without it. It can then call any window function,
// and the copy stays valid even if the call destroys the window. An unknown handle gives 0, just
// as a procedure might.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowProcedure procedure;
  {
    auto lock = Lock();
    const WindowRecord* record = FindLocked(hwnd);
    if (record == nullptr) return 0;
    procedure = record->procedure;
  }
  return procedure(hwnd, message, wparam, lparam);
}

// Finds the first window of the thread, in handle order, that wants painting and is visible. A
// hidden window keeps its request until it is shown. With `remove` false the request stays and the
// next call finds it again.
HWND TakePaintRequest(DWORD thread_id, HWND filter, bool remove) {
  auto lock = Lock();
  for (auto& [key, record] : Table().windows) {
    if (record->thread_id != thread_id || !record->paint_pending || record->destroying) continue;
    if (!VisibleLocked(record.get())) continue;
    if (filter != nullptr && filter != record->handle &&
        !IsDescendantLocked(filter, record->handle)) {
      continue;
    }
    if (remove) record->paint_pending = false;
    return record->handle;
  }
  return nullptr;
}

// Drops the records outright: no WM_DESTROY or WM_NCDESTROY is sent.
void ForgetThreadWindows(DWORD thread_id) {
  auto lock = Lock();
  std::erase_if(Table().windows,
                [&](const auto& entry) { return entry.second->thread_id == thread_id; });
}

}  // namespace window_registry

using window_registry::FindLocked;
using window_registry::Lock;
using window_registry::WindowRecord;

HWND CreateWindow(const WindowCreateParams& params) {
  return window_registry::CreateWindowWithState(params, std::nullopt);
}

// Only the owner thread may destroy a window. Owned windows go first, then the window and its
// children get their messages while their records still exist, and only then are the records
// erased.
BOOL DestroyWindow(HWND hwnd) {
  const DWORD thread_id = GetCurrentThreadId();
  std::vector<HWND> owned;
  {
    auto lock = Lock();
    WindowRecord* record = FindLocked(hwnd);
    if (record == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (record->thread_id != thread_id) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (record->destroying) return TRUE;  // already on its way out
    // Set before any message goes out, so a nested DestroyWindow from a handler returns at once
    // instead of starting over.
    record->destroying = true;
    // Handles are gathered first and destroyed after the lock is released, because each nested
    // call takes the lock and erases from this map.
    for (auto& [key, other] : window_registry::Table().windows) {
      if (other->owner == hwnd && !other->destroying) owned.push_back(other->handle);
    }
  }
  for (HWND window : owned) DestroyWindow(window);

  std::vector<HWND> tree;
  {
    auto lock = Lock();
    window_registry::CollectTreeLocked(hwnd, &tree);
    for (HWND window : tree) {
      WindowRecord* record = FindLocked(window);
      // Marks the children too, which stops new windows from attaching to them and ends their
      // paint requests.
      record->destroying = true;
      record->paint_pending = false;
    }
    // Clearing the top window's bit is enough to hide the tree, since visibility needs each parent
    // visible.
    FindLocked(hwnd)->style &= ~WS_VISIBLE;
  }
  // Parents hear WM_DESTROY before their children; WM_NCDESTROY below runs the other way, so a
  // parent's is the last message after those of its children.
  for (HWND window : tree) window_registry::CallWindowProcedure(window, WM_DESTROY, 0, 0);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    window_registry::CallWindowProcedure(*it, WM_NCDESTROY, 0, 0);
  }

  tree.clear();
  {
    auto lock = Lock();
    window_registry::CollectTreeLocked(hwnd, &tree);  // again: WM_DESTROY may have added
    HWND parent = FindLocked(hwnd)->parent;
    if (WindowRecord* parent_record = FindLocked(parent)) {
      // A surviving parent must not keep a dead handle in its list. For a top-level window the
      // parent is null, the lookup fails and nothing is done.
      std::erase(parent_record->children, hwnd);
    }
    for (HWND window : tree) window_registry::Table().windows.erase(window_registry::Key(window));
  }
  // Messages already posted to the erased windows are dropped so the thread does not take them
  // later.
  if (auto queue = queue_internal::FindQueue(thread_id)) queue->PurgeWindows(tree);
  return TRUE;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(window_registry::kDesktopHandle); }

BOOL IsWindow(HWND hwnd) {
  if (hwnd == GetDesktopWindow()) return TRUE;
  auto lock = Lock();
  return FindLocked(hwnd) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto lock = Lock();
  return window_registry::VisibleLocked(FindLocked(hwnd)) ? TRUE : FALSE;
}

// Any command but SW_HIDE shows the window. The result is the window's own earlier WS_VISIBLE bit,
// even if a hidden parent kept it off screen. Showing a visible window requests no new paint, and
// hiding one leaves a pending request in place.
BOOL ShowWindow(HWND hwnd, int command) {
  bool was_visible;
  bool shown = false;
  DWORD owner;
  {
    auto lock = Lock();
    WindowRecord* record = FindLocked(hwnd);
    if (record == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_visible = (record->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
      record->style &= ~WS_VISIBLE;
    } else if (!was_visible) {
      record->style |= WS_VISIBLE;
      record->paint_pending = true;
      shown = true;
    }
    owner = record->thread_id;
  }
  if (shown) window_registry::WakeOwner(owner);
  return was_visible ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  auto lock = Lock();
  return window_registry::IsDescendantLocked(parent, hwnd) ? TRUE : FALSE;
}

// Returns the owner for an owned top-level window. Null without an error being set means the
// window has neither.
HWND GetParent(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return record->parent != nullptr ? record->parent : record->owner;
}

// Searches direct children only, in creation order, so the first wins if two share an id.
HWND GetDlgItem(HWND dialog, int id) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(dialog);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : record->children) {
    const WindowRecord* item = FindLocked(child);
    if (item != nullptr && item->id == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// An id of 0 looks the same as the failure result.
int GetDlgCtrlID(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return record->id;
}

// GetDlgItem has released the lock by the time the message is sent, so the control's procedure can
// use window functions.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND item = GetDlgItem(dialog, id);
  return item == nullptr ? 0 : SendMessage(item, message, wparam, lparam);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  DWORD thread_id = window_registry::OwnerThread(hwnd);
  if (thread_id == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (process_id != nullptr) *process_id = static_cast<DWORD>(::getpid());
  return thread_id;
}

namespace {

// The slot behind a GetWindowLongPtr index, or null when the window has none.
LONG_PTR* DialogSlot(WindowRecord* record, int index) {
  // Only windows created with dialog state have these slots; for others the index is reported as
  // invalid. The pointer reaches into the record, so use it under the lock.
  if (!record->dialog) return nullptr;
  if (index == DWLP_MSGRESULT) return &record->dialog->message_result;
  if (index == DWLP_USER) return &record->dialog->user;
  return nullptr;
}

}  // namespace

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  auto lock = Lock();
  WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(record->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(record->ex_style);
    case GWLP_ID:
      return record->id;
    case GWLP_USERDATA:
      return record->user_data;
    default:
      if (LONG_PTR* slot = DialogSlot(record, index)) return *slot;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value. Writing GWL_STYLE changes just the stored bits: setting WS_VISIBLE
// here requests no paint and wakes nobody, and changing WS_CHILD does not relink the window. Use
// ShowWindow to show one.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto lock = Lock();
  WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous = 0;
  switch (index) {
    case GWL_STYLE:
      previous = static_cast<LONG_PTR>(record->style);
      record->style = static_cast<DWORD>(value);
      return previous;
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(record->ex_style);
      record->ex_style = static_cast<DWORD>(value);
      return previous;
    case GWLP_ID:
      previous = record->id;
      record->id = static_cast<int>(value);
      return previous;
    case GWLP_USERDATA:
      previous = record->user_data;
      record->user_data = value;
      return previous;
    default:
      if (LONG_PTR* slot = DialogSlot(record, index)) {
        previous = *slot;
        *slot = value;
        return previous;
      }
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
  auto lock = Lock();
  WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  record->text = text != nullptr ? text : "";
  return TRUE;
}

int GetWindowText(HWND hwnd, char* buffer, int max_count) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (buffer == nullptr || max_count <= 0) return 0;
  // One byte is kept for the terminator. For "aé", bytes 61 C3 A9, and max_count 3, count starts
  // at 2; byte 2 is a continuation byte, so it steps back to 1 and only "a" is copied.
  std::size_t count = std::min(record->text.size(), static_cast<std::size_t>(max_count - 1));
  // Never cut a UTF-8 sequence in half.
  if (count < record->text.size()) {
    while (count > 0 && (static_cast<unsigned char>(record->text[count]) & 0xC0) == 0x80) {
      --count;
    }
  }
  std::memcpy(buffer, record->text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

// Counts bytes, not characters, and leaves out the terminator: GetWindowText needs a buffer one
// larger to return it all.
int GetWindowTextLength(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(record->text.size());
}

// Returns a copy, since the record's string may change once the lock is released. An unknown
// window gives an empty string and sets no error.
std::string WindowText(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  return record == nullptr ? std::string() : record->text;
}

std::string WindowClassName(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  return record == nullptr ? std::string() : record->class_name;
}

std::optional<WindowBounds> GetWindowBounds(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) return std::nullopt;
  return record->bounds;
}

// The rectangle and erase flag are ignored: a window has one flag for its whole area, so repeated
// calls before a paint merge into one WM_PAINT. A hidden window is flagged too.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  DWORD owner;
  {
    auto lock = Lock();
    WindowRecord* record = FindLocked(hwnd);
    if (record == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    record->paint_pending = true;
    owner = record->thread_id;
  }
  window_registry::WakeOwner(owner);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  auto lock = Lock();
  WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  record->paint_pending = false;
  return TRUE;
}

// Paints now instead of waiting for the queue. Having nothing to paint, or being hidden, still
// counts as success.
BOOL UpdateWindow(HWND hwnd) {
  {
    auto lock = Lock();
    WindowRecord* record = FindLocked(hwnd);
    if (record == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!record->paint_pending || !window_registry::VisibleLocked(record)) return TRUE;
    // Cleared before sending, so the queue does not deliver the same request again and an
    // InvalidateRect made by the paint handler is kept.
    record->paint_pending = false;
  }
  SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      // Clears the request; one looked at without being removed would otherwise come back again
      // and again.
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_SETTEXT:
      return SetWindowText(hwnd, reinterpret_cast<const char*>(lparam));
    case WM_GETTEXT:
      return GetWindowText(hwnd, reinterpret_cast<char*>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLength(hwnd);
    default:
      // Also the answer to WM_CREATE, where anything but -1 lets creation go on.
      return 0;
  }
}

std::vector<HWND> ChildWindows(HWND hwnd) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(hwnd);
  return record == nullptr ? std::vector<HWND>() : record->children;
}

// Owned windows are included, as they have an owner but no parent. Windows being destroyed are
// left out.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> result;
  auto lock = Lock();
  for (auto& [key, record] : window_registry::Table().windows) {
    if (record->parent == nullptr && !record->destroying) result.push_back(record->handle);
  }
  return result;
}

int BroadcastToTopLevelWindows(UINT message, WPARAM wparam, LPARAM lparam) {
  int posted = 0;
  // Works on a snapshot of handles, so the lock is free while posting. A post that fails, for
  // instance because its window has gone meanwhile, is left out of the returned count.
  for (HWND hwnd : TopLevelWindows()) {
    if (PostMessage(hwnd, message, wparam, lparam)) ++posted;
  }
  return posted;
}

}  // namespace ovra
