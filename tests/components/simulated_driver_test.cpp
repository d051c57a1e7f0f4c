// The simulated Driver Interface Component: sizes, unknown input, coherent
// state per operation, persistence, fault injection and the call journal.
#include "components/driver/simulated_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "com/safearray.h"
#include "com/variant.h"
#include "components/kit/json.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/color_curves.h"
#include "driver_abi/color_defaults.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/firmware_info.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"
#include "driver_abi/platform_info.h"
#include "driver_abi/power_settings.h"
#include "driver_abi/switchable_graphics.h"
#include "sim_test_support.h"

namespace ovra::sim {
namespace {

using testing::ReadRecord;
using testing::WriteRecord;

// Sends records to the simulated driver and checks the returned code, the record header and the
// data. The fixture holds a temporary home directory and a driver on the built-in machine that
// keeps its state file under that home. Restart replaces the driver but not the directory, so
// values that are still there afterwards were read from disk. Small builders prepare the request
// records, and ReadRecord or WriteRecord passes them on. Tests that need another profile or a
// place that cannot be written make a driver of their own.
class SimulatedDriverTest : public ::testing::Test {
 protected:
  SimulatedDriverTest() { Restart(); }

  // A new driver instance on the same home directory, as after a restart.
  void Restart(std::string* warning = nullptr) {
    // Assigning alone would construct the new driver before destroying the old one, and for a
    // moment two drivers would share one state file.
    driver_.reset();
    // The profile is the unchanged built-in one each time, so a value that differs from it after a
    // restart can have come only from the state file.
    driver_ = std::make_unique<SimulatedDriver>(DefaultMachineProfile(),
                                                DriverStateFile(home_.path()), warning);
  }

  // Looks up the current driver on each call. Do not keep the reference across Restart, which
  // destroys the object behind it.
  SimulatedDriver& driver() { return *driver_; }

  // Builds the key of a named setting, which is selector plus name. A write also needs the value;
  // a successful read replaces it.
  DriverSettingRecord Setting(ULONG selector, const char* name, ULONG value = 0) {
    DriverSettingRecord r{};
    r.selector = selector;
    EXPECT_TRUE(r.name.SetAscii(name));
    r.value = value;
    return r;
  }

  // The display is named only through the setting's name: 0x40100 is 262400, which gives
  // "262400ColorEx". The fill value goes into the blue contrast, so that tests can tell one stored
  // record from another.
  DataSettingRecord ColorEx(ULONG display_id, BYTE fill) {
    DataSettingRecord r{};
    r.selector = kDataSettingSelectorColor;
    EXPECT_TRUE(r.name.Set(ColorExSettingName(display_id)));
    ColorCurvesRecord curves{};
    curves.gamma.red = 220;
    curves.brightness.green = -10;
    curves.contrast.blue = fill;
    r.data.Assign(AsBytes(curves));
    // The data field has a fixed capacity, so the length has to say how many of its bytes count.
    r.data_length = sizeof curves;
    return r;
  }

  // Source and kind select what is read or written, and all else stays zero. A test that writes
  // features therefore reads the record first, to start from levels and rates the driver accepts.
  PowerSettingsRecord Power(ULONG source, ULONG kind) {
    PowerSettingsRecord r{};
    r.power_source = source;
    r.request_kind = kind;
    return r;
  }

  // Sets the type and the IDs only. Modes, rectangles, rotation and scaling stay zero, and the
  // driver is expected to choose them. The index is not compared with the array size, so pass no
  // more IDs than a record has entries.
  DriverConfigurationRecord Config(ULONG type, std::initializer_list<ULONG> ids) {
    DriverConfigurationRecord r{};
    r.configuration_type = type;
    std::size_t i = 0;
    for (ULONG id : ids) r.entries[i++].display_id = id;
    return r;
  }

