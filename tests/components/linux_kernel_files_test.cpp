// What the Linux driver does with kernel files that are not what they should
// be, on a copy of the laptop tree: files larger than their kind can be, FIFOs
// in place of files and devices (each call must return, not wait for a
// writer), and links that lead out of the tree. Then the reader itself on the
// machine's own sysfs.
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
  void ExpectReturns(const std::string& what, const std::filesystem::path& fifo,
                     const std::function<void()>& call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(5s) == std::future_status::ready) return;
    ADD_FAILURE() << what << ": the call waits on the FIFO " << fifo;
    for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
      const int fd = ::open(fifo.c_str(), flags);
      if (fd >= 0) ::close(fd);
    }
    done.wait();
  }

  void Replace(const std::filesystem::path& file,
               const std::function<void(const std::filesystem::path&)>& make) {
    std::filesystem::remove_all(file);
    make(file);
  }

  TempDir outside_;
};

TEST_F(KernelFilesTest, FilesLargerThanTheirKindAreRefused) {
  // An EDID of 40,000 bytes, its first block the monitor's own.
  std::string edid = ReadFile(Connector("card0-DP-1") / "edid");
  edid.resize(40000, '\0');
  WriteFile(Connector("card0-DP-1") / "edid", edid);
  Edid(kLaptopMonitor, 0, E_FAIL);
  EXPECT_TRUE(Logged("card0-DP-1/edid: it holds more than such a kernel file can"))
      << testing::PrintToString(log_);

  // A status that says "connected", and then a page of blanks.
  WriteFile(Connector("card0-HDMI-A-1") / "status",
            "connected" + std::string(kMaxAttributeBytes, ' '));
  const std::vector<ULONG> ids = ConnectedIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kLaptopTv), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kLaptopMonitor), 1);

  // A sparse EDID of a gigabyte is not read past its bound.
  ASSERT_EQ(::truncate((Connector("card0-DP-1") / "edid").c_str(), 1 << 30), 0);
  std::string contents;
  int error = 0;
  {
    const KernelRootScope beneath(LinuxRoots{root_});
    EXPECT_FALSE(
        ReadKernelFile(Connector("card0-DP-1") / "edid", KernelFile::kEdid, contents, error));
  }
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
  EXPECT_TRUE(Logged("drm_dp_aux0: it is no device node of its kind"))
      << testing::PrintToString(log_);
}

TEST_F(KernelFilesTest, LinksOutOfTheTreeAreNotFollowed) {
  // What lies outside: an EDID, a whole connector, a status, a DPCD.
  const std::filesystem::path foreign = outside_.path() / "foreign";
  std::filesystem::create_directories(foreign);
  std::filesystem::copy(
      Connector("card0-HDMI-A-1"), foreign / "connector",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  WriteFile(foreign / "edid", ReadFile(Connector("card0-HDMI-A-1") / "edid"));
  WriteFile(foreign / "status", "connected\n");
  const std::string dpcd(0x200, '\x11');
  WriteFile(foreign / "dpcd", dpcd);
  const std::filesystem::path up = std::filesystem::relative(foreign, Connector("card0-DP-1"));

  // The EDID, absolute or climbing out.
  for (const std::filesystem::path& target : {foreign / "edid", up / "edid"}) {
    Replace(Connector("card0-DP-1") / "edid",
            [&](const std::filesystem::path& p) { std::filesystem::create_symlink(target, p); });
    Edid(kLaptopMonitor, 0, E_FAIL);
  }
  EXPECT_TRUE(Logged("card0-DP-1/edid: it leads out of the tree through a link"))
      << testing::PrintToString(log_);
  // Within the tree a link is followed.
  Replace(Connector("card0-DP-1") / "edid", [&](const std::filesystem::path& p) {
    std::filesystem::create_symlink("../card0-HDMI-A-1/edid", p);
  });
  const EdidRecord followed = Edid(kLaptopMonitor, 0, S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(followed.block0.bytes), kEdidBlockSize),
            ReadFile(Connector("card0-HDMI-A-1") / "edid").substr(0, kEdidBlockSize));

  // A connector folder and a status: the connector is not connected.
  Replace(Connector("card0-DP-2") / "status", [&](const std::filesystem::path& p) {
    std::filesystem::create_symlink(foreign / "status", p);
  });
  Replace(Connector("card0-HDMI-A-1"), [&](const std::filesystem::path& p) {
    std::filesystem::create_directory_symlink(foreign / "connector", p);
  });
  const std::vector<ULONG> ids = ConnectedIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kLaptopEmptyDp), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kLaptopTv), 0);
  Edid(kLaptopTv, 0, E_FAIL);

  // The AUX device: nothing read from, nothing written into the file outside.
  Replace(root_ / "dev/drm_dp_aux0", [&](const std::filesystem::path& p) {
    std::filesystem::create_symlink(foreign / "dpcd", p);
  });
  AuxTransferRecord read = Aux(kAuxNativeRead, 0, 16);
  EXPECT_EQ(ReadRecord(*driver_, kAuxOperation, read), E_NOTIMPL);
  EXPECT_EQ(read.data.bytes[0], 0);
  AuxTransferRecord write = Aux(kAuxNativeWrite, 0x100, 4);
  write.data.Assign(std::vector<BYTE>{1, 2, 3, 4});
  EXPECT_EQ(WriteRecord(*driver_, kAuxOperation, write), E_NOTIMPL);
  EXPECT_EQ(ReadFile(foreign / "dpcd"), dpcd);
  EXPECT_TRUE(Logged("drm_dp_aux0: it leads out of the tree through a link"))
      << testing::PrintToString(log_);
}

