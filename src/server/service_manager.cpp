// The server under a service manager; see service_manager.h.
#include "server/service_manager.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ovra {
namespace {

// libsystemd, loaded only when a service manager runs the server: a start
// through the registry store loads no library more (it and the seven it
// brings would be a third of a cold start).
struct Systemd {
  decltype(&sd_listen_fds) listen_fds = nullptr;
  decltype(&sd_notify) notify = nullptr;
};

const Systemd& LoadSystemd() {
  static const Systemd loaded = [] {
    Systemd api;
    void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "ovraSDK: a service manager runs the server, but %s\n", dlerror());
      return api;
    }
    api.listen_fds = reinterpret_cast<decltype(&sd_listen_fds)>(dlsym(library, "sd_listen_fds"));
    api.notify = reinterpret_cast<decltype(&sd_notify)>(dlsym(library, "sd_notify"));
    return api;
  }();
  return loaded;
}

void Notify(const char* message) {
  if (std::getenv("NOTIFY_SOCKET") == nullptr) return;
  if (const Systemd& systemd = LoadSystemd(); systemd.notify) systemd.notify(0, message);
}

}  // namespace

int TakeListeningSocket() {
  if (std::getenv("LISTEN_FDS") == nullptr) return -1;
  const Systemd& systemd = LoadSystemd();
  if (systemd.listen_fds == nullptr) return -1;
  // sd_listen_fds checks LISTEN_PID against this process, sets close-on-exec
  // and, asked to, removes the variables.
  const int count = systemd.listen_fds(1);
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
  const std::string message =
      std::string("READY=1\nSTATUS=") + status + "\nMAINPID=" + std::to_string(::getpid());
  Notify(message.c_str());
}

void NotifyServiceStopping() { Notify("STOPPING=1\nSTATUS=Shutting down"); }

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