  // Declared before the driver on purpose: members are destroyed in reverse order, so the driver
  // is gone before its directory is removed.
  testing::TempDir home_;
  std::unique_ptr<SimulatedDriver> driver_;
};

// Tries each operation in the four tables with one byte too few and one too many, for reading and
// for writing.
TEST_F(SimulatedDriverTest, WrongSizesAreRefusedWithoutTouchingTheRecord) {
  for (auto table : {CoreOperations(), ModeOperations(), ColorOperations(), LinkOperations()})
    for (const OperationRow& row : table) {
      for (ULONG size : {row.size - 1, row.size + 1}) {
        // Exactly `size` bytes, so a read past the end shows up under the sanitizer.
        std::vector<BYTE> buffer(size, 0xAB);
        EXPECT_EQ(driver().Read(row.code, size, buffer.data()), E_INVALIDARG)
            << "op " << row.code << " size " << size;
        // The size is checked ahead of the direction, so an operation in the tables that cannot be
        // written must still answer E_INVALIDARG here and not E_NOTIMPL.
        EXPECT_EQ(driver().Write(row.code, size, buffer.data()), E_INVALIDARG)
            << "op " << row.code << " size " << size;
        // Not even the header may be filled in, since with a wrong size the driver cannot know
        // that the buffer holds one.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == 0xAB; }))
            << "op " << row.code;
      }
    }
}

TEST_F(SimulatedDriverTest, UnsupportedCallsAnswerNotImplemented) {
  std::vector<BYTE> record(64, 0);
  // An unknown operation has no right size to compare with, so the answer is E_NOTIMPL whatever
  // the size.
  EXPECT_EQ(driver().Read(9999, 64, record.data()), E_NOTIMPL);
  // 64 bytes have room for a header, so the failure is also reported in its status.
  EXPECT_NE(record[0], 0);

  std::vector<BYTE> tiny(4, 0);
  EXPECT_EQ(driver().Read(9999, 4, tiny.data()), E_NOTIMPL);
  EXPECT_EQ(tiny[0], 0);  // too small for a header: untouched

  ConnectedDisplayListRecord list{};
  // The operation is known and the size is right, but it can only be read. The direction alone
  // leads to E_NOTIMPL.
  EXPECT_EQ(WriteRecord(driver(), kConnectedDisplayListOperation, list), E_NOTIMPL);
  EXPECT_NE(list.header.status, 0);

  EXPECT_EQ(driver().Read(kConnectedDisplayListOperation, sizeof list, nullptr), E_POINTER);
}

TEST_F(SimulatedDriverTest, ListsTheConnectedDisplays) {
  ConnectedDisplayListRecord list{};
  list.header.status = 7;  // a stale status is cleared by a successful reply
  ASSERT_EQ(ReadRecord(driver(), kConnectedDisplayListOperation, list), S_OK);
  EXPECT_EQ(list.header.status, 0);
  // Ends the test on a wrong count, because the IDs below are compared by position, in the order
  // of the profile. The slot after the last display must stay 0.
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(list.display_ids[0], kDefaultPanelId);
  EXPECT_EQ(list.display_ids[1], kDefaultTvId);
  EXPECT_EQ(list.display_ids[2], kDefaultMonitorId);
  EXPECT_EQ(list.display_ids[3], 0u);
}

TEST_F(SimulatedDriverTest, UnknownDisplayIdsFailWithStatus) {
  // The same class digit as the TV's ID, but no such display in the machine. The refusal is then
  // about the missing display and not about a malformed ID.
  const ULONG unknown = 0x00030999;
  struct Row {
    const char* what;
    // The record types differ from row to row, so each call returns a copy of the header, the one
    // part the checks have in common.
    std::function<std::pair<HRESULT, DriverHeader>()> call;
  };
  const std::vector<Row> rows = {
      {"connector info",
       [&] {
         ConnectorInfoRecord r{};
         r.display_id = unknown;
         HRESULT hr = ReadRecord(driver(), kConnectorInfoOperation, r);
         return std::pair{hr, r.header};
       }},
      {"edid",
       [&] {
         EdidRecord r{};
         r.display_id = unknown;
         HRESULT hr = ReadRecord(driver(), kEdidOperation, r);
         return std::pair{hr, r.header};
       }},
      {"monitor power read",
       [&] {
         MonitorPowerRecord r{};
         r.display_id = unknown;
         r.power_state = -1;
         HRESULT hr = ReadRecord(driver(), kMonitorPowerOperation, r);
         return std::pair{hr, r.header};
       }},
      {"monitor power write",
       [&] {
         MonitorPowerRecord r{};
         r.display_id = unknown;
         // A valid state, which leaves the display as the only thing to refuse.
         r.power_state = 1;
         HRESULT hr = WriteRecord(driver(), kMonitorPowerOperation, r);
         return std::pair{hr, r.header};
       }},
      {"color record read",
       [&] {
         // This record has no display field in use; the driver has to find the unknown ID in the
         // setting's name.
         auto r = ColorEx(unknown, 1);
         HRESULT hr = ReadRecord(driver(), kDataSettingOperation, r);
         return std::pair{hr, r.header};
       }},
      {"color record write",
       [&] {
         auto r = ColorEx(unknown, 1);
         HRESULT hr = WriteRecord(driver(), kDataSettingOperation, r);
         return std::pair{hr, r.header};
       }},
      {"configuration write",
       [&] {
         auto r = Config(kConfigSingle, {unknown});
         HRESULT hr = WriteRecord(driver(), kDisplayConfigOperation, r);
         return std::pair{hr, r.header};
       }},
  };
  for (const auto& row : rows) {
    auto [hr, header] = row.call();
    EXPECT_TRUE(FAILED(hr)) << row.what;
    EXPECT_NE(header.status, 0) << row.what;
    EXPECT_EQ(header.driver_error_code, kDriverErrorInvalidDisplay) << row.what;
    // The header must repeat the code that the call itself returned.
    EXPECT_EQ(header.result_code, hr) << row.what;
  }
}

TEST_F(SimulatedDriverTest, EdidBlocksComeFromTheDisplay) {
  // Keeps the machine in a local variable, so that the reference to the TV stays valid for the
  // whole test.
  const Machine machine = driver().Snapshot();
  const Display& tv = *machine.FindDisplay(kDefaultTvId);
  EdidRecord r{};
  r.display_id = kDefaultTvId;
  // Asking for block 1 must return the base block as well: both halves of the reply are compared
  // with the 256 bytes of the display.
  r.block_number = 1;
  ASSERT_EQ(ReadRecord(driver(), kEdidOperation, r), S_OK);
  EXPECT_TRUE(std::equal(tv.edid.begin(), tv.edid.begin() + 128, r.block0.bytes));
  EXPECT_TRUE(std::equal(tv.edid.begin() + 128, tv.edid.end(), r.block1.bytes));

  struct Row {
    ULONG id, block;
    bool ok;
  };
  // Block numbers start at 0. The monitor has one block, so 1 is past its end; the TV has two, so
  // 2 is the first number that fails.
  const Row rows[] = {{kDefaultMonitorId, 0, true},
                      {kDefaultMonitorId, 1, false},
                      {kDefaultTvId, 2, false},
                      {kDefaultPanelId, 0, true}};
  for (const auto& row : rows) {
    EdidRecord q{};
    q.display_id = row.id;
    q.block_number = row.block;
    const HRESULT hr = ReadRecord(driver(), kEdidOperation, q);
    // A read counts as good only when the code and the header status both say so.
    EXPECT_EQ(SUCCEEDED(hr) && q.header.status == 0, row.ok)
        << std::hex << row.id << " block " << row.block;
  }
}

TEST_F(SimulatedDriverTest, ConnectorInfoGivesKindAndPreferredMode) {
  struct Row {
    ULONG id;
    ULONG hdmi, dp;
    std::uint16_t w, h, hz;
  };
  // The internal panel has no flag of its own in this record and must be reported as DisplayPort,
  // the same as the monitor.
  const Row rows[] = {{kDefaultPanelId, 0, 1, 1920, 1080, 60},
                      {kDefaultTvId, 1, 0, 3840, 2160, 60},
                      {kDefaultMonitorId, 0, 1, 2560, 1440, 60}};
  for (const auto& row : rows) {
    ConnectorInfoRecord r{};
    r.display_id = row.id;
    ASSERT_EQ(ReadRecord(driver(), kConnectorInfoOperation, r), S_OK);
    EXPECT_EQ(r.hdmi, row.hdmi);
    EXPECT_EQ(r.display_port, row.dp);
    EXPECT_EQ(r.wireless, 0u);
    EXPECT_EQ(r.preferred_width, row.w);
    EXPECT_EQ(r.preferred_height, row.h);
    EXPECT_EQ(r.preferred_refresh_rate, row.hz);
    EXPECT_EQ(r.preferred_interlaced, 0);
  }
}

TEST_F(SimulatedDriverTest, MonitorPowerIsKeptPerDisplay) {
  MonitorPowerRecord w{};
  w.display_id = kDefaultTvId;
  w.power_state = 0;
  ASSERT_EQ(WriteRecord(driver(), kMonitorPowerOperation, w), S_OK);
  // The TV must be off while the monitor, which was not written, still reports 1. This catches a
  // driver that keeps one state for the whole machine.
  for (auto [id, state] : {std::pair{kDefaultTvId, 0}, std::pair{kDefaultMonitorId, 1}}) {
    MonitorPowerRecord r{};
    r.display_id = id;
    // -1 is neither on nor off, so a reply that leaves the field alone is noticed.
    r.power_state = -1;
    ASSERT_EQ(ReadRecord(driver(), kMonitorPowerOperation, r), S_OK);
    EXPECT_EQ(r.power_state, state);
  }
  // States other than 0 and 1 are refused as a bad parameter, even for a display that exists.
  w.power_state = 5;
  EXPECT_EQ(WriteRecord(driver(), kMonitorPowerOperation, w), E_FAIL);
  EXPECT_EQ(w.header.driver_error_code, kDriverErrorInvalidParameter);
}

TEST_F(SimulatedDriverTest, ReadsTheDefaultDesktop) {
  DriverConfigurationRecord r{};
  ASSERT_EQ(ReadRecord(driver(), kDisplayConfigOperation, r), S_OK);
  EXPECT_EQ(r.configuration_type, kConfigExtended);
  EXPECT_EQ(r.entries[0].display_id, kDefaultPanelId);
  EXPECT_EQ(r.entries[0].width, 1920);
  EXPECT_EQ(r.entries[1].display_id, kDefaultMonitorId);
  EXPECT_EQ(r.entries[1].left, 1920);
  EXPECT_EQ(r.entries[1].right, 1920 + 2560);
  // The monitor's own height: its top edge is at 0 like the panel's, and the shorter panel beside
  // it does not matter.
  EXPECT_EQ(r.entries[1].bottom, 1440);
  EXPECT_EQ(r.entries[2].display_id, 0u);
  // Rotation and scaling are arrays next to the entries, and the same index refers to the same
  // display.
  EXPECT_EQ(r.rotation[0], kRecordRotationLandscape);
  EXPECT_EQ(r.scaling[1], kRecordScalingMaintainDisplay);
}

TEST_F(SimulatedDriverTest, AppliedConfigurationIsReadBack) {
  std::vector<Broadcast> seen;
  // The list is compared straight after the write, so the callback must have run by the time the
  // write returns.
  driver().SetBroadcastCallback([&](Broadcast b) { seen.push_back(b); });

  // Puts the TV first, unlike the default desktop, so the order read back must come from this
  // write.
  auto w = Config(kConfigClone, {kDefaultTvId, kDefaultPanelId});
  w.entries[0].width = 1920;
  w.entries[0].height = 1080;
  w.entries[0].refresh_rate = 60;
  w.entries[0].interlaced = 1;
  w.entries[0].color_depth = 16;
  // An arbitrary value for a field the driver does not interpret: it must come back unchanged.
  w.entries[0].pass_through2 = 0xCAFE;
  w.rotation[0] = kRecordRotationPortrait;
  w.scaling[0] = kRecordScalingCustom;
  w.custom_scaling_x[0] = 90;
  w.custom_scaling_y[0] = 95;
  // The second entry comes without a mode: the panel's preferred one is used.
  ASSERT_EQ(WriteRecord(driver(), kDisplayConfigOperation, w), S_OK);
  EXPECT_EQ(w.header.status, 0);
  // Exactly one notice per applied configuration; a second one would make this comparison fail.
  EXPECT_EQ(seen, std::vector<Broadcast>{Broadcast::kDisplayChange});

  DriverConfigurationRecord r{};
  ASSERT_EQ(ReadRecord(driver(), kDisplayConfigOperation, r), S_OK);
  EXPECT_EQ(r.configuration_type, kConfigClone);
  EXPECT_EQ(r.entries[0].display_id, kDefaultTvId);
  EXPECT_EQ(r.entries[0].interlaced, 1);
  EXPECT_EQ(r.entries[0].color_depth, 16);
  EXPECT_EQ(r.entries[0].pass_through2, 0xCAFEu);
  EXPECT_EQ(r.rotation[0], kRecordRotationPortrait);
  EXPECT_EQ(r.scaling[0], kRecordScalingCustom);
  EXPECT_EQ(r.custom_scaling_x[0], 90u);
  EXPECT_EQ(r.custom_scaling_y[0], 95u);
  // Portrait: the laid-out rectangle is tall.
  EXPECT_EQ(r.entries[0].right, 1080);
  // The mode is 1920x1080, and portrait swaps the sides of the rectangle: 1080 wide and 1920 high.
  EXPECT_EQ(r.entries[0].bottom, 1920);
  EXPECT_EQ(r.entries[1].display_id, kDefaultPanelId);
  EXPECT_EQ(r.entries[1].width, 1920);
  EXPECT_EQ(r.entries[1].refresh_rate, 60);
  EXPECT_EQ(r.entries[1].left, 0);  // clones share the origin
  // The depth was left at 0 in the write, and 32 is what the driver fills in. The first entry
  // keeps the 16 it asked for.
  EXPECT_EQ(r.entries[1].color_depth, 32);
}

TEST_F(SimulatedDriverTest, ExtendedEntriesWithoutRectanglesAreLaidOutSideBySide) {
  auto w = Config(kConfigExtendedTriple, {kDefaultPanelId, kDefaultTvId, kDefaultMonitorId});
  // Left and top stay 0, so these two edges describe the full 1920x1080 rectangle. The other
  // entries have no rectangle and must be placed.
  w.entries[0].right = 1920;  // the primary keeps its rectangle
  w.entries[0].bottom = 1080;
  ASSERT_EQ(WriteRecord(driver(), kDisplayConfigOperation, w), S_OK);
  DriverConfigurationRecord r{};
  ASSERT_EQ(ReadRecord(driver(), kDisplayConfigOperation, r), S_OK);
  EXPECT_EQ(r.entries[1].left, 1920);
  // Each display starts where the one before it ends, using the preferred widths: the TV covers
  // 1920 to 5760, and the monitor starts at 5760.
  EXPECT_EQ(r.entries[1].right, 1920 + 3840);
  EXPECT_EQ(r.entries[2].left, 1920 + 3840);
}

TEST_F(SimulatedDriverTest, RefusedConfigurationsLeaveTheDesktop) {
  struct Row {
    const char* what;
    DriverConfigurationRecord record;
    ULONG driver_error;
  };
  auto bad_mode = Config(kConfigSingle, {kDefaultMonitorId});
  // Gives the whole mode. Fields left at zero could be filled from the preferred mode, and the row
  // would no longer test an unsupported one.
  bad_mode.entries[0].width = 1000;
  bad_mode.entries[0].height = 700;
  bad_mode.entries[0].refresh_rate = 60;
  auto bad_rotation = Config(kConfigSingle, {kDefaultPanelId});
  bad_rotation.rotation[0] = 3;
  auto twice = Config(kConfigClone, {kDefaultPanelId, kDefaultPanelId});
  // The error code tells the causes apart: values that are wrong in themselves, a needed display
  // whose ID is 0, and a collage that is not allowed at the moment or with these displays.
  const std::vector<Row> rows = {
      {"type 0", Config(0, {kDefaultPanelId}), kDriverErrorInvalidParameter},
      {"four displays", Config(kConfigQuadA, {kDefaultPanelId}), kDriverErrorInvalidParameter},
      {"unsupported mode", bad_mode, kDriverErrorInvalidParameter},
      {"bad rotation", bad_rotation, kDriverErrorInvalidParameter},
      {"display twice", twice, kDriverErrorInvalidParameter},
      {"missing second display", Config(kConfigExtended, {kDefaultPanelId}),
       kDriverErrorInvalidDisplay},
      {"collage while disabled",
       Config(kConfigCollageHorizontal, {kDefaultTvId, kDefaultMonitorId}),
       kDriverErrorNotSupported},
      {"collage with the panel",
       Config(kConfigCollageHorizontal, {kDefaultPanelId, kDefaultMonitorId}),
       kDriverErrorNotSupported},
  };
  CollageStateRecord collage{};
  for (const auto& row : rows) {
    // The row's text also works as a switch. Collage is on just for the panel row, so there the
    // panel is the reason for the refusal; in the row before it the reason is that collage is off.
    // Renaming that row means changing this line too.
    collage.enabled = std::string(row.what) == "collage with the panel" ? 1 : 0;
    ASSERT_EQ(WriteRecord(driver(), kCollageStateOperation, collage), S_OK);
    // The driver writes its answer into the record, and the rows are const, so a copy is sent.
    DriverConfigurationRecord w = row.record;
    EXPECT_EQ(WriteRecord(driver(), kDisplayConfigOperation, w), E_FAIL) << row.what;
    EXPECT_EQ(w.header.status, 1) << row.what;
    EXPECT_EQ(w.header.driver_error_code, row.driver_error) << row.what;
    DriverConfigurationRecord r{};
    ASSERT_EQ(ReadRecord(driver(), kDisplayConfigOperation, r), S_OK);
    // One driver serves all rows, so this also makes sure that the next row starts from the
    // default desktop.
    EXPECT_EQ(r.configuration_type, kConfigExtended) << row.what;
  }
}

TEST_F(SimulatedDriverTest, CollageConfigurationNeedsCollageEnabled) {
  CollageStateRecord state{};
  ASSERT_EQ(ReadRecord(driver(), kCollageStateOperation, state), S_OK);
  EXPECT_EQ(state.enabled, 0u);
  state.enabled = 1;
  ASSERT_EQ(WriteRecord(driver(), kCollageStateOperation, state), S_OK);
  // A new zeroed record: reading into the one just written would show 1 even if the driver filled
  // in nothing.
  CollageStateRecord back{};
  ASSERT_EQ(ReadRecord(driver(), kCollageStateOperation, back), S_OK);
  EXPECT_EQ(back.enabled, 1u);

  auto w = Config(kConfigCollageHorizontal, {kDefaultTvId, kDefaultMonitorId});
  // 3840 + 2560 + 50 = 6450 pixels. Neither display has such a mode, so the check against the mode
  // list must not apply to a collage.
  w.entries[0].width = 3840 + 2560 + 50;  // bezel-widened desktop, not a display mode
  w.entries[0].height = 1440;
  w.entries[1].width = 3840 + 2560 + 50;
  w.entries[1].height = 1440;
  w.collage.orientation = kCollageOrientationHorizontal;
  w.collage.enabled = 1;
  w.collage.bezel_correction = 1;
  // The correction of 50 stays below the stated maximum of 60 and matches the extra width above.
  w.collage.bezels[0].right_correction = 50;
  w.collage.bezels[0].max_bezel_x = 60;
  ASSERT_EQ(WriteRecord(driver(), kDisplayConfigOperation, w), S_OK);
  DriverConfigurationRecord r{};
  ASSERT_EQ(ReadRecord(driver(), kDisplayConfigOperation, r), S_OK);
  EXPECT_EQ(r.configuration_type, kConfigCollageHorizontal);
  EXPECT_EQ(r.collage.bezels[0].right_correction, 50u);
  EXPECT_EQ(r.collage.bezel_correction, 1u);

  // The switch takes 0 or 1; other values are refused and not read as "on".
  state.enabled = 2;
  EXPECT_EQ(WriteRecord(driver(), kCollageStateOperation, state), E_FAIL);
}

TEST_F(SimulatedDriverTest, SupportedConfigurationsArriveAsAnArray) {
  SupportedConfigReply reply{};
  ASSERT_EQ(ReadRecord(driver(), kSupportedConfigListOperation, reply), S_OK);
  const auto expected = driver().Snapshot().supported_configurations;
  ASSERT_EQ(reply.entry_count, expected.size());
  // The record carries the array's address as an integer. It is turned into a pointer by way of
  // uintptr_t, which works because the driver runs in the same process.
  SAFEARRAY* array =
      reinterpret_cast<SAFEARRAY*>(static_cast<std::uintptr_t>(reply.array_handle.Get()));
  ASSERT_NE(array, nullptr);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
  // The elements are plain 32-bit values. The entries lie in them one after another, and the loop
  // below cuts them out by size.
  EXPECT_EQ(vt, VT_UI4);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Entry i starts at byte i * sizeof(SupportedConfigEntry). Copying it out with exactly that
    // size avoids assumptions about how the array data is aligned.
    auto entry = RecordFromBytes<SupportedConfigEntry>(
        std::span<const BYTE>(static_cast<const BYTE*>(data) + i * sizeof(SupportedConfigEntry),
                              sizeof(SupportedConfigEntry)));
    EXPECT_EQ(entry->configuration_type, expected[i].type);
    for (std::size_t k = 0; k < expected[i].display_ids.size(); ++k)
      EXPECT_EQ(entry->display_ids[k], expected[i].display_ids[k]);
  }
  // The access has to end before the array is destroyed, because a locked array cannot be freed.
  SafeArrayUnaccessData(array);
  // The reply hands the array over to the reader, who has to free it.
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(SimulatedDriverTest, NamedSettingsAreReadBack) {
  auto gamma_bits = Setting(kSettingSelectorGeneral, "NumGammaBits");
  ASSERT_EQ(ReadRecord(driver(), kDriverSettingOperation, gamma_bits), S_OK);
  // Nothing has been written yet, so 10 is the value from the profile.
  EXPECT_EQ(gamma_bits.value, 10u);

  auto w = Setting(kSettingSelectorPostProcessing, "EnabledDPP", 0xFFFFFFFFu);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, w), S_OK);
  auto r = Setting(kSettingSelectorPostProcessing, "EnabledDPP");
  ASSERT_EQ(ReadRecord(driver(), kDriverSettingOperation, r), S_OK);
  EXPECT_EQ(r.value, 0xFFFFFFFFu);  // stored unchanged; readers decide what true is

