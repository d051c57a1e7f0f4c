// One MCCS VCP get through the objects (MCCS.Get of the current brightness,
// against the real server with the Linux driver component on a copy of the
// fake laptop tree) beside the DDC/CI minimum for one VCP get: the request
// written, the monitor's 40 ms reply wait, the reply read, through a Linux
// driver in this process on the same tree. The tree's monitor takes 1 ms per
// transfer, about what 6 and 11 bytes take at the bus's 100 kHz. Each get
// follows a pause longer than the 50 ms a host leaves between its messages,
// so neither side waits on the one before. A get after a hot-plug reads the
// whole capability string again and is reported beside them.
//
//   ddc_getvcp_bench [--quick] [--count GETS]   (default 30; --quick 8)
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench_support.h"
#include "com/le.h"
#include "components/linux_driver/linux_driver.h"
#include "driver_abi/data_channel_records.h"
#include "driver_abi/ddc_ci.h"
#include "driver_abi/operations.h"

extern char** environ;

namespace ovra::bench {
namespace {

constexpr ULONG kMonitor = 0x00030A01;  // card0-DP-1 of the laptop tree, its monitor on i2c-4
constexpr double kGoalRatio = 1.3;
constexpr std::chrono::milliseconds kPause{60};

// The server with the arguments; its exit status, or -1.
int RunServer(std::vector<std::string> args) {
  std::string program = ServerExecutable();
  std::vector<char*> argv = {program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A hot-plug on the fake tree's event socket, as the kernel would send it.
bool SendHotplug(const std::filesystem::path& root) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (root / "uevents").string();
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  static constexpr char kEvent[] = "change@/devices/drm/card0\0SUBSYSTEM=drm\0HOTPLUG=1";
  const bool sent =
      ::sendto(fd, kEvent, sizeof kEvent, 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address) == static_cast<ssize_t>(sizeof kEvent);
  ::close(fd);
  return sent;
}

I2CTransferRecord DdcRecord(std::initializer_list<BYTE> write, ULONG read) {
  I2CTransferRecord r{};
  r.display_id = kMonitor;
  r.address = ddc::kMonitorAddress;
  r.sub_address = ddc::kHostAddress;
  r.flags = kI2CFlagsIndexed;
  r.write_count = static_cast<ULONG>(write.size());
  r.read_count = read;
  std::copy(write.begin(), write.end(), r.data.bytes);
  return r;
}

// Get VCP 0x10 through the driver's I2C operation: the request, then the reply.
bool RawGet(linux_driver::LinuxDriver& driver) {
  I2CTransferRecord request = DdcRecord({0x82, ddc::kGetVcpFeature, 0x10}, 0);
  if (driver.Write(kI2COperation, sizeof request, AsBytes(request).data()) != S_OK) return false;
  I2CTransferRecord reply = DdcRecord({}, 11);
  return driver.Read(kI2COperation, sizeof reply, AsBytes(reply).data()) == S_OK &&
         reply.data.bytes[2] == ddc::kGetVcpFeatureReply &&
         reply.data.bytes[3] == ddc::kResultNoError;
}

bool Put(IDispatch* object, const char* name, Variant value) {
  Variant ignored;
  return SUCCEEDED(
      CallByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)}, ignored.Get()));
}

// A ULONG property's value; ~0 for anything else.
ULONG UnsignedOf(const Variant& v) {
  if (v->vt == VT_UI4) return v->ulVal;
  if (v->vt == VT_I4) return static_cast<ULONG>(v->lVal);
  return ~ULONG{0};
}

// MCCS.Get of the current value of 0x10, the tree's 60, without an error.
bool ObjectGet(IDispatch* mccs) {
  Variant ignored, value, error;
  return SUCCEEDED(CallByName(mccs, "Get", DISPATCH_METHOD, {}, ignored.Get())) &&
         SUCCEEDED(CallByName(mccs, "Value", DISPATCH_PROPERTYGET, {}, value.Get())) &&
         SUCCEEDED(CallByName(mccs, "Error", DISPATCH_PROPERTYGET, {}, error.Get())) &&
         UnsignedOf(value) == 60 && UnsignedOf(error) == 0;
}

// Milliseconds of one get after the pause; negative when it failed.
template <class Get>
double TimedAfterPause(Get&& get) {
  std::this_thread::sleep_for(kPause);
  const auto start = Clock::now();
  if (!get()) return -1;
  return NanosecondsBetween(start, Clock::now()) / 1e6;
}

