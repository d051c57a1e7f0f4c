// Windows: creation and the window tree, destruction order and dropped messages,
// visibility and painting, text and long values, broadcasts.
#include "platform/window.h"

#include <future>
#include <thread>

#include "com/hresult.h"
#include "message_loop_fixture.h"

namespace ovra::test {
namespace {

using WindowTest = MessageLoopTest;

TEST_F(WindowTest, CreationBuildsTheTreeAndSendsCreate) {
  auto log = std::make_shared<MessageLog>();
  HWND parent = MakeWindow(log, WS_POPUP | WS_CAPTION);
  HWND child = MakeWindow(log, WS_CHILD | WS_TABSTOP, parent, 42);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  // Both windows share one log, so exactly two entries mean that creation sends WM_CREATE once per
  // window and nothing else that gets recorded.
  EXPECT_EQ(log->Messages(), (std::vector<UINT>{WM_CREATE, WM_CREATE}));

  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetParent(parent), nullptr);
  // IsChild is directional: the parent contains the child, and the reverse question must be
  // answered with false.
  EXPECT_TRUE(IsChild(parent, child));
  EXPECT_FALSE(IsChild(child, parent));
  EXPECT_EQ(GetDlgItem(parent, 42), child);
  EXPECT_EQ(GetDlgCtrlID(child), 42);
  EXPECT_EQ(ChildWindows(parent), std::vector<HWND>{child});
  EXPECT_EQ(GetWindowLongPtr(child, GWL_STYLE), static_cast<LONG_PTR>(WS_CHILD | WS_TABSTOP));
  EXPECT_EQ(WindowClassName(child), "TestWindow");
  EXPECT_EQ(GetWindowThreadProcessId(child, nullptr), GetCurrentThreadId());

  // The last error is cleared first, so the code checked below can only come from the failed
  // lookup. Id 43 is one past the only child's id.
  SetLastError(0);
  EXPECT_EQ(GetDlgItem(parent, 43), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
}

TEST_F(WindowTest, CreationFailures) {
  auto log = std::make_shared<MessageLog>();
  SetLastError(0);
  EXPECT_EQ(MakeWindow(log, WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));

  // A destroyed handle is still a non-null value, so creation has to look the parent up instead of
  // only testing for null. The last error is not reset here, but the code expected next differs
  // from the one above, so a stale value would not pass.
  HWND dead = MakeWindow(log);
  DestroyWindow(dead);
  EXPECT_EQ(MakeWindow(log, WS_CHILD, dead), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  WindowCreateParams refusing;
  refusing.class_name = "Refusing";
  // Returning -1 from WM_CREATE vetoes the creation. CreateWindow must then return null and also
  // remove the half-built window, which is why the top-level list is checked afterwards.
  refusing.procedure = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    return message == WM_CREATE ? -1 : 0;
  };
  EXPECT_EQ(CreateWindow(refusing), nullptr);
  EXPECT_TRUE(TopLevelWindows().empty());
}

TEST_F(WindowTest, CreateReceivesTheParameters) {
  LPARAM seen = 0;
  WindowCreateParams params;
  params.class_name = "WithParam";
  params.create_param = 1234;
  params.procedure = [&seen](HWND, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
    if (message == WM_CREATE)
      seen = reinterpret_cast<const WindowCreateParams*>(lparam)->create_param;
    return 0;
  };
  ScopedWindow hwnd(CreateWindow(params));
  EXPECT_EQ(seen, 1234);
}

TEST_F(WindowTest, DestroySendsDestroyParentFirstAndInvalidatesTheTree) {
  auto log = std::make_shared<MessageLog>();
  HWND parent = MakeWindow(log, WS_POPUP | WS_VISIBLE);
  HWND child = MakeWindow(log, WS_CHILD, parent, 1);
  HWND grandchild = MakeWindow(log, WS_CHILD, child, 2);
  HWND owned = MakeWindow(log, WS_POPUP, parent);
  EXPECT_EQ(GetParent(owned), parent) << "a top-level window's parent is its owner";
  log->Clear();

  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& entry : log->Entries()) order.emplace_back(entry.hwnd, entry.message);
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},   {owned, WM_NCDESTROY},    {parent, WM_DESTROY},
      {child, WM_DESTROY},   {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
      {child, WM_NCDESTROY}, {parent, WM_NCDESTROY},
  };
  EXPECT_EQ(order, expected);
  for (HWND hwnd : {parent, child, grandchild, owned}) EXPECT_FALSE(IsWindow(hwnd));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, DestroyingAChildDetachesItFromItsParent) {
  auto log = std::make_shared<MessageLog>();
  HWND parent = MakeWindow(log);
  HWND first = MakeWindow(log, WS_CHILD, parent, 1);
  HWND second = MakeWindow(log, WS_CHILD, parent, 2);
  // Only the link to the destroyed child may go: the sibling stays in the list and the parent
  // stays alive.
  ASSERT_TRUE(DestroyWindow(first));
  EXPECT_EQ(ChildWindows(parent), std::vector<HWND>{second});
  EXPECT_TRUE(IsWindow(parent));
}