  // The same name under another selector is another setting.
  auto other = Setting(kSettingSelectorGeneral, "EnabledDPP");
  EXPECT_EQ(ReadRecord(driver(), kDriverSettingOperation, other), E_FAIL);
  EXPECT_EQ(other.header.driver_error_code, kDriverErrorNotFound);

  DriverSettingRecord unterminated{};
  // Fills all units of the field and leaves no terminator, so the driver cannot tell where the
  // name ends and has to refuse it.
  for (auto& unit : unterminated.name.units) unit = u'x';
  EXPECT_EQ(WriteRecord(driver(), kDriverSettingOperation, unterminated), E_FAIL);
  EXPECT_EQ(unterminated.header.driver_error_code, kDriverErrorInvalidParameter);
  DriverSettingRecord empty{};
  // A record without a name selects no setting and fails too.
  EXPECT_EQ(ReadRecord(driver(), kDriverSettingOperation, empty), E_FAIL);
}

TEST_F(SimulatedDriverTest, ColorRecordsAreStoredPerDisplay) {
  auto r = ColorEx(kDefaultPanelId, 0);
  EXPECT_EQ(ReadRecord(driver(), kDataSettingOperation, r), E_FAIL);  // nothing stored yet
  // A known display without a stored record gives "not found", which differs from the
  // invalid-display error for an unknown one.
  EXPECT_EQ(r.header.driver_error_code, kDriverErrorNotFound);

  auto w = ColorEx(kDefaultPanelId, 77);
  ASSERT_EQ(WriteRecord(driver(), kDataSettingOperation, w), S_OK);
  auto back = ColorEx(kDefaultPanelId, 0);
  // The helper has already put curves into this record. They are cleared so that the values
  // compared below can have come only from the driver.
  back.data.Assign({});
  back.data_length = 0;
  ASSERT_EQ(ReadRecord(driver(), kDataSettingOperation, back), S_OK);
  EXPECT_EQ(back.data_length, kColorCurvesRecordSize);
  // The field is larger than the curves, and RecordFromBytes accepts only the exact size, so the
  // used part is cut out first.
  auto curves = RecordFromBytes<ColorCurvesRecord>(back.data.Span().first(kColorCurvesRecordSize));
  EXPECT_EQ(curves->contrast.blue, 77);
  EXPECT_EQ(curves->gamma.red, 220);
  EXPECT_EQ(curves->brightness.green, -10);

  // The panel's record must not show up under the monitor's name.
  auto monitor = ColorEx(kDefaultMonitorId, 0);
  EXPECT_EQ(ReadRecord(driver(), kDataSettingOperation, monitor), E_FAIL);

  auto too_long = ColorEx(kDefaultPanelId, 1);
  // The length field alone claims one byte more than the record can hold; the driver has to check
  // it before copying.
  too_long.data_length = kDataSettingCapacity + 1;
  EXPECT_EQ(WriteRecord(driver(), kDataSettingOperation, too_long), E_FAIL);
  EXPECT_EQ(too_long.header.driver_error_code, kDriverErrorInvalidParameter);
}

