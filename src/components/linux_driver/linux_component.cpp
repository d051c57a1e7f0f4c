// The Linux Driver Interface Component as an in-process server: a shared
// library exporting DllGetClassObject, whose objects forward the two driver
// calls to one Linux driver per process, and which tells the host of the
// kernel's hot-plug events and the display server's output changes. Its log
// lines go to standard error, which the server writes to its log file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "com/internal_dispatch.h"
#include "com/object.h"
#include "com/status_log.h"
#include "components/kit/driver_factory.h"
#include "components/kit/host_broadcast.h"
#include "components/linux_driver/linux_driver.h"
#include "components/linux_driver/session/session_chooser.h"
#include "components/linux_driver/uevent_monitor.h"
#include "driver_abi/driver_interface.h"

namespace ovra {
namespace {

// Which display server the writes go to, and why: said once in the log and
// in every `ovractl status`.
std::string& SessionReason() {
  static std::string reason;
  return reason;
}

// A fake kernel tree stands for another machine: its tests never reach the
// desktop they run on unless OVRA_SESSION_BACKEND asks for it.
session::SessionChoice ChooseSession() {
  const char* wanted = std::getenv("OVRA_SESSION_BACKEND");
  if (linux_driver::LinuxRootsFromEnvironment().root != "/" && !(wanted && *wanted))
    return {nullptr, "none: a fake kernel tree (OVRA_LINUX_ROOT) without OVRA_SESSION_BACKEND"};
  return session::ChooseSessionBackend();
}

linux_driver::LinuxDriver* Driver() {
  static std::once_flag once;
  static std::unique_ptr<linux_driver::LinuxDriver> driver;
  // Made after the driver, so it stops before the driver goes at exit.
  static std::unique_ptr<linux_driver::UeventMonitor> monitor;
  std::call_once(once, [] {
    // The component's own copy of the runtime has no status window to log to.
    SetStatusLogSink([](std::string_view line) {
      std::fprintf(stderr, "ovra %.*s\n", static_cast<int>(line.size()), line.data());
      std::fflush(stderr);
    });
    std::string warning;
    driver = linux_driver::LinuxDriver::CreateFromEnvironment(&warning);
    if (!warning.empty()) LogStatus("linux driver: " + warning);
    session::SessionChoice choice = ChooseSession();
    SessionReason() = choice.reason;
    LogStatus("linux driver: session: " + choice.reason);
    if (choice.backend) {
      // The display server's changes reach the server's caches as a device change, as a hot-plug
      // does.
      choice.backend->WatchChanges([] { kit::PostHostBroadcast(SystemBroadcast::kDeviceChange); });
      driver->SetSession(std::move(choice.backend));
    }
    // Reads go to the kernel every time, so the monitors' capability replies, the
    // kept connector paths and root folder and the server's caches are all a hot-plug changes.
    monitor = linux_driver::UeventMonitor::Start(
        linux_driver::LinuxRootsFromEnvironment(),
        [d = driver.get()] {
          d->Hotplugged();
          kit::PostHostBroadcast(SystemBroadcast::kDeviceChange);
        },
        [](const std::string& line) { LogStatus("linux driver: " + line); });
  });
  return driver.get();
}

class CLinuxDriverComponent
    : public ComObject<CLinuxDriverComponent, InternalDispatchImpl<IDriverInterface>> {
 public:
  HRESULT Read(ULONG operation, ULONG size, BYTE* record) override {
    return Driver()->Read(operation, size, record);
  }
  HRESULT Write(ULONG operation, ULONG size, BYTE* record) override {
    return Driver()->Write(operation, size, record);
  }
};

bool DriverReady() { return Driver() != nullptr; }
using CLinuxDriverFactory = CComponentFactory<CLinuxDriverComponent, &DriverReady>;

}  // namespace
}  // namespace ovra

extern "C" __attribute__((visibility("default"))) ovra::HRESULT DllGetClassObject(
    const ovra::CLSID* clsid, const ovra::IID* iid, void** out) {
  return ovra::GetDriverClassObject<ovra::CLinuxDriverFactory>(clsid, iid, out);
}

// What `ovractl status` shows in place of a machine profile: the kernel's
// trees, and on a line of its own the display server the writes go to.
extern "C" __attribute__((visibility("default"))) const char* OvraDescribeSource() {
  static const std::string text = [] {
    ovra::Driver();
    return ovra::linux_driver::DescribeRoots(ovra::linux_driver::LinuxRootsFromEnvironment()) +
           "\nsession: " + ovra::SessionReason();
  }();
  return text.c_str();
}
