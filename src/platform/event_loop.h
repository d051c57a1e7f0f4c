// The thread's event loop: the message loop itself, file descriptors watched
// together with the message queue, and tasks posted to a thread to run there.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>

#include "platform/message_queue.h"

namespace ovra {

// GetMessage / TranslateMessage / DispatchMessage until GetMessage returns 0 or
// less. Returns the WM_QUIT exit code, or -1 when GetMessage failed.
int RunMessageLoop();

using WatchId = std::uint64_t;
// revents as poll(2) reports them.
using FileDescriptorCallback = std::function<void(int fd, short revents)>;

// kLevel: the callback runs after every wait while the descriptor is ready.
// kEdge: once each time it becomes ready (more data arrives, room opens up);
// the owner reads until the system says EAGAIN, or remembers that it did not.
enum class WatchTrigger { kLevel, kEdge };

// Watches fd for the poll(2) events given (POLLIN, POLLOUT, ...) on the calling
// thread's queue. The callback runs on this thread from inside GetMessage or
// PeekMessage, between messages, one callback at a time: while one runs, nested
// message loops do not run others. POLLHUP and POLLERR are reported as well.
// Unwatch a descriptor before closing it: one closed while watched goes quiet
// (the system drops it), and its number may be watched again. Returns 0 with
// ERROR_INVALID_PARAMETER for a negative fd, an empty callback, a descriptor
// watched already, or one that cannot be waited on (a regular file).
WatchId WatchFileDescriptor(int fd, short events, FileDescriptorCallback callback,
                            WatchTrigger trigger = WatchTrigger::kLevel);
// Changes the events of a watch of the calling thread; its trigger stays.
BOOL SetWatchedEvents(WatchId watch, short events);
// Removes a watch of the calling thread; safe from inside its own callback. FALSE
// with ERROR_INVALID_HANDLE for an unknown watch.
BOOL UnwatchFileDescriptor(WatchId watch);

// Waits up to timeout_ms (-1: for ever) for watched descriptors of the calling
// thread and runs the callbacks of the ready ones; messages sent to the thread
// are served, posted ones stay queued. For loops that take no messages. FALSE
// when the wait failed.
BOOL ServeWatchedDescriptors(int timeout_ms);

// Runs the task on the thread, from inside its GetMessage or PeekMessage, in order
// with the messages posted to it. Callable from any thread. FALSE with
// ERROR_INVALID_THREAD_ID when the thread has no queue; the task is then not run.
BOOL PostTask(DWORD thread_id, std::function<void()> task);

}  // namespace ovra