TEST_F(SimulatedDriverTest, PowerSettingsArePerSourceAndKind) {
  auto dc = Power(kPowerSourceDC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, dc), S_OK);
  EXPECT_EQ(dc.supported_features, 1023u);
  EXPECT_EQ(dc.refresh_rate_count, 2u);
  EXPECT_EQ(dc.refresh_rates[1], 48u);
  EXPECT_EQ(dc.dpst_max_level, 5u);

  // 8 | 64 = 72. Both bits depend on other fields: 8 needs a DPST level above 0, and 64 needs a
  // refresh rate from the offered list, here 48.
  dc.enabled_features = 8 | 64;
  dc.dpst_level = 4;
  dc.pstate_level = 2;
  dc.current_refresh_rate = 48;
  ASSERT_EQ(WriteRecord(driver(), kPowerSettingsOperation, dc), S_OK);
  auto dc_back = Power(kPowerSourceDC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, dc_back), S_OK);
  EXPECT_EQ(dc_back.enabled_features, 72u);
  EXPECT_EQ(dc_back.dpst_level, 4u);
  EXPECT_EQ(dc_back.pstate_level, 2u);
  EXPECT_EQ(dc_back.current_refresh_rate, 48u);

  auto ac = Power(kPowerSourceAC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, ac), S_OK);
  EXPECT_EQ(ac.enabled_features, 135u);  // mains untouched

  // The plan uses the same operation as the features; the request kind decides which part of the
  // record counts.
  auto plan = Power(kPowerSourceAC, kPowerRequestPlan);
  plan.power_plan = 1;
  ASSERT_EQ(WriteRecord(driver(), kPowerSettingsOperation, plan), S_OK);
  auto plan_back = Power(kPowerSourceAC, kPowerRequestPlan);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, plan_back), S_OK);
  EXPECT_EQ(plan_back.power_plan, 1u);
  auto current = Power(kPowerSourceAC, kPowerRequestPlan);  // plan 0 asks, changes nothing
  ASSERT_EQ(WriteRecord(driver(), kPowerSettingsOperation, current), S_OK);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, plan_back), S_OK);
  EXPECT_EQ(plan_back.power_plan, 1u);
}

