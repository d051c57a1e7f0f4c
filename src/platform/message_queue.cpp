// Per-thread message queues: posting, sending across threads, taking messages in
// their order, and waiting on the queue and watched descriptors together.
#include "platform/message_queue.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <unordered_map>

#include "com/hresult.h"
#include "platform/thread_message_queue.h"
#include "platform/window.h"
#include "platform/window_registry.h"

namespace ovra {
namespace queue_internal {

namespace {

// Keeps one queue per thread and moves messages, tasks and cross-thread calls through it. Other
// threads append under the queue's mutex and then signal its eventfd; the owning thread takes
// entries out and runs procedures, tasks and callbacks with the mutex released. Take looks at sent
// calls, descriptors, posted entries, quit and painting in that order, and blocks only when all
// are empty. A thread waiting for a SendMessage reply keeps answering calls sent to it. The watch
// maps have no lock and belong to the owning thread.
DWORD NowMilliseconds() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

struct QueueTable {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadMessageQueue>> queues;
};

// Never destroyed: threads may still end (and unregister) during static destruction.
QueueTable& Table() {
  static auto* table = new QueueTable;
  return *table;
}

// Owns the calling thread's queue and retires it when the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadMessageQueue> queue;
  // The queue leaves the table first, so new lookups fail, and is then closed, so a thread that
  // already holds the pointer gets false from Post or Send. The windows are forgotten last.
  ~QueueHolder() {
    if (!queue) return;
    {
      std::lock_guard lock(Table().mutex);
      Table().queues.erase(queue->thread_id());
    }
    queue->Close();
    window_registry::ForgetThreadWindows(queue->thread_id());
  }
};

thread_local QueueHolder current_holder;

// A range of 0 to 0 means no filter. Otherwise both ends are included, so 5 to 0 matches nothing.
bool InRange(UINT message, UINT filter_min, UINT filter_max) {
  if (filter_min == 0 && filter_max == 0) return true;
  return message >= filter_min && message <= filter_max;
}

HWND ThreadMessagesOnly() { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)); }

// The result is written before the release store of done; the acquire load in WaitForReply then
// guarantees that the sender sees it. The wake comes last, so a woken sender finds done already
// set.
void Complete(SentCall& call, LRESULT result) {
  call.result = result;
  call.done.store(true, std::memory_order_release);
  if (call.reply_to) call.reply_to->Wake();
}

}  // namespace

// Watches speak poll(2)'s event bits; epoll's have the same values.
static_assert(EPOLLIN == POLLIN && EPOLLPRI == POLLPRI && EPOLLOUT == POLLOUT &&
              EPOLLERR == POLLERR && EPOLLHUP == POLLHUP);
constexpr std::uint64_t kWakeKey = 0;  // watch ids start at 1
// Ready descriptors beyond this number are left for a later wait.
constexpr int kMaxEventsPerWait = 64;

ThreadMessageQueue::ThreadMessageQueue(DWORD thread_id, int wake_fd, int epoll_fd)
    : thread_id_(thread_id), wake_fd_(wake_fd), epoll_fd_(epoll_fd) {}

ThreadMessageQueue::~ThreadMessageQueue() {
  ::close(epoll_fd_);
  ::close(wake_fd_);
}

// The entry is queued before the wake, so the owner finds it once woken. The eventfd keeps its
// count until read, so a wake that arrives between the owner's last check and its wait is not
// lost.
bool ThreadMessageQueue::Post(PostedEntry entry) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    entry.msg.time = NowMilliseconds();
    posted_.push_back(std::move(entry));
  }
  Wake();
  return true;
}

bool ThreadMessageQueue::Send(std::shared_ptr<SentCall> call) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    sent_.push_back(std::move(call));
  }
  Wake();
  return true;
}

void ThreadMessageQueue::Wake() {
  std::uint64_t one = 1;
  // A full counter already means "awake"; nothing else can go wrong here.
  [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

// One read resets the whole count: three posts leave 3, and a single drain clears it. Callers must
// therefore look at everything queued again before they wait, not handle one entry per wake.
void ThreadMessageQueue::DrainWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t got = ::read(wake_fd_, &count, sizeof count);
}

// Entries with a null hwnd, meaning thread messages and tasks, stay. Sent calls are left alone
// too; ServeSentCalls answers those with 0 when the window no longer belongs to this thread.
void ThreadMessageQueue::PurgeWindows(const std::vector<HWND>& handles) {
  std::lock_guard lock(mutex_);
  std::erase_if(posted_, [&](const PostedEntry& entry) {
    return entry.msg.hwnd != nullptr &&
           std::find(handles.begin(), handles.end(), entry.msg.hwnd) != handles.end();
  });
}

// Once closed_ is set under the lock, nothing more can be queued. Calls still pending are
// completed with 0, because their senders wait without a timeout and would otherwise hang. Posted
// tasks are dropped without being run.
void ThreadMessageQueue::Close() {
  std::deque<std::shared_ptr<SentCall>> pending;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending.swap(sent_);
    posted_.clear();
  }
  for (auto& call : pending) Complete(*call, 0);
  for (const auto& [fd, id] : watched_fds_) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  watches_.clear();
  watched_fds_.clear();
}

