// Shared by the message loop tests: a watchdog for tests that wait, a window that
// records the messages it gets, and a fixture that leaves the thread's queue and
// window table as it found them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/event_loop.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "support/watchdog.h"

namespace ovra::test {

using ::ovra::testing::Watchdog;

struct RecordedMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  DWORD thread_id = 0;
};

// Collects messages from procedures that may run on any thread.
class MessageLog {
 public:
  void Add(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard lock(mutex_);
    entries_.push_back({hwnd, message, wparam, lparam, GetCurrentThreadId()});
  }
  std::vector<RecordedMessage> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // The ids of the recorded messages, optionally only those at or above `from`.
  std::vector<UINT> Messages(UINT from = 0) const {
    std::vector<UINT> ids;
    for (const auto& entry : Entries()) {
      if (entry.message >= from) ids.push_back(entry.message);
    }
    return ids;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedMessage> entries_;
};

// A procedure that records every message and answers `result` (DefWindowProc for
// WM_CLOSE and WM_PAINT, so those keep their meaning).
inline WindowProcedure RecordingProcedure(std::shared_ptr<MessageLog> log, LRESULT result = 0) {
  return [log, result](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    log->Add(hwnd, message, wparam, lparam);
    if (message == WM_CLOSE || message == WM_PAINT) {
      return DefWindowProc(hwnd, message, wparam, lparam);
    }
    return result;
  };
}

inline void DrainQueue() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Dispatches everything that is ready without waiting.
inline void PumpPending() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessage(&msg);
  }
}

// Destroys its window when the scope ends: for procedures that capture locals by
// reference, which must not outlive them.
class ScopedWindow {
 public:
  explicit ScopedWindow(HWND hwnd) : hwnd_(hwnd) {}
  ~ScopedWindow() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  operator HWND() const { return hwnd_; }

 private:
  HWND hwnd_;
};

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureMessageQueue();
    DrainQueue();
  }
  void TearDown() override {
    for (HWND hwnd : windows_) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    DrainQueue();
  }

  // A top-level window (or a child, when parent is given and style has WS_CHILD)
  // recording into log; destroyed at the end of the test.
  HWND MakeWindow(std::shared_ptr<MessageLog> log, DWORD style = WS_POPUP, HWND parent = nullptr,
                  int id = 0) {
    WindowCreateParams params;
    params.class_name = "TestWindow";
    params.style = style;
    params.parent = parent;
    params.id = id;
    params.procedure = RecordingProcedure(std::move(log));
    return Track(CreateWindow(params));
  }

  HWND Track(HWND hwnd) {
    if (hwnd != nullptr) windows_.push_back(hwnd);
    return hwnd;
  }

 private:
  std::vector<HWND> windows_;
};

}  // namespace ovra::test