TEST_F(SimulatedDriverTest, RefusedPowerWritesChangeNothing) {
  struct Row {
    const char* what;
    // Changes one valid record, just read from the driver, so that the refusal comes from this
    // change and not from a field left at zero.
    std::function<void(PowerSettingsRecord&)> change;
  };
  const std::vector<Row> rows = {
      {"unknown source", [](PowerSettingsRecord& r) { r.power_source = 3; }},
      {"unknown request kind", [](PowerSettingsRecord& r) { r.request_kind = 2; }},
      {"plan out of range",
       [](PowerSettingsRecord& r) {
         // The range of the plan matters for plan requests, so the kind has to change along with
         // it.
         r.request_kind = kPowerRequestPlan;
         r.power_plan = 4;
       }},
      {"level above maximum", [](PowerSettingsRecord& r) { r.pstate_level = 4; }},
      {"power saving enabled at level 0",
       [](PowerSettingsRecord& r) {
         r.enabled_features = 8;
         r.dpst_level = 0;
       }},
      {"refresh rate not offered",
       [](PowerSettingsRecord& r) {
         // Bit 64 makes the driver look at the chosen rate, and 50 is not in the battery list.
         r.enabled_features = 64;
         r.current_refresh_rate = 50;
       }},
  };
  for (const auto& row : rows) {
    auto w = Power(kPowerSourceDC, kPowerRequestFeatures);
    ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, w), S_OK);
    row.change(w);
    EXPECT_EQ(WriteRecord(driver(), kPowerSettingsOperation, w), E_FAIL) << row.what;
    EXPECT_EQ(w.header.status, 1) << row.what;
    // Reads battery features again whatever the row changed: 495 and level 1 are the values the
    // driver started with.
    auto r = Power(kPowerSourceDC, kPowerRequestFeatures);
    ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, r), S_OK);
    EXPECT_EQ(r.enabled_features, 495u) << row.what;
    EXPECT_EQ(r.pstate_level, 1u) << row.what;
  }
  MachineProfile small = DefaultMachineProfile();
  small.machine.power[kPowerSourceDC].supported_features = 1;
  small.machine.power[kPowerSourceDC].enabled_features = 1;
  // Built from the profile alone, without a state file, so nothing saved by the fixture's driver
  // can play a part.
  SimulatedDriver limited(small);
  auto w = Power(kPowerSourceDC, kPowerRequestFeatures);
  // 3 is bits 1 and 2, and this profile supports only bit 1. The error is "not supported", unlike
  // a value that is out of range.
  w.enabled_features = 3;
  EXPECT_EQ(WriteRecord(limited, kPowerSettingsOperation, w), E_FAIL);
  EXPECT_EQ(w.header.driver_error_code, kDriverErrorNotSupported);
}

TEST_F(SimulatedDriverTest, FixedFactsComeFromTheProfile) {
  const Machine m = driver().Snapshot();
  PlatformInfoRecord platform{};
  // The caller has to state the version it expects. The zeroed record further down leaves it out,
  // gets E_INVALIDARG, and its data stays empty.
  platform.request_version = kPlatformInfoRequestVersion;
  ASSERT_EQ(ReadRecord(driver(), kPlatformInfoOperation, platform), S_OK);
  // Compared with the profile where the exact number does not matter, and with literals where the
  // test fixes the built-in value.
  EXPECT_EQ(platform.chipset_family, m.platform.chipset_family);
  EXPECT_EQ(platform.platform_type, 2u);
  EXPECT_EQ(platform.processor_type, m.platform.processor_type);
  PlatformInfoRecord old_version{};
  EXPECT_EQ(ReadRecord(driver(), kPlatformInfoOperation, old_version), E_INVALIDARG);
  EXPECT_EQ(old_version.chipset_family, 0u);

  FirmwareInfoRecord firmware{};
  ASSERT_EQ(ReadRecord(driver(), kFirmwareInfoOperation, firmware), S_OK);
  EXPECT_EQ(firmware.major_version, 11u);
  EXPECT_EQ(firmware.build_number, 1068u);
  EXPECT_EQ(firmware.gop_active, 1u);

  SwitchableGraphicsRecord sg{};
  ASSERT_EQ(ReadRecord(driver(), kSwitchableGraphicsOperation, sg), S_OK);
  EXPECT_EQ(sg.configuration_type, 1);
  EXPECT_EQ(sg.discrete_vendor, 1);

  ColorDefaultsRecord colors{};
  ASSERT_EQ(ReadRecord(driver(), kColorDefaultsOperation, colors), S_OK);
  EXPECT_EQ(colors.brightness, 0);
  EXPECT_EQ(colors.contrast, 50);
  EXPECT_EQ(colors.gamma, 100);

  AdapterRecord adapter{};
  ASSERT_EQ(ReadRecord(driver(), kAdapterRecordOperation, adapter), S_OK);
  EXPECT_EQ(adapter.vendor_id, m.adapter.vendor_id);
  EXPECT_EQ(adapter.device_id, m.adapter.device_id);
}