TEST_F(WindowTest, MessagesQueuedForADestroyedWindowAreDropped) {
  auto log = std::make_shared<MessageLog>();
  HWND doomed = MakeWindow(log);
  HWND survivor = MakeWindow(log);
  // The survivor's message sits between two for the doomed window, so dropping has to pick
  // messages by window. Cutting the queue at either end would lose WM_USER + 2 or keep one of the
  // others.
  PostMessage(doomed, WM_USER + 1, 0, 0);
  PostMessage(survivor, WM_USER + 2, 0, 0);
  PostMessage(doomed, WM_USER + 3, 0, 0);
  ASSERT_TRUE(DestroyWindow(doomed));
  log->Clear();
  std::vector<UINT> taken;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg.message);
    DispatchMessage(&msg);
  }
  // Checked twice: taken shows what left the queue, the log shows what reached a window procedure.
  EXPECT_EQ(taken, std::vector<UINT>{WM_USER + 2});
  EXPECT_EQ(log->Messages(WM_USER), std::vector<UINT>{WM_USER + 2});
}

TEST_F(WindowTest, OnlyTheOwningThreadMayDestroy) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  // Starts as TRUE so that the expected FALSE must have been written by the thread.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(hwnd);
    // The last error is kept per thread, so it has to be read on the thread that made the failing
    // call. The join then makes both results visible here.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(WindowTest, DefWindowProcDestroysOnClose) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  // SendMessage runs the procedure before it returns, so the window must be gone without any
  // message loop running.
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, VisibilityFollowsStyleShowWindowAndAncestors) {
  auto log = std::make_shared<MessageLog>();
  HWND hidden = MakeWindow(log, WS_POPUP);
  HWND child = MakeWindow(log, WS_CHILD | WS_VISIBLE, hidden, 1);
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_FALSE(IsWindowVisible(child)) << "a visible child of a hidden window is not visible";
  // The style bit records the window's own wish and stays set, while IsWindowVisible also takes
  // the ancestors into account.
  EXPECT_TRUE(GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE);

  EXPECT_FALSE(ShowWindow(hidden, SW_SHOW)) << "returns the previous state";
  EXPECT_TRUE(IsWindowVisible(hidden));
  // The child turns visible without a call of its own, because its WS_VISIBLE bit was set all
  // along and only the parent was in the way.
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(hidden));

  HWND visible = MakeWindow(log, WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(visible));
}

TEST_F(WindowTest, PaintComesAfterPostedMessagesOnlyForVisibleWindows) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log, WS_POPUP);
  // The request is accepted while the window is hidden, yet it must produce no message at this
  // point.
  ASSERT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "hidden windows are not painted";

  ShowWindow(hwnd, SW_SHOW);
  PostMessage(hwnd, WM_USER, 0, 0);
  std::vector<UINT> taken;
  // This loop can end only if handling WM_PAINT uses up the request; one that stayed pending would
  // be handed out again and again.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg.message);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(taken, (std::vector<UINT>{WM_USER, WM_PAINT})) << "one paint per request";

  InvalidateRect(hwnd, nullptr, TRUE);
  // Validating withdraws a request that has not been delivered yet, so the queue looks empty
  // again.
  ValidateRect(hwnd, nullptr);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, UpdateWindowPaintsAtOnce) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log, WS_POPUP | WS_VISIBLE);
  log->Clear();
  // No InvalidateRect comes first: a window created visible already has a paint due. UpdateWindow
  // sends it straight to the procedure, so the log is filled without a loop.
  ASSERT_TRUE(UpdateWindow(hwnd));
  EXPECT_EQ(log->Messages(), std::vector<UINT>{WM_PAINT});
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // Having nothing to paint still counts as success, but the log must not grow.
  ASSERT_TRUE(UpdateWindow(hwnd));
  EXPECT_EQ(log->Messages().size(), 1u) << "nothing left to paint";
}

TEST_F(WindowTest, PaintRequestFromAnotherThreadWakesTheLoop) {
  Watchdog watchdog;
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log, WS_POPUP | WS_VISIBLE);
  // Cancels the paint that is due from creation. Without this GetMessage could return at once and
  // the other thread's request would prove nothing.
  ValidateRect(hwnd, nullptr);
  std::thread painter([hwnd] { InvalidateRect(hwnd, nullptr, FALSE); });
  MSG msg;
  // The other thread may run before or after this wait begins, and the request has to end the wait
  // in both cases.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, hwnd);
  painter.join();
}

