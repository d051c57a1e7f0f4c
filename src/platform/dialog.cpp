// Dialogs from template descriptions, the dialog window procedure with its result
// slot, default dialog processing, and the built-in control procedures.
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "com/hresult.h"
#include "platform/window_registry.h"

namespace ovra {

namespace {

using window_registry::FindLocked;
using window_registry::Lock;
using window_registry::WindowRecord;

bool SameClassName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The messages whose result is what the dialog procedure returns rather than the
// DWLP_MSGRESULT slot.
bool ResultIsReturnValue(UINT message) {
  constexpr UINT kCompareItem = 0x0039;
  constexpr UINT kVKeyToItem = 0x002E;
  constexpr UINT kCharToItem = 0x002F;
  constexpr UINT kQueryDragIcon = 0x0037;
  constexpr UINT kCtlColorFirst = 0x0132;
  constexpr UINT kCtlColorLast = 0x0138;
  // Both ends of the last range count: 0x0132 and 0x0138 are answered by the return value, 0x0139
  // by the slot.
  return message == WM_INITDIALOG || message == kCompareItem || message == kVKeyToItem ||
         message == kCharToItem || message == kQueryDragIcon ||
         (message >= kCtlColorFirst && message <= kCtlColorLast);
}

LRESULT DialogWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Dialog procedures start at WM_INITDIALOG.
  if (message == WM_NCCREATE || message == WM_CREATE)
    return DefDlgProc(hwnd, message, wparam, lparam);
  DialogProcedure procedure;
  LONG_PTR outer_result = 0;
  {
    auto lock = Lock();
    WindowRecord* record = FindLocked(hwnd);
    if (record == nullptr || !record->dialog) return 0;
    procedure = record->dialog->procedure;
    // Each call starts with a clean slot; the outer call's value comes back after a
    // nested one.
    outer_result = record->dialog->message_result;
    record->dialog->message_result = 0;
  }
  INT_PTR handled = procedure ? procedure(hwnd, message, wparam, lparam) : FALSE;
  LRESULT result = 0;
  if (handled == FALSE) {
    result = DefDlgProc(hwnd, message, wparam, lparam);
  } else if (ResultIsReturnValue(message)) {
    result = handled;
  }
  auto lock = Lock();
  WindowRecord* record = FindLocked(hwnd);
  if (record != nullptr && record->dialog) {
    if (handled != FALSE && !ResultIsReturnValue(message)) result = record->dialog->message_result;
    record->dialog->message_result = outer_result;
  }
  return result;
}

// Index of a list box line from wParam; -1 when out of range.
std::intptr_t LineIndex(const WindowRecord* record, WPARAM wparam) {
  // The signed cast turns a wParam of -1 into a negative index, which the test below rejects. With
  // three lines, 0 to 2 are valid.
  auto index = static_cast<std::intptr_t>(wparam);
  if (index < 0 || static_cast<std::size_t>(index) >= record->list_lines.size()) return -1;
  return index;
}

LRESULT ListBoxProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // This first switch only sorts out the messages handled here, so that DefWindowProc is called
  // without the lock held.
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
    case LB_GETCOUNT:
      break;
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
  auto lock = Lock();
  WindowRecord* record = FindLocked(hwnd);
  if (record == nullptr) return LB_ERR;
  auto& lines = record->list_lines;
  switch (message) {
    case LB_ADDSTRING:
      if (lparam == 0) return LB_ERR;
      lines.emplace_back(reinterpret_cast<const char*>(lparam));
      // The result is the new line's index: adding a third line returns 2.
      return static_cast<LRESULT>(lines.size() - 1);
    case LB_INSERTSTRING: {
      if (lparam == 0) return LB_ERR;
      auto index = static_cast<std::intptr_t>(wparam);
      // -1 means append. An index equal to the line count is also allowed here, one more than
      // LineIndex accepts, because it names the place after the last line.
      if (index == -1) index = static_cast<std::intptr_t>(lines.size());
      if (index < 0 || static_cast<std::size_t>(index) > lines.size()) return LB_ERR;
      lines.emplace(lines.begin() + index, reinterpret_cast<const char*>(lparam));
      return index;
    }
    case LB_DELETESTRING: {
      std::intptr_t index = LineIndex(record, wparam);
      if (index < 0) return LB_ERR;
      lines.erase(lines.begin() + index);
      // Returns the number of lines left, not the index removed.
      return static_cast<LRESULT>(lines.size());
    }
    case LB_RESETCONTENT:
      lines.clear();
      return LB_OKAY;
    case LB_GETTEXT: {
      std::intptr_t index = LineIndex(record, wparam);
      if (index < 0 || lparam == 0) return LB_ERR;
      const std::string& line = lines[static_cast<std::size_t>(index)];
      char* buffer = reinterpret_cast<char*>(lparam);
      // The extra byte is the terminating null: "abc" copies 4 bytes and returns 3. The size of
      // the buffer is not known here, so the caller must have made it large enough.
      std::memcpy(buffer, line.c_str(), line.size() + 1);
      return static_cast<LRESULT>(line.size());
    }
    case LB_GETTEXTLEN: {
      std::intptr_t index = LineIndex(record, wparam);
      if (index < 0) return LB_ERR;
      return static_cast<LRESULT>(lines[static_cast<std::size_t>(index)].size());
    }
    case LB_GETCOUNT:
      return static_cast<LRESULT>(lines.size());
    default:
      return LB_ERR;
  }
}