TEST_F(SimulatedDriverTest, SettingsSurviveARestart) {
  auto setting = Setting(kSettingSelectorGeneral, "FeatureTestControl", 40);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, setting), S_OK);
  auto color = ColorEx(kDefaultTvId, 61);
  ASSERT_EQ(WriteRecord(driver(), kDataSettingOperation, color), S_OK);
  MonitorPowerRecord power{};
  power.display_id = kDefaultTvId;
  // Monitors start switched on, so finding the TV off after the restart shows that the state was
  // saved.
  power.power_state = 0;
  ASSERT_EQ(WriteRecord(driver(), kMonitorPowerOperation, power), S_OK);

  const auto file = DriverStateFile(home_.path());
  ASSERT_TRUE(std::filesystem::exists(file));
  // After the writes the directory must hold the state file alone, with no temporary file next to
  // it.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path(), file) << "left over: " << entry.path();

  Restart();
  auto setting_back = Setting(kSettingSelectorGeneral, "FeatureTestControl");
  ASSERT_EQ(ReadRecord(driver(), kDriverSettingOperation, setting_back), S_OK);
  EXPECT_EQ(setting_back.value, 40u);
  auto color_back = ColorEx(kDefaultTvId, 0);
  ASSERT_EQ(ReadRecord(driver(), kDataSettingOperation, color_back), S_OK);
  EXPECT_EQ(color_back.data.bytes[32], 61);  // low byte of contrast blue
  // The monitor stays off, as hardware would.
  MonitorPowerRecord power_back{};
  power_back.display_id = kDefaultTvId;
  ASSERT_EQ(ReadRecord(driver(), kMonitorPowerOperation, power_back), S_OK);
  EXPECT_EQ(power_back.power_state, 0);
}

TEST_F(SimulatedDriverTest, AMonitorPowerWriteThatCannotBeSavedIsRefusedAndUndone) {
  testing::WriteFile(home_.path() / "blocked", "");
  // Creating the driver succeeds although its state can never be saved; the trouble is reported by
  // the write.
  SimulatedDriver blocked(DefaultMachineProfile(), DriverStateFile(home_.path() / "blocked"));
  MonitorPowerRecord power{};
  power.display_id = kDefaultTvId;
  power.power_state = 0;
  EXPECT_EQ(WriteRecord(blocked, kMonitorPowerOperation, power), E_FAIL);
  EXPECT_EQ(power.header.driver_error_code, kDriverErrorStorageFailed);
  MonitorPowerRecord back{};
  back.display_id = kDefaultTvId;
  ASSERT_EQ(ReadRecord(blocked, kMonitorPowerOperation, back), S_OK);
  // The change is taken back in memory as well, so readers do not see a state that would be lost
  // at the next start.
  EXPECT_EQ(back.power_state, 1);
}

TEST_F(SimulatedDriverTest, ADamagedMonitorPowerSectionLeavesMonitorsOn) {
  const auto file = DriverStateFile(home_.path());
  // Nothing has been saved in this test so far, so the directory may not exist yet.
  std::filesystem::create_directories(file.parent_path());
  // Valid JSON with the right version but an unknown power word. The damage is in one section, and
  // the warning must name that section.
  testing::WriteFile(file, R"({"version": 1, "monitorPower": [{"id": 1, "power": "dim"}]})");
  std::string warning;
  // The fixture's first driver started before the file was there; a new one has to read it.
  Restart(&warning);
  EXPECT_NE(warning.find("section monitorPower"), std::string::npos) << warning;
  MonitorPowerRecord back{};
  back.display_id = kDefaultTvId;
  ASSERT_EQ(ReadRecord(driver(), kMonitorPowerOperation, back), S_OK);
  EXPECT_EQ(back.power_state, 1);
}

TEST_F(SimulatedDriverTest, PowerWritesSurviveARestart) {
  auto dc = Power(kPowerSourceDC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, dc), S_OK);
  // Clears bit 32 of the built-in 495, which leaves 463. The other features stay as they are.
  dc.enabled_features = dc.enabled_features & ~32u;  // panel self refresh off on battery
  dc.dpst_level = 5;
  ASSERT_EQ(WriteRecord(driver(), kPowerSettingsOperation, dc), S_OK);
  auto plan = Power(kPowerSourceAC, kPowerRequestPlan);
  plan.power_plan = 2;
  ASSERT_EQ(WriteRecord(driver(), kPowerSettingsOperation, plan), S_OK);

  std::string warning;
  Restart(&warning);
  // A state file the driver wrote itself must load without a complaint.
  EXPECT_EQ(warning, "");
  auto dc_back = Power(kPowerSourceDC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, dc_back), S_OK);
  EXPECT_EQ(dc_back.enabled_features, 495u & ~32u);
  EXPECT_EQ(dc_back.dpst_level, 5u);
  // What the hardware supports is not taken from the saved choices.
  EXPECT_EQ(dc_back.supported_features, 1023u);  // the profile's
  auto plan_back = Power(kPowerSourceAC, kPowerRequestPlan);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, plan_back), S_OK);
  EXPECT_EQ(plan_back.power_plan, 2u);
}

TEST_F(SimulatedDriverTest, SavedPowerThatNoLongerFitsTheProfileStartsFromTheProfile) {
  auto dc = Power(kPowerSourceDC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, dc), S_OK);
  // The highest level the built-in profile allows, so it is valid now but too high for the smaller
  // machine below.
  dc.dpst_level = 5;
  ASSERT_EQ(WriteRecord(driver(), kPowerSettingsOperation, dc), S_OK);
  // Done by hand because Restart uses the built-in profile. The old driver still has to go before
  // the new one opens the same file.
  driver_.reset();
  MachineProfile smaller = DefaultMachineProfile();
  smaller.machine.power[kPowerSourceDC].dpst_max_level = 4;
  std::string warning;
  driver_ = std::make_unique<SimulatedDriver>(smaller, DriverStateFile(home_.path()), &warning);
  EXPECT_NE(warning.find("section power"), std::string::npos) << warning;
  auto back = Power(kPowerSourceDC, kPowerRequestFeatures);
  ASSERT_EQ(ReadRecord(driver(), kPowerSettingsOperation, back), S_OK);
  // The level returns to the profile's 3. It is not lowered from the saved 5 to the new maximum of
  // 4.
  EXPECT_EQ(back.dpst_level, 3u);
}

TEST_F(SimulatedDriverTest, APowerWriteThatCannotBeSavedIsRefusedAndUndone) {
  testing::WriteFile(home_.path() / "blocked", "");
  SimulatedDriver blocked(DefaultMachineProfile(), DriverStateFile(home_.path() / "blocked"));
  auto plan = Power(kPowerSourceDC, kPowerRequestPlan);
  plan.power_plan = 3;
  EXPECT_EQ(WriteRecord(blocked, kPowerSettingsOperation, plan), E_FAIL);
  EXPECT_EQ(plan.header.driver_error_code, kDriverErrorStorageFailed);
  // Looks at the driver's own state and not at a reply: the plan is back at 1, the value before
  // the write.
  EXPECT_EQ(blocked.Snapshot().power.at(kPowerSourceDC).power_plan, 1u);
}

