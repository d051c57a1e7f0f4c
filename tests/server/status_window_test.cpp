// The status dialog: its template, the start-up log, the message table and the
// stale flags the broadcasts mark, and the status log sink.
#include "server/status_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/internal/record_cache_flags.h"
#include "com/status_log.h"

namespace ovra {
namespace {

// Checks the status dialog by sending window messages to it and then reading the record stale
// flags, the list box lines and the thread's message queue. The fixture activates a CSDKStatus and
// creates its window for each test that uses it, while the template, destruction and flag tests do
// without it. The stale flags are shared state that outlives a test, so the tests of marking clear
// them first and the fixture's teardown marks them stale again.
std::vector<CachedRecord> AllRecords() {
  return {CachedRecord::kConnectedDisplays, CachedRecord::kAdapter,
          CachedRecord::kConfiguration,     CachedRecord::kSupportedConfigurations,
          CachedRecord::kConnectedStandby,  CachedRecord::kPowerSecondary,
          CachedRecord::kPowerOther};
}

void ClearAllRecords() {
  for (CachedRecord record : AllRecords()) ClearRecordStale(record);
}

// The result follows the order of AllRecords(), so an expected vector must list its records in
// that order, for example kConnectedDisplays before kSupportedConfigurations.
std::vector<CachedRecord> StaleRecords() {
  std::vector<CachedRecord> stale;
  for (CachedRecord record : AllRecords()) {
    if (IsRecordStale(record)) stale.push_back(record);
  }
  return stale;
}

// Takes a posted WM_QUIT off the calling thread's queue, if there is one.
bool TakeQuitMessage(int* exit_code) {
  MSG msg;
  // PeekMessage hands over WM_QUIT like other messages, so the loop has to compare for it.
  // Messages ahead of it are dispatched, which lets tests use this helper as a message pump as
  // well. With no WM_QUIT, exit_code keeps the caller's value.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *exit_code = static_cast<int>(msg.wParam);
      return true;
    }
    DispatchMessage(&msg);
  }
  return false;
}

class StatusWindowTest : public ::testing::Test {
 protected:
  // Leaves two lines in the list box, which is why tests that log find their own first line at
  // index 2. A failed assertion here makes GoogleTest skip the test body.
  void SetUp() override {
    status_.Activate();
    window_ = status_.Create(GetDesktopWindow());
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    int ignored = 0;
    // The tests share one thread and so one queue. A WM_QUIT left by this test would otherwise be
    // found by the next one that looks for it.
    TakeQuitMessage(&ignored);
    MarkAllRecordsStale();
  }

  CSDKStatus status_;
  HWND window_ = nullptr;
};

TEST(StatusDialogTemplateTest, Template107) {
  const DialogTemplate& dialog = StatusDialogTemplate();
  EXPECT_EQ(dialog.style,
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS);
  // The comparison above already covers this bit. The separate check names the property that
  // matters: the dialog must not show itself when it is created.
  EXPECT_EQ(dialog.style & WS_VISIBLE, 0u);
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, 320);
  EXPECT_EQ(dialog.cy, 200);
  EXPECT_EQ(dialog.caption, "ovraSDK - Status");
  EXPECT_EQ(dialog.font_name, "MS Shell Dlg");
  EXPECT_EQ(dialog.font_size, 8);

  struct Item {
    const char* class_name;
    int id;
    short x, y, cx, cy;
    DWORD style;
    const char* text;
  };
  // Items are compared by index, so their order counts too. Cancel is disabled and lacks
  // WS_VISIBLE, yet the dialog still handles its command.
  const Item expected[] = {
      {"button", 1, 255, 179, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"},
      {"static", -1, 17, 18, 81, 8, WS_CHILD | WS_VISIBLE | WS_GROUP, "SDK Info/Status"},
      {"button", 2, 90, 179, 50, 14, WS_CHILD | WS_DISABLED | WS_TABSTOP, "Cancel"},
      {"listbox", 201, 17, 33, 287, 138,
       WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY |
           LBS_NOINTEGRALHEIGHT,
       ""},
  };
  // Fatal on a mismatch, because the loop below indexes expected by the dialog's item count.
  ASSERT_EQ(dialog.items.size(), std::size(expected));
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const DialogItemTemplate& item = dialog.items[i];
    EXPECT_EQ(item.class_name, expected[i].class_name);
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.x, expected[i].x);
    EXPECT_EQ(item.y, expected[i].y);
    EXPECT_EQ(item.cx, expected[i].cx);
    EXPECT_EQ(item.cy, expected[i].cy);
    EXPECT_EQ(item.style, expected[i].style);
    EXPECT_EQ(item.text, expected[i].text);
    EXPECT_EQ(item.ex_style, 0u);
  }
}