LRESULT ButtonProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != BM_CLICK) return DefWindowProc(hwnd, message, wparam, lparam);
  HWND parent = nullptr;
  int id = 0;
  {
    auto lock = Lock();
    const WindowRecord* record = FindLocked(hwnd);
    // A disabled button swallows the click, and its parent hears nothing.
    if (record == nullptr || (record->style & WS_DISABLED) != 0) return 0;
    parent = record->parent;
    id = record->id;
  }
  if (parent != nullptr) {
    // Sent after the lock is released, as the parent may open, change or destroy windows in
    // response. The control ID is in the low word and BN_CLICKED in the high word, so a button
    // with ID 2 sends a wParam of 2.
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(hwnd));
  }
  return 0;
}

}  // namespace

namespace window_registry {

// An empty function means the class is not built in. "static" has no behaviour of its own and uses
// the default procedure directly.
WindowProcedure BuiltInProcedure(std::string_view class_name) {
  if (SameClassName(class_name, "listbox")) return ListBoxProcedure;
  if (SameClassName(class_name, "button")) return ButtonProcedure;
  if (SameClassName(class_name, "static")) return DefWindowProc;
  return {};
}

}  // namespace window_registry

HWND CreateDialogIndirectParam(const DialogTemplate& dialog_template, HWND parent,
                               DialogProcedure procedure, LPARAM init_param) {
  WindowCreateParams params;
  params.class_name = kDialogClassName;
  params.text = dialog_template.caption;
  // Visibility is held back so that the dialog does not show before its controls exist and
  // WM_INITDIALOG has run; the template's own flag is looked at again at the end.
  params.style = dialog_template.style & ~WS_VISIBLE;
  params.ex_style = dialog_template.ex_style;
  params.bounds = {dialog_template.x, dialog_template.y, dialog_template.cx, dialog_template.cy};
  params.parent = parent;
  params.procedure = DialogWindowProcedure;
  window_registry::DialogState state;
  state.procedure = std::move(procedure);
  if ((dialog_template.style & DS_SETFONT) != 0) {
    state.font = DialogFont{dialog_template.font_name, dialog_template.font_size};
  }
  // The state is moved in at creation, so the record has its dialog part before any message needs
  // the procedure.
  HWND dialog = window_registry::CreateWindowWithState(params, std::move(state));
  if (dialog == nullptr) return nullptr;

  HWND focus = nullptr;
  for (const DialogItemTemplate& item : dialog_template.items) {
    WindowCreateParams item_params;
    item_params.class_name = item.class_name;
    item_params.text = item.text;
    item_params.style = item.style | WS_CHILD;
    item_params.ex_style = item.ex_style;
    item_params.bounds = {item.x, item.y, item.cx, item.cy};
    item_params.parent = dialog;
    item_params.id = item.id;
    HWND control = CreateWindow(item_params);
    if (control == nullptr) {
      // With DS_NOFAILCREATE a control that cannot be created is left out; without it, one failure
      // takes down the whole dialog.
      if ((dialog_template.style & DS_NOFAILCREATE) != 0) continue;
      // Saved first because destroying the dialog can overwrite the error that explains the
      // failure.
      DWORD error = GetLastError();
      DestroyWindow(dialog);
      SetLastError(error);
      return nullptr;
    }
    constexpr DWORD kFocusable = WS_TABSTOP | WS_VISIBLE;
    // Both bits must be set: a hidden tab stop or a visible control without WS_TABSTOP does not
    // qualify. The first match in template order wins, and focus stays null when there is none.
    if (focus == nullptr && (item.style & kFocusable) == kFocusable &&
        (item.style & WS_DISABLED) == 0) {
      focus = control;
    }
  }

  // Sent once all items are in place, so the procedure can reach its controls while initialising.
  SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), init_param);
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG, so the handle is
  // checked before it is shown or returned.
  if (!IsWindow(dialog)) return nullptr;
  if ((dialog_template.style & WS_VISIBLE) != 0) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Closing only posts a cancel command, so the dialog procedure decides whether the window goes
    // away. The first child with ID IDCANCEL is named as the sender; without one, lParam is 0.
    case WM_CLOSE: {
      HWND cancel = nullptr;
      {
        auto lock = Lock();
        if (const WindowRecord* record = FindLocked(dialog)) {
          for (HWND child : record->children) {
            const WindowRecord* item = FindLocked(child);
            if (item != nullptr && item->id == IDCANCEL) {
              cancel = child;
              break;
            }
          }
        }
      }
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_PAINT:
      // Marks the window as painted; an update region left in place would bring WM_PAINT back
      // again and again.
      ValidateRect(dialog, nullptr);
      return 0;
    case WM_NCPAINT:
      return 0;
    default:
      return DefWindowProc(dialog, message, wparam, lparam);
  }
}

std::optional<DialogFont> GetDialogFont(HWND dialog) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(dialog);
  // A window that is not a dialog and a dialog made without DS_SETFONT both give an empty result.
  if (record == nullptr || !record->dialog) return std::nullopt;
  return record->dialog->font;
}

std::vector<std::string> ListBoxLines(HWND list_box) {
  auto lock = Lock();
  const WindowRecord* record = FindLocked(list_box);
  // Returns a copy made under the lock, so later changes to the list box do not affect it.
  return record == nullptr ? std::vector<std::string>() : record->list_lines;
}

}  // namespace ovra
