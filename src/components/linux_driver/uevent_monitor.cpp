// Waiting for the kernel's DRM hot-plug events; see uevent_monitor.h.
#include "components/linux_driver/uevent_monitor.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovra::linux_driver {
namespace {

// Joining only group 1 means the socket hears the kernel's own broadcast and not the copy udev
// sends on, so one hot-plug is not reported twice.
constexpr unsigned kKernelGroup = 1;  // udev's re-sent messages go to group 2
// Receive asks for this many bytes at a time. A longer datagram arrives cut off and is never acted
// on.
constexpr std::size_t kMaxDatagram = 8192;

std::string Failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

// Walks the NUL-separated fields after the header. With "change@/d\0SUBSYSTEM=drm\0HOTPLUG=1\0"
// the header ends at 9, the fields start at 10 and 24, and the walk stops at 34, the datagram's
// size. The two keys may come in either order.
bool IsDrmHotplugEvent(std::string_view datagram) {
  const std::size_t header_end = datagram.find('\0');
  // The '@' must lie before the first NUL. A header such as "libudev" has none there, and npos
  // compares greater than header_end, so it is refused too.
  if (header_end == std::string_view::npos || datagram.find('@') > header_end) return false;
  bool drm = false, hotplug = false;
  for (std::size_t at = header_end + 1; at < datagram.size();) {
    std::size_t end = datagram.find('\0', at);
    // A last field without a closing NUL runs to the end of the datagram.
    if (end == std::string_view::npos) end = datagram.size();
    const std::string_view field = datagram.substr(at, end - at);
    // The whole field is compared, so "HOTPLUG=10" does not count.
    if (field == "SUBSYSTEM=drm") drm = true;
    if (field == "HOTPLUG=1") hotplug = true;
    at = end + 1;
  }
  return drm && hotplug;
}

int OpenKernelUeventSocket(std::string& problem) {
  const int fd =
      ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) {
    problem = Failure("cannot open the kernel's uevent socket", errno);
    return -1;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelGroup;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    problem = Failure("cannot join the kernel's uevent group", errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Only an existing socket is unlinked before the bind. lstat does not follow links, so a regular
// file or a symbolic link at the path stays, and the bind then fails with the reason in `problem`.
int OpenFakeUeventSocket(const std::filesystem::path& path, std::string& problem) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave one byte for the closing NUL, which the zeroed address already holds
  // because memcpy copies the characters alone.
  if (path.native().size() >= sizeof address.sun_path) {
    problem = "the event socket's path is too long: " + path.string();
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    problem = Failure("cannot open an event socket", errno);
    return -1;
  }
  // A socket left by an earlier server is replaced; nothing else is.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    problem = Failure("cannot listen for events on " + path.string(), errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// An empty path is the sign for Start to open the kernel's socket.
std::filesystem::path FakeUeventSocketPath(const LinuxRoots& roots) {
  return roots.root == "/" ? std::filesystem::path() : roots.root / "uevents";
}

UeventMonitor::UeventMonitor(int socket, std::function<void()> on_hotplug, Log log)
    : socket_(socket),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      on_hotplug_(std::move(on_hotplug)),
      log_(std::move(log)) {
  // Without the sender's credentials no datagram of a Unix socket is believed.
  const int on = 1;
  if (wake_ < 0 || ::setsockopt(socket_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    log_(Failure("hot-plug events: not listening", errno));
    return;
  }
  // The thread starts last, when the members that Run uses are set.
  thread_ = std::thread([this] { Run(); });
}

// Signals, joins, then closes: Run polls both descriptors, so neither may be closed while it runs.
// The join also waits for a callback in progress, so the monitor must not be destroyed from
// on_hotplug.
UeventMonitor::~UeventMonitor() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (wake_ >= 0) ::close(wake_);
  if (socket_ >= 0) ::close(socket_);
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

std::unique_ptr<UeventMonitor> UeventMonitor::Start(const LinuxRoots& roots,
                                                    std::function<void()> on_hotplug, Log log) {
  std::string problem;
  const std::filesystem::path fake = FakeUeventSocketPath(roots);
  const int fd =
      fake.empty() ? OpenKernelUeventSocket(problem) : OpenFakeUeventSocket(fake, problem);
  if (fd < 0) {
    log("hot-plug events: not listening: " + problem +
        "; a hot-plug shows up after 'ovractl notify device-change'");
    return nullptr;
  }
  auto monitor = std::make_unique<UeventMonitor>(fd, std::move(on_hotplug), std::move(log));
  // Setting this after the thread has started is no race, as only the destructor reads it.
  monitor->socket_path_ = fake;
  return monitor;
}

// True means the loop may go on, even when there is nothing to act on: the flags then stay false.
bool UeventMonitor::Receive(std::string& datagram, bool& trusted, bool& dropped, int& error) {
  // The previous call shrank the string to its datagram, so it is grown again each time.
  datagram.resize(kMaxDatagram);
  iovec part{datagram.data(), datagram.size()};
  sockaddr_storage sender{};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  trusted = dropped = false;
  const ssize_t n = ::recvmsg(socket_, &message, MSG_DONTWAIT);
  if (n < 0) {
    error = errno;
    if (error == ENOBUFS) dropped = true;  // the kernel dropped events: one of them may be ours
    datagram.clear();
    // These errors are passing ones; any other ends the listening thread.
    return error == EAGAIN || error == EINTR || error == ENOBUFS;
  }
  datagram.resize(static_cast<std::size_t>(n));
  // A truncated datagram may lack the fields looked for, so it is skipped with its sender
  // unchecked.
  if ((message.msg_flags & MSG_TRUNC) != 0) return true;
  if (message.msg_namelen >= sizeof(sockaddr_nl) && sender.ss_family == AF_NETLINK) {
    // Only the kernel itself sends from port 0.
    trusted = reinterpret_cast<const sockaddr_nl*>(&sender)->nl_pid == 0;
    return true;
  }
  // On a Unix socket the kernel attaches the sender's credentials as a control message; without
  // one the datagram is ignored.
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
    ucred credentials;
    std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
    trusted = credentials.uid == ::getuid() || credentials.uid == 0;
  }
  return true;
}

void UeventMonitor::Run() {
  pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
  std::string datagram;
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log_(Failure("hot-plug events: stopped listening", errno));
      return;
    }
    // Looked at before the event socket, so a shutdown is not held up by queued events.
    if (waits[1].revents != 0) return;
    // An error (POLLERR) is read below: ENOBUFS only says events were dropped.
    if ((waits[0].revents & (POLLHUP | POLLNVAL)) != 0) {
      log_("hot-plug events: stopped listening: the event socket was closed");
      return;
    }
    bool trusted = false, dropped = false;
    int error = 0;
    if (!Receive(datagram, trusted, dropped, error)) {
      log_(Failure("hot-plug events: stopped listening", error));
      return;
    }
    // After a drop there is no datagram to examine, so the callback runs on the chance that a
    // display event was lost.
    if (dropped || (trusted && IsDrmHotplugEvent(datagram))) on_hotplug_();
  }
}

}  // namespace ovra::linux_driver
