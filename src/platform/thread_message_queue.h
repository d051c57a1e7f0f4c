// Internal to the platform layer: one thread's message queue. Any thread may post
// or send to it; only its owner thread takes messages, serves sent calls and runs
// watched-descriptor callbacks. The owner waits in one epoll set holding an
// eventfd that wakes it and every watched descriptor, so a wait costs what is
// ready, not what is watched.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/event_loop.h"
#include "platform/message_queue.h"

namespace ovra::queue_internal {

class ThreadMessageQueue;

// A message sent from another thread, waiting for the owner to run the procedure.
struct SentCall {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<ThreadMessageQueue> reply_to;
};

struct PostedEntry {
  MSG msg{};
  std::function<void()> task;  // set for posted tasks, which are run, not returned
};

enum class TakeResult { kMessage, kQuit, kNone, kError };

class ThreadMessageQueue {
 public:
  // Takes both descriptors; wake_fd is already in the epoll set under key 0.
  ThreadMessageQueue(DWORD thread_id, int wake_fd, int epoll_fd);
  ~ThreadMessageQueue();
  ThreadMessageQueue(const ThreadMessageQueue&) = delete;
  ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

  DWORD thread_id() const { return thread_id_; }

  // Any thread. False once the owner thread has ended.
  bool Post(PostedEntry entry);
  bool Send(std::shared_ptr<SentCall> call);
  void Wake();
  // Drops queued messages addressed to these windows.
  void PurgeWindows(const std::vector<HWND>& handles);
  // The owner thread is ending: pending sent calls complete with 0, posts fail.
  void Close();

  // Owner thread only.
  void RequestQuit(int exit_code);
  TakeResult Take(MSG* msg, HWND filter, UINT filter_min, UINT filter_max, bool remove, bool wait);
  LRESULT WaitForReply(const SentCall& call);
  // 0 when the system will not watch fd (a regular file, or one watched already).
  WatchId Watch(int fd, short events, FileDescriptorCallback callback, WatchTrigger trigger);
  bool SetEvents(WatchId watch, short events);
  bool Unwatch(WatchId watch);
  // Waits up to timeout_ms for watched descriptors and runs the callbacks of
  // the ready ones, serving sent calls too; false on a failed wait.
  bool ServeDescriptors(int timeout_ms);

 private:
  struct WatchEntry {
    WatchId id = 0;
    int fd = -1;
    std::uint32_t trigger_bits = 0;  // EPOLLET or 0, kept by SetEvents
    FileDescriptorCallback callback;
  };

  void ServeSentCalls();
  bool TakePosted(PostedEntry* out, HWND filter, UINT filter_min, UINT filter_max, bool remove);
  // Waits in the epoll set and runs the callbacks of the ready watches: 1 when
  // a callback ran, 0 when none did, -1 when the wait failed. Without
  // include_wake a readable wake descriptor is left as it is, for the next
  // wait that includes it.
  int PollAndServe(int timeout_ms, bool include_wake);
  void DrainWake();

  const DWORD thread_id_;
  const int wake_fd_;
  const int epoll_fd_;

  std::mutex mutex_;  // guards the members below up to the owner-only ones
  std::deque<PostedEntry> posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  bool quit_pending_ = false;
  int quit_code_ = 0;
  bool closed_ = false;

  // Owner thread only. Watch ids are the epoll keys and are never reused, so
  // an event fetched for a watch removed since finds nothing.
  std::unordered_map<WatchId, std::shared_ptr<WatchEntry>> watches_;
  std::unordered_map<int, WatchId> watched_fds_;
  WatchId next_watch_id_ = 1;
  int callback_depth_ = 0;
  bool just_served_ = false;  // the last wait ran callbacks: skip the next look
};

// The calling thread's queue, created on first use; null only when the system
// refused the wake descriptor.
std::shared_ptr<ThreadMessageQueue> CurrentQueue();
std::shared_ptr<ThreadMessageQueue> FindQueue(DWORD thread_id);

}  // namespace ovra::queue_internal
