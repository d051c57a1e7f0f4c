// Dialogs from templates: synchronous initialisation, items as the template gives
// them, the result slot, default processing, controls and list box lines.
#include "platform/dialog.h"

#include <algorithm>
#include <thread>

#include "com/hresult.h"
#include "message_loop_fixture.h"

namespace ovra::test {
namespace {

// Tests dialogs built from in-memory templates: their creation, the result given for a message,
// painting, commands, closing, and the lines of a list box item. StatusLikeTemplate supplies the
// common shape, and tests that need something else change their own copy. Dialogs that stay alive
// after creation are tracked by the fixture or held in a ScopedWindow, the latter where the
// procedure captures locals by reference. Sent messages act at once, while posted ones and
// painting need the thread's queue to be pumped before their effects are checked.
constexpr int kListId = 201;

// The shape of the server's status dialog.
DialogTemplate StatusLikeTemplate() {
  DialogTemplate t;
  // WS_VISIBLE is left out, so dialogs made from this template start hidden until a test shows
  // them or adds the style.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
  t.cx = 320;
  t.cy = 200;
  t.caption = "ovraSDK - Status";
  t.font_name = "MS Shell Dlg";
  t.font_size = 8;
  // The order matters: children are compared with the items by position, and OK comes first so
  // that it gets the initial focus. Cancel is neither visible nor enabled, which the click and
  // close tests depend on.
  t.items = {
      {"button", IDOK, 255, 179, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
       "OK"},
      {"static", -1, 17, 18, 81, 8, WS_CHILD | WS_VISIBLE | WS_GROUP, "SDK Info/Status"},
      {"button", IDCANCEL, 90, 179, 50, 14, WS_CHILD | WS_DISABLED | WS_TABSTOP, "Cancel"},
      {"listbox", kListId, 17, 33, 287, 138,
       WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY |
           LBS_NOINTEGRALHEIGHT,
       ""},
  };
  return t;
}

class DialogTest : public MessageLoopTest {
 protected:
  // A dialog whose procedure records every message and handles none.
  HWND MakeDialog(const DialogTemplate& t, std::shared_ptr<MessageLog> log, LPARAM init = 0,
                  HWND parent = nullptr) {
    // The procedure holds the log by shared pointer because the fixture destroys the dialog in
    // TearDown, after the test's own locals are gone, and messages may still be recorded then.
    return Track(CreateDialogIndirectParam(
        t, parent,
        [log](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
          log->Add(hwnd, message, wparam, lparam);
          // FALSE means not handled, so default processing goes on as if no procedure were there.
          return FALSE;
        },
        init));
  }
};

TEST_F(DialogTest, InitDialogIsSentBeforeCreationReturns) {
  auto log = std::make_shared<MessageLog>();
  std::size_t items_at_init = 0;
  HWND seen_list = nullptr;
  // Declared after the locals that the procedure captures by reference, so the dialog is destroyed
  // while they still exist.
  ScopedWindow dialog(CreateDialogIndirectParam(
      StatusLikeTemplate(), GetDesktopWindow(),
      [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
        log->Add(hwnd, message, wparam, lparam);
        if (message == WM_INITDIALOG) {
          items_at_init = ChildWindows(hwnd).size();
          seen_list = GetDlgItem(hwnd, kListId);
        }
        return FALSE;
      },
      0x5150));
  ASSERT_NE(dialog, nullptr);
  auto entries = log->Entries();
  ASSERT_EQ(entries.size(), 1u) << "the procedure sees WM_INITDIALOG first and only";
  EXPECT_EQ(entries[0].message, WM_INITDIALOG);
  EXPECT_EQ(entries[0].lparam, 0x5150);
  EXPECT_EQ(entries[0].wparam, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)))
      << "focus goes to the first visible, enabled tab stop";
  EXPECT_EQ(items_at_init, 4u) << "items exist when WM_INITDIALOG arrives";
  EXPECT_EQ(seen_list, GetDlgItem(dialog, kListId));
}