TEST_F(WindowTest, WindowTextIsUtf8AndCopiesAreBounded) {
  WindowCreateParams params;
  params.class_name = "Titled";
  params.text = "Status \xC3\xA9t\xC3\xA9";  // "Status été"
  HWND hwnd = Track(CreateWindow(params));
  EXPECT_EQ(WindowText(hwnd), params.text);
  EXPECT_EQ(GetWindowTextLength(hwnd), static_cast<int>(params.text.size()));

  struct Row {
    int max_count;
    std::string expected;
  };
  const Row rows[] = {
      {64, params.text},       {8, "Status "},  // 7 bytes fit
      {9, "Status "},  // the first byte of "é" alone would cut the sequence
      {10, "Status \xC3\xA9"}, {1, ""},
  };
  for (const Row& row : rows) {
    char buffer[64] = {};
    int copied = GetWindowText(hwnd, buffer, row.max_count);
    EXPECT_EQ(std::string(buffer), row.expected) << "max_count " << row.max_count;
    EXPECT_EQ(copied, static_cast<int>(row.expected.size())) << "max_count " << row.max_count;
  }
  ASSERT_TRUE(SetWindowText(hwnd, "new"));
  EXPECT_EQ(WindowText(hwnd), "new");
  char buffer[16];
  EXPECT_EQ(SendMessage(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_STREQ(buffer, "new");
}

TEST_F(WindowTest, LongValuesAndTheirErrors) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log, WS_POPUP);
  // The return value is the previous one, so the first call reports the initial 0 and the second
  // reports 77.
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_USERDATA, 78), 77);
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 78);
  // Zero is also a legitimate stored value, so only the last error tells a bad index from an empty
  // slot.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtr(hwnd, 0), 0) << "plain windows have no DWLP_ slots";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
}

TEST_F(WindowTest, DesktopWindowIsFixedAndNeverTopLevel) {
  HWND desktop = GetDesktopWindow();
  EXPECT_EQ(desktop, GetDesktopWindow());
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_FALSE(IsWindow(nullptr));
  auto log = std::make_shared<MessageLog>();
  // The desktop is a valid handle but does not count as an owner, and it must not show up in the
  // top-level list either.
  HWND hwnd = MakeWindow(log, WS_POPUP, desktop);
  EXPECT_EQ(GetParent(hwnd), nullptr) << "a desktop parent makes an unowned window";
  EXPECT_EQ(TopLevelWindows(), std::vector<HWND>{hwnd});
}

TEST_F(WindowTest, BroadcastReachesTopLevelWindowsOnly) {
  Watchdog watchdog;
  auto main_log = std::make_shared<MessageLog>();
  HWND hidden_top = MakeWindow(main_log, WS_POPUP);
  HWND child = MakeWindow(main_log, WS_CHILD | WS_VISIBLE, hidden_top, 5);

  // A second thread with its own top-level window.
  auto worker_log = std::make_shared<MessageLog>();
  std::promise<DWORD> worker_ready;
  std::thread worker([&] {
    WindowCreateParams params;
    params.class_name = "WorkerTop";
    params.procedure = RecordingProcedure(worker_log);
    HWND worker_window = CreateWindow(params);
    // Signalled only after CreateWindow, so the main thread cannot broadcast before the worker's
    // window exists.
    worker_ready.set_value(GetCurrentThreadId());
    RunMessageLoop();
    // The window has to be destroyed here, because only the thread that owns it may do so.
    DestroyWindow(worker_window);
  });
  const DWORD worker_thread = worker_ready.get_future().get();
  main_log->Clear();

  int reached = 0;
  // The broadcast runs on a third thread that owns no window. It is joined before this thread
  // pumps its messages, so it must not wait for the main window to handle the message. The count
  // of 2 is the hidden top-level window plus the worker's; the child is left out.
  std::thread([&] { reached = BroadcastToTopLevelWindows(WM_USER + 9, 1, 2); }).join();
  EXPECT_EQ(reached, 2);
  // Posted after the broadcast, so the worker handles WM_USER + 9 before its loop ends.
  PostThreadMessage(worker_thread, WM_QUIT, 0, 0);
  worker.join();
  PumpPending();

  auto main_entries = main_log->Entries();
  // The child writes to the same log, so a single entry also proves that it was skipped.
  ASSERT_EQ(main_entries.size(), 1u);
  EXPECT_EQ(main_entries[0].hwnd, hidden_top);
  EXPECT_NE(main_entries[0].hwnd, child);
  EXPECT_EQ(main_entries[0].message, WM_USER + 9);
  EXPECT_EQ(worker_log->Messages(WM_USER), std::vector<UINT>{WM_USER + 9});

  // The worker's window is gone by now, so only hidden_top remains to receive this one.
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER + 10, 0, 0));
  PumpPending();
  EXPECT_EQ(main_log->Messages(WM_USER + 10), std::vector<UINT>{WM_USER + 10});
}

}  // namespace
}  // namespace ovra::test