int Run(const Flags& flags) {
  const long gets = flags.count > 0 ? flags.count : (flags.quick ? 8 : 30);
  const int cold_gets = flags.quick ? 1 : 3;
  char pattern[] = "/tmp/ovra-ddc-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path root = std::filesystem::path(pattern) / "root";
  std::filesystem::copy(
      std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop", root,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  // The tree's monitor with a transfer time.
  std::ofstream(root / "dev/i2c-4")
      << R"({"capabilitiesFile": "i2c-4.capabilities", "transferDelayMs": 1,
  "features": [{"code": "0x10", "maximum": 100, "current": 60}, {"code": "0x12", "maximum": 100, "current": 70}]})";
  ::setenv("OVRA_LINUX_ROOT", root.c_str(), 1);

  int status = 1;
  std::vector<double> raw, objects, cold;
  {
    ServerInstallation installation;
    std::string error;
    if (!installation.Create(&error) || RunServer({"/RegServerPerUser", "/Driver:linux"}) != 0) {
      std::fprintf(stderr, "ddc_getvcp_bench: %s\n",
                   error.empty() ? "registering /Driver:linux failed" : error.c_str());
      std::filesystem::remove_all(pattern);
      return 1;
    }
    PropertyTarget target;
    Variant display, channel, mccs;
    const bool opened =
        OpenPropertyTarget(&target, &error) &&
        SUCCEEDED(
            CallByName(target.root.Get(), "Display", DISPATCH_PROPERTYGET, {}, display.Get())) &&
        SUCCEEDED(CallByName(display->pdispVal, "DataChannel", DISPATCH_PROPERTYGET, {},
                             channel.Get())) &&
        SUCCEEDED(CallByName(channel->pdispVal, "MCCS", DISPATCH_PROPERTYGET, {}, mccs.Get())) &&
        mccs->vt == VT_DISPATCH && Put(mccs->pdispVal, "DeviceID", Variant::FromLong(kMonitor)) &&
        Put(mccs->pdispVal, "Size", Variant::FromLong(2)) &&
        Put(mccs->pdispVal, "OperationType", Variant::FromLong(5)) &&
        Put(mccs->pdispVal, "ControlCode", Variant::FromLong(0x10));
    linux_driver::LinuxDriverOptions options;
    options.roots.root = root;
    linux_driver::LinuxDriver driver(std::move(options));
    if (!opened) {
      std::fprintf(stderr, "ddc_getvcp_bench: %s\n",
                   error.empty() ? "no MCCS object" : error.c_str());
    } else if (!ObjectGet(mccs->pdispVal) || !RawGet(driver)) {
      std::fprintf(stderr, "ddc_getvcp_bench: the first get failed\n");
    } else {
      status = 0;
      for (long i = 0; i < gets && status == 0; ++i) {
        raw.push_back(TimedAfterPause([&] { return RawGet(driver); }));
        objects.push_back(TimedAfterPause([&] { return ObjectGet(mccs->pdispVal); }));
        if (raw.back() < 0 || objects.back() < 0) status = 1;
      }
      for (int i = 0; i < cold_gets && status == 0; ++i) {
        // The component's event thread drops the kept replies; give it the time.
        if (!SendHotplug(root)) status = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cold.push_back(TimedAfterPause([&] { return ObjectGet(mccs->pdispVal); }));
        if (cold.back() < 0) status = 1;
      }
      if (status != 0) std::fprintf(stderr, "ddc_getvcp_bench: a get failed\n");
    }
    mccs.Clear();
    channel.Clear();
    display.Clear();
    target = PropertyTarget{};
    installation.ShutDownServer();
  }
  ::unsetenv("OVRA_LINUX_ROOT");
  std::filesystem::remove_all(pattern);
  if (status != 0) return status;

  const Summary r = Summarize(raw), o = Summarize(objects), c = Summarize(cold);
  std::printf("MCCS VCP get of 0x10 on a paced monitor, %ld gets each (%s)\n", gets,
              AffinityText().c_str());
  std::printf("  DDC/CI minimum (request, 40 ms wait, reply): median %.1f ms\n", r.median);
  std::printf("  MCCS.Get through the objects:               median %.1f ms\n", o.median);
  std::printf("  MCCS.Get after a hot-plug (%d):              median %.1f ms\n", cold_gets,
              c.median);
  std::printf("  ratio %.2f (goal <= %.1f)\n", o.median / r.median, kGoalRatio);
  PrintResult("ddc_vcp_get_minimum_median", r.median, "ms");
  PrintResult("mccs_getvcp_median", o.median, "ms");
  PrintResult("mccs_getvcp_after_hotplug_median", c.median, "ms");
  PrintGoal("mccs_getvcp_ratio", o.median / r.median, kGoalRatio);
  return 0;
}

}  // namespace
}  // namespace ovra::bench

int main(int argc, char** argv) { return ovra::bench::Run(ovra::bench::ParseFlags(argc, argv)); }