TEST_F(DialogTest, DialogAndItemsCarryTheTemplate) {
  auto log = std::make_shared<MessageLog>();
  const DialogTemplate t = StatusLikeTemplate();
  HWND dialog = MakeDialog(t, log, 0, GetDesktopWindow());
  ASSERT_NE(dialog, nullptr);

  EXPECT_EQ(WindowClassName(dialog), kDialogClassName);
  EXPECT_EQ(WindowText(dialog), "ovraSDK - Status");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtr(dialog, GWL_STYLE)), t.style);
  EXPECT_EQ(GetWindowBounds(dialog), (WindowBounds{0, 0, 320, 200}));
  EXPECT_EQ(GetDialogFont(dialog), (DialogFont{"MS Shell Dlg", 8}));
  // The template has no WS_VISIBLE, so creating the dialog must not show it.
  EXPECT_FALSE(IsWindowVisible(dialog));
  // The desktop was passed as the parent, yet the dialog counts as top-level and reports no
  // parent.
  EXPECT_EQ(GetParent(dialog), nullptr);
  // Expects this dialog to be the sole top-level window, so a window left over from an earlier
  // test would break the check.
  EXPECT_EQ(TopLevelWindows(), std::vector<HWND>{dialog});

  std::vector<HWND> children = ChildWindows(dialog);
  ASSERT_EQ(children.size(), t.items.size());
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const DialogItemTemplate& item = t.items[i];
    HWND control = children[i];
    SCOPED_TRACE("item " + std::to_string(item.id) + " " + item.class_name);
    EXPECT_EQ(WindowClassName(control), item.class_name);
    EXPECT_EQ(GetDlgCtrlID(control), item.id);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtr(control, GWL_STYLE)), item.style);
    EXPECT_EQ(WindowText(control), item.text);
    EXPECT_EQ(GetWindowBounds(control), (WindowBounds{item.x, item.y, item.cx, item.cy}));
    EXPECT_EQ(GetParent(control), dialog);
  }
  // An ID of -1 is looked up like any other and finds the static text, the second item.
  EXPECT_EQ(GetDlgItem(dialog, -1), children[1]);
}

TEST_F(DialogTest, VisibleTemplateIsShownAfterInitialisation) {
  auto log = std::make_shared<MessageLog>();
  DialogTemplate t = StatusLikeTemplate();
  t.style |= WS_VISIBLE;
  // Starts as true, so the later false can come only from the procedure having run and seen a
  // hidden window.
  bool visible_at_init = true;
  ScopedWindow dialog(CreateDialogIndirectParam(
      t, nullptr,
      [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) visible_at_init = IsWindowVisible(hwnd);
        return FALSE;
      },
      0));
  EXPECT_FALSE(visible_at_init);
  EXPECT_TRUE(IsWindowVisible(dialog));
}

// The procedure destroys the window while CreateDialogIndirectParam is still running, so the
// caller must get null and not a handle to a dead window. The saved handle proves that
// initialisation was reached.
TEST_F(DialogTest, DialogThatDestroysItselfDuringInitGivesNull) {
  HWND created = nullptr;
  HWND result = CreateDialogIndirectParam(
      StatusLikeTemplate(), nullptr,
      [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
          created = hwnd;
          DestroyWindow(hwnd);
        }
        return TRUE;
      },
      0);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(created, nullptr);
  EXPECT_FALSE(IsWindow(created));
}

TEST_F(DialogTest, ItemsOfOtherClassesArePlainWindows) {
  DialogTemplate t = StatusLikeTemplate();
  // A class with no control behaviour of its own still yields a child with the class name, ID and
  // text from the template.
  t.items.push_back({"edit", 10, 1, 2, 3, 4, WS_CHILD | WS_BORDER, "text"});
  HWND dialog = MakeDialog(t, std::make_shared<MessageLog>());
  ASSERT_NE(dialog, nullptr);
  HWND edit = GetDlgItem(dialog, 10);
  EXPECT_EQ(WindowClassName(edit), "edit");
  EXPECT_EQ(WindowText(edit), "text");
  EXPECT_EQ(SendMessage(edit, LB_GETCOUNT, 0, 0), 0) << "no list box behaviour";
}

// The result of a message is the DWLP_MSGRESULT slot when handled, the return value
// for WM_INITDIALOG, and default processing's when not handled.
TEST_F(DialogTest, ResultSlotDecidesHandledResults) {
  HWND dialog = Track(CreateDialogIndirectParam(
      StatusLikeTemplate(), nullptr,
      [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG:
            // For this message the return value itself is the result, so the sender gets 5 and the
            // slot plays no part.
            return 5;
          case WM_USER:
            SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 1);
            return TRUE;
          case WM_USER + 1:
            return TRUE;  // handled, slot left alone: 0
          case WM_USER + 2:
            SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 9);
            return FALSE;  // not handled: default processing decides
          case WM_USER + 3: {
            SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 3);
            // The nested call puts 1 in the slot for its own result. The outer message must still
            // answer 3, so the slot has to be kept separately for each message in progress.
            SendMessage(hwnd, WM_USER, 0, 0);  // nested call sets its own result
            return TRUE;
          }
          default:
            return FALSE;
        }
      },
      0));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendMessage(dialog, WM_INITDIALOG, 0, 0), 5);
  EXPECT_EQ(SendMessage(dialog, WM_USER, 0, 0), 1);
  // The message before left its result as 1; getting 0 here shows that a message starts with a
  // cleared slot.
  EXPECT_EQ(SendMessage(dialog, WM_USER + 1, 0, 0), 0);
  // The procedure stored 9 but returned FALSE, so the slot is ignored and default processing gives
  // 0.
  EXPECT_EQ(SendMessage(dialog, WM_USER + 2, 0, 0), 0);
  EXPECT_EQ(SendMessage(dialog, WM_USER + 3, 0, 0), 3);
  // SetWindowLongPtr returns the previous value, which is 0 for a slot not yet used.
  EXPECT_EQ(SetWindowLongPtr(dialog, DWLP_USER, 44), 0);
  EXPECT_EQ(GetWindowLongPtr(dialog, DWLP_USER), 44);
}

