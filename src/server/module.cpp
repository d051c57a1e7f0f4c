// Module state, lock count handling and the shutdown monitor thread.
#include "server/module.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "com/server_process.h"
#include "platform/message_queue.h"

namespace ovra {

// Turns the fall of the lock count to zero into a WM_QUIT on the main thread, either directly or,
// with delayed shutdown, through an event that wakes the monitor thread. CreateShutdownEvent has
// to come before StartShutdownMonitor. The module's mutex guards the event pointers, the thread
// and the flags, and is not held while waiting for the event, signalling it or joining the thread.
void ShutdownEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  signalled_cv_.notify_all();
}

void ShutdownEvent::Wait() {
  std::unique_lock lock(mutex_);
  signalled_cv_.wait(lock, [this] { return signalled_; });
  // Reset under the same lock, so a Set made before the wait is kept, and several Sets before it
  // count as one.
  signalled_ = false;
}

ServerModule::ServerModule() : main_thread_id_(GetCurrentThreadId()) { EnsureMessageQueue(); }

ServerModule::~ServerModule() {
  // The installed handler captures this, so it must be gone before the module is.
  StopHandlingLockCount();
  StopShutdownMonitor();
}

ULONG ServerModule::Lock() { return CoAddRefServerProcess(); }
ULONG ServerModule::Unlock() { return CoReleaseServerProcess(); }

void ServerModule::HandleLockCount() {
  {
    std::lock_guard lock(mutex_);
    handling_lock_count_ = true;
  }
  SetServerProcessReleasedHandler([this] { OnLockCountZero(); });
}

void ServerModule::StopHandlingLockCount() {
  bool was_handling = false;
  {
    std::lock_guard lock(mutex_);
    // The exchange lets only the stop that finds the flag set clear the handler; a module that
    // installed none leaves it alone.
    was_handling = std::exchange(handling_lock_count_, false);
  }
  if (was_handling) SetServerProcessReleasedHandler(nullptr);
}

void ServerModule::OnLockCountZero() {
  activity_.store(true);
  if (delayed_shutdown_) {
    SignalShutdownEvent();
  } else {
    PostThreadMessage(main_thread_id_, WM_QUIT, 0, 0);
  }
}

bool ServerModule::CreateShutdownEvent() {
  std::lock_guard lock(mutex_);
  shutdown_event_ = std::make_shared<ShutdownEvent>();
  return true;
}

bool ServerModule::HasShutdownEvent() const {
  std::lock_guard lock(mutex_);
  return shutdown_event_ != nullptr;
}

void ServerModule::SignalShutdownEvent() {
  std::shared_ptr<ShutdownEvent> event;
  {
    std::lock_guard lock(mutex_);
    event = shutdown_event_;
  }
  // Once the monitor has closed the event there is nobody left to wake.
  if (event) event->Set();
}

void ServerModule::CloseShutdownEvent() {
  std::lock_guard lock(mutex_);
  shutdown_event_.reset();
}

bool ServerModule::StartShutdownMonitor() {
  std::lock_guard lock(mutex_);
  if (!shutdown_event_ || monitor_.joinable()) return false;
  monitor_done_ = false;
  stop_monitor_ = false;
  // A second reference, because CloseShutdownEvent drops shutdown_event_ while the monitor may
  // still be waiting on it.
  monitor_event_ = shutdown_event_;
  try {
    monitor_ = std::thread(&ServerModule::MonitorShutdown, this, shutdown_event_);
  } catch (const std::system_error&) {
    monitor_done_ = true;
    return false;
  }
  return true;
}

void ServerModule::MonitorShutdown(std::shared_ptr<ShutdownEvent> event) {
  // The time-out is not used by this wait.
  event->Wait();
  bool stop = false;
  {
    std::lock_guard lock(mutex_);
    // CreateShutdownEvent may have put a new event in place by now; only the one waited on is
    // closed.
    if (shutdown_event_ == event) shutdown_event_.reset();
    stop = stop_monitor_;
  }
  event.reset();
  if (!stop) PostThreadMessage(main_thread_id_, WM_QUIT, 0, 0);
  {
    std::lock_guard lock(mutex_);
    monitor_done_ = true;
  }
  monitor_done_cv_.notify_all();
}

bool ServerModule::WaitForShutdownMonitor(DWORD timeout_ms) {
  std::unique_lock lock(mutex_);
  bool done = monitor_done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                        [this] { return monitor_done_; });
  if (done && monitor_.joinable()) {
    monitor_event_.reset();
    // Moved out under the lock, so no other caller can join it too, then joined without the lock.
    std::thread finished = std::move(monitor_);
    lock.unlock();
    finished.join();
  }
  return done;
}

void ServerModule::StopShutdownMonitor() {
  std::shared_ptr<ShutdownEvent> event;
  std::thread monitor;
  {
    std::lock_guard lock(mutex_);
    if (!monitor_.joinable()) return;
    // Set before the event is signalled, so the woken monitor sees it and posts no WM_QUIT.
    stop_monitor_ = true;
    event = monitor_event_;
    monitor = std::move(monitor_);
  }
  if (event) event->Set();
  monitor.join();
  std::lock_guard lock(mutex_);
  monitor_event_.reset();
}

}  // namespace ovra