void ThreadMessageQueue::RequestQuit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    quit_pending_ = true;
    quit_code_ = exit_code;
  }
  Wake();
}

// Takes one call at a time and releases the mutex before running the procedure, which may itself
// post or send to this queue. Nested loops can therefore serve later calls while an earlier one is
// still running.
void ThreadMessageQueue::ServeSentCalls() {
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard lock(mutex_);
      if (sent_.empty()) return;
      call = std::move(sent_.front());
      sent_.pop_front();
    }
    LRESULT result = 0;
    if (window_registry::OwnerThread(call->hwnd) == thread_id_) {
      result = window_registry::CallWindowProcedure(call->hwnd, call->message, call->wparam,
                                                    call->lparam);
    }
    Complete(*call, result);
  }
}

bool ThreadMessageQueue::TakePosted(PostedEntry* out, HWND filter, UINT filter_min, UINT filter_max,
                                    bool remove) {
  std::lock_guard lock(mutex_);
  for (auto it = posted_.begin(); it != posted_.end();) {
    HWND target = it->msg.hwnd;
    // Owner 0 marks a window that no longer exists, as thread ids start at 1.
    if (target != nullptr && window_registry::OwnerThread(target) == 0) {
      it = posted_.erase(it);  // its window is gone
      continue;
    }
    bool window_match;
    if (filter == nullptr) {
      window_match = true;
    } else if (filter == ThreadMessagesOnly()) {
      window_match = target == nullptr;
    } else {
      window_match = target != nullptr && window_registry::MatchesWindowFilter(filter, target);
    }
    // Tasks ignore the message range but are held back by a filter on a specific window; they stay
    // queued until a call passes null or -1.
    bool match = it->task ? (filter == nullptr || filter == ThreadMessagesOnly())
                          : window_match && InRange(it->msg.message, filter_min, filter_max);
    if (!match) {
      ++it;
      continue;
    }
    // A task leaves the queue even when the caller only peeks. Take runs it and looks again, so a
    // task left in place would run over and over.
    if (remove || it->task) {
      *out = std::move(*it);
      posted_.erase(it);
    } else {
      *out = *it;
    }
    return true;
  }
  return false;
}

// Returns -1 when the wait failed, 0 when no callback ran and 1 when at least one did. Without
// include_wake the wake count stays unread, so a later blocking wait still returns at once for it.
int ThreadMessageQueue::PollAndServe(int timeout_ms, bool include_wake) {
  if (callback_depth_ > 0) {
    // A nested loop inside a callback waits for messages only.
    if (!include_wake) return 0;
    pollfd wake{wake_fd_, POLLIN, 0};
    if (::poll(&wake, 1, timeout_ms) > 0) DrainWake();
    return 0;
  }
  epoll_event events[kMaxEventsPerWait];
  const int ready = ::epoll_wait(epoll_fd_, events, kMaxEventsPerWait, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;  // EINTR: the caller looks again
  bool served = false;
  for (int i = 0; i < ready; ++i) {
    const std::uint64_t key = events[i].data.u64;
    if (key == kWakeKey) {
      // An earlier callback in this batch may have run a nested loop that already drained the
      // count. The read then finds nothing, and returns at once only because the eventfd is
      // non-blocking.
      if (include_wake) DrainWake();
      continue;
    }
    // Looked up now, not before the batch: an earlier callback may have
    // removed this watch.
    auto found = watches_.find(key);
    if (found == watches_.end()) continue;
    const std::shared_ptr<WatchEntry> watch = found->second;  // alive while it runs
    served = true;
    ++callback_depth_;
    watch->callback(watch->fd, static_cast<short>(events[i].events));
    --callback_depth_;
  }
  return served ? 1 : 0;
}

// A post or sent call also ends the wait, so this can return true before the timeout with no
// callback run. The second pass answers the calls that arrived during the wait.
bool ThreadMessageQueue::ServeDescriptors(int timeout_ms) {
  ServeSentCalls();
  const int result = PollAndServe(timeout_ms, true);
  ServeSentCalls();
  return result >= 0;
}

TakeResult ThreadMessageQueue::Take(MSG* msg, HWND filter, UINT filter_min, UINT filter_max,
                                    bool remove, bool wait) {
  for (;;) {
    ServeSentCalls();
    // Descriptors are looked at before every message so a busy queue cannot starve
    // them; not again right after a wait that has just served them.
    if (!just_served_ && !watches_.empty() && callback_depth_ == 0) PollAndServe(0, false);
    just_served_ = false;

    PostedEntry entry;
    if (TakePosted(&entry, filter, filter_min, filter_max, remove)) {
      if (entry.task) {
        entry.task();
        // A task is not a message, so the search starts over, beginning with calls sent while it
        // ran.
        continue;
      }
      *msg = entry.msg;
      return msg->message == WM_QUIT ? TakeResult::kQuit : TakeResult::kMessage;
    }
    {
      std::lock_guard lock(mutex_);
      // Quit is a flag rather than a queue entry, so posted messages that match the filter are
      // delivered first. The flag ignores the filter, and peeking without removal leaves it set
      // for the next call.
      if (quit_pending_) {
        if (remove) quit_pending_ = false;
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quit_code_);
        msg->time = NowMilliseconds();
        return TakeResult::kQuit;
      }
    }
    if (filter != ThreadMessagesOnly()) {
      if (HWND painted = window_registry::TakePaintRequest(thread_id_, filter, remove)) {
        *msg = MSG{};
        msg->hwnd = painted;
        msg->message = WM_PAINT;
        msg->time = NowMilliseconds();
        return TakeResult::kMessage;
      }
    }
    if (!wait) return TakeResult::kNone;
    just_served_ = PollAndServe(-1, true) > 0;
  }
}