TEST_F(SimulatedDriverTest, ADamagedStateFileIsKeptAsideNotLost) {
  auto setting = Setting(kSettingSelectorGeneral, "NumGammaBits", 12);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, setting), S_OK);
  const auto file = DriverStateFile(home_.path());
  // Ends in the middle of a word, as a file does when writing it was cut off.
  testing::WriteFile(file, "{\"version\": 1, \"driverSettings\": [tru");
  std::string warning;
  Restart(&warning);
  // The warning has to give the new name, so that the user can find the old content.
  EXPECT_NE(warning.find("state.json.bad."), std::string::npos) << warning;
  auto back = Setting(kSettingSelectorGeneral, "NumGammaBits");
  ASSERT_EQ(ReadRecord(driver(), kDriverSettingOperation, back), S_OK);
  EXPECT_EQ(back.value, 10u);  // the profile's value

  // Each damaged file keeps a name of its own, and only the newest are kept.
  for (std::size_t i = 1; i <= kit::kKeptDamagedFiles + 2; ++i) {
    // With the file damaged above, that makes kKeptDamagedFiles + 3 in all. Three must go: the
    // cut-off one, "damaged 1" and "damaged 2".
    testing::WriteFile(file, "damaged " + std::to_string(i));
    Restart();
  }
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    // The full names are not known here, so the kept files are told apart by their content.
    if (name.rfind("state.json.bad.", 0) == 0) kept.push_back(testing::ReadFile(entry.path()));
  }
  ASSERT_EQ(kept.size(), kit::kKeptDamagedFiles);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(
      std::count(kept.begin(), kept.end(), "damaged " + std::to_string(kit::kKeptDamagedFiles + 2)),
      1);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "damaged 1"), 0) << "the oldest should be gone";
}

TEST_F(SimulatedDriverTest, LeftoversOfADeadWriterAreCleanedAtStart) {
  auto setting = Setting(kSettingSelectorGeneral, "NumGammaBits", 12);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, setting), S_OK);
  const auto file = DriverStateFile(home_.path());
  // A process id no process has, and one that is alive (this one's parent).
  const std::string dead = file.string() + ".tmp.2147483646";
  // The number at the end is the process ID of the writer. The parent is a process that is running
  // and is not this one, so its file must be left alone.
  const std::string alive = file.string() + ".tmp." + std::to_string(::getppid());
  testing::WriteFile(dead, "{\"version\": 1");
  testing::WriteFile(alive, "{\"version\": 1");
  // The cleaning happens while a driver starts, so a new one is needed.
  Restart();
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive)) << "a live writer's file was taken away";
  auto back = Setting(kSettingSelectorGeneral, "NumGammaBits");
  ASSERT_EQ(ReadRecord(driver(), kDriverSettingOperation, back), S_OK);
  // The saved 12, not the profile's 10, shows that the cleaning left the real state file in place.
  EXPECT_EQ(back.value, 12u);
}

