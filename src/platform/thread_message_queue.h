// Internal to the platform layer: one thread's message queue. Any thread may post
// or send to it; only its owner thread takes messages, serves sent calls and runs
// watched-descriptor callbacks. An eventfd wakes the owner from poll(2).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
  ThreadMessageQueue(DWORD thread_id, int wake_fd);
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
  TakeResult Take(MSG* msg, HWND filter, UINT filter_min, UINT filter_max, bool remove,
                  bool wait);
  LRESULT WaitForReply(const SentCall& call);
  WatchId Watch(int fd, short events, FileDescriptorCallback callback);
  bool SetEvents(WatchId watch, short events);
  bool Unwatch(WatchId watch);

 private:
  struct WatchEntry {
    WatchId id = 0;
    int fd = -1;
    short events = 0;
    bool active = true;
    FileDescriptorCallback callback;
  };

  void ServeSentCalls();
  bool TakePosted(PostedEntry* out, HWND filter, UINT filter_min, UINT filter_max,
                  bool remove);
  // Polls the watches (and the wake descriptor when include_wake) and runs the
  // callbacks of those that are ready; true when a callback ran.
  bool PollAndServe(int timeout_ms, bool include_wake);
  // The poll set is kept between turns and rebuilt only after a watch changed.
  void RebuildPollSet();
  void DrainWake();

  const DWORD thread_id_;
  const int wake_fd_;

  std::mutex mutex_;  // guards the members below up to the owner-only ones
  std::deque<PostedEntry> posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  bool quit_pending_ = false;
  int quit_code_ = 0;
  bool closed_ = false;

  // Owner thread only.
  std::vector<std::shared_ptr<WatchEntry>> watches_;
  WatchId next_watch_id_ = 1;
  int callback_depth_ = 0;
  std::vector<pollfd> poll_set_;  // the wake descriptor, then one entry per watch
  std::vector<std::shared_ptr<WatchEntry>> polled_;
  bool poll_set_dirty_ = true;
  bool just_served_ = false;  // the last wait ran callbacks: skip the next look
};

// The calling thread's queue, created on first use; null only when the system
// refused the wake descriptor.
std::shared_ptr<ThreadMessageQueue> CurrentQueue();
std::shared_ptr<ThreadMessageQueue> FindQueue(DWORD thread_id);

}  // namespace ovra::queue_internal
