// The Linux driver's mode operations on fake kernel trees: the mode table from
// a fake KMS and, without KMS, from sysfs with the EDID's rates; clone
// configurations, refused requests, the scalings and rotations in place, and
// the parsers behind them. Then the kernel's hot-plug events through a socket
// pair standing in for netlink.
#include "components/linux_driver/linux_modes.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <tuple>

#include "components/linux_driver/edid_timing.h"
#include "components/linux_driver/uevent_monitor.h"
#include "linux_test_support.h"
#include "support/watchdog.h"

namespace ovra::linux_driver {
namespace {

// The fixture, the file and record helpers, the trees' display IDs.
using namespace test_support;
using namespace test_support::ids;

using Mode = std::tuple<int, int, int, bool>;  // width, height, rate, interlaced

// The last member stays value-initialised; the tests vary just the size, rate and two flags.
KmsMode Kms(std::uint16_t w, std::uint16_t h, std::uint16_t rate, bool interlaced = false,
            bool preferred = false) {
  return KmsMode{w, h, rate, interlaced, preferred, {}};
}

// Adds to the driver fixture a way to ask for one display's mode table as plain tuples, which
// compare and print directly. Refusals are visible through `result` and `last_header_`, since a
// refused call and an empty table would otherwise both look like an empty vector.
class LinuxModesTest : public LinuxDriverTest {
 protected:
  // The table of one display on its own; `result` is the call's.
  std::vector<Mode> ModeTable(ULONG id, HRESULT& result, ULONG type = kConfigSingle,
                              std::vector<ConfigurationEntry> others = {}) {
    // make_unique value-initialises the record, so every field not set below starts at zero.
    auto record = std::make_unique<ModeTableRecord>();
    ConfigurationRecord& config = record->configuration;
    config.configuration_type = type;
    config.entries[0].display_id = id;
    config.entries[0].display_number = 1;
    config.entries[0].mode_request = kModeRequestListModes;
    // The listed display takes entry 0 and the others follow from entry 1. Nothing here checks the
    // bound, so `others` must leave room for that first entry.
    for (std::size_t i = 0; i < others.size(); ++i) config.entries[i + 1] = others[i];
    config.display_count = static_cast<ULONG>(1 + others.size());
    // The result is handed back instead of being checked, so the same helper serves the tests that
    // expect a refusal.
    result = ReadRecord(*driver_, kModeTableOperation, *record);
    std::vector<Mode> modes;
    // The record is freed on return, so the header is copied out for tests that look at the status
    // and the driver's error code.
    last_header_ = record->configuration.header;
    for (ULONG i = 0; i < record->mode_count; ++i) {
      const ModeTableEntry& m = record->modes[i];
      EXPECT_EQ(m.color_depth, kListedColorDepth);
      modes.emplace_back(m.width, m.height, m.refresh_rate, m.scan_type == kScanTypeInterlaced);
    }
    return modes;
  }
  // For tests where the call must succeed. `result` starts as E_FAIL, so S_OK can only come from
  // the driver. A failure is reported but the modes are still returned, and the caller's
  // comparison then shows what was read.
  std::vector<Mode> ModeTable(ULONG id) {
    HRESULT result = E_FAIL;
    auto modes = ModeTable(id, result);
    EXPECT_EQ(result, S_OK) << std::hex << id;
    return modes;
  }

