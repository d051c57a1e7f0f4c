// The simulated driver's collage: switching it on needs the "CollageModeFeature"
// driver setting, and a collage configuration needs a collage block that
// matches it, as a real driver refuses what it cannot run.
#include <gtest/gtest.h>

#include <functional>

#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/collage_record.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/operations.h"
#include "sim_test_support.h"

namespace ovra::sim::testing {
namespace {

// Drives one simulated driver through collage writes and checks both the returned HRESULT and the
// machine state that Snapshot shows afterwards. One path toggles the collage state under different
// values of the feature setting. The other writes whole display configurations whose collage block
// is altered row by row. Each test gets a fresh driver from the default profile, but the steps and
// rows within a test share it, so their order matters.
class CollageTest : public ::testing::Test {
 protected:
  void SetFeature(ULONG value) {
    driver_.ChangeMachine([&](Machine& m) {
      m.driver_settings[{kSettingSelectorGeneral, u"CollageModeFeature"}] = value;
    });
  }
  // Returns the driver's own result, so callers can expect a refusal as well as a success.
  HRESULT Switch(ULONG enabled) {
    CollageStateRecord record{};
    record.enabled = enabled;
    return WriteRecord(driver_, kCollageStateOperation, record);
  }
  bool Enabled() { return driver_.Snapshot().collage_enabled; }

  // The TV and the monitor side by side in one collage, 1920 x 1080 each.
  static DriverConfigurationRecord Collage(ULONG type, ULONG orientation) {
    // Value-initialised, so fields not set here, the bezel values among them, are zero until a row
    // changes them.
    DriverConfigurationRecord record{};
    record.configuration_type = type;
    const ULONG ids[] = {kDefaultTvId, kDefaultMonitorId};
    for (std::size_t i = 0; i < 2; ++i) {
      record.entries[i].display_id = ids[i];
      record.entries[i].width = 1920;
      record.entries[i].height = 1080;
      record.entries[i].refresh_rate = 60;
    }
    record.collage.orientation = orientation;
    record.collage.enabled = 1;
    return record;
  }

  SimulatedDriver driver_{DefaultMachineProfile()};
};

TEST_F(CollageTest, SwitchingOnNeedsTheFeature) {
  SetFeature(0);
  EXPECT_EQ(Switch(1), E_FAIL);
  EXPECT_FALSE(Enabled());
  // The collage is already off here, so this also shows that switching off twice is not an error.
  EXPECT_EQ(Switch(0), S_OK) << "switching off is always possible";

  SetFeature(3);  // bit 0 is the feature
  EXPECT_EQ(Switch(1), S_OK);
  EXPECT_TRUE(Enabled());
  // Value 2 has bit 0 clear, so the feature counts as missing although the setting is not zero.
  // Switching off still works, and switching on again fails.
  SetFeature(2);
  EXPECT_EQ(Switch(0), S_OK);
  EXPECT_EQ(Switch(1), E_FAIL);
  EXPECT_FALSE(Enabled());
}

TEST_F(CollageTest, ACollageConfigurationNeedsAMatchingBlock) {
  // The rows are about the block alone, so the collage is switched on first. No SetFeature call is
  // needed, as the default profile already allows it.
  ASSERT_EQ(Switch(1), S_OK);
  struct Row {
    const char* name;
    ULONG type;
    std::function<void(CollageRecord&)> change;
    bool accepted;
  };
  const Row rows[] = {
      {"horizontal", kConfigCollageHorizontal, [](CollageRecord&) {}, true},
      {"vertical", kConfigCollageVertical,
       [](CollageRecord& c) { c.orientation = kCollageOrientationVertical; }, true},
      {"a vertical block for a horizontal type", kConfigCollageHorizontal,
       [](CollageRecord& c) { c.orientation = kCollageOrientationVertical; }, false},
      {"no orientation", kConfigCollageVertical, [](CollageRecord& c) { c.orientation = 0; },
       false},
      {"collage off in the block", kConfigCollageHorizontal,
       [](CollageRecord& c) { c.enabled = 0; }, false},
      {"bezel correction flag 2", kConfigCollageHorizontal,
       [](CollageRecord& c) { c.bezel_correction = 2; }, false},
      {"bezels within their maximum", kConfigCollageHorizontal,
       [](CollageRecord& c) {
         c.bezel_correction = 1;
         // 40 is within the maximum of 60, so the block is accepted; the later row with 80 against
         // the same 60 is refused.
         c.bezels[0].right_correction = 40;
         c.bezels[0].max_bezel_x = 60;
       },
       true},
      {"a right bezel above its maximum", kConfigCollageHorizontal,
       [](CollageRecord& c) {
         c.bezel_correction = 1;
         c.bezels[0].right_correction = 80;
         c.bezels[0].max_bezel_x = 60;
       },
       false},
      {"a bottom bezel above its maximum", kConfigCollageVertical,
       [](CollageRecord& c) {
         c.orientation = kCollageOrientationVertical;
         c.bezel_correction = 1;
         // No maximum is set for this bezel, so it stays zero from the value-initialised record,
         // and a correction of 1 is already too large.
         c.bezels[1].bottom_correction = 1;
       },
       false},
  };
  for (const Row& row : rows) {
    // Every row starts from a horizontal block, so a row that wants a vertical one has to set the
    // orientation in its change.
    DriverConfigurationRecord record = Collage(row.type, kCollageOrientationHorizontal);
    CollageRecord block = record.collage;
    row.change(block);
    // The change was made to a copy; without storing it back, the driver would be sent the
    // unaltered block.
    record.collage = block;
    // A refused row must leave the desktop as the previous rows made it. The third row, for
    // example, asks for a horizontal type while the second row's vertical one is in effect, so a
    // configuration applied in spite of the error would show.
    const Machine before = driver_.Snapshot();
    const HRESULT hr = WriteRecord(driver_, kDisplayConfigOperation, record);
    EXPECT_EQ(hr, row.accepted ? S_OK : E_FAIL) << row.name;
    if (row.accepted) {
      EXPECT_EQ(driver_.Snapshot().desktop.type, row.type) << row.name;
    } else {
      EXPECT_EQ(driver_.Snapshot().desktop.type, before.desktop.type) << row.name;
    }
  }
}

}  // namespace
}  // namespace ovra::sim::testing