TEST_F(DialogTest, DialogHidesItselfWhenAskedToPaint) {
  int paints = 0;
  ScopedWindow dialog(CreateDialogIndirectParam(
      StatusLikeTemplate(), nullptr,
      [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_PAINT || message == WM_NCPAINT) {
          ++paints;
          ShowWindow(hwnd, SW_HIDE);
          SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 1);
          return TRUE;
        }
        return FALSE;
      },
      0));
  ASSERT_NE(dialog, nullptr);
  // Showing the window does not paint it at once: it is still visible on the next line, and the
  // procedure hides it when the queue is pumped.
  ShowWindow(dialog, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(dialog));
  PumpPending();
  // Hiding the window during its first paint message must keep a further WM_PAINT or WM_NCPAINT
  // from following in the same pump.
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(IsWindowVisible(dialog));
  // A direct send reaches the procedure even though the window is hidden, and the 1 it puts in the
  // slot is returned.
  EXPECT_EQ(SendMessage(dialog, WM_NCPAINT, 1, 0), 1);
}

TEST_F(DialogTest, ButtonClicksBecomeCommandsAndDisabledButtonsStayQuiet) {
  auto log = std::make_shared<MessageLog>();
  HWND dialog = MakeDialog(StatusLikeTemplate(), log);
  // Drops the WM_INITDIALOG recorded during creation, so that what remains comes from the clicks.
  log->Clear();
  HWND ok = GetDlgItem(dialog, IDOK);
  // No pump is needed: the button's command reaches the dialog procedure before SendMessage
  // returns.
  SendMessage(ok, BM_CLICK, 0, 0);
  SendDlgItemMessage(dialog, IDCANCEL, BM_CLICK, 0, 0);  // disabled in the template
  auto entries = log->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, WM_COMMAND);
  EXPECT_EQ(LOWORD(entries[0].wparam), IDOK);
  EXPECT_EQ(HIWORD(entries[0].wparam), BN_CLICKED);
  EXPECT_EQ(entries[0].lparam, reinterpret_cast<LPARAM>(ok));
}

TEST_F(DialogTest, CloseBecomesCancelCommandAndDoesNotDestroy) {
  auto log = std::make_shared<MessageLog>();
  HWND dialog = MakeDialog(StatusLikeTemplate(), log);
  log->Clear();
  EXPECT_EQ(SendMessage(dialog, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(dialog));
  // Run before the log is read, so a command that was posted to the queue and not sent is seen
  // too. The loop below filters for WM_COMMAND because the log also holds WM_CLOSE itself.
  PumpPending();
  std::vector<RecordedMessage> commands;
  for (const auto& entry : log->Entries()) {
    if (entry.message == WM_COMMAND) commands.push_back(entry);
  }
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  // The Cancel button is disabled and would ignore a click, yet closing the dialog still produces
  // its command.
  EXPECT_EQ(commands[0].lparam, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

// The status window's way out: OK destroys the dialog and ends the loop.
TEST_F(DialogTest, OkCommandPostedToTheDialogEndsTheLoop) {
  Watchdog watchdog;
  std::vector<UINT> seen;
  ScopedWindow dialog(CreateDialogIndirectParam(
      StatusLikeTemplate(), GetDesktopWindow(),
      [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM) -> INT_PTR {
        seen.push_back(message);
        // Accepts notification code 0 alone. MAKEWPARAM(IDOK, 1) has 1 in the high word and is
        // passed over, while a plain IDOK has 0 there and closes the dialog.
        if (message == WM_COMMAND && LOWORD(wparam) == IDOK && HIWORD(wparam) == 0) {
          DestroyWindow(hwnd);
          PostQuitMessage(0);
          return TRUE;
        }
        return FALSE;
      },
      0));
  ASSERT_NE(dialog, nullptr);
  PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);  // notification 1: ignored
  // Takes a copy of the plain handle, since ScopedWindow can't be copied. Joining before the loop
  // starts means both commands are already queued, the ignored one first.
  std::thread([hwnd = static_cast<HWND>(dialog)] {
    PostMessage(hwnd, WM_COMMAND, IDOK, 0);
  }).join();
  EXPECT_EQ(RunMessageLoop(), 0);
  // The dialog was destroyed by its own procedure; ScopedWindow tests IsWindow first, so it does
  // not destroy it again.
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_COMMAND), 2);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_DESTROY), 1);
}