// Serving calls while waiting lets two threads send to each other without deadlock: if A sends to
// B and B's procedure sends back to A, A answers here. Checking done before each poll matters
// because a nested wait may have drained the wake meant for this reply. Posted entries stay queued
// for Take.
LRESULT ThreadMessageQueue::WaitForReply(const SentCall& call) {
  for (;;) {
    ServeSentCalls();
    if (call.done.load(std::memory_order_acquire)) return call.result;
    pollfd wake{wake_fd_, POLLIN, 0};
    if (::poll(&wake, 1, -1) > 0) DrainWake();
  }
}

WatchId ThreadMessageQueue::Watch(int fd, short events, FileDescriptorCallback callback,
                                  WatchTrigger trigger) {
  // An id is used up even if the registration fails, and none is handed out twice, so a stale key
  // in an event batch cannot reach a newer watch.
  const WatchId id = next_watch_id_++;
  const std::uint32_t trigger_bits =
      trigger == WatchTrigger::kEdge ? static_cast<std::uint32_t>(EPOLLET) : 0u;
  epoll_event event{};
  // Going through uint16_t prevents sign extension: a short of 0x8000 would otherwise become
  // 0xFFFF8000 and set the edge-trigger bit, among others.
  event.events = static_cast<std::uint16_t>(events) | trigger_bits;
  event.data.u64 = id;
  // EEXIST: watched already; EPERM: a regular file, which is always ready.
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) return 0;
  if (auto old = watched_fds_.find(fd); old != watched_fds_.end()) {
    // The system drops a descriptor from the set when it is closed: this
    // number was closed while watched, and that watch is over.
    watches_.erase(old->second);
    watched_fds_.erase(old);
  }
  auto entry = std::make_shared<WatchEntry>();
  entry->id = id;
  entry->fd = fd;
  entry->trigger_bits = trigger_bits;
  entry->callback = std::move(callback);
  watches_.emplace(id, std::move(entry));
  watched_fds_.emplace(fd, id);
  return id;
}

bool ThreadMessageQueue::SetEvents(WatchId watch, short events) {
  auto found = watches_.find(watch);
  if (found == watches_.end()) return false;
  epoll_event event{};
  // EPOLL_CTL_MOD replaces the whole registration, so the trigger bits and the id have to be
  // supplied again.
  event.events = static_cast<std::uint16_t>(events) | found->second->trigger_bits;
  event.data.u64 = watch;
  return ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, found->second->fd, &event) == 0;
}

// May be called from the watch's own callback: PollAndServe holds a shared pointer to the entry,
// so erasing it here does not destroy the running function.
bool ThreadMessageQueue::Unwatch(WatchId watch) {
  auto found = watches_.find(watch);
  if (found == watches_.end()) return false;
  const int fd = found->second->fd;
  // Fails harmlessly when fd was closed first: the system has dropped it.
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  watched_fds_.erase(fd);
  watches_.erase(found);
  return true;
}

// Creates the queue on a thread's first use and enters it in the table; until then other threads
// cannot post to it. Returns null if a descriptor cannot be made, leaving nothing open, so a later
// call tries again.
std::shared_ptr<ThreadMessageQueue> CurrentQueue() {
  if (current_holder.queue) return current_holder.queue;
  int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) return nullptr;
  int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.u64 = kWakeKey;
  if (epoll_fd < 0 || ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd, &wake) != 0) {
    if (epoll_fd >= 0) ::close(epoll_fd);
    ::close(wake_fd);
    return nullptr;
  }
  auto queue = std::make_shared<ThreadMessageQueue>(GetCurrentThreadId(), wake_fd, epoll_fd);
  {
    std::lock_guard lock(Table().mutex);
    Table().queues[queue->thread_id()] = queue;
  }
  current_holder.queue = queue;
  return queue;
}

