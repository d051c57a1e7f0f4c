// What the Linux driver does with kernel files that are not what they should
// be, on a copy of the laptop tree: files larger than their kind can be, and
// FIFOs in place of files and devices (each call must return, not wait for a
// writer).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "components/linux_driver/kernel_files.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/data_channel_records.h"
#include "driver_abi/mode_records.h"
#include "linux_test_support.h"

namespace ovra::linux_driver {
namespace {

using namespace test_support;
using namespace test_support::ids;
using namespace std::chrono_literals;

class KernelFilesTest : public LinuxDriverTest {
 protected:
  void SetUp() override { UseTree("laptop"); }

  AuxTransferRecord Aux(ULONG operation, ULONG address, ULONG size) {
    AuxTransferRecord r{};
    r.display_id = kLaptopMonitor;
    r.operation = operation;
    r.address = address;
    r.size = size;
    return r;
  }

  // Runs a driver call on a thread of its own; a call that waits on a FIFO
  // is freed by opening the FIFO's other end, and fails the test.
  void ExpectReturns(const std::string& what, const std::filesystem::path& fifo, const std::function<void()>& call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(5s) == std::future_status::ready) return;
    ADD_FAILURE() << what << ": the call waits on the FIFO " << fifo;
    for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
      const int fd = ::open(fifo.c_str(), flags);
      if (fd >= 0) ::close(fd);
    }
    done.wait();
  }

  void Replace(const std::filesystem::path& file, const std::function<void(const std::filesystem::path&)>& make) {
    std::filesystem::remove_all(file);
    make(file);
  }

};

TEST_F(KernelFilesTest, FilesLargerThanTheirKindAreRefused) {
  // An EDID of 40,000 bytes, its first block the monitor's own.
  std::string edid = ReadFile(Connector("card0-DP-1") / "edid");
  edid.resize(40000, '\0');
  WriteFile(Connector("card0-DP-1") / "edid", edid);
  Edid(kLaptopMonitor, 0, E_FAIL);
  EXPECT_TRUE(Logged("card0-DP-1/edid: it holds more than such a kernel file can")) << testing::PrintToString(log_);

  // A status that says "connected", and then a page of blanks.
  WriteFile(Connector("card0-HDMI-A-1") / "status", "connected" + std::string(kMaxAttributeBytes, ' '));
  const std::vector<ULONG> ids = ConnectedIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kLaptopTv), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kLaptopMonitor), 1);

  // A sparse EDID of a gigabyte is not read past its bound.
  ASSERT_EQ(::truncate((Connector("card0-DP-1") / "edid").c_str(), 1 << 30), 0);
  std::string contents;
  int error = 0;
  EXPECT_FALSE(ReadKernelFile(Connector("card0-DP-1") / "edid", KernelFile::kEdid, contents, error));
  EXPECT_EQ(error, EFBIG);
  EXPECT_TRUE(contents.empty());
}

TEST_F(KernelFilesTest, AFifoInPlaceOfAFileOrADeviceDoesNotStallACall) {
  const struct Row {
    const char* path;
    std::function<void()> call;
  } rows[] = {
      {"sys/class/drm/card0-DP-1/edid", [this] { Edid(kLaptopMonitor, 0, E_FAIL); }},
      {"sys/class/drm/card0-DP-1/status", [this] { ConnectedIds(); }},
      {"sys/class/drm/card0-DP-1/enabled", [this] { ConnectedIds(); }},
      {"sys/class/drm/card0-DP-1/modes",
       [this] {
         auto record = std::make_unique<ModeTableRecord>();
         record->configuration.display_count = 1;
         record->configuration.entries[0].display_id = kLaptopMonitor;
         record->configuration.entries[0].mode_request = kModeRequestListModes;
         ReadRecord(*driver_, kModeTableOperation, *record);
       }},
      {"sys/class/drm/card0/device/vendor",
       [this] {
         AdapterRecord adapter{};
         ReadRecord(*driver_, kAdapterRecordOperation, adapter);
       }},
      {"dev/drm_dp_aux0",
       [this] {
         AuxTransferRecord r = Aux(kAuxNativeRead, 0, 16);
         EXPECT_EQ(ReadRecord(*driver_, kAuxOperation, r), E_NOTIMPL);
         r = Aux(kAuxNativeWrite, 0x100, 1);
         EXPECT_EQ(WriteRecord(*driver_, kAuxOperation, r), E_NOTIMPL);
       }},
  };
  for (const Row& row : rows) {
    UseTree("laptop");
    const std::filesystem::path fifo = root_ / row.path;
    Replace(fifo, [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
    ExpectReturns(row.path, fifo, row.call);
  }
  EXPECT_TRUE(Logged("drm_dp_aux0: it is no device node of its kind")) << testing::PrintToString(log_);
}

}  // namespace
}  // namespace ovra::linux_driver