  // Header of the latest ModeTable call, overwritten by each one.
  DriverHeader last_header_{};
};

// Five modes go in and four come out. The second 1920x1080 at 60 repeats size, rate and scan type,
// so it is dropped, while the same size at 50 Hz or interlaced is a mode of its own. The order is
// the connector's, not sorted by size or rate.
TEST_F(LinuxModesTest, KmsGivesTheModesInItsOrderEachOnce) {
  UseTree("laptop");
  KmsConnector tv;
  tv.label = "HDMI-A-1";
  tv.modes = {Kms(1920, 1080, 60, false, true), Kms(1920, 1080, 60),  // 60 and 59.94 Hz: one rate
              Kms(1920, 1080, 50), Kms(1920, 1080, 60, true), Kms(1280, 720, 60)};
  // Cards are keyed by the device node's file name. This has to follow UseTree, which creates the
  // driver and the fake that `kms_` points to; the driver owns the fake. A later change to `cards`
  // is seen by the next query without a restart.
  kms_->cards["card0"].connectors = {tv};
  EXPECT_EQ(ModeTable(kLaptopTv), (std::vector<Mode>{{1920, 1080, 60, false},
                                                     {1920, 1080, 50, false},
                                                     {1920, 1080, 60, true},
                                                     {1280, 720, 60, false}}));
  // A connector KMS has not probed yet falls back to sysfs.
  tv.modes.clear();
  // The connector is still listed, only without modes. That is a different case from a missing
  // card, where ReadCard itself fails, and the logged reason differs accordingly. The four modes
  // are those of the sysfs table, not the four that KMS gave above.
  kms_->cards["card0"].connectors = {tv};
  EXPECT_EQ(ModeTable(kLaptopTv).size(), 4u);
  EXPECT_TRUE(
      Logged("modes of card0-HDMI-A-1 from sysfs, refresh rates from the EDID; without KMS: KMS "
             "has not probed HDMI-A-1 yet"))
      << ::testing::PrintToString(log_);
}

// No card is added to the fake KMS, so ReadCard fails with EACCES for each node and the driver has
// to use the tree's `modes` files and EDIDs.
TEST_F(LinuxModesTest, WithoutKmsSysfsGivesTheSizesAndTheEdidTheRates) {
  UseTree("laptop");
  struct Row {
    ULONG id;
    std::vector<Mode> modes;
  } rows[] = {
      // 044.bin names only its native timing: the others take the default rate.
      {kLaptopPanel, {{1920, 1080, 60, false}, {1600, 900, 60, false}, {1280, 720, 60, false}}},
      // 001.bin: the native 1440x900 at 60 Hz, then each size at its highest rate.
      {kLaptopMonitor, {{1440, 900, 60, false}, {1280, 1024, 75, false}, {1024, 768, 75, false}}},
      // 054.bin: detailed timings of its CTA extension give 720p and 1080i.
      {kLaptopTv,
       {{1920, 1080, 60, false},
        {1366, 768, 60, false},
        {1280, 720, 60, false},
        {1920, 1080, 60, true}}},
  };
  for (const Row& row : rows) EXPECT_EQ(ModeTable(row.id), row.modes) << std::hex << row.id;
  const std::string device = (root_ / "dev/dri/card0").string();
  // The count in the message covers the panel's 1600x900 and 1280x720, whose 60 Hz is the default
  // and not an EDID rate. The reason at the end is the text of the EACCES that the fake reports.
  EXPECT_TRUE(
      Logged("modes of card0-eDP-1 from sysfs, refresh rates from the EDID (2 not in it at the "
             "default 60 Hz); "
             "without KMS: cannot open " +
             device + ": Permission denied"))
      << ::testing::PrintToString(log_);
  // No count is given here, because each of this monitor's sizes has a rate in its EDID.
  EXPECT_TRUE(Logged("modes of card0-DP-1 from sysfs, refresh rates from the EDID; without KMS"));

  // Lines of one size the kernel lists twice take the EDID's rates from the highest down.
  WriteFile(Connector("card0-DP-1") / "modes",
            "1440x900\n1440x900\n1280x1024\n1280x1024\n1280x1024\nbogus\n");
  // The two 1440x900 lines become 60 Hz, the native rate, and then 75 Hz. The three 1280x1024
  // lines give 75 and 60 Hz; the third adds no entry, and neither does the line that is no mode.
  EXPECT_EQ(ModeTable(kLaptopMonitor), (std::vector<Mode>{{1440, 900, 60, false},
                                                          {1440, 900, 75, false},
                                                          {1280, 1024, 75, false},
                                                          {1280, 1024, 60, false}}));
}

TEST_F(LinuxModesTest, AClonedDisplayKeepsTheOtherDisplaysResolution) {
  UseTree("laptop");
  // The panel is the second entry, with its mode fixed at 1280x720. In a clone configuration that
  // size filters the TV's list: of its four modes only 1280x720 at 60 Hz remains.
  ConfigurationEntry panel{};
  panel.display_id = kLaptopPanel;
  panel.display_number = 2;
  panel.mode_request = kModeRequestFixed;
  panel.width = 1280;
  panel.height = 720;
  HRESULT result = E_FAIL;
  EXPECT_EQ(ModeTable(kLaptopTv, result, kConfigClone, {panel}),
            (std::vector<Mode>{{1280, 720, 60, false}}));
  EXPECT_EQ(result, S_OK);
  // Extended: each display has its own source.
  EXPECT_EQ(ModeTable(kLaptopTv, result, kConfigExtended, {panel}).size(), 4u);
}

TEST_F(LinuxModesTest, MalformedRequestsAreRefused) {
  UseTree("laptop");
  ConfigurationEntry second_list{};
  second_list.display_id = kLaptopPanel;
  second_list.mode_request = kModeRequestListModes;
  // Differs from `second_list` in the request value alone, so the refusal can only be due to that
  // value.
  ConfigurationEntry odd_request = second_list;
  odd_request.mode_request = 2;
  // The listed display in this row is valid; the disconnected one is the fixed entry beside it.
  // Each entry's display is checked, not just the one whose modes are wanted.
  ConfigurationEntry gone{};
  gone.display_id = kLaptopEmptyDp;
  gone.mode_request = kModeRequestFixed;
  struct Row {
    const char* name;
    ULONG id;
    std::vector<ConfigurationEntry> others;
    ULONG driver_error;
  } rows[] = {
      {"a disconnected display", kLaptopEmptyDp, {}, kDriverErrorInvalidDisplay},
      {"an ID of no connector", 0x00030200, {}, kDriverErrorInvalidDisplay},
      {"a disconnected fixed display", kLaptopTv, {gone}, kDriverErrorInvalidDisplay},
      {"two lists", kLaptopTv, {second_list}, kDriverErrorInvalidParameter},
      {"an unknown request", kLaptopTv, {odd_request}, kDriverErrorInvalidParameter},
  };
  for (const Row& row : rows) {
    // Starts as S_OK, so the E_FAIL expected below must come from the call.
    HRESULT result = S_OK;
    EXPECT_TRUE(ModeTable(row.id, result, kConfigExtended, row.others).empty()) << row.name;
    EXPECT_EQ(result, E_FAIL) << row.name;
    EXPECT_EQ(last_header_.status, 1) << row.name;
    EXPECT_EQ(last_header_.driver_error_code, row.driver_error) << row.name;
  }
  // No entry asks for a list.
  auto record = std::make_unique<ModeTableRecord>();
  // Together with the "two lists" row this pins the rule that exactly one entry asks for a list.
  // The display itself is connected, so the error is about the parameter and not the display.
  record->configuration.display_count = 1;
  record->configuration.entries[0].display_id = kLaptopTv;
  record->configuration.entries[0].mode_request = kModeRequestFixed;
  EXPECT_EQ(ReadRecord(*driver_, kModeTableOperation, *record), E_FAIL);
  EXPECT_EQ(record->configuration.header.driver_error_code, kDriverErrorInvalidParameter);
}

TEST_F(LinuxModesTest, ScalingsAndRotationsAreTheOnesInPlace) {
  UseTree("laptop");
  struct Row {
    const char* name;
    ULONG id;
    std::uint16_t width, height, rate, interlaced;
    HRESULT result;
    // Holds the expected scaling mask when `result` is S_OK, otherwise the expected driver error
    // code.
    ULONG mask_or_error;
  } rows[] = {
      {"the native mode", kLaptopTv, 1920, 1080, 60, 0, S_OK, kRecordScalingMaintainDisplay},
      {"an interlaced mode", kLaptopTv, 1920, 1080, 60, 1, S_OK, kRecordScalingMaintainDisplay},
      {"a smaller mode", kLaptopPanel, 1280, 720, 60, 0, S_OK, kRecordScalingMaintainDisplay},
      {"a rate the display does not offer", kLaptopTv, 1920, 1080, 50, 0, E_FAIL,
       kDriverErrorInvalidParameter},
      {"a disconnected display", kLaptopEmptyDp, 1920, 1080, 60, 0, E_FAIL,
       kDriverErrorInvalidDisplay},
  };
  // The mode asked about must be in the display's own table, which comes from sysfs here as the
  // fake KMS has no cards. The TV offers 1920x1080 at 60 Hz both progressive and interlaced, but
  // not at 50 Hz, hence the refusal in the fourth row.
  for (const Row& row : rows) {
    ScalingQueryRecord r{};
    r.display_id = row.id;
    r.width = row.width;
    r.height = row.height;
    r.refresh_rate = row.rate;
    r.color_depth = 32;
    r.interlaced = row.interlaced;
    EXPECT_EQ(ReadRecord(*driver_, kSupportedScalingsOperation, r), row.result) << row.name;
    EXPECT_EQ(row.result == S_OK ? r.supported_scalings.Get() : r.header.driver_error_code.Get(),
              row.mask_or_error)
        << row.name;
  }

  // Slot 1 keeps display ID 0, which marks it as unused: its mask stays 0 and the call still
  // succeeds. The gap does not end the scan either, as slot 2 behind it gets its answer.
  RotationQueryRecord rotations{};
  rotations.request = kRotationQueryRequest;
  rotations.displays[0].display_id = kLaptopPanel;
  rotations.displays[2].display_id = kLaptopTv;
  ASSERT_EQ(ReadRecord(*driver_, kSupportedRotationsOperation, rotations), S_OK);
  EXPECT_EQ(rotations.displays[0].supported_rotations, kRecordRotationLandscape);
  EXPECT_EQ(rotations.displays[1].supported_rotations, 0u);
  EXPECT_EQ(rotations.displays[2].supported_rotations, kRecordRotationLandscape);
  // One disconnected display fails the whole request, although the other two slots are still
  // valid.
  rotations.displays[1].display_id = kLaptopEmptyDp;
  EXPECT_EQ(ReadRecord(*driver_, kSupportedRotationsOperation, rotations), E_FAIL);
  EXPECT_EQ(rotations.header.driver_error_code, kDriverErrorInvalidDisplay);
  // The slot is emptied again so that the request value is the only thing wrong, and the error
  // changes from the display to the parameter.
  rotations.displays[1].display_id = 0;
  rotations.request = 2;
  EXPECT_EQ(ReadRecord(*driver_, kSupportedRotationsOperation, rotations), E_FAIL);
  EXPECT_EQ(rotations.header.driver_error_code, kDriverErrorInvalidParameter);
}

TEST(ModeParsingTest, SysfsLinesAndKmsTimings) {
  struct LineRow {
    const char* line;
    std::optional<Mode> mode;
  } lines[] = {
      {"1920x1080", Mode{1920, 1080, 0, false}},
      {"1920x1080i", Mode{1920, 1080, 0, true}},
      {"640x480", Mode{640, 480, 0, false}},
      {"1920x1080p", std::nullopt},
      {"x1080", std::nullopt},
      {"1920x", std::nullopt},
      {"0x480", std::nullopt},
      {"70000x10", std::nullopt},
      {"", std::nullopt},
      {"1920 x1080", std::nullopt},
  };
  // A line carries no rate, so the parser leaves it at 0. The whole line must match: a trailing
  // "p", a space or a missing number refuses it, and so does a zero width or 70000, which is past
  // the 65535 that 16 bits hold.
  for (const LineRow& row : lines) {
    const auto mode = ParseModeLine(row.line);
    // ASSERT, because the expected mode is dereferenced below whenever the parser returned one.
    ASSERT_EQ(mode.has_value(), row.mode.has_value()) << row.line;
    if (mode) {
      EXPECT_EQ(Mode(mode->width, mode->height, mode->refresh_rate, mode->interlaced), *row.mode)
          << row.line;
    }
  }

  // The rate is the clock in kHz times 1000, divided by the horizontal and vertical totals, and
  // rounded. For 1080p60 that is 148500000 / (2200 * 1125) = 60, and a clock of 148352 gives
  // 59.94, also 60. The interlaced row works out at 30 frames, counted as 60 fields. A zero clock
  // or total gives 0 instead of a division by zero.
  struct TimingRow {
    const char* name;
    KmsTiming timing;
    bool interlaced;
    std::uint16_t rate;
  } timings[] = {
      {"1080p60", {148500, 2008, 2052, 2200, 1084, 1089, 1125}, false, 60},
      {"1080p59.94", {148352, 2008, 2052, 2200, 1084, 1089, 1125}, false, 60},
      {"1080p50", {148500, 2448, 2492, 2640, 1084, 1089, 1125}, false, 50},
      {"1080i60: fields per second", {74250, 2008, 2052, 2200, 1084, 1094, 1125}, true, 60},
      {"1366x768 at 59.79", {85500, 1436, 1579, 1792, 771, 774, 798}, false, 60},
      {"2560x1440 at 144", {586586, 2568, 2600, 2640, 1443, 1448, 1543}, false, 144},
      {"no clock", {0, 0, 0, 2200, 0, 0, 1125}, false, 0},
      {"no totals", {148500}, false, 0},
  };
  for (const TimingRow& row : timings)
    EXPECT_EQ(RefreshRateOf(row.timing, row.interlaced), row.rate) << row.name;
  // Each line is sent twice, so the rate is halved: 25175000 / (800 * 262) is about 120, which
  // makes 60.
  KmsTiming double_scan{25175, 0, 0, 800, 0, 0, 262};
  double_scan.double_scan = true;
  EXPECT_EQ(RefreshRateOf(double_scan, false), 60);
}

TEST(EdidTimingTest, EveryTimingOfARealEdid) {
  const std::string edid = ReadFile(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "054.bin");
  // The span only views the string's bytes, so `edid` must outlive the call.
  const auto timings =
      ReadEdidTimings(std::span(reinterpret_cast<const BYTE*>(edid.data()), edid.size()));
  std::vector<Mode> got;
  for (const EdidTiming& t : timings)
    got.emplace_back(t.width, t.height, t.refresh_rate, t.interlaced);
  // Detailed timings of the base block, its standard and established timings,
  // then the detailed timings of the CTA extension.
  for (const Mode& expected :
       {Mode{1920, 1080, 60, false}, Mode{1366, 768, 60, false}, Mode{1152, 864, 75, false},
        Mode{1280, 720, 60, false}, Mode{1680, 1050, 60, false}, Mode{640, 480, 60, false},
        Mode{1024, 768, 60, false}, Mode{1920, 1080, 50, true}, Mode{1920, 1080, 60, true},
        Mode{1280, 720, 50, false}}) {
    // A search and not a comparison of whole lists: the EDID may hold further timings, and only
    // the first and last positions are pinned below.
    EXPECT_NE(std::find(got.begin(), got.end(), expected), got.end())
        << ::testing::PrintToString(expected);
  }
  EXPECT_EQ(got.front(), (Mode{1920, 1080, 60, false}));
  EXPECT_EQ(got.back(), (Mode{1280, 720, 50, false}));

  // A short EDID has none; an extension whose offset points past its end adds none.
  EXPECT_TRUE(ReadEdidTimings(std::vector<BYTE>(127, 0)).empty());
  std::vector<BYTE> bent(edid.begin(), edid.end());
  // Byte 2 of the second 128-byte block is the offset of the extension's detailed timings. At 200
  // it lies outside the block, so the extension's three timings are lost while those of the base
  // block stay.
  bent[128 + 2] = 200;
  EXPECT_EQ(ReadEdidTimings(bent).size(), timings.size() - 3);
}

// ---- Hot-plug events ---------------------------------------------------------------

std::string Event(std::initializer_list<std::string_view> fields) {
  // Builds a datagram in the kernel's layout, with a NUL after each field including the last. The
  // NUL is appended separately because a string_view made from a literal stops before its
  // terminator.
  std::string datagram;
  for (std::string_view f : fields) {
    datagram += f;
    datagram += '\0';
  }
  return datagram;
}

TEST(UeventTest, OnlyDrmHotplugEventsCount) {
  const std::string hotplug =
      Event({"change@/devices/pci0000:00/0000:00:02.0/drm/card0", "ACTION=change",
             "DEVPATH=/devices/pci0000:00/0000:00:02.0/drm/card0", "SUBSYSTEM=drm", "HOTPLUG=1",
             "DEVNAME=/dev/dri/card0", "SEQNUM=4711"});
  // An event counts only with an action@path header, SUBSYSTEM=drm and HOTPLUG=1 together. Values
  // are matched whole, so "drm2" and "10" fail though they begin with the wanted text. udev's copy
  // holds the same fields, but its "libudev" prefix stands where the header should be.
  struct Row {
    const char* name;
    std::string datagram;
    bool hotplug;
  } rows[] = {
      {"a DRM hot-plug", hotplug, true},
      {"a connector's hot-plug",
       Event({"change@/devices/x/drm/card0", "SUBSYSTEM=drm", "HOTPLUG=1", "CONNECTOR=77"}), true},
      {"a DRM change that is no hot-plug",
       Event({"change@/devices/x/drm/card0", "SUBSYSTEM=drm", "LEASE=1"}), false},
      {"another subsystem's hot-plug",
       Event({"change@/devices/x/usb1", "SUBSYSTEM=usb", "HOTPLUG=1"}), false},
      {"udev's copy", "libudev" + std::string(1, '\0') + hotplug, false},
      {"no header", Event({"SUBSYSTEM=drm", "HOTPLUG=1"}), false},
      {"a near miss", Event({"change@/d", "SUBSYSTEM=drm2", "HOTPLUG=10"}), false},
      {"nothing", "", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsDrmHotplugEvent(row.datagram), row.hotplug) << row.name;
}

// Runs a real monitor on one end of a socket pair while the test plays the kernel on the other.
// Datagram sockets keep each event's boundaries, as netlink does.
class UeventMonitorTest : public ::testing::Test {
 protected:
  UeventMonitorTest() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends_), 0);
    monitor_ = std::make_unique<UeventMonitor>(
        ends_[0], [this] { ++hotplugs_; }, [this](const std::string& line) { logged_ = line; });
  }
  ~UeventMonitorTest() override {
    // The monitor goes first, while its peer is still open and the members its callbacks write to
    // exist. It closes its own end, so only the other is closed here.
    monitor_.reset();
    ::close(ends_[1]);
  }
  void Send(const std::string& datagram) {
    // A failed ASSERT leaves only this function, not the calling test.
    ASSERT_EQ(::send(ends_[1], datagram.data(), datagram.size(), 0),
              static_cast<ssize_t>(datagram.size()));
  }

