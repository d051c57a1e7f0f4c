// Message queue: order of sent, posted and quit messages, filters, cross-thread
// posting and sending, posted tasks and watched file descriptors.
#include "platform/message_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "com/hresult.h"
#include "message_loop_fixture.h"

namespace ovra::test {
namespace {

using MessageQueueTest = MessageLoopTest;

// A send on the window's own thread calls the procedure directly and overtakes the message posted
// before it. The log therefore holds WM_USER + 2 alone until the pump dispatches WM_USER + 1.
// Messages(WM_USER) leaves out whatever window creation recorded below that value.
TEST_F(MessageQueueTest, SentMessagesRunAtOnceAndPostedOnesWhenDispatched) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 0, 0));
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 2, 0, 0), 0);
  EXPECT_EQ(log->Messages(WM_USER), (std::vector<UINT>{WM_USER + 2}));

  PumpPending();
  EXPECT_EQ(log->Messages(WM_USER), (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
}

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderAndQuitComesLast) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  // Requested first but delivered last: PostQuitMessage does not take a place in the queue, and
  // WM_QUIT is produced once the posted messages are gone.
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 11, 12));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 21, 22));
  // A post with a null window goes to the calling thread, as PostThreadMessage does, and keeps its
  // place in the order.
  ASSERT_TRUE(PostMessage(nullptr, WM_USER + 3, 31, 32));

  struct Expected {
    BOOL result;
    HWND hwnd;
    UINT message;
    WPARAM wparam;
  };
  const Expected expected[] = {
      {1, hwnd, WM_USER + 1, 11},
      {1, nullptr, WM_USER + 2, 21},
      {1, nullptr, WM_USER + 3, 31},
      {0, nullptr, WM_QUIT, 7},
  };
  // GetMessage blocks on an empty queue, so a lost message would hang the test without the
  // watchdog.
  Watchdog watchdog;
  for (const auto& row : expected) {
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), row.result) << "message " << row.message;
    EXPECT_EQ(msg.hwnd, row.hwnd) << "message " << row.message;
    EXPECT_EQ(msg.message, row.message);
    EXPECT_EQ(msg.wParam, row.wparam) << "message " << row.message;
  }
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit request is taken once";
}

// WM_QUIT sent with PostThreadMessage is an ordinary queue entry, unlike the request made by
// PostQuitMessage. It comes out ahead of the WM_USER posted after it, and that message can still
// be fetched although GetMessage has returned 0.
TEST_F(MessageQueueTest, PostedQuitIsOrderedWithOtherPostedMessages) {
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 3, 0));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0));
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheMessage) {
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 5, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // The wParam of 5 shows that the second call took the same message that the first had merely
  // looked at, and the third finds nothing.
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, FiltersSelectByWindowAndRange) {
  auto log = std::make_shared<MessageLog>();
  HWND parent = MakeWindow(log);
  HWND child = MakeWindow(log, WS_CHILD, parent, 10);
  HWND other = MakeWindow(log);
  // Queue order is other +1, child +2, thread +3, parent +4. The parent filter passes over +1 and
  // takes +2, the -1 filter takes +3, the range 4 to 4 takes +4, and the unfiltered call is left
  // with the oldest, +1.
  ASSERT_TRUE(PostMessage(other, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessage(child, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 0, 0));
  ASSERT_TRUE(PostMessage(parent, WM_USER + 4, 0, 0));

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, parent, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u) << "a window filter takes its children's messages";
  ASSERT_TRUE(
      PeekMessage(&msg, reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u) << "-1 takes thread messages only";
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 4, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, parent);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
}

