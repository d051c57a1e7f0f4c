// The message loop and the event-loop extensions of the thread's queue: watched
// file descriptors and posted tasks.
#include "platform/event_loop.h"

#include "com/hresult.h"
#include "platform/thread_message_queue.h"

namespace ovra {

// Runs the calling thread's messages until quit or failure, and exposes its queue's extra sources,
// watched descriptors and posted tasks. The watch functions act on the calling thread's own queue,
// created on first use, so a watch id means nothing on another thread. PostTask alone looks up a
// queue by thread id and can cross threads. Each wrapper turns a refused argument or a missing
// queue into a last error code plus 0 or FALSE.
int RunMessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // GetMessage gives 0 only for WM_QUIT, whose wParam carries the exit code; PostQuitMessage(3)
  // makes this return 3.
  return got == 0 ? static_cast<int>(msg.wParam) : -1;
}

WatchId WatchFileDescriptor(int fd, short events, FileDescriptorCallback callback,
                            WatchTrigger trigger) {
  if (fd < 0 || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto queue = queue_internal::CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const WatchId watch = queue->Watch(fd, events, std::move(callback), trigger);
  if (watch == 0) SetLastError(ERROR_INVALID_PARAMETER);
  return watch;
}

BOOL SetWatchedEvents(WatchId watch, short events) {
  auto queue = queue_internal::CurrentQueue();
  if (!queue || !queue->SetEvents(watch, events)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL UnwatchFileDescriptor(WatchId watch) {
  auto queue = queue_internal::CurrentQueue();
  if (!queue || !queue->Unwatch(watch)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL ServeWatchedDescriptors(int timeout_ms) {
  auto queue = queue_internal::CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return queue->ServeDescriptors(timeout_ms) ? TRUE : FALSE;
}

BOOL PostTask(DWORD thread_id, std::function<void()> task) {
  if (!task) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto queue = queue_internal::FindQueue(thread_id);
  queue_internal::PostedEntry entry;
  entry.task = std::move(task);
  // Post still refuses if the thread closed its queue after the lookup.
  if (!queue || !queue->Post(std::move(entry))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

}  // namespace ovra