TEST_F(SimulatedDriverTest, AStateFileThatIsNoFileIsReportedAndLeftAlone) {
  const auto file = DriverStateFile(home_.path());
  // Creates a directory at the very path where the state file belongs.
  std::filesystem::create_directories(file);
  std::string warning;
  Restart(&warning);
  EXPECT_NE(warning.find("is a directory"), std::string::npos) << warning;
  // The message must give the real cause. Reading the directory as an empty text would lead to a
  // parser error about the end of the text.
  EXPECT_EQ(warning.find("end of text"), std::string::npos) << warning;
  // Unlike a damaged file, it is not moved aside under another name.
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(SimulatedDriverTest, AWriteThatCannotBeSavedIsRefusedAndUndone) {
  // A home whose state directory cannot be created: a plain file stands in its way.
  testing::WriteFile(home_.path() / "blocked", "");
  SimulatedDriver blocked(DefaultMachineProfile(), DriverStateFile(home_.path() / "blocked"));
  auto w = Setting(kSettingSelectorGeneral, "NumGammaBits", 12);
  EXPECT_EQ(WriteRecord(blocked, kDriverSettingOperation, w), E_FAIL);
  EXPECT_EQ(w.header.driver_error_code, kDriverErrorStorageFailed);
  auto r = Setting(kSettingSelectorGeneral, "NumGammaBits");
  ASSERT_EQ(ReadRecord(blocked, kDriverSettingOperation, r), S_OK);
  // The old value 10 is back, although the write was for a setting that exists and was valid in
  // itself.
  EXPECT_EQ(r.value, 10u);
  auto color = ColorEx(kDefaultPanelId, 3);
  EXPECT_EQ(WriteRecord(blocked, kDataSettingOperation, color), E_FAIL);
  auto color_back = ColorEx(kDefaultPanelId, 0);
  EXPECT_EQ(ReadRecord(blocked, kDataSettingOperation, color_back),
            E_FAIL);  // still nothing stored
}

TEST_F(SimulatedDriverTest, FaultsFireOnceNTimesOrAlways) {
  struct Row {
    std::optional<unsigned> times;
    std::vector<bool> failures;  // per successive call
  };
  // The limited rows make more calls than the rule has shots, so the return to normal is seen too.
  // Without a limit, four failures in a row stand for "always".
  const Row rows[] = {{1, {true, false, false}},
                      {2, {true, true, false}},
                      {std::nullopt, {true, true, true, true}}};
  for (const auto& row : rows) {
    // The rows share one driver; a rule without a limit left from another row would make the later
    // calls fail.
    driver().faults().Clear();
    driver().faults().Add({.operation = kConnectedDisplayListOperation,
                           .result = E_ACCESSDENIED,
                           .status = 3,
                           .driver_error = 9,
                           .times = row.times});
    for (std::size_t i = 0; i < row.failures.size(); ++i) {
      ConnectedDisplayListRecord list{};
      const HRESULT hr = ReadRecord(driver(), kConnectedDisplayListOperation, list);
      if (row.failures[i]) {
        EXPECT_EQ(hr, E_ACCESSDENIED) << "call " << i;
        EXPECT_EQ(list.header.status, 3);
        EXPECT_EQ(list.header.driver_error_code, 9u);
        // The injected code must appear in the header as well, as with a real failure.
        EXPECT_EQ(list.header.result_code, E_ACCESSDENIED);
        EXPECT_EQ(list.count, 0u);  // the operation itself did not run
      } else {
        EXPECT_EQ(hr, S_OK) << "call " << i;
        EXPECT_EQ(list.count, 3u);
      }
    }
  }
}

TEST_F(SimulatedDriverTest, FaultsCanTargetOneDisplayAndOneDirection) {
  // Names neither a result nor a count: the rule then answers E_FAIL and does not run out.
  driver().faults().Add({.operation = kEdidOperation, .display_id = kDefaultTvId});
  driver().faults().Add({.operation = kMonitorPowerOperation,
                         .call = kit::CallKind::kWrite,
                         .result = S_OK,
                         .status = 1});
  // The monitor is read between two reads of the TV, which shows that a call for another display
  // passes and does not use up the rule.
  for (auto [id, fails] : {std::pair{kDefaultTvId, true}, std::pair{kDefaultMonitorId, false},
                           std::pair{kDefaultTvId, true}}) {
    EdidRecord r{};
    r.display_id = id;
    EXPECT_EQ(ReadRecord(driver(), kEdidOperation, r), fails ? E_FAIL : S_OK) << std::hex << id;
  }
  // A status-only fault: success code, failed status, and the write does not happen.
  MonitorPowerRecord w{};
  w.display_id = kDefaultPanelId;
  w.power_state = 0;
  EXPECT_EQ(WriteRecord(driver(), kMonitorPowerOperation, w), S_OK);
  EXPECT_EQ(w.header.status, 1);
  MonitorPowerRecord r{};
  r.display_id = kDefaultPanelId;
  ASSERT_EQ(ReadRecord(driver(), kMonitorPowerOperation, r), S_OK);  // reads are not affected
  // Still on: the write reported success by its code, but the state did not change.
  EXPECT_EQ(r.power_state, 1);
}

TEST_F(SimulatedDriverTest, ProfileFaultsAreInstalled) {
  MachineProfile profile = DefaultMachineProfile();
  // Limited to one shot, so the second read shows that the operation works once the rule is used
  // up.
  profile.faults.push_back({.operation = kFirmwareInfoOperation, .result = E_NOTIMPL, .times = 1});
  SimulatedDriver faulty(profile);
  FirmwareInfoRecord r{};
  EXPECT_EQ(ReadRecord(faulty, kFirmwareInfoOperation, r), E_NOTIMPL);
  EXPECT_EQ(ReadRecord(faulty, kFirmwareInfoOperation, r), S_OK);
}

TEST_F(SimulatedDriverTest, JournalRecordsEveryCall) {
  const auto file = home_.path() / "journal.jsonl";
  driver().journal().SetFile(file);
  driver().faults().Add({.operation = kEdidOperation, .times = 1});

  EdidRecord edid{};
  edid.display_id = kDefaultTvId;
  edid.block_number = 1;
  // The return values are not looked at here; the journal has to tell what happened.
  ReadRecord(driver(), kEdidOperation, edid);
  auto color = ColorEx(kDefaultPanelId, 1);
  WriteRecord(driver(), kDataSettingOperation, color);
  // Ten bytes are too few for the display list, which gives the journal a call that was refused
  // for its size.
  std::vector<BYTE> wrong(10);
  driver().Read(kConnectedDisplayListOperation, 10, wrong.data());

  const auto entries = driver().journal().Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].sequence, 1u);
  EXPECT_EQ(entries[0].operation, kEdidOperation);
  EXPECT_EQ(entries[0].call, kit::CallKind::kRead);
  EXPECT_EQ(entries[0].size, sizeof(EdidRecord));
  // The keys come from the request, so they are there even though the injected fault kept the
  // operation from running.
  EXPECT_EQ(entries[0].keys.display_id, kDefaultTvId);
  EXPECT_EQ(entries[0].keys.block, 1u);
  EXPECT_EQ(entries[0].result, E_FAIL);
  EXPECT_EQ(entries[0].status, 1);
  EXPECT_TRUE(entries[0].injected);
  EXPECT_EQ(entries[1].call, kit::CallKind::kWrite);
  EXPECT_EQ(entries[1].keys.name, ColorExSettingName(kDefaultPanelId));
  // Taken from the number in the setting's name, so a search by display also finds color calls.
  EXPECT_EQ(entries[1].keys.display_id, kDefaultPanelId);
  EXPECT_EQ(entries[1].keys.selector, kDataSettingSelectorColor);
  EXPECT_EQ(entries[1].result, S_OK);
  EXPECT_EQ(entries[2].result, E_INVALIDARG);
  // With a wrong size there is no header to take a status from. It stays empty, which is not the
  // same as 0 for success.
  EXPECT_FALSE(entries[2].status.has_value());

  const std::string text = testing::ReadFile(file);
  std::vector<std::string> lines;
  // Counts only lines that end in a line feed, so the last entry has to be finished as well. Text
  // after the last line feed would not be counted.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u);
  auto first = kit::ParseJson(lines[0]);
  ASSERT_TRUE(first.value) << first.error;
  EXPECT_EQ(first.value->Find("op")->AsInteger(), 96);
  EXPECT_EQ(first.value->Find("call")->AsString(), "read");
  EXPECT_EQ(first.value->Find("displayId")->AsInteger(), kDefaultTvId);
  // The file holds the code as hex text: this is E_FAIL, the result of the injected fault.
  EXPECT_EQ(first.value->Find("result")->AsString(), "0x80004005");
  EXPECT_TRUE(first.value->Find("injected")->AsBool());
  auto second = kit::ParseJson(lines[1]);
  ASSERT_TRUE(second.value) << second.error;
  // 0x40100 in decimal, the ID of the built-in panel.
  EXPECT_EQ(second.value->Find("name")->AsString(), "262400ColorEx");

  driver().journal().Clear();
  EXPECT_TRUE(driver().journal().Entries().empty());
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string& value) {
    // Has to come before setenv, which overwrites the value to be remembered.
    Remember(name);
    ::setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Remember(name);
    ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  void Remember(const char* name) {
    const char* old = std::getenv(name);
    // The text is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable is kept as an empty optional, so it differs from one set to an empty string.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SimulatedDriverTest, EnvironmentChoosesMachineHomeAndJournal) {
  ScopedEnvironment env;
  // The variables have to be in place before CreateFromEnvironment, which reads them when it is
  // called.
  env.Set("OVRA_HOME", home_.path().string());
  env.Set("OVRA_SIM_JOURNAL", (home_.path() / "env.jsonl").string());
  const auto machine = home_.path() / "machine.json";
  // A kind of connector that the built-in machine lacks, so the wireless flag below can have come
  // only from this file.
  testing::WriteFile(machine, R"({"displays": [{"id": "0x30500", "connector": "wireless",
      "preferredMode": {"width": 1280, "height": 720, "refreshRate": 30}}]})");
  env.Set("OVRA_MACHINE", machine.string());

  SimulatedDriverResult result = SimulatedDriver::CreateFromEnvironment();
  ASSERT_TRUE(result.driver) << result.error;
  ConnectorInfoRecord info{};
  info.display_id = 0x30500;
  ASSERT_EQ(ReadRecord(*result.driver, kConnectorInfoOperation, info), S_OK);
  EXPECT_EQ(info.wireless, 1u);
  auto setting = Setting(kSettingSelectorGeneral, "Custom", 5);
  ASSERT_EQ(WriteRecord(*result.driver, kDriverSettingOperation, setting), S_OK);
  // The state file under the temporary home shows that OVRA_HOME was used for the write.
  EXPECT_TRUE(std::filesystem::exists(DriverStateFile(home_.path())));
  EXPECT_FALSE(testing::ReadFile(home_.path() / "env.jsonl").empty());

  // Replaces the file under the same path. The next call has to read it again, and the unknown
  // connector then leaves the result without a driver but with a message.
  testing::WriteFile(machine, R"({"displays": [{"connector": "sdi"}]})");
  SimulatedDriverResult bad = SimulatedDriver::CreateFromEnvironment();
  EXPECT_FALSE(bad.driver);
  EXPECT_NE(bad.error.find("displays[0].connector"), std::string::npos) << bad.error;

  // Without the variable the built-in machine is used, recognized by its three displays; the file
  // from before has one.
  env.Unset("OVRA_MACHINE");
  SimulatedDriverResult built_in = SimulatedDriver::CreateFromEnvironment();
  ASSERT_TRUE(built_in.driver) << built_in.error;
  EXPECT_EQ(built_in.driver->Snapshot().displays.size(), 3u);
}

}  // namespace
}  // namespace ovra::sim
