// The server under a service manager (a systemd user unit): the listening
// socket it passes (socket activation), readiness and stopping told through
// its notification socket, SIGTERM taken as the shutdown command, and the log
// on standard error, which the manager keeps (the journal).
#pragma once

#include <functional>

#include "platform/event_loop.h"

namespace ovra {

// The listening socket the service manager passed (LISTEN_FDS, for this
// process), or -1. libsystemd is loaded only when the variable is set. Takes the variables away, so
// nothing the server starts sees them, and makes the descriptor close-on-exec. Call first thing.
int TakeListeningSocket();

// True when a service manager runs the server: it passed a socket, or set
// JOURNAL_STREAM or INVOCATION_ID. The log then goes to standard error.
bool RunByServiceManager(bool passed_socket);

// Tells the manager (NOTIFY_SOCKET) that the server serves, with a status
// line, or that it is ending. Nothing when no manager listens.
void NotifyServiceReady(const char* status);
void NotifyServiceStopping();

// SIGTERM, while one lives, is blocked on every thread started after it and
// read from a descriptor the calling thread's message loop watches, which
// calls on_terminate there; the loop then ends as for the shutdown command.
// Create it before any thread the server starts.
class TerminationWatch {
 public:
  TerminationWatch();
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

  // Starts watching; false when the signal descriptor cannot be had (SIGTERM
  // then still ends the process at once, as without a watch).
  bool Watch(std::function<void()> on_terminate);

 private:
  int fd_ = -1;
  WatchId watch_ = 0;
  bool blocked_ = false;
  std::function<void()> on_terminate_;
};

}  // namespace ovra
