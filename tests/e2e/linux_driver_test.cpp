// The server with the Linux driver component on a fake kernel tree: the
// displays of the tree with their models and serials, EDIDs byte for byte, a
// hot-plug seen after a device-change notification, and `ovractl status`
// naming the component; registering without /Driver: goes back to the
// simulated driver.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

class LinuxDriverE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    root_ = std::filesystem::path(home_) / "root";
    std::filesystem::copy(std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop", root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    ::setenv("OVRA_LINUX_ROOT", root_.c_str(), 1);
    CommandResult registered = RunCommand(OVRA_SERVER_EXECUTABLE, {"/RegServerPerUser", "/Driver:linux"});
    ASSERT_EQ(registered.exit_code, 0) << registered.output;
  }
  void TearDown() override {
    E2eTest::TearDown();
    ::unsetenv("OVRA_LINUX_ROOT");
  }

  static std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
      text += kDigits[b >> 4];
      text += kDigits[b & 15];
    }
    return text;
  }

  std::filesystem::path root_;
};

TEST_F(LinuxDriverE2eTest, ListsTheTreesDisplaysAndReadsTheirEdids) {
  Watchdog watchdog;
  CommandResult displays = RunOvractl({"displays"});
  ASSERT_EQ(displays.exit_code, 0) << displays.output;
  for (const char* expected : {"0x40e01  OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT", "0x30a01  OVRA_DISPLAYTYPE_DISPLAYPORT",
                               "DELL P1911  GG6FN0B20D4U", "0x30b01  OVRA_DISPLAYTYPE_HDMI", "SAMSUNG"}) {
    EXPECT_NE(displays.output.find(expected), std::string::npos) << expected << "\n" << displays.output;
  }
  EXPECT_EQ(displays.output.find("0x30a02"), std::string::npos) << "the empty DP port is listed\n" << displays.output;

  std::ifstream file(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "001.bin", std::ios::binary);
  const std::string edid((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(edid.size(), 256u);
  CommandResult blocks = RunOvractl({"Display.GetEDID(0x30a01, 0)", "Display.GetEDID(0x30a01, 1)"});
  ASSERT_EQ(blocks.exit_code, 0) << blocks.output;
  EXPECT_EQ(blocks.output, Hex(edid.substr(0, 128)) + "\n" + Hex(edid.substr(128)) + "\n");
}

TEST_F(LinuxDriverE2eTest, AHotPlugShowsUpAfterTheDeviceChangeNotification) {
  Watchdog watchdog;
  CommandResult before = RunOvractl({"displays"});
  ASSERT_NE(before.output.find("0x30a01"), std::string::npos) << before.output;
  const std::filesystem::path monitor = root_ / "sys/class/drm/card0-DP-1";
  std::ofstream(monitor / "status") << "disconnected\n";
  std::ofstream(monitor / "edid", std::ios::trunc).flush();
  CommandResult notify = RunOvractl({"notify", "device-change"});
  ASSERT_EQ(notify.exit_code, 0) << notify.output;
  CommandResult after = RunOvractl({"displays"});
  ASSERT_EQ(after.exit_code, 0) << after.output;
  EXPECT_EQ(after.output.find("0x30a01"), std::string::npos) << after.output;
  EXPECT_NE(after.output.find("0x30b01"), std::string::npos) << after.output;
}

TEST_F(LinuxDriverE2eTest, StatusNamesTheComponentAndRegistrationGoesBack) {
  Watchdog watchdog;
  ASSERT_EQ(RunOvractl({"displays"}).exit_code, 0);
  CommandResult status = RunOvractl({"status"});
  ASSERT_EQ(status.exit_code, 0) << status.output;
  EXPECT_NE(status.output.find("driver component: Linux Driver Interface Component (/"), std::string::npos)
      << status.output;
  // Without a lit display (no KMS device in the tree) the configuration read
  // is refused and the log says why.
  EXPECT_NE(status.output.find("dev/dri/card0: No such file or directory"), std::string::npos) << status.output;

  ShutDownServer();
  ASSERT_EQ(RunServerCommand("/RegServerPerUser"), 0);
  CommandResult simulated = RunOvractl({"displays"});
  ASSERT_EQ(simulated.exit_code, 0) << simulated.output;
  EXPECT_NE(simulated.output.find("0x30200"), std::string::npos) << simulated.output;
  CommandResult back = RunOvractl({"status"});
  EXPECT_NE(back.output.find("driver component: Simulated Driver Interface Component (/"), std::string::npos)
      << back.output;
}

}  // namespace
}  // namespace ovra::e2e
