// The server module: its state (main thread, shutdown event, time-out, pause,
// delayed shutdown, activity, per-user registration, init failure), the lock
// count handler and the shutdown monitor thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "com/types.h"

namespace ovra {

// An auto-reset event: Wait returns once Set was called and resets it.
class ShutdownEvent {
 public:
  void Set();
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable signalled_cv_;
  bool signalled_ = false;
};

class ServerModule {
 public:
  static constexpr DWORD kDefaultTimeoutMs = 5000;
  static constexpr DWORD kDefaultPauseMs = 1000;

  // Records the calling thread as the main thread and gives it a message queue,
  // so the monitor can post to it before its first wait.
  ServerModule();
  // Stops a monitor that is still waiting (without posting) and joins it.
  ~ServerModule();
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  DWORD MainThreadId() const { return main_thread_id_; }
  DWORD TimeoutMs() const { return timeout_ms_; }
  DWORD PauseMs() const { return pause_ms_; }
  bool DelayedShutdown() const { return delayed_shutdown_; }
  void SetDelayedShutdown(bool delayed) { delayed_shutdown_ = delayed; }
  bool Activity() const { return activity_.load(); }
  bool PerUserRegistration() const { return per_user_registration_; }
  void SetPerUserRegistration(bool per_user) { per_user_registration_ = per_user; }
  // Nothing the module makes at construction can fail here (its mutexes cannot),
  // so this is only ever set from outside, to exercise the entry point's check.
  bool InitFailed() const { return init_failed_; }
  void SetInitFailed(bool failed) { init_failed_ = failed; }

  // The module's lock and unlock: the server process reference count.
  ULONG Lock();
  ULONG Unlock();

  // Installs OnLockCountZero as the handler of the count reaching zero; the
  // destructor (or StopHandlingLockCount) takes it away again.
  void HandleLockCount();
  void StopHandlingLockCount();
  // Sets the activity flag and signals the shutdown event (with delayed
  // shutdown off, posts WM_QUIT to the main thread instead).
  void OnLockCountZero();

  // The shutdown event and its monitor. The monitor waits without time limit,
  // then closes the event and posts WM_QUIT to the main thread.
  bool CreateShutdownEvent();
  bool HasShutdownEvent() const;
  void SignalShutdownEvent();
  void CloseShutdownEvent();
  bool StartShutdownMonitor();
  // True when the monitor has finished within `timeout_ms` (or none runs).
  bool WaitForShutdownMonitor(DWORD timeout_ms);
  // Ends a monitor that is still waiting, without a quit message, and joins it.
  void StopShutdownMonitor();

 private:
  void MonitorShutdown(std::shared_ptr<ShutdownEvent> event);

  const DWORD main_thread_id_;
  DWORD timeout_ms_ = kDefaultTimeoutMs;
  DWORD pause_ms_ = kDefaultPauseMs;
  bool delayed_shutdown_ = true;
  std::atomic<bool> activity_{false};
  bool per_user_registration_ = false;
  bool init_failed_ = false;

  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable monitor_done_cv_;
  std::shared_ptr<ShutdownEvent> shutdown_event_;
  std::thread monitor_;
  std::shared_ptr<ShutdownEvent> monitor_event_;  // the event the monitor waits on
  bool monitor_done_ = true;
  bool stop_monitor_ = false;
  bool handling_lock_count_ = false;
};

}  // namespace ovra