TEST_F(MessageQueueTest, GetMessageFailsForBadArguments) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  ASSERT_TRUE(DestroyWindow(hwnd));
  MSG msg;
  SetLastError(0);
  // An error is -1, which is not zero, so a loop that tests only for a non-zero result would run
  // on; the loops in these tests compare with > 0.
  EXPECT_EQ(GetMessage(&msg, hwnd, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(MessageQueueTest, GetMessageRejectsAWindowOfAnotherThread) {
  Watchdog watchdog;
  std::promise<HWND> created;
  std::promise<void> checked;
  // The owner thread has to stay alive until the check is done. If it ended sooner, its window
  // would be gone and the same error code would come from a dead window, not from a foreign one.
  std::thread owner([&] {
    WindowCreateParams params;
    params.class_name = "Foreign";
    created.set_value(CreateWindow(params));
    checked.get_future().wait();
  });
  HWND foreign = created.get_future().get();
  // Confirms that the window is alive, so the failure below is about which thread owns it.
  ASSERT_TRUE(IsWindow(foreign));
  MSG msg;
  SetLastError(0);
  EXPECT_EQ(GetMessage(&msg, foreign, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  checked.set_value();
  owner.join();
  EXPECT_FALSE(IsWindow(foreign)) << "a thread's windows end with it";
}

TEST_F(MessageQueueTest, PostThreadMessageToAThreadWithoutQueueFails) {
  SetLastError(0);
  // No thread is expected to have this ID, so there is no queue to post to.
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageQueueTest, ThreadIdsAreDistinctPerThread) {
  DWORD other = 0;
  // Joined before the value is read, so the other thread has finished writing it.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST_F(MessageQueueTest, PostThreadMessageFromAnotherThreadWakesABlockedLoop) {
  Watchdog watchdog;
  // Taken here because GetCurrentThreadId inside the lambda would give the monitor's own ID.
  const DWORD main_thread = GetCurrentThreadId();
  std::thread monitor([main_thread] {
    EXPECT_TRUE(PostThreadMessage(main_thread, WM_USER, 1, 0));
    EXPECT_TRUE(PostThreadMessage(main_thread, WM_QUIT, 4, 0));
  });
  MSG msg;
  // The post may come before this call or while it is blocked; both must end the wait.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(RunMessageLoop(), 4);
  monitor.join();
}

TEST_F(MessageQueueTest, SendMessageFromAnotherThreadRunsOnTheOwnerThread) {
  Watchdog watchdog;
  auto log = std::make_shared<MessageLog>();
  WindowCreateParams params;
  params.class_name = "Answering";
  params.procedure = [log](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    log->Add(hwnd, message, wparam, lparam);
    // Doubles the parameter, so the 42 the sender receives for 21 proves that the value made the
    // trip in both directions.
    return message == WM_USER ? static_cast<LRESULT>(wparam * 2) : 0;
  };
  HWND hwnd = Track(CreateWindow(params));
  const DWORD main_thread = GetCurrentThreadId();
  LRESULT answer = 0;
  // SendMessage blocks until the main thread serves it from its loop. The quit is posted after the
  // answer has arrived, so the loop can't end before the send is done.
  std::thread sender([&] {
    answer = SendMessage(hwnd, WM_USER, 21, 0);
    PostThreadMessage(main_thread, WM_QUIT, 0, 0);
  });
  EXPECT_EQ(RunMessageLoop(), 0);
  sender.join();
  EXPECT_EQ(answer, 42);
  auto entries = log->Entries();
  ASSERT_EQ(entries.back().message, WM_USER);
  // MessageLog records the thread that runs the procedure, which must be the window's owner and
  // not the sender.
  EXPECT_EQ(entries.back().thread_id, main_thread);
}

// A waits for B's answer while B's procedure sends back to A: A must serve that
// message while it waits.
TEST_F(MessageQueueTest, NestedSendsBetweenTwoThreadsDoNotDeadlock) {
  Watchdog watchdog;
  auto log = std::make_shared<MessageLog>();
  HWND main_window = MakeWindow(log);
  std::atomic<HWND> worker_window{nullptr};
  std::atomic<DWORD> worker_thread{0};
  std::thread worker([&] {
    WindowCreateParams params;
    params.class_name = "Worker";
    params.procedure = [main_window](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      // The main window's recording procedure answers 0, so the worker answers 0 + 1 = 1, the
      // value the main thread expects from its own send.
      if (message == WM_USER) return SendMessage(main_window, WM_USER + 1, 0, 0) + 1;
      return 0;
    };
    HWND hwnd = CreateWindow(params);
    worker_thread = GetCurrentThreadId();
    // Stored last: once the main thread sees a window it may also use worker_thread, which was set
    // just before.
    worker_window = hwnd;
    RunMessageLoop();
  });
  while (worker_window.load() == nullptr) std::this_thread::yield();

  EXPECT_EQ(SendMessage(worker_window, WM_USER, 0, 0), 1);
  EXPECT_EQ(log->Messages(WM_USER), (std::vector<UINT>{WM_USER + 1}));
  // Ends the worker's loop so that the join can return.
  PostThreadMessage(worker_thread, WM_QUIT, 0, 0);
  worker.join();
}

TEST_F(MessageQueueTest, SendAndPostToDeadWindowsFail) {
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  ASSERT_TRUE(DestroyWindow(hwnd));
  // Removes what the window recorded while it was created and destroyed, so the final check sees
  // only later calls.
  log->Clear();
  SetLastError(0);
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Stands for a message fetched before its window was destroyed; dispatching it gives 0 and must
  // not run the old procedure.
  MSG stale{hwnd, WM_USER, 0, 0, 0, {}};
  EXPECT_EQ(DispatchMessage(&stale), 0);
  EXPECT_TRUE(log->Entries().empty());
}

TEST_F(MessageQueueTest, PostedTasksRunOnTheTargetThreadInOrderWithMessages) {
  Watchdog watchdog;
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  const DWORD main_thread = GetCurrentThreadId();
  std::vector<DWORD> task_threads;
  // The main thread stays in its loop until the quit, which is posted last, so the locals captured
  // by reference outlive the task.
  std::thread poster([&] {
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    PostTask(main_thread, [&] {
      task_threads.push_back(GetCurrentThreadId());
      log->Add(nullptr, WM_USER + 2, 0, 0);
    });
    PostMessage(hwnd, WM_USER + 3, 0, 0);
    PostThreadMessage(main_thread, WM_QUIT, 0, 0);
  });
  RunMessageLoop();
  poster.join();
  // The task was posted between two window messages and must run between them, so tasks and
  // messages share one order.
  EXPECT_EQ(log->Messages(WM_USER), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  EXPECT_EQ(task_threads, std::vector<DWORD>{main_thread});
  EXPECT_FALSE(PostTask(0x7FFFFFF0u, [] {}));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// A non-blocking pipe for making a descriptor readable on demand; it owns both ends.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int read_end() const { return fds_[0]; }
  void Write(char c = 'x') { EXPECT_EQ(::write(fds_[1], &c, 1), 1); }
  // Reads until nothing is left. This ends because the pipe is non-blocking: with the write end
  // still open, a blocking read on an empty pipe would wait instead of returning.
  int Drain() {
    char buffer[64];
    int total = 0;
    ssize_t got;
    while ((got = ::read(fds_[0], buffer, sizeof buffer)) > 0) total += static_cast<int>(got);
    return total;
  }
  void CloseReadEnd() {
    ::close(fds_[0]);
    // Marks the end as closed so that the destructor does not close the number again, which by
    // then may belong to another descriptor.
    fds_[0] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(MessageQueueTest, ReadableDescriptorRunsItsCallbackOnTheLoopThread) {
  Watchdog watchdog;
  Pipe pipe;
  const DWORD main_thread = GetCurrentThreadId();
  DWORD callback_thread = 0;
  int bytes = 0;
  WatchId watch = WatchFileDescriptor(pipe.read_end(), POLLIN, [&](int fd, short revents) {
    EXPECT_EQ(fd, pipe.read_end());
    EXPECT_TRUE(revents & POLLIN);
    callback_thread = GetCurrentThreadId();
    // Emptying the pipe stops the watch from being reported again, as unread data would keep it
    // ready.
    bytes += pipe.Drain();
    PostQuitMessage(0);
  });
  ASSERT_NE(watch, 0u);
  std::thread writer([&] { pipe.Write(); });
  EXPECT_EQ(RunMessageLoop(), 0);
  writer.join();
  EXPECT_EQ(callback_thread, main_thread);
  EXPECT_EQ(bytes, 1);
  EXPECT_TRUE(UnwatchFileDescriptor(watch));
  // The watch ID is used up by the first removal, so a second one fails.
  EXPECT_FALSE(UnwatchFileDescriptor(watch));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(MessageQueueTest, WatchRejectsBadArguments) {
  // A watch ID of 0 means failure, so valid IDs are non-zero.
  EXPECT_EQ(WatchFileDescriptor(-1, POLLIN, [](int, short) {}), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WatchFileDescriptor(0, POLLIN, nullptr), 0u);

  Pipe pipe;
  const WatchId watch = WatchFileDescriptor(pipe.read_end(), POLLIN, [](int, short) {});
  ASSERT_NE(watch, 0u);
  // Refused even though it asks for a different event than the existing watch.
  EXPECT_EQ(WatchFileDescriptor(pipe.read_end(), POLLOUT, [](int, short) {}), 0u)
      << "one watch per descriptor";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refused second watch left the first one in place.
  EXPECT_TRUE(UnwatchFileDescriptor(watch));

  // A regular file is always ready: watching it would only spin.
  char path[] = "/tmp/ovra-watch-XXXXXX";
  // Unlinking the file at once leaves the descriptor open and usable while no file stays behind.
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  EXPECT_EQ(WatchFileDescriptor(file, POLLIN, [](int, short) {}), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ::close(file);
}

// Descriptors have to get a turn between messages. If they were polled only when the queue ran
// empty, this loop would not end and the watchdog would fire.
TEST_F(MessageQueueTest, DescriptorsAreServedWhileTheQueueStaysBusy) {
  Watchdog watchdog;
  Pipe pipe;
  bool served = false;
  WatchId watch = WatchFileDescriptor(pipe.read_end(), POLLIN, [&](int, short) {
    pipe.Drain();
    served = true;
  });
  // A window that always posts itself another message keeps the queue non-empty.
  WindowCreateParams params;
  params.class_name = "Busy";
  params.procedure = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_USER) PostMessage(hwnd, WM_USER, 0, 0);
    return 0;
  };
  HWND busy = Track(CreateWindow(params));
  PostMessage(busy, WM_USER, 0, 0);
  pipe.Write();
  MSG msg;
  while (!served && GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  EXPECT_TRUE(served);
  UnwatchFileDescriptor(watch);
  // Destroying the window breaks the chain of self-posted messages, one of which may still be
  // queued.
  DestroyWindow(busy);
}

TEST_F(MessageQueueTest, CallbacksRunOneAtATime) {
  Watchdog watchdog;
  Pipe first;
  Pipe second;
  int depth = 0;
  int max_depth = 0;
  int second_calls = 0;
  // Counts its runs so that the first callback can check that this one has not started in the
  // middle of it.
  WatchId second_watch = WatchFileDescriptor(second.read_end(), POLLIN, [&](int, short) {
    ++second_calls;
    second.Drain();
  });
  WatchId first_watch = WatchFileDescriptor(first.read_end(), POLLIN, [&](int, short) {
    ++depth;
    max_depth = std::max(max_depth, depth);
    first.Drain();
    // Makes the second descriptor ready while the first callback is still running, so the nested
    // pump has something that it must hold back.
    second.Write();
    // A nested loop inside a callback must not run the other callback.
    PumpPending();
    EXPECT_EQ(second_calls, 0);
    --depth;
  });
  first.Write();
  MSG msg;
  while (second_calls == 0) PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  // The depth counts entries into the first callback, so 1 means the nested pump did not start it
  // again either. The second ran once, after the first had returned.
  EXPECT_EQ(max_depth, 1);
  EXPECT_EQ(second_calls, 1);
  UnwatchFileDescriptor(first_watch);
  UnwatchFileDescriptor(second_watch);
}

TEST_F(MessageQueueTest, WatchCanRemoveItselfAndClosedDescriptorsAreDropped) {
  Pipe pipe;
  int calls = 0;
  // Declared ahead of the call because the callback reads it by reference, and its value is known
  // only after WatchFileDescriptor has returned.
  WatchId watch = 0;
  watch = WatchFileDescriptor(pipe.read_end(), POLLIN, [&](int, short) {
    ++calls;
    EXPECT_TRUE(UnwatchFileDescriptor(watch));
  });
  pipe.Write();
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(calls, 1) << "the data was left unread, yet the removed watch stays quiet";

  // Closed while watched, a descriptor goes quiet; its number is free to be
  // watched again, and then only the new watch runs.
  auto closed = std::make_unique<Pipe>();
  const int number = closed->read_end();
  int old_calls = 0;
  const WatchId closed_watch =
      WatchFileDescriptor(number, POLLIN, [&](int, short) { ++old_calls; });
  ASSERT_NE(closed_watch, 0u);
  // Written before the close, so the old watch had data pending and would have run had the
  // descriptor stayed open.
  closed->Write();
  closed->CloseReadEnd();
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(old_calls, 0);
  Pipe reused;
  // The rest of the test needs the same number again; it relies on the system giving out the
  // lowest free descriptor.
  ASSERT_EQ(reused.read_end(), number) << "the lowest free number is reused";
  int new_calls = 0;
  const WatchId reused_watch = WatchFileDescriptor(number, POLLIN, [&](int, short) {
    ++new_calls;
    reused.Drain();
  });
  ASSERT_NE(reused_watch, 0u);
  reused.Write();
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(old_calls, 0);
  EXPECT_EQ(new_calls, 1);
  // While a watched descriptor is open a second watch on it is refused, but here the old one was
  // closed, so the new watch took its place and the old ID is no longer valid.
  EXPECT_FALSE(UnwatchFileDescriptor(closed_watch)) << "ended when its number was watched again";
  EXPECT_TRUE(UnwatchFileDescriptor(reused_watch));
}

TEST_F(MessageQueueTest, ServeWatchedDescriptorsWaitsAndRunsReadyCallbacks) {
  Watchdog watchdog;
  Pipe pipe;
  int calls = 0;
  const WatchId watch = WatchFileDescriptor(pipe.read_end(), POLLIN, [&](int, short) {
    ++calls;
    pipe.Drain();
  });
  // With a timeout of 0 it returns at once, and having nothing to serve is still success.
  EXPECT_TRUE(ServeWatchedDescriptors(0));
  EXPECT_EQ(calls, 0);
  std::thread writer([&] { pipe.Write(); });
  while (calls == 0) EXPECT_TRUE(ServeWatchedDescriptors(1000));
  writer.join();
  // The one byte is drained by the first callback, so further waits have nothing to report.
  EXPECT_EQ(calls, 1);
  UnwatchFileDescriptor(watch);
}

TEST_F(MessageQueueTest, SetWatchedEventsChangesWhatIsReported) {
  Pipe pipe;
  int calls = 0;
  // Asking for no events registers the watch but keeps it quiet, even with a byte waiting.
  WatchId watch = WatchFileDescriptor(pipe.read_end(), 0, [&](int, short) { ++calls; });
  pipe.Write();
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(calls, 0);
  // The byte written earlier is still unread, so it is reported as soon as POLLIN is asked for,
  // with no new write.
  ASSERT_TRUE(SetWatchedEvents(watch, POLLIN));
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(calls, 1);
  UnwatchFileDescriptor(watch);
  EXPECT_FALSE(SetWatchedEvents(watch, POLLIN));
}

TEST_F(MessageQueueTest, AnEdgeTriggeredWatchReportsNewDataOnlyAndKeepsItsTrigger) {
  Pipe pipe;
  int level_calls = 0;
  int edge_calls = 0;
  Pipe level_pipe;
  const WatchId level =
      WatchFileDescriptor(level_pipe.read_end(), POLLIN, [&](int, short) { ++level_calls; });
  const WatchId edge = WatchFileDescriptor(
      pipe.read_end(), POLLIN, [&](int, short) { ++edge_calls; }, WatchTrigger::kEdge);
  ASSERT_NE(edge, 0u);
  pipe.Write();
  level_pipe.Write();
  // Nothing is read: the level watch is reported at every wait, the edge one once.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ServeWatchedDescriptors(0));
  // Three waits give three reports for the level watch. It is checked here because the later waits
  // report it again.
  EXPECT_EQ(level_calls, 3);
  EXPECT_EQ(edge_calls, 1);
  // The first byte is still unread; it is the arrival of another one that brings the edge count to
  // 2.
  pipe.Write();
  EXPECT_TRUE(ServeWatchedDescriptors(0));
  EXPECT_EQ(edge_calls, 2);
  // Changing the events keeps the trigger: once for what is there, then quiet.
  ASSERT_TRUE(SetWatchedEvents(edge, POLLIN));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ServeWatchedDescriptors(0));
  // Setting the events again reports the unread data once more, from 2 to 3, and the other two
  // waits add nothing.
  EXPECT_EQ(edge_calls, 3);
  UnwatchFileDescriptor(edge);
  UnwatchFileDescriptor(level);
}

// One post at a time, each sent only once the loop has taken the one before, so
// every post lands as the loop goes to sleep or sleeps: a post the loop missed
// there would leave it asleep and the watchdog would end the test.
TEST_F(MessageQueueTest, EachPostWakesALoopThatHasJustFoundItsQueueEmpty) {
  Watchdog watchdog(std::chrono::seconds(30));
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  constexpr int kRounds = 3000;
  const DWORD main_thread = GetCurrentThreadId();
  // Counts the rounds finished. The poster moves on when it exceeds the current round, so one item
  // is in flight at a time.
  std::atomic<int> taken{0};
  std::thread poster([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Takes turns between a posted message, a task and a send, since each of the three has to
      // wake the loop.
      switch (round % 3) {
        case 0:
          EXPECT_TRUE(PostThreadMessage(main_thread, WM_USER, static_cast<WPARAM>(round), 0));
          break;
        case 1:
          EXPECT_TRUE(PostTask(main_thread, [&taken] { taken.fetch_add(1); }));
          break;
        default:
          // Served from inside the wait, never returned by GetMessage.
          SendMessage(hwnd, WM_APP, 0, 0);
          taken.fetch_add(1);
          break;
      }
      while (taken.load() <= round) std::this_thread::yield();
    }
    EXPECT_TRUE(PostThreadMessage(main_thread, WM_QUIT, 7, 0));
  });
  MSG msg;
  int expected = 0;
  BOOL got;
  // Posted messages alone come out here; tasks and sends are served inside the wait, as the
  // WM_USER check shows.
  while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) {
    ASSERT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(expected));
    // Messages are posted in rounds 0, 3, 6 and so on, so the next wParam is 3 higher.
    expected += 3;
    taken.fetch_add(1);
  }
  poster.join();
  EXPECT_EQ(got, 0);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(taken.load(), kRounds);
  // Rounds 2, 5, up to 2999 are sends, which makes 1000 of the 3000.
  EXPECT_EQ(log->Messages(WM_APP).size(), static_cast<std::size_t>(kRounds / 3));
}

// Several threads post, post tasks, send and write a watched pipe while the loop
// waits: every message arrives once and in each poster's order, and the quit
// posted after them all comes last.
TEST_F(MessageQueueTest, PostsFromSeveralThreadsArriveInEachPostersOrder) {
  Watchdog watchdog(std::chrono::seconds(30));
  auto log = std::make_shared<MessageLog>();
  HWND hwnd = MakeWindow(log);
  Pipe pipe;
  // A plain int is enough because watch callbacks run on the loop thread, whereas pipe_writes is
  // changed by several posters and has to be atomic.
  int pipe_bytes = 0;
  const WatchId watch =
      WatchFileDescriptor(pipe.read_end(), POLLIN, [&](int, short) { pipe_bytes += pipe.Drain(); });
  ASSERT_NE(watch, 0u);
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 3000;
  const DWORD main_thread = GetCurrentThreadId();
  int tasks_run = 0;  // on the loop thread only
  std::atomic<int> pipe_writes{0};
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int k = 0; k < kPerPoster; ++k) {
        // The message number tells which poster sent it and the wParam is that poster's own
        // running count, so the loop can check the order for each poster separately.
        EXPECT_TRUE(PostThreadMessage(main_thread, WM_USER + poster, static_cast<WPARAM>(k), 0));
        if (k % 16 == 0) {
          EXPECT_TRUE(PostTask(main_thread, [&tasks_run] { ++tasks_run; }));
        }
        if (k % 64 == 0) SendMessage(hwnd, WM_APP, static_cast<WPARAM>(poster), 0);
        if (k % 128 == 0) {
          pipe.Write();
          pipe_writes.fetch_add(1);
        }
        if (k % 8 == 0) std::this_thread::yield();  // lets the loop catch up and sleep
      }
    });
  }
  // Posts the quit after all the posters have ended. It joins on its own thread because the main
  // thread must keep serving the loop: the posters' sends wait for it.
  std::thread closer([&] {
    for (auto& poster : posters) poster.join();
    EXPECT_TRUE(PostThreadMessage(main_thread, WM_QUIT, 0, 0));
  });
  int next[kPosters] = {};
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    const int poster = static_cast<int>(msg.message - WM_USER);
    ASSERT_TRUE(poster >= 0 && poster < kPosters) << msg.message;
    // Order is checked within one poster only, since messages from different posters may mix
    // freely.
    ASSERT_EQ(msg.wParam, static_cast<WPARAM>(next[poster])) << "poster " << poster;
    ++next[poster];
  }
  closer.join();
  for (int poster = 0; poster < kPosters; ++poster) EXPECT_EQ(next[poster], kPerPoster);
  // Rounds up to count k = 0, 16, up to 2992: 3015 / 16 gives 188 per poster and 752 in all. The
  // sends below work the same way with 64: 47 per poster, 188 in all.
  EXPECT_EQ(tasks_run, kPosters * ((kPerPoster + 15) / 16));
  EXPECT_EQ(log->Messages(WM_APP).size(),
            static_cast<std::size_t>(kPosters * ((kPerPoster + 63) / 64)));
  // The pipe's last bytes may still be unread when the quit came.
  ServeWatchedDescriptors(0);
  // The posters have been joined by now, so pipe_writes is final, and one byte was written for
  // each count.
  EXPECT_EQ(pipe_bytes, pipe_writes.load());
  UnwatchFileDescriptor(watch);
}

TEST(MessageWordsTest, SplitAndJoinWords) {
  EXPECT_EQ(LOWORD(MAKEWPARAM(1, 0x0300)), 1);
  EXPECT_EQ(HIWORD(MAKEWPARAM(1, 0x0300)), 0x0300);
  // The first argument goes to the low 16 bits and the second to the high ones: 1080 is shifted up
  // and 1920 stays below.
  EXPECT_EQ(MAKELPARAM(1920, 1080), (1080 << 16) | 1920);
  // A high word with its top bit set comes back as the positive 0xFFFF, not as a negative number.
  EXPECT_EQ(HIWORD(static_cast<WPARAM>(0xFFFF0002u)), 0xFFFF);
}

}  // namespace
}  // namespace ovra::test
