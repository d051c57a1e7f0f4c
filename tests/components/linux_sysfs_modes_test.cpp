// Sysfs `modes` past what a connector has: the lines read are capped, each
// mode is kept once in the kernel's order, and a file larger than the kernel
// writes is refused with the reason logged.
#include <gtest/gtest.h>

#include <string>

#include "components/linux_driver/kernel_files.h"
#include "components/linux_driver/linux_modes.h"
#include "driver_abi/mode_records.h"
#include "linux_test_support.h"

namespace ovra::linux_driver {
namespace {

using namespace test_support;
using namespace test_support::ids;

// `count` lines of distinct sizes, 99 widths to a height.
std::string DistinctModeLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::to_string(i % 99 + 1) + "x" + std::to_string(i / 99 + 1) + "\n";
  return text;
}

TEST(SysfsModesTest, TheLinesReadAreCappedAndEachModeIsKeptOnce) {
  const SysfsModeTable table = ReadSysfsModes(DistinctModeLines(3000), {});
  ASSERT_EQ(table.modes.size(), kMaxSysfsModeLines);
  EXPECT_EQ(table.lines_left, 3000 - kMaxSysfsModeLines);
  EXPECT_EQ(table.modes.front(), (DisplayMode{1, 1, kDefaultRefreshRate, false}));
  EXPECT_EQ(table.modes.back(),
            (DisplayMode{(kMaxSysfsModeLines - 1) % 99 + 1, (kMaxSysfsModeLines - 1) / 99 + 1,
                         kDefaultRefreshRate, false}));
  EXPECT_EQ(table.defaulted, kMaxSysfsModeLines);

  const SysfsModeTable repeated =
      ReadSysfsModes("640x480\n800x600\n640x480\n640x480i\n800x600\n", {});
  EXPECT_EQ(repeated.modes, (std::vector<DisplayMode>{{640, 480, kDefaultRefreshRate, false},
                                                      {800, 600, kDefaultRefreshRate, false},
                                                      {640, 480, kDefaultRefreshRate, true}}));
  EXPECT_EQ(repeated.lines_left, 0u);
}

class SysfsModesDriverTest : public LinuxDriverTest {
 protected:
  ULONG ModeCount(ULONG id) {
    auto record = std::make_unique<ModeTableRecord>();
    record->configuration.display_count = 1;
    record->configuration.entries[0].display_id = id;
    record->configuration.entries[0].mode_request = kModeRequestListModes;
    EXPECT_EQ(ReadRecord(*driver_, kModeTableOperation, *record), S_OK);
    return record->mode_count;
  }
};

TEST_F(SysfsModesDriverTest, AConnectorListingThousandsOfModesIsReadUpToTheCap) {
  UseTree("laptop");
  WriteFile(Connector("card0-DP-1") / "modes", DistinctModeLines(9801));
  EXPECT_EQ(ModeCount(kLaptopMonitor), kMaxModeTableEntries);
  EXPECT_TRUE(Logged("modes of card0-DP-1: only the first 1024 lines are read; 8777 more are left"))
      << testing::PrintToString(log_);

  // More than the kernel writes for a connector: not its modes at all.
  WriteFile(Connector("card0-DP-1") / "modes", std::string(kMaxModesBytes + 1, '\n'));
  EXPECT_EQ(ModeCount(kLaptopMonitor), 0u);
  EXPECT_TRUE(Logged("card0-DP-1/modes: it holds more than such a kernel file can"))
      << testing::PrintToString(log_);
}

}  // namespace
}  // namespace ovra::linux_driver