std::shared_ptr<ThreadMessageQueue> FindQueue(DWORD thread_id) {
  std::lock_guard lock(Table().mutex);
  auto it = Table().queues.find(thread_id);
  return it == Table().queues.end() ? nullptr : it->second;
}

}  // namespace queue_internal

using queue_internal::CurrentQueue;
using queue_internal::FindQueue;
using queue_internal::TakeResult;

namespace {

// Checks a GetMessage/PeekMessage window filter: null, -1 or a window of this thread.
bool ValidFilter(HWND filter) {
  if (filter == nullptr || filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    return true;
  }
  return window_registry::OwnerThread(filter) == GetCurrentThreadId();
}

}  // namespace

DWORD GetCurrentThreadId() {
  // Ids come from a process-wide counter, not from the system, and start at 1 because 0 means "no
  // owner" in the window checks.
  static std::atomic<DWORD> next_id{1};
  thread_local DWORD id = next_id.fetch_add(1);
  return id;
}

void EnsureMessageQueue() { CurrentQueue(); }

// A null hwnd posts to the calling thread, creating its queue if needed. A broadcast returns TRUE
// whatever happens to the individual windows.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == HWND_BROADCAST) {
    BroadcastToTopLevelWindows(message, wparam, lparam);
    return TRUE;
  }
  std::shared_ptr<queue_internal::ThreadMessageQueue> queue;
  if (hwnd == nullptr) {
    queue = CurrentQueue();
  } else if (DWORD owner = window_registry::OwnerThread(hwnd); owner != 0) {
    queue = FindQueue(owner);
  }
  queue_internal::PostedEntry entry;
  entry.msg.hwnd = hwnd;
  entry.msg.message = message;
  entry.msg.wParam = wparam;
  entry.msg.lParam = lparam;
  if (!queue || !queue->Post(std::move(entry))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  auto queue = FindQueue(thread_id);
  queue_internal::PostedEntry entry;
  entry.msg.message = message;
  entry.msg.wParam = wparam;
  entry.msg.lParam = lparam;
  if (!queue || !queue->Post(std::move(entry))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// On the window's own thread this is a direct call that overtakes anything posted. Across threads
// the call is queued and the sender blocks; it needs a queue of its own because the reply arrives
// through that queue's wake descriptor. Failure also gives 0, so only the last error tells it from
// a real result of 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD owner = window_registry::OwnerThread(hwnd);
  if (owner == 0 || hwnd == GetDesktopWindow()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (owner == GetCurrentThreadId()) {
    return window_registry::CallWindowProcedure(hwnd, message, wparam, lparam);
  }
  auto target = FindQueue(owner);
  auto self = CurrentQueue();
  if (!target || !self) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto call = std::make_shared<queue_internal::SentCall>();
  call->hwnd = hwnd;
  call->message = message;
  call->wparam = wparam;
  call->lparam = lparam;
  call->reply_to = self;
  if (!target->Send(call)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return self->WaitForReply(*call);
}

namespace {

TakeResult TakeMessage(MSG* msg, HWND filter, UINT filter_min, UINT filter_max, bool remove,
                       bool wait) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TakeResult::kError;
  }
  if (!ValidFilter(filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return TakeResult::kError;
  }
  auto queue = CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TakeResult::kError;
  }
  return queue->Take(msg, filter, filter_min, filter_max, remove, wait);
}

}  // namespace

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  switch (TakeMessage(msg, hwnd, filter_min, filter_max, true, true)) {
    case TakeResult::kMessage:
      return 1;
    case TakeResult::kQuit:
      return 0;
    // Cannot occur here, since Take returns kNone only when told not to wait.
    case TakeResult::kNone:
    case TakeResult::kError:
      break;
  }
  return -1;
}

// WM_QUIT counts as a message and gives TRUE, so callers must check for it themselves. An error
// gives FALSE, just like an empty queue.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  TakeResult result =
      TakeMessage(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0, false);
  return result == TakeResult::kMessage || result == TakeResult::kQuit ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

// Messages without a window, including those from PostThreadMessage, are dropped with 0, so a loop
// must handle them before dispatching.
LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  if (window_registry::OwnerThread(msg->hwnd) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return window_registry::CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Only sets the flag and code on the calling thread's queue; a second call before the quit is
// taken replaces the exit code.
void PostQuitMessage(int exit_code) {
  if (auto queue = CurrentQueue()) queue->RequestQuit(exit_code);
}

}  // namespace ovra
