// The server process reference count.
#include "com/server_process.h"

#include <atomic>
#include <mutex>

namespace ovra {
namespace {

// The count is an atomic changed without a lock, while the handler sits behind a mutex; the
// release that reaches zero copies the handler under that mutex and then runs it.
std::atomic<ULONG> g_server_references{0};

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

ULONG CoAddRefServerProcess() { return g_server_references.fetch_add(1) + 1; }

ULONG CoReleaseServerProcess() {
  ULONG left = g_server_references.fetch_sub(1) - 1;
  if (left == 0) {
    // Called from a copy once the mutex is free, so a handler that installs another one does not
    // deadlock.
    std::function<void()> handler;
    {
      std::lock_guard lock(HandlerMutex());
      handler = Handler();
    }
    if (handler) handler();
  }
  return left;
}

ULONG ServerProcessReferenceCount() { return g_server_references.load(); }

void SetServerProcessReleasedHandler(std::function<void()> handler) {
  std::lock_guard lock(HandlerMutex());
  Handler() = std::move(handler);
}

}  // namespace ovra