// The digits in the texts are not a sequence: "0. Launching..." comes last because LogLaunching()
// runs after the fixture has created the window.
TEST_F(StatusWindowTest, StartUpLogHasThreeLinesInOrder) {
  status_.LogLaunching();
  EXPECT_EQ(status_.Lines(),
            (std::vector<std::string>{"RegisterDeviceNotification succeeded",
                                      "1. Ready for clients to establish connections...",
                                      "0. Launching..."}));
}

TEST_F(StatusWindowTest, WindowIsHiddenAndBuiltFromTheTemplate) {
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_EQ(WindowText(window_), "ovraSDK - Status");
  EXPECT_EQ(GetDialogFont(window_), (DialogFont{"MS Shell Dlg", 8}));
  HWND list_box = GetDlgItem(window_, kStatusListBoxId);
  ASSERT_NE(list_box, nullptr);
  // The expected bounds are the template's own numbers for item 201, with no conversion to pixels.
  EXPECT_EQ(GetWindowBounds(list_box), (WindowBounds{17, 33, 287, 138}));
  EXPECT_EQ(WindowText(GetDlgItem(window_, IDOK)), "OK");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window_, IDCANCEL)));
  EXPECT_TRUE(IsSessionNotificationRegistered(window_));
  EXPECT_EQ(CSDKStatus::Current(), &status_);
  EXPECT_TRUE(StatusWindowPresent());
}

TEST_F(StatusWindowTest, PaintingHidesTheWindow) {
  for (UINT message : {WM_PAINT, WM_NCPAINT}) {
    // Shown again in each round, as the message of the round before has hidden the window.
    ShowWindow(window_, SW_SHOW);
    ASSERT_TRUE(IsWindowVisible(window_));
    EXPECT_EQ(SendMessage(window_, message, 0, 0), 1) << message;
    EXPECT_FALSE(IsWindowVisible(window_)) << message;
  }
}

TEST_F(StatusWindowTest, DeviceChangeMarksOnlyDisplayListAndSupportedConfigurations) {
  // 0x1234 is none of the named device events. It shows that the marking does not depend on the
  // event code.
  for (WPARAM event :
       {DBT_DEVNODES_CHANGED, DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, WPARAM{0x1234}}) {
    // Cleared in each round. Otherwise flags left by the first event would let the later ones pass
    // without marking anything.
    ClearAllRecords();
    EXPECT_EQ(SendMessage(window_, WM_DEVICECHANGE, event, 0), 0);
    EXPECT_EQ(StaleRecords(), (std::vector<CachedRecord>{CachedRecord::kConnectedDisplays,
                                                         CachedRecord::kSupportedConfigurations}))
        << "event " << event;
  }
}

TEST_F(StatusWindowTest, DisplayChangeMarksOnlyTheConfiguration) {
  ClearAllRecords();
  // For WM_DISPLAYCHANGE, wParam carries the bits per pixel and lParam the width and height.
  EXPECT_EQ(SendMessage(window_, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080)), 0);
  EXPECT_EQ(StaleRecords(), (std::vector<CachedRecord>{CachedRecord::kConfiguration}));
}

TEST_F(StatusWindowTest, BroadcastsReachTheWindowThroughItsMessageLoop) {
  ClearAllRecords();
  ASSERT_GE(BroadcastDisplayChange(32, 1920, 1080), 1);
  int ignored = 0;
  // Called to pump the queue: it dispatches what the broadcast posted, and only then can the flags
  // be read. Whether a quit message turned up does not matter here.
  TakeQuitMessage(&ignored);
  EXPECT_EQ(StaleRecords(), (std::vector<CachedRecord>{CachedRecord::kConfiguration}));

  ClearAllRecords();
  ASSERT_GE(
      DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kStatusNotificationClass, u"\\\\?\\display#1"),
      1);
  TakeQuitMessage(&ignored);
  EXPECT_EQ(StaleRecords(), (std::vector<CachedRecord>{CachedRecord::kConnectedDisplays,
                                                       CachedRecord::kSupportedConfigurations}));
}

