// The thread of a backend that waits for the display server's events until
// the backend goes: the body polls its connection beside the stop descriptor
// it is given, which becomes readable when the thread is to end.
#pragma once

#include <functional>
#include <thread>

namespace ovra::session {

class WatchThread {
 public:
  WatchThread() = default;
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;
  ~WatchThread() { Stop(); }

  // Runs `body(stop_fd)` on a thread of its own; false when one runs already
  // or no stop descriptor could be made.
  bool Start(std::function<void(int stop_fd)> body);
  bool running() const { return thread_.joinable(); }
  // Tells the body to end and waits for it. A backend calls it first in its
  // destructor, before what the body uses goes.
  void Stop();

 private:
  int stop_ = -1;
  std::thread thread_;
};

}  // namespace ovra::session