  // Declared first and so destroyed last: it is still there while the monitor is torn down.
  ovra::testing::Watchdog watchdog_;
  int ends_[2] = {-1, -1};  // the monitor owns the first
  // Atomic because the monitor's thread counts while the test's thread polls.
  std::atomic<int> hotplugs_ = 0;
  std::string logged_;
  std::unique_ptr<UeventMonitor> monitor_;
};

TEST_F(UeventMonitorTest, EachHotplugEventCallsBack) {
  // Sent ahead of the first hot-plug. Datagrams arrive in order, so once the count reaches 1 this
  // event has already been read and passed over.
  Send(Event({"add@/devices/x/usb1", "SUBSYSTEM=usb"}));
  Send(Event({"change@/devices/x/drm/card0", "SUBSYSTEM=drm", "HOTPLUG=1"}));
  ASSERT_TRUE(ovra::testing::WaitUntil([this] { return hotplugs_ == 1; }));
  Send(Event({"change@/devices/x/drm/card1", "SUBSYSTEM=drm", "HOTPLUG=1"}));
  ASSERT_TRUE(ovra::testing::WaitUntil([this] { return hotplugs_ == 2; }));
  // The other event was not counted late.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(hotplugs_, 2);
}

TEST_F(UeventMonitorTest, AClosedSocketEndsTheThreadAndSaysSo) {
  // The monitor owns this descriptor, so the test shuts the socket down without closing it; a
  // close here would be followed by the monitor's own. The shutdown ends the thread's wait for
  // data.
  ASSERT_EQ(::shutdown(ends_[0], SHUT_RDWR), 0);
  ASSERT_TRUE(ovra::testing::WaitUntil([this] { return !logged_.empty(); }));
  EXPECT_EQ(logged_, "hot-plug events: stopped listening: the event socket was closed");
  EXPECT_EQ(hotplugs_, 0);
}