TEST_F(StatusWindowTest, OkWithNonZeroNotificationCodeIsIgnored) {
  // The low word is the command id and the high word the notification code. BN_CLICKED is 0, so a
  // code of 1 is not a click.
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);
  EXPECT_TRUE(IsWindow(window_));
  int exit_code = -1;
  EXPECT_FALSE(TakeQuitMessage(&exit_code));
}

TEST_F(StatusWindowTest, OkDestroysTheWindowAndQuits) {
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(status_.Window(), nullptr);
  // The old handle value serves only as a key here, to show that the session registration went
  // with the window.
  EXPECT_FALSE(IsSessionNotificationRegistered(window_));
  int exit_code = -1;
  EXPECT_TRUE(TakeQuitMessage(&exit_code));
  EXPECT_EQ(exit_code, 0);
  // Logging after the window went is harmless.
  LogStatus("late line");
}

TEST_F(StatusWindowTest, CancelWithAnyNotificationCodeDestroysTheWindowAndQuits) {
  // Unlike OK, Cancel is accepted with a notification code other than zero, here 7.
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, 7), 0);
  EXPECT_FALSE(IsWindow(window_));
  int exit_code = -1;
  EXPECT_TRUE(TakeQuitMessage(&exit_code));
  EXPECT_EQ(exit_code, 0);
}

TEST_F(StatusWindowTest, OtherCommandsAndDestroyGoToDefaultProcessing) {
  // Calls the handler directly to see its own FALSE, by which a dialog procedure leaves a message
  // to default processing. It also means that WM_DESTROY is only passed in and the window stays
  // alive.
  EXPECT_EQ(status_.HandleDialogMessage(window_, WM_COMMAND, MAKEWPARAM(3, 0), 0), FALSE);
  EXPECT_EQ(status_.HandleDialogMessage(window_, WM_DESTROY, 0, 0), FALSE);
  EXPECT_TRUE(IsWindow(window_));
}

TEST_F(StatusWindowTest, StatusLogWritesToTheListBox) {
  LogStatus("a line from elsewhere");
  LogFailedArrayOperation(ArrayOperation::kDestroy, -2147352563);
  LogFailedArrayOperation(ArrayOperation::kUnaccessData, 5);
  std::vector<std::string> lines = status_.Lines();
  // Two lines from SetUp and the three logged here.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "a line from elsewhere");
  EXPECT_EQ(lines[3], "SafeArrayDestroy failed with error -2147352563...");
  EXPECT_EQ(lines[4], "SafeArrayUnaccessData failed with error 5...");
}

TEST_F(StatusWindowTest, LongLinesAreCut) {
  // The text must be longer than kStatusLineCapacity - 1 for the cut to show.
  LogStatus(std::string(1000, 'x'));
  std::vector<std::string> lines = status_.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], std::string(kStatusLineCapacity - 1, 'x'));
}

TEST(StatusObjectTest, DestructionClearsThePointerFlagAndSink) {
  {
    // The inner block ends the object's life before the checks below. No window is created, so
    // Activate() alone sets the current pointer and the presence flag.
    CSDKStatus status;
    status.Activate();
    EXPECT_EQ(CSDKStatus::Current(), &status);
    EXPECT_TRUE(StatusWindowPresent());
  }
  EXPECT_EQ(CSDKStatus::Current(), nullptr);
  EXPECT_FALSE(StatusWindowPresent());
  LogStatus("nobody listens");
}

TEST(RecordFlagsTest, StartStaleAndCachingIsOff) {
  // Puts the flags into a known state whatever earlier tests did to them.
  MarkAllRecordsStale();
  for (CachedRecord record : AllRecords()) EXPECT_TRUE(IsRecordStale(record));
  EXPECT_FALSE(IsRecordCachingEnabled());
  ClearRecordStale(CachedRecord::kAdapter);
  EXPECT_FALSE(IsRecordStale(CachedRecord::kAdapter));
  // Clearing one record must leave the others stale.
  EXPECT_TRUE(IsRecordStale(CachedRecord::kPowerOther));
  MarkRecordStale(CachedRecord::kAdapter);
  EXPECT_TRUE(IsRecordStale(CachedRecord::kAdapter));
  SetRecordCachingEnabled(true);
  EXPECT_TRUE(IsRecordCachingEnabled());
  // The switch is shared state, so it goes back to off for the tests that follow.
  SetRecordCachingEnabled(false);
}

}  // namespace
}  // namespace ovra