TEST(KernelFilesBeneathATreeTest, PathsAreTakenAsTheirNormalFormAndOnlyBeneathTheRoot) {
  TempDir dir;
  const std::filesystem::path root = dir.path() / "root";
  std::filesystem::create_directories(root / "sys");
  std::filesystem::create_directories(dir.path() / "rootless");
  WriteFile(root / "sys/file", "inside");
  WriteFile(dir.path() / "rootless/file",
            "outside");  // a sibling whose name starts with the root's
  const KernelRootScope beneath(LinuxRoots{root});
  const struct Row {
    std::string path;
    int error;  // 0: reads "inside"
  } rows[] = {
      {(root / "sys/file").string(), 0},
      {root.string() + "/./sys//file", 0},
      {root.string() + "/sys/../sys/file", 0},
      {root.string() + "/../root/sys/file", 0},
      {dir.path().string() + "/rootless/file", EXDEV},
      {root.string() + "less/file", EXDEV},
      {root.string() + "/../rootless/file", EXDEV},
      {root.string() + "/sys/missing", ENOENT},
  };
  for (const Row& row : rows) {
    std::string text;
    int error = 0;
    EXPECT_EQ(ReadKernelFile(row.path, KernelFile::kAttribute, text, error), row.error == 0)
        << row.path;
    EXPECT_EQ(error, row.error) << row.path;
    if (row.error == 0) {
      EXPECT_EQ(text, "inside") << row.path;
    }
  }
}

TEST(KernelFilesOnTheMachineTest, OnItsOwnRootOnlySysfsLinksAreFollowed) {
  const KernelRootScope beneath(LinuxRoots{"/"});
  std::string text;
  int error = 0;
  // /sys/class/mem/null is a link sysfs made, to ../../devices/virtual/mem/null.
  if (std::filesystem::exists("/sys/class/mem/null/dev")) {
    EXPECT_TRUE(ReadKernelFile("/sys/class/mem/null/dev", KernelFile::kAttribute, text, error))
        << error;
    EXPECT_EQ(text, "1:3\n");
  }
  // A link anywhere else is not, even to a file on the same root.
  TempDir dir;
  WriteFile(dir.path() / "file", "text");
  std::filesystem::create_symlink(dir.path() / "file", dir.path() / "absolute");
  std::filesystem::create_symlink("file", dir.path() / "relative");
  EXPECT_TRUE(ReadKernelFile(dir.path() / "file", KernelFile::kAttribute, text, error)) << error;
  EXPECT_EQ(text, "text");
  for (const char* link : {"absolute", "relative"}) {
    EXPECT_FALSE(ReadKernelFile(dir.path() / link, KernelFile::kAttribute, text, error)) << link;
    EXPECT_EQ(error, EXDEV) << link;
  }
  // A path outside the root given, or climbing out of it, neither.
  const KernelRootScope tree(LinuxRoots{dir.path()});
  EXPECT_FALSE(ReadKernelFile("/etc/hostname", KernelFile::kAttribute, text, error));
  EXPECT_EQ(error, EXDEV);
  EXPECT_FALSE(
      ReadKernelFile(dir.path() / ".." / "elsewhere", KernelFile::kAttribute, text, error));
  EXPECT_EQ(error, EXDEV);
}

}  // namespace
}  // namespace ovra::linux_driver