// Builds one dialog per test and works on its list box. The base SetUp has to run first, as it
// prepares the thread's queue and clears what earlier tests left there.
class ListBoxTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dialog_ = MakeDialog(StatusLikeTemplate(), std::make_shared<MessageLog>());
    list_ = GetDlgItem(dialog_, kListId);
    ASSERT_NE(list_, nullptr);
  }
  // Returns the index of the new line, or LB_ERR when it was not added.
  LRESULT Add(const char* line) {
    return SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  HWND dialog_ = nullptr;
  HWND list_ = nullptr;
};

// Lines stay in the order they were added: "0. Launching..." would sort ahead of the others but
// keeps index 2.
TEST_F(ListBoxTest, AddedLinesAreKeptInOrder) {
  EXPECT_EQ(SendMessage(list_, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Add("RegisterDeviceNotification succeeded"), 0);
  EXPECT_EQ(Add("1. Ready for clients to establish connections..."), 1);
  EXPECT_EQ(SendDlgItemMessage(dialog_, kListId, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>("0. Launching...")),
            2);
  EXPECT_EQ(SendMessage(list_, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ListBoxLines(list_),
            (std::vector<std::string>{"RegisterDeviceNotification succeeded",
                                      "1. Ready for clients to establish connections...",
                                      "0. Launching..."}));
  // The length leaves out the terminating zero, so 15 characters need a buffer of at least 16.
  // LB_GETTEXT is given no buffer size, and the caller has to provide enough room.
  EXPECT_EQ(SendMessage(list_, LB_GETTEXTLEN, 2, 0), 15);
  char buffer[32];
  EXPECT_EQ(SendMessage(list_, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 15);
  EXPECT_STREQ(buffer, "0. Launching...");
}

TEST_F(ListBoxTest, BadIndicesAndNullStringsGiveLbErr) {
  Add("only");
  char buffer[8];
  struct Row {
    UINT message;
    WPARAM index;
    LPARAM lparam;
  };
  // The list holds one line, so index 0 is the last valid one and 1 is already past the end. An
  // insertion may go at most at the line count, which rules out 3. The other rows pass a null
  // string or buffer.
  const Row rows[] = {
      {LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)},
      {LB_GETTEXT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(buffer)},
      {LB_GETTEXT, 0, 0},
      {LB_GETTEXTLEN, 1, 0},
      {LB_DELETESTRING, 5, 0},
      {LB_ADDSTRING, 0, 0},
      {LB_INSERTSTRING, 3, reinterpret_cast<LPARAM>("x")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SendMessage(list_, row.message, row.index, row.lparam), LB_ERR)
        << "message 0x" << std::hex << row.message << " index " << std::dec << row.index;
  }
  // The failed insertions and deletion must leave the list as it was.
  EXPECT_EQ(ListBoxLines(list_), std::vector<std::string>{"only"});
}

TEST_F(ListBoxTest, InsertDeleteAndReset) {
  Add("b");
  EXPECT_EQ(SendMessage(list_, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("a")), 0);
  // Index -1 means append for an insertion, although it is an error for LB_GETTEXT. The line lands
  // at index 2, after "a" and "b".
  EXPECT_EQ(
      SendMessage(list_, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("c")),
      2);
  EXPECT_EQ(ListBoxLines(list_), (std::vector<std::string>{"a", "b", "c"}));
  // Deletion returns the number of lines left, not an index: three lines minus one is 2.
  EXPECT_EQ(SendMessage(list_, LB_DELETESTRING, 1, 0), 2);
  EXPECT_EQ(ListBoxLines(list_), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(SendMessage(list_, LB_RESETCONTENT, 0, 0), LB_OKAY);
  EXPECT_TRUE(ListBoxLines(list_).empty());
}

TEST_F(ListBoxTest, LinesCanBeReadFromAnotherThread) {
  Add("line");
  std::vector<std::string> read;
  // The thread that owns the list box is blocked in join and serves no messages, so ListBoxLines
  // has to read the lines without waiting for that thread.
  std::thread([&] { read = ListBoxLines(list_); }).join();
  EXPECT_EQ(read, std::vector<std::string>{"line"});
  EXPECT_TRUE(ListBoxLines(dialog_).empty()) << "not a list box";
}

}  // namespace
}  // namespace ovra::test
