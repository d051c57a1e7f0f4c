// The watch thread of a backend; see watch_thread.h.
#include "components/linux_driver/session/watch_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace ovra::session {

bool WatchThread::Start(std::function<void(int stop_fd)> body) {
  if (thread_.joinable()) return false;
  if (stop_ < 0) stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) return false;
  thread_ = std::thread([body = std::move(body), fd = stop_] { body(fd); });
  return true;
}

void WatchThread::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // An eventfd write fails only when its count would overflow; it is then readable already.
    [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (stop_ >= 0) ::close(stop_);
  stop_ = -1;
}

}  // namespace ovra::session
