// The Linux driver component on fake kernel trees (tests/data/linux): display
// IDs from connector names, the connected-display list and hot-plug, EDIDs
// byte for byte, connector, adapter, platform and firmware facts, the
// configuration from a fake KMS, settings kept across restarts, and what it
// refuses with its reason logged.
#include "components/linux_driver/linux_driver.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "components/linux_driver/device_access.h"
#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/edid_timing.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/connected_display_ids.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/firmware_info.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"
#include "driver_abi/platform_info.h"
#include "linux_test_support.h"

namespace ovra::linux_driver {
namespace {

// The fixture, the file and record helpers, the trees' display IDs.
using namespace test_support;
using namespace test_support::ids;

// An ID is four bytes: card number, class, the kernel's connector type number and the connector's
// own number. card1-DSI-2 gives 01, 04, 0x10 and 02, so 0x01041002. In these rows the class is 1
// for VGA, 4 for built-in panels and 3 for the other digital connectors.
TEST(DrmNamesTest, ConnectorFoldersGiveStableDisplayIds) {
  struct Row {
    const char* folder;
    ULONG id;  // 0: not a display connector
  } rows[] = {
      {"card0-eDP-1", 0x00040E01},
      {"card0-LVDS-1", 0x00040701},
      {"card1-DSI-2", 0x01041002},
      {"card0-VGA-1", 0x00010101},
      {"card0-HDMI-A-2", 0x00030B02},
      {"card2-DP-7", 0x02030A07},
      {"card0-DVI-D-1", 0x00030301},
      {"card0", 0},
      {"card0-Writeback-1", 0},
      {"cardX-DP-1", 0},
      {"card0-DP-x", 0},
      {"card0-DP-300", 0},
      {"renderD128", 0},
      {"card0-DP", 0},
      {"card0-DP-0", 0},
      {"version", 0},
  };
  for (const Row& row : rows) {
    const auto name = ParseConnectorFolder(row.folder);
    // Refused names cover a card without a connector, a type that shows no picture, and numbers
    // that are missing, not digits, zero or, as with 300, too large for the ID's single byte.
    ASSERT_EQ(name.has_value(), row.id != 0) << row.folder;
    if (!name) continue;
    EXPECT_EQ(DisplayIdOf(*name), row.id) << row.folder;
    // The way back must give the same folder, since the driver is handed an ID and has to find the
    // connector in sysfs from it.
    const auto back = ConnectorOfDisplayId(row.id);
    ASSERT_TRUE(back) << row.folder;
    EXPECT_EQ(ConnectorFolder("/d", *back), std::filesystem::path("/d") / row.folder);
  }
  // An ID whose class bits disagree with its connector type names no connector.
  EXPECT_FALSE(ConnectorOfDisplayId(0x00030E01));
  // The number byte is 0 here, which the folder table refuses as well in card0-DP-0.
  EXPECT_FALSE(ConnectorOfDisplayId(0x00030200));
}

// The vectors are compared in order, so the order is part of the contract. On the laptop the
// built-in panel comes first although its ID, 0x00040E01, is larger than the 0x00030A01 of DP-1.
TEST_F(LinuxDriverTest, ListsTheConnectedDisplaysOfEachTree) {
  struct Row {
    const char* tree;
    std::vector<ULONG> ids;
  } rows[] = {
      {"laptop", {kLaptopPanel, kLaptopMonitor, kLaptopTv}},
      {"desktop", {kDesktopLeft, kDesktopRight, kDesktopAnalog}},
      {"headless", {}},
  };
  for (const Row& row : rows) {
    UseTree(row.tree);
    EXPECT_EQ(ConnectedIds(), row.ids) << row.tree;
  }
  // The machine without DRM devices says why it has no displays.
  EXPECT_TRUE(Logged("linux driver: no displays: no DRM devices: "))
      << testing::PrintToString(log_);
}

TEST_F(LinuxDriverTest, ReadsEdidsByteForByte) {
  struct Row {
    const char* tree;
    ULONG id;
    const char* file;
  } rows[] = {
      {"laptop", kLaptopPanel, "044.bin"},   {"laptop", kLaptopMonitor, "001.bin"},
      {"laptop", kLaptopTv, "054.bin"},      {"desktop", kDesktopLeft, "002.bin"},
      {"desktop", kDesktopRight, "006.bin"}, {"desktop", kDesktopAnalog, "014.bin"},
  };
  for (const Row& row : rows) {
    UseTree(row.tree);
    const std::string expected = ReadFile(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / row.file);
    const std::size_t blocks = expected.size() / kEdidBlockSize;
    // Both block numbers are asked for with each file, so a monitor with a single block must
    // answer block 0 and refuse block 1 as a bad parameter, not as an unknown display.
    for (ULONG block = 0; block < 2; ++block) {
      EdidRecord r = Edid(row.id, block, block < blocks ? S_OK : E_FAIL);
      if (block >= blocks) {
        EXPECT_EQ(r.header.driver_error_code, kDriverErrorInvalidParameter) << row.file;
        continue;
      }
      std::string got(reinterpret_cast<const char*>(r.block0.bytes), kEdidBlockSize);
      // A reply for a two-block EDID carries both blocks whichever one was asked for, so the whole
      // file is compared on each pass. The comparison holds for files of at most two blocks.
      if (blocks > 1) got.append(reinterpret_cast<const char*>(r.block1.bytes), kEdidBlockSize);
      EXPECT_EQ(got, expected) << row.file;
      EXPECT_EQ(r.header.status, 0);
    }
  }
  // IDs that name no connected connector.
  UseTree("laptop");
  // The three IDs fail for different reasons: a port that exists with nothing plugged in, an ID
  // that maps to no connector name, and a well-formed one for HDMI-A-9, which this tree does not
  // have.
  for (ULONG id : {kLaptopEmptyDp, 0x00030200u, 0x00030B09u}) {
    EXPECT_EQ(Edid(id, 0, E_FAIL).header.driver_error_code, kDriverErrorInvalidDisplay)
        << std::hex << id;
  }
}

TEST_F(LinuxDriverTest, HotPlugShowsUpInTheNextRead) {
  UseTree("laptop");
  // Unplugging the monitor: the kernel marks the connector and empties its EDID.
  WriteFile(Connector("card0-DP-1") / "status", "disconnected\n");
  WriteFile(Connector("card0-DP-1") / "edid", "");
  // No hot-plug call is made in this test: the list has to be built from the status files at each
  // request, or the monitor would still be in it.
  EXPECT_EQ(ConnectedIds(), (std::vector<ULONG>{kLaptopPanel, kLaptopTv}));
  EXPECT_EQ(Edid(kLaptopMonitor, 0, E_FAIL).header.driver_error_code, kDriverErrorInvalidDisplay);
  // Plugging it into the other port: same monitor, the port's own ID.
  WriteFile(Connector("card0-DP-2") / "status", "connected\n");
  WriteFile(Connector("card0-DP-2") / "edid",
            ReadFile(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "001.bin"));
  // The monitor now appears under the ID of DP-2. IDs follow the port and not the monitor, so
  // settings or handles kept by ID do not move with it.
  EXPECT_EQ(ConnectedIds(), (std::vector<ULONG>{kLaptopPanel, kLaptopEmptyDp, kLaptopTv}));
  EXPECT_EQ(Edid(kLaptopEmptyDp, 0, S_OK).header.status, 0);
  // Nothing connected: the log says so.
  for (const char* name : {"card0-eDP-1", "card0-DP-2", "card0-HDMI-A-1"})
    WriteFile(Connector(name) / "status", "disconnected\n");
  // DP-1 was disconnected at the start and the loop has done the other three, which makes the four
  // connectors counted in the log line.
  EXPECT_TRUE(ConnectedIds().empty());
  EXPECT_TRUE(Logged("no displays: none of the 4 connectors under " +
                     (root_ / "sys/class/drm").string() + " is connected"))
      << testing::PrintToString(log_);
  WriteFile(Connector("card0-DP-2") / "status", "connected\n");
  // A connected connector whose EDID is not known (yet).
  WriteFile(Connector("card0-DP-2") / "edid", "");
  // The display is there but its data is not, so the code is "not found" and differs from the
  // invalid display given for an empty port. A caller can tell that asking again later may help.
  EXPECT_EQ(Edid(kLaptopEmptyDp, 0, E_FAIL).header.driver_error_code, kDriverErrorNotFound);
}

// The driver keeps each connector's path and the tree's folder open between
// reads; neither may hide a monitor swapped behind a hot-plug or a tree put in
// the place of the one it read.
TEST_F(LinuxDriverTest, AnEdidChangedBehindAHotplugOrInAReplacedTreeIsRead) {
  UseTree("laptop");
  // Goes through the Edid helper, which also checks that the read succeeds, so a refusal shows up
  // as such and not just as differing bytes.
  const auto block0 = [this](ULONG id) {
    const EdidRecord r = Edid(id, 0, S_OK);
    return std::string(reinterpret_cast<const char*>(r.block0.bytes), kEdidBlockSize);
  };
  // Cut to one block because the other side of each comparison holds block 0 alone, while the
  // files may have extension blocks.
  const auto first_block = [](const std::filesystem::path& file) {
    return ReadFile(file).substr(0, kEdidBlockSize);
  };
  const std::filesystem::path trees(OVRA_LINUX_TREES_DIR);
  // This first read is needed for the rest: it makes the driver open and keep what it reads
  // through. Without it the later steps would start with nothing kept and could not show stale
  // data.
  EXPECT_EQ(block0(kLaptopMonitor), first_block(Connector("card0-DP-1") / "edid"));

  // Another monitor on the same port: the kernel rewrites the EDID and sends a hot-plug.
  WriteFile(Connector("card0-DP-1") / "edid", ReadFile(Connector("card0-HDMI-A-1") / "edid"));
  // The status never left "connected" in this step, so the call is the one sign the driver gets
  // that the EDID behind its kept path is a different one.
  driver_->Hotplugged();
  EXPECT_EQ(block0(kLaptopMonitor), first_block(Connector("card0-HDMI-A-1") / "edid"));
  // Unplugged and plugged again, without a hot-plug seen in between.
  WriteFile(Connector("card0-DP-1") / "status", "disconnected\n");
  WriteFile(Connector("card0-DP-1") / "edid", "");
  // This read happens between unplugging and plugging, so the driver has to notice the change from
  // the files themselves; Hotplugged is not called.
  EXPECT_EQ(Edid(kLaptopMonitor, 0, E_FAIL).header.driver_error_code, kDriverErrorInvalidDisplay);
  WriteFile(Connector("card0-DP-1") / "status", "connected\n");
  WriteFile(Connector("card0-DP-1") / "edid",
            ReadFile(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "001.bin"));
  EXPECT_EQ(block0(kLaptopMonitor),
            first_block(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "001.bin"));

  // Copies symbolic links as links, so the tree keeps its layout. root_ has to be gone before the
  // call: copying onto files that already exist throws.
  const auto put_tree = [&](const char* tree) {
    std::filesystem::copy(
        trees / tree, root_,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  };
  // The tree removed and another copied to its place, no hot-plug: the kept
  // folder has nothing left in it, so the root is looked at again.
  std::filesystem::remove_all(root_);
  put_tree("desktop");
  // Desktop and laptop both have a card0-DP-1, so the same relative path now leads to another
  // monitor. Comparing with the desktop's file proves that the read reached the new tree.
  EXPECT_EQ(block0(kDesktopLeft), first_block(trees / "desktop/sys/class/drm/card0-DP-1/edid"));
  // The tree moved aside, still whole, and another put in its place: read from
  // the new one after the hot-plug.
  std::filesystem::rename(root_, home_.path() / "aside");
  // A folder that was opened before a rename stays readable under its new name, so the desktop
  // tree moved aside would go on answering. Nothing about it looks broken, which is why the
  // hot-plug call has to follow.
  put_tree("laptop");
  driver_->Hotplugged();
  // The ID is the laptop's again, and the bytes are compared with the source tree, not with the
  // copy under root_.
  EXPECT_EQ(block0(kLaptopMonitor), first_block(trees / "laptop/sys/class/drm/card0-DP-1/edid"));
}

TEST_F(LinuxDriverTest, ConnectorInformationGivesTheLinkAndTheNativeMode) {
  UseTree("laptop");
  KmsConnector tv = Lit("HDMI-A-1", 1920, 1080, 60, 0, 0);
  // Three candidates are kept apart: the TV runs at 1920x1080, its list begins with 1280x720, and
  // 3840x2160 at 30 Hz carries the preferred flag. Taking the current or the first mode would fail
  // the last row.
  tv.modes = {{1280, 720, 50, false, false}, {3840, 2160, 30, false, true}};
  kms_->cards["card0"].connectors = {tv};
  struct Row {
    ULONG id;
    ULONG hdmi, display_port;
    std::uint16_t width, height, refresh;  // preferred mode
  } rows[] = {
      {kLaptopPanel, 0, 1, 1920, 1080, 60},   // EDID preferred timing (KMS does not list it)
      {kLaptopMonitor, 0, 1, 1440, 900, 60},  // EDID preferred timing
      {kLaptopTv, 1, 0, 3840, 2160, 30},      // KMS's preferred mode wins
  };
  // The rows also fix the link flags: the built-in eDP panel counts as DisplayPort, and exactly
  // one of hdmi and display_port is set for each display.
  for (const Row& row : rows) {
    ConnectorInfoRecord r{};
    r.display_id = row.id;
    ASSERT_EQ(ReadRecord(*driver_, kConnectorInfoOperation, r), S_OK) << std::hex << row.id;
    EXPECT_EQ(r.hdmi, row.hdmi) << std::hex << row.id;
    EXPECT_EQ(r.display_port, row.display_port) << std::hex << row.id;
    EXPECT_EQ(r.wireless, 0u);
    EXPECT_EQ(r.preferred_width, row.width) << std::hex << row.id;
    EXPECT_EQ(r.preferred_height, row.height) << std::hex << row.id;
    EXPECT_EQ(r.preferred_refresh_rate, row.refresh) << std::hex << row.id;
  }
  // Without a usable EDID the first mode sysfs lists stands, without a rate.
  WriteFile(Connector("card0-DP-1") / "edid", std::string(128, '\0'));
  ConnectorInfoRecord r{};
  r.display_id = kLaptopMonitor;
  ASSERT_EQ(ReadRecord(*driver_, kConnectorInfoOperation, r), S_OK);
  EXPECT_EQ(r.preferred_width, 1440);
  EXPECT_EQ(r.preferred_height, 900);
  // Sysfs lists modes by size only, such as 1440x900, so the rate is reported as 0 and not
  // guessed.
  EXPECT_EQ(r.preferred_refresh_rate, 0);
  // Clears what the previous answer left in the record before it is used for the empty port.
  r = {};
  r.display_id = kLaptopEmptyDp;
  EXPECT_EQ(ReadRecord(*driver_, kConnectorInfoOperation, r), E_FAIL);
  EXPECT_EQ(r.header.driver_error_code, kDriverErrorInvalidDisplay);
}

// A machine without a graphics card still answers: on the headless tree the adapter read is
// refused with its IDs left at 0, while the platform and firmware reads succeed and report 0 for
// what is not known.
TEST_F(LinuxDriverTest, MachineFactsComeFromTheCardsDmiAndEfi) {
  struct Row {
    const char* tree;
    HRESULT adapter_result;
    std::uint16_t vendor, device, revision, index;
    ULONG platform_type, gop_active;
  } rows[] = {
      {"laptop", S_OK, 0x8086, 0x9a49, 0x01, 0, 2, 1},
      {"desktop", S_OK, 0x1002, 0x73df, 0xc1, 0, 1, 0},
      {"headless", E_NOTIMPL, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    UseTree(row.tree);
    AdapterRecord adapter{};
    EXPECT_EQ(ReadRecord(*driver_, kAdapterRecordOperation, adapter), row.adapter_result)
        << row.tree;
    EXPECT_EQ(adapter.vendor_id, row.vendor) << row.tree;
    EXPECT_EQ(adapter.device_id, row.device) << row.tree;
    EXPECT_EQ(adapter.revision_id, row.revision) << row.tree;
    EXPECT_EQ(adapter.adapter_index, row.index) << row.tree;
    // The header has to agree with the call's result: status 0 with S_OK, 1 with a refusal.
    EXPECT_EQ(adapter.header.status, row.adapter_result == S_OK ? 0 : 1) << row.tree;

    PlatformInfoRecord platform{};
    // The version is an input and must be set before the read. The value 2, used after the loop,
    // is refused with E_INVALIDARG.
    platform.request_version = kPlatformInfoRequestVersion;
    EXPECT_EQ(ReadRecord(*driver_, kPlatformInfoOperation, platform), S_OK) << row.tree;
    EXPECT_EQ(platform.platform_type, row.platform_type) << row.tree;

    FirmwareInfoRecord firmware{};
    EXPECT_EQ(ReadRecord(*driver_, kFirmwareInfoOperation, firmware), S_OK) << row.tree;
    EXPECT_EQ(firmware.gop_active, row.gop_active) << row.tree;
  }
  PlatformInfoRecord platform{};
  platform.request_version = 2;
  EXPECT_EQ(ReadRecord(*driver_, kPlatformInfoOperation, platform), E_INVALIDARG);
  EXPECT_TRUE(Logged("no adapter: no DRM devices"));
}

TEST_F(LinuxDriverTest, TheSecondCardDrivesTheAdapterRecordOnlyWhenItIsTheConsole) {
  UseTree("desktop");
  // The kernel marks the card that shows the boot console in boot_vga. Both files are rewritten so
  // that exactly one card has the mark; with the tree as it comes, the record describes card0,
  // vendor 0x1002.
  WriteFile(root_ / "sys/class/drm/card0/device/boot_vga", "0\n");
  WriteFile(root_ / "sys/class/drm/card1/device/boot_vga", "1\n");
  AdapterRecord adapter{};
  ASSERT_EQ(ReadRecord(*driver_, kAdapterRecordOperation, adapter), S_OK);
  EXPECT_EQ(adapter.vendor_id, 0x10de);
  // The index follows the card number, so the record says which card it describes and not just
  // that there is one.
  EXPECT_EQ(adapter.adapter_index, 1);
}

TEST_F(LinuxDriverTest, ConfigurationComesFromKms) {
  UseTree("laptop");
  // Some rows list the lit connectors in another order than the one expected back, so the driver
  // has to arrange them. In the extended row DP-1 is given first, yet the panel at the origin
  // becomes the primary and entry 0.
  struct Row {
    const char* name;
    std::vector<KmsConnector> lit;
    ULONG type;
    std::vector<ULONG> ids;  // primary first
    // Runs parallel to ids: lefts[i] belongs to ids[i]. In the triple row the third display starts
    // at 3360, which is 1920 plus the 1440 of the display before it.
    std::vector<std::int32_t> lefts;
  } rows[] = {
      {"single", {Lit("eDP-1", 1920, 1080, 60, 0, 0)}, kConfigSingle, {kLaptopPanel}, {0}},
      {"extended, primary at the origin",
       {Lit("DP-1", 1440, 900, 60, 1920, 0), Lit("eDP-1", 1920, 1080, 60, 0, 0)},
       kConfigExtended,
       {kLaptopPanel, kLaptopMonitor},
       {0, 1920}},
      {"clone",
       {Lit("eDP-1", 1920, 1080, 60, 0, 0), Lit("HDMI-A-1", 1920, 1080, 60, 0, 0)},
       kConfigClone,
       {kLaptopPanel, kLaptopTv},
       {0, 0}},
      {"extended triple",
       {Lit("eDP-1", 1920, 1080, 60, 0, 0), Lit("HDMI-A-1", 1920, 1080, 60, 3360, 0),
        Lit("DP-1", 1440, 900, 60, 1920, 0)},
       kConfigExtendedTriple,
       {kLaptopPanel, kLaptopMonitor, kLaptopTv},
       {0, 1920, 3360}},
  };
  for (const Row& row : rows) {
    // The fake is changed under a running driver, without a restart or a hot-plug, so each read
    // has to ask KMS again.
    kms_->cards["card0"].connectors = row.lit;
    DriverConfigurationRecord r{};
    ASSERT_EQ(ReadRecord(*driver_, kDisplayConfigOperation, r), S_OK) << row.name;
    EXPECT_EQ(r.configuration_type, row.type) << row.name;
    // All slots are checked, not just the used ones: those past the last display must hold ID 0,
    // which is how a reader finds the end of the list.
    for (std::size_t i = 0; i < kMaxConfigDisplays; ++i) {
      const ULONG id = i < row.ids.size() ? row.ids[i] : 0;
      EXPECT_EQ(r.entries[i].display_id, id) << row.name << " entry " << i;
      if (!id) continue;
      EXPECT_EQ(r.entries[i].left, row.lefts[i]) << row.name << " entry " << i;
      // Right and bottom are exclusive edges. A display 1440 wide at left 1920 has its right edge
      // at 3360, where the next one may begin.
      EXPECT_EQ(r.entries[i].right - r.entries[i].left, r.entries[i].width) << row.name;
      EXPECT_EQ(r.entries[i].bottom - r.entries[i].top, r.entries[i].height) << row.name;
      EXPECT_EQ(r.entries[i].refresh_rate, 60) << row.name;
      EXPECT_EQ(r.entries[i].color_depth, 32) << row.name;
      EXPECT_EQ(r.rotation[i], kRecordRotationLandscape) << row.name;
    }
  }
}

TEST_F(LinuxDriverTest, ConfigurationReadsOnlyTheCardsThatLightADisplay) {
  UseTree("desktop");
  // Both lit connectors are on card0 and the fake is given nothing for card1. The fake counts
  // reads by card name, so a needless look at the second card would leave an entry there.
  kms_->cards["card0"].connectors = {Lit("DP-1", 1920, 1080, 60, 0, 0),
                                     Lit("DP-2", 1920, 1080, 60, 1920, 0)};
  DriverConfigurationRecord r{};
  ASSERT_EQ(ReadRecord(*driver_, kDisplayConfigOperation, r), S_OK);
  EXPECT_EQ(r.configuration_type, kConfigExtended);
  EXPECT_EQ(r.entries[1].display_id, kDesktopRight);
  // card1's analogue monitor is connected but not lit: its device is not opened.
  EXPECT_EQ(kms_->reads.count("card1"), 0u);
}

TEST_F(LinuxDriverTest, AnUnreadableCardRefusesTheConfigurationAndSaysWhy) {
  UseTree("laptop");
  DriverConfigurationRecord r{};
  // No card was given to the fake, so reading card0 fails. The driver answers "not supported" with
  // a filled header and does not report an empty configuration, which would look like a machine
  // with no display lit.
  EXPECT_EQ(ReadRecord(*driver_, kDisplayConfigOperation, r), E_NOTIMPL);
  EXPECT_EQ(r.header.status, 1);
  EXPECT_EQ(r.header.driver_error_code, kDriverErrorNotSupported);
  // The device path is built from the test's root, so the message must name the node the driver
  // tried, not a fixed /dev path.
  const std::string device = (root_ / "dev/dri/card0").string();
  EXPECT_TRUE(Logged("display configuration read: cannot open " + device +
                     ": Permission denied; add the user to "
                     "the \"video\" group"))
      << testing::PrintToString(log_);
}

TEST_F(LinuxDriverTest, MonitorPowerIsReadFromDpms) {
  UseTree("desktop");
  // A monitor that is switched off still counts as connected, so its read succeeds and says off.
  // The empty port has no monitor to ask and fails.
  struct Row {
    ULONG id;
    HRESULT result;
    LONG state;
  } rows[] = {
      {kDesktopLeft, S_OK, kMonitorPowerOn},
      {kDesktopAnalog, S_OK, kMonitorPowerOff},
      {0x00030B01, E_FAIL, 0},  // the empty HDMI port
  };
  for (const Row& row : rows) {
    MonitorPowerRecord r{};
    r.display_id = row.id;
    // The field works both ways: the caller puts the query value in, and a successful read
    // replaces it with the state found.
    r.power_state = kMonitorPowerQuery;
    EXPECT_EQ(ReadRecord(*driver_, kMonitorPowerOperation, r), row.result) << std::hex << row.id;
    if (row.result == S_OK) {
      EXPECT_EQ(r.power_state, row.state) << std::hex << row.id;
    }
  }
}

TEST_F(LinuxDriverTest, WhatTheKernelCannotDoIsNotSupportedWithItsReason) {
  UseTree("laptop");
  // The text depends on operation and direction: gamma ramps are refused for writing and for
  // reading with different reasons. Operation 200 is in no table and still gets a reason.
  struct Row {
    ULONG operation;
    bool write;
    ULONG size;
    const char* reason;
  } rows[] = {
      {kMonitorPowerOperation, true, sizeof(MonitorPowerRecord),
       "operation 68 write: not supported: DPMS through KMS needs DRM master"},
      {kDisplayConfigOperation, true, sizeof(DriverConfigurationRecord),
       "operation 95 write: not supported: needs DRM master"},
      {kGammaRampOperation, true, kGammaRampRecordSize,
       "operation 122 write: not supported: needs DRM master"},
      {kGammaRampOperation, false, kGammaRampRecordSize,
       "operation 122 read: not supported: not answered yet"},
      {kModeTableOperation, true, kModeTableRecordSize,
       "operation 98 write: not supported: not offered by this component"},
      {kEdidOperation, true, sizeof(EdidRecord),
       "operation 96 write: not supported: the kernel has no interface"},
      {kColorDefaultsOperation, false, 40,
       "operation 119 read: not supported: the kernel has no interface"},
      {200, false, 64, "operation 200 read: not supported: not offered by this component"},
  };
  for (const Row& row : rows) {
    // Filled with zeros so that the status and error code found afterwards were put there by the
    // driver.
    std::vector<BYTE> record(row.size, 0);
    const HRESULT result = row.write ? driver_->Write(row.operation, row.size, record.data())
                                     : driver_->Read(row.operation, row.size, record.data());
    EXPECT_EQ(result, E_NOTIMPL) << row.reason;
    // The header is the first part of each of these records, so it can be read without knowing the
    // record's type.
    const DriverHeader header =
        *RecordFromBytes<DriverHeader>(std::span(record).first(kDriverHeaderSize));
    EXPECT_EQ(header.status, 1) << row.reason;
    EXPECT_EQ(header.driver_error_code, kDriverErrorNotSupported) << row.reason;
    EXPECT_TRUE(Logged(row.reason)) << row.reason << "\n" << testing::PrintToString(log_);
  }
  // Each reason is said once, however often it is asked.
  const std::size_t lines = log_.size();
  // Repeats the gamma read already refused in the loop. The caller gets the same answer again, but
  // the log must not grow, or a client that polls would fill it.
  std::vector<BYTE> record(kGammaRampRecordSize, 0);
  EXPECT_EQ(driver_->Read(kGammaRampOperation, kGammaRampRecordSize, record.data()), E_NOTIMPL);
  EXPECT_EQ(log_.size(), lines);
  // A record without a header is left as it was.
  std::vector<BYTE> reply(16, 0xAB);
  // With no header to put an error code in, the result is the caller's only sign of refusal. The
  // bytes are filled with 0xAB so that any write to them shows.
  EXPECT_EQ(driver_->Read(kSupportedConfigListOperation, 16, reply.data()), E_NOTIMPL);
  EXPECT_EQ(reply, std::vector<BYTE>(16, 0xAB));
}

// A display server's backend answers the writes the kernel refuses: its row
// is asked first, and the kernel's row keeps the directions it has no handler for.
int backend_writes = 0;
// Accepts switching off and refuses the rest through kit::Refuse, which fills the header. It
// counts calls before deciding, so refused writes count as well and the test can tell that they
// arrived here.
HRESULT BackendWriteMonitorPower(LinuxDriver::State&, MonitorPowerRecord& record) {
  ++backend_writes;
  return record.power_state == kMonitorPowerOff
             ? S_OK
             : kit::Refuse(record.header, kDriverErrorInvalidParameter);
}

// The first row has a null read handler, so monitor power reads pass on to the kernel's row. The
// second has only a reason for refusing reads; that text must not hide the kernel's handler, which
// does answer EDID reads.
const LinuxDriver::OperationRow kBackendRows[] = {
    kit::RowOf<LinuxDriver::State, MonitorPowerRecord, nullptr, BackendWriteMonitorPower>(
        kMonitorPowerOperation),
    kit::RefusedRowOf<LinuxDriver::State, EdidRecord>(kEdidOperation,
                                                      "the backend does not read EDIDs", nullptr),
};

TEST_F(LinuxDriverTest, ASessionBackendsRowsComeBeforeTheKernels) {
  UseTree("laptop");
  driver_->SetSessionOperations(kBackendRows);
  // The counter is shared by the whole process, so it is reset here and does not depend on an
  // earlier run of the test.
  backend_writes = 0;
  MonitorPowerRecord power{};
  power.display_id = kLaptopPanel;
  power.power_state = kMonitorPowerOff;
  EXPECT_EQ(WriteRecord(*driver_, kMonitorPowerOperation, power), S_OK);
  // 7 is not the off state, so the backend refuses it. The result is its E_FAIL and not the kernel
  // row's E_NOTIMPL: once a backend handler has answered, the kernel's row is not tried.
  power.power_state = 7;
  EXPECT_EQ(WriteRecord(*driver_, kMonitorPowerOperation, power), E_FAIL);
  EXPECT_EQ(power.header.status, 1);
  EXPECT_EQ(power.header.result_code, E_FAIL);
  EXPECT_EQ(backend_writes, 2);
  // Reads stay the kernel's, and so does an operation the backend has no handler for.
  power.power_state = kMonitorPowerQuery;
  EXPECT_EQ(ReadRecord(*driver_, kMonitorPowerOperation, power), S_OK);
  EXPECT_EQ(Edid(kLaptopPanel, 0, S_OK).header.status, 0);
  // The count is still two, so neither of the reads went through the backend's write handler.
  EXPECT_EQ(backend_writes, 2);
}

TEST_F(LinuxDriverTest, RecordsOfTheWrongSizeAreRefusedUntouched) {
  UseTree("laptop");
  // One byte too many, filled with a pattern, so the comparison below proves that nothing was
  // written before the size was checked.
  std::vector<BYTE> record(sizeof(EdidRecord) + 1, 0x5A);
  EXPECT_EQ(driver_->Read(kEdidOperation, static_cast<ULONG>(record.size()), record.data()),
            E_INVALIDARG);
  EXPECT_EQ(record, std::vector<BYTE>(sizeof(EdidRecord) + 1, 0x5A));
  // The size is right this time, so the null pointer is the only thing left to refuse.
  EXPECT_EQ(driver_->Read(kEdidOperation, sizeof(EdidRecord), nullptr), E_POINTER);
}

TEST_F(LinuxDriverTest, SettingsSurviveARestart) {
  UseTree("laptop");
  DriverSettingRecord setting{};
  setting.selector = kSettingSelectorGeneral;
  ASSERT_TRUE(setting.name.SetAscii("NumGammaBits"));
  setting.value = 10;
  ASSERT_EQ(WriteRecord(*driver_, kDriverSettingOperation, setting), S_OK);

  DataSettingRecord color{};
  color.selector = kDataSettingSelectorColor;
  // The setting's name is made from the display's ID, so each display has its own color record and
  // the driver can tell from the name which display is meant.
  ASSERT_TRUE(color.name.Set(ColorExSettingName(kLaptopTv)));
  // The length goes in with the write and has to come back with the data, because the buffer's own
  // size says nothing about how much of it is used.
  color.data_length = 96;
  color.data.bytes[0] = 0x42;
  ASSERT_EQ(WriteRecord(*driver_, kDataSettingOperation, color), S_OK);

  Restart();
  // Fresh records are used after the restart, so the value, length and byte checked below can only
  // have come from the stored settings.
  DriverSettingRecord read_setting{};
  read_setting.selector = kSettingSelectorGeneral;
  ASSERT_TRUE(read_setting.name.SetAscii("NumGammaBits"));
  ASSERT_EQ(ReadRecord(*driver_, kDriverSettingOperation, read_setting), S_OK);
  EXPECT_EQ(read_setting.value, 10u);
  DataSettingRecord read_color{};
  read_color.selector = kDataSettingSelectorColor;
  ASSERT_TRUE(read_color.name.Set(ColorExSettingName(kLaptopTv)));
  ASSERT_EQ(ReadRecord(*driver_, kDataSettingOperation, read_color), S_OK);
  EXPECT_EQ(read_color.data_length, 96u);
  EXPECT_EQ(read_color.data.bytes[0], 0x42);

  // Never-stored names, and color records of displays that are not connected.
  ASSERT_TRUE(read_setting.name.SetAscii("Unknown"));
  // Only the name differs from the read that succeeded, so the refusal is about the missing entry
  // and not about the form of the record.
  EXPECT_EQ(ReadRecord(*driver_, kDriverSettingOperation, read_setting), E_FAIL);
  EXPECT_EQ(read_setting.header.driver_error_code, kDriverErrorNotFound);
  ASSERT_TRUE(color.name.Set(ColorExSettingName(kLaptopEmptyDp)));
  // The payload is the one stored for the TV a moment ago; just the name now points at the empty
  // port. The write is refused as an invalid display and not stored for later.
  EXPECT_EQ(WriteRecord(*driver_, kDataSettingOperation, color), E_FAIL);
  EXPECT_EQ(color.header.driver_error_code, kDriverErrorInvalidDisplay);
}

TEST_F(LinuxDriverTest, ASettingThatCannotBeSavedIsNotKept) {
  UseTree("laptop");
  // The state folder's place is taken by a file.
  WriteFile(home_.path() / "linux-driver", "");
  // The restart makes a new driver that meets the blocked path from its beginning. It must still
  // start and answer: the failure is reported when a setting is written.
  Restart();
  DriverSettingRecord setting{};
  setting.selector = kSettingSelectorGeneral;
  ASSERT_TRUE(setting.name.SetAscii("NumGammaBits"));
  setting.value = 10;
  EXPECT_EQ(WriteRecord(*driver_, kDriverSettingOperation, setting), E_FAIL);
  EXPECT_EQ(setting.header.driver_error_code, kDriverErrorStorageFailed);
  // Reading back after the failed save finds nothing. If the value stayed in memory, the caller
  // would see a setting that was reported as failed and would be lost at the next restart.
  EXPECT_EQ(ReadRecord(*driver_, kDriverSettingOperation, setting), E_FAIL);
  EXPECT_EQ(setting.header.driver_error_code, kDriverErrorNotFound);
  EXPECT_TRUE(Logged("linux driver: settings not saved: "));
}

TEST(DeviceAccessTest, MessagesNameTheDeviceAndTheFix) {
  // The advice depends on the kind of device and the error together. The same EACCES leads to the
  // "video" group for a display node and to "i2c" for a bus, ENOENT on a bus suggests loading a
  // module, and EIO gets the plain error with no advice.
  struct Row {
    DeviceKind kind;
    const char* device;
    int error;
    const char* text;
  } rows[] = {
      {DeviceKind::kDrmNode, "/dev/dri/card0", EACCES,
       "cannot open /dev/dri/card0: Permission denied; add the user to the \"video\" group"},
      {DeviceKind::kI2cBus, "/dev/i2c-3", EACCES,
       "cannot open /dev/i2c-3: Permission denied; add the user to the \"i2c\" group"},
      {DeviceKind::kI2cBus, "/dev/i2c-3", ENOENT,
       "No such file or directory; load the I2C device interface (sudo modprobe i2c-dev)"},
      {DeviceKind::kAuxChannel, "/dev/drm_dp_aux0", EACCES,
       "the AUX channels are root's by default"},
      {DeviceKind::kSysfsFile, "/sys/class/drm/card0-DP-1/edid", ENOENT, "the connector is gone"},
      {DeviceKind::kDrmNode, "/dev/dri/card0", EIO,
       "cannot open /dev/dri/card0: Input/output error"},
  };
  for (const Row& row : rows) {
    const std::string message = AccessProblem(row.kind, row.device, row.error);
    // Searched as a substring: some rows give the message from its start, others just the part
    // that differs.
    EXPECT_NE(message.find(row.text), std::string::npos) << message;
  }
}

TEST(LibdrmKmsSourceTest, SaysWhyANodeCannotBeRead) {
  TempDir dir;
  // An ordinary file can be opened but does not answer as a display device, so it reaches a later
  // step than card1, which is never created and fails at opening.
  WriteFile(dir.path() / "card0", "not a device");
  struct Row {
    const char* node;
    const char* problem;
  } rows[] = {
      {"card0", "(not a mode-setting device)"},
      {"card1", "card1: No such file or directory; no DRM device node"},
  };
  // The real libdrm source is used here and not the fake. One source serves both rows, so a failed
  // card must not spoil the next read.
  auto source = MakeLibdrmKmsSource();
  for (const Row& row : rows) {
    KmsCard card;
    std::string problem;
    EXPECT_FALSE(source->ReadCard(dir.path() / row.node, card, problem)) << row.node;
    EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
  }
}

TEST(EdidTimingTest, ThePreferredTimingOfRealEdids) {
  // The rates are whole numbers of hertz, though an EDID stores a pixel clock and the line and
  // frame totals from which the rate has to be worked out.
  struct Row {
    const char* file;
    std::uint16_t width, height, refresh;
  } rows[] = {
      {"005.bin", 2560, 1440, 144},
      {"001.bin", 1440, 900, 60},
      {"047.bin", 1366, 768, 60},
      {"014.bin", 1920, 1080, 60},
  };
  for (const Row& row : rows) {
    const std::string edid = ReadFile(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / row.file);
    const auto timing =
        ReadPreferredTiming(std::span(reinterpret_cast<const BYTE*>(edid.data()), edid.size()));
    // Stops before the fields are read, since the timing is optional and would be empty for an
    // EDID that was not understood.
    ASSERT_TRUE(timing) << row.file;
    EXPECT_EQ(timing->width, row.width) << row.file;
    EXPECT_EQ(timing->height, row.height) << row.file;
    EXPECT_EQ(timing->refresh_rate, row.refresh) << row.file;
    EXPECT_FALSE(timing->interlaced) << row.file;
  }
  // The first is one byte short of the 128 a block needs, so it must be refused before anything
  // past its end is read. The second has the full length but only zeros, so there is no timing in
  // it to report.
  const std::vector<BYTE> short_edid(127, 1), no_timing(128, 0);
  EXPECT_FALSE(ReadPreferredTiming(short_edid));
  EXPECT_FALSE(ReadPreferredTiming(no_timing));
}

}  // namespace
}  // namespace ovra::linux_driver
