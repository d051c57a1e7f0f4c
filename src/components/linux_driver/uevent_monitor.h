// The kernel's hot-plug events: a DRM uevent carrying HOTPLUG=1 says a
// connector's status may have changed. The monitor waits for them on a thread
// of its own and calls back for each one, so the server can re-read the
// connected displays. Where no event socket can be had (a container without
// netlink) it says why once and listens to nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "components/linux_driver/linux_roots.h"

namespace ovra::linux_driver {

// A datagram of the kernel's uevent format ("change@/devices/...\0KEY=value\0...")
// for the "drm" subsystem with HOTPLUG=1. udev's own messages ("libudev" ...) are not.
bool IsDrmHotplugEvent(std::string_view datagram);

// The kernel's uevent socket (NETLINK_KOBJECT_UEVENT, the kernel's group);
// -1 with `problem` set when it cannot be had.
int OpenKernelUeventSocket(std::string& problem);

// A fake tree has no kernel: its events come to a datagram socket bound at
// `path`, from processes of this user only. -1 with `problem` set on failure.
int OpenFakeUeventSocket(const std::filesystem::path& path, std::string& problem);

// Where the events of these roots come from: the kernel's socket for "/",
// else `uevents` at the root of the fake tree.
std::filesystem::path FakeUeventSocketPath(const LinuxRoots& roots);

class UeventMonitor {
 public:
  using Log = std::function<void(const std::string& line)>;

  // Takes `socket` (a netlink or Unix datagram socket) and calls `on_hotplug`
  // on its own thread for each DRM hot-plug event, and once for events the
  // kernel dropped. A socket that fails is logged and the thread ends.
  UeventMonitor(int socket, std::function<void()> on_hotplug, Log log);
  // Stops the thread and closes the socket (and removes a fake tree's).
  ~UeventMonitor();
  UeventMonitor(const UeventMonitor&) = delete;
  UeventMonitor& operator=(const UeventMonitor&) = delete;

  // A monitor for the roots' event source; nullptr (and the reason logged)
  // when there is none.
  static std::unique_ptr<UeventMonitor> Start(const LinuxRoots& roots,
                                              std::function<void()> on_hotplug, Log log);

 private:
  void Run();
  // The next datagram, if it came from the kernel (or, on a Unix socket, from
  // this user). False when the socket failed, with `error` set.
  bool Receive(std::string& datagram, bool& trusted, bool& dropped, int& error);

  int socket_ = -1;
  std::filesystem::path socket_path_;  // a fake tree's socket, removed at the end
  int wake_ = -1;                      // an eventfd the destructor signals
  std::function<void()> on_hotplug_;
  Log log_;
  std::thread thread_;
};

}  // namespace ovra::linux_driver
