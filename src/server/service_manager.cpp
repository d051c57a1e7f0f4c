// The server under a service manager; see service_manager.h.
#include "server/service_manager.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ovra {

int TakeListeningSocket() {
  // sd_listen_fds checks LISTEN_PID against this process, sets close-on-exec
  // and, asked to, removes the variables.
  const int count = sd_listen_fds(1);
  if (count < 1) return -1;
  // One socket is served; more would be a unit that is not ours.
  for (int fd = SD_LISTEN_FDS_START + 1; fd < SD_LISTEN_FDS_START + count; ++fd) ::close(fd);
  return SD_LISTEN_FDS_START;
}

bool RunByServiceManager(bool passed_socket) {
  return passed_socket || std::getenv("JOURNAL_STREAM") != nullptr ||
         std::getenv("INVOCATION_ID") != nullptr;
}

void NotifyServiceReady(const char* status) {
  const std::string message = std::string("READY=1\nSTATUS=") + status + "\nMAINPID=" +
                              std::to_string(::getpid());
  sd_notify(0, message.c_str());
}

void NotifyServiceStopping() { sd_notify(0, "STOPPING=1\nSTATUS=Shutting down"); }

TerminationWatch::TerminationWatch() {
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigset_t before;
  blocked_ = pthread_sigmask(SIG_BLOCK, &terminate, &before) == 0 && !sigismember(&before, SIGTERM);
  fd_ = signalfd(-1, &terminate, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0 && blocked_) {
    pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    blocked_ = false;
  }
}

TerminationWatch::~TerminationWatch() {
  if (watch_) UnwatchFileDescriptor(watch_);
  if (fd_ >= 0) ::close(fd_);
  if (blocked_) {
    // A SIGTERM that came after the loop ended is taken here, not acted on
    // once unblocked: the server is ending anyway.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    const timespec none{0, 0};
    while (sigtimedwait(&terminate, nullptr, &none) == SIGTERM) {
    }
    pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
  }
}

bool TerminationWatch::Watch(std::function<void()> on_terminate) {
  if (fd_ < 0 || watch_) return false;
  on_terminate_ = std::move(on_terminate);
  watch_ = WatchFileDescriptor(fd_, POLLIN, [this](int fd, short) {
    signalfd_siginfo info{};
    bool terminated = false;
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) terminated = true;
    if (terminated && on_terminate_) on_terminate_();
  });
  return watch_ != 0;
}

}  // namespace ovra