TEST(UeventSourceTest, AFakeTreeListensOnItsOwnSocketAndAMissingOneSaysWhy) {
  ovra::testing::Watchdog watchdog;
  TempDir dir;
  LinuxRoots roots;
  roots.root = dir.path();
  std::atomic<int> hotplugs = 0;
  std::vector<std::string> log;
  // A file in the socket's place is not removed.
  WriteFile(dir.path() / "uevents", "keep");
  // The path is taken by a regular file, so Start returns null and gives the reason in a single
  // log line.
  EXPECT_FALSE(UeventMonitor::Start(
      roots, [] {}, [&](const std::string& line) { log.push_back(line); }));
  ASSERT_EQ(log.size(), 1u);
  // Only the beginning is compared, as the system's reason follows the path.
  EXPECT_NE(log[0].find("hot-plug events: not listening: cannot listen for events on " +
                        (dir.path() / "uevents").string()),
            std::string::npos)
      << log[0];
  EXPECT_EQ(ReadFile(dir.path() / "uevents"), "keep");

  std::filesystem::remove(dir.path() / "uevents");
  auto monitor = UeventMonitor::Start(
      roots, [&] { ++hotplugs; }, [&](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(monitor);
  // The sender needs no name of its own: an unbound datagram socket can send to a path.
  const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (dir.path() / "uevents").c_str());
  const std::string event = Event({"change@/devices/x/drm/card0", "SUBSYSTEM=drm", "HOTPLUG=1"});
  EXPECT_EQ(::sendto(sender, event.data(), event.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address),
            static_cast<ssize_t>(event.size()));
  EXPECT_TRUE(ovra::testing::WaitUntil([&] { return hotplugs == 1; }));
  ::close(sender);

  // The socket goes with the monitor; one a killed server left is replaced.
  monitor.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "uevents"));
  const int left = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // bind creates the socket file and fails if the path exists, so this also depends on the monitor
  // having removed its own.
  ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Unlike the regular file above, a leftover socket does not stop Start. The monitor is a
  // temporary and ends with this statement.
  EXPECT_TRUE(UeventMonitor::Start(
      roots, [] {}, [](const std::string&) {}));
  ::close(left);
  // With default roots there is no fake socket path.
  EXPECT_EQ(FakeUeventSocketPath(LinuxRoots{}), std::filesystem::path());
}

}  // namespace
}  // namespace ovra::linux_driver
