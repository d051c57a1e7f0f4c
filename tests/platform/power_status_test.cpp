// System power status against fake power supply trees in a temporary directory.
#include "platform/power_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ovra {
namespace {

namespace fs = std::filesystem;

using Supply = std::map<std::string, std::string>;  // attribute file -> contents

// Each test builds its fake supplies under its own temporary directory, laid out like the Linux
// power_supply class: one directory per supply, one small text file per attribute.
class PowerStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovra-power-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes one file per attribute, ending in a newline as kernel attributes do. The root is
  // created even for an empty map, which keeps "no supplies" distinct from a missing root.
  fs::path MakeTree(const std::string& name, const std::map<std::string, Supply>& supplies) {
    fs::path root = dir_ / name;
    fs::create_directories(root);
    for (const auto& [supply, attributes] : supplies) {
      fs::create_directories(root / supply);
      for (const auto& [file, contents] : attributes) {
        // The temporary stream closes at the end of the statement, so the contents are on file
        // before the reader runs.
        std::ofstream(root / supply / file) << contents << "\n";
      }
    }
    return root;
  }

  fs::path dir_;
};

TEST_F(PowerStatusTest, Trees) {
  const Supply mains_on = {{"type", "Mains"}, {"online", "1"}};
  const Supply mains_off = {{"type", "Mains"}, {"online", "0"}};
  const Supply usb_on = {{"type", "USB"}, {"online", "1"}};
  const Supply discharging = {{"type", "Battery"},         {"status", "Discharging"},
                              {"capacity", "80"},          {"energy_now", "40000000"},
                              {"energy_full", "50000000"}, {"power_now", "10000000"}};
  const Supply charging_low = {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "20"}};
  const Supply critical = {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "3"}};
  const Supply middle = {{"type", "Battery"}, {"status", "Full"}, {"capacity", "50"}};
  const Supply mouse = {
      {"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "10"}};
  const Supply removed = {{"type", "Battery"}, {"present", "0"}, {"capacity", "90"}};
  const Supply charge_units = {{"type", "Battery"},
                               {"status", "Discharging"},
                               {"charge_now", "1000000"},
                               {"charge_full", "4000000"},
                               {"current_now", "-500000"}};
  const Supply garbled = {{"type", "Battery"}, {"status", "Unknown"}, {"capacity", "lots"}};

  struct Case {
    const char* name;
    std::map<std::string, Supply> supplies;
    BYTE ac;
    BYTE flag;
    BYTE percent;
    DWORD life = BATTERY_LIFE_UNKNOWN;
    DWORD full_life = BATTERY_LIFE_UNKNOWN;
  };
  const Case cases[] = {
      {"desktop: no supplies",
       {},
       AC_LINE_ONLINE,
       BATTERY_FLAG_NO_BATTERY,
       BATTERY_PERCENTAGE_UNKNOWN},
      {"desktop with mains",
       {{"AC", mains_on}},
       AC_LINE_ONLINE,
       BATTERY_FLAG_NO_BATTERY,
       BATTERY_PERCENTAGE_UNKNOWN},
      {"laptop unplugged",
       {{"AC", mains_off}, {"BAT0", discharging}},
       AC_LINE_OFFLINE,
       BATTERY_FLAG_HIGH,
       80,
       4 * 3600 / 1,
       5 * 3600},
      {"laptop on USB power",
       {{"AC", mains_off}, {"ucsi", usb_on}, {"BAT0", charging_low}},
       AC_LINE_ONLINE,
       BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING,
       20},
      {"battery only, discharging",
       {{"BAT0", critical}},
       AC_LINE_OFFLINE,
       BATTERY_FLAG_LOW | BATTERY_FLAG_CRITICAL,
       3},
      {"battery only, full", {{"BAT0", middle}}, AC_LINE_ONLINE, 0, 50},
      {"peripheral battery ignored",
       {{"AC", mains_on}, {"hid-mouse", mouse}},
       AC_LINE_ONLINE,
       BATTERY_FLAG_NO_BATTERY,
       BATTERY_PERCENTAGE_UNKNOWN},
      {"removed battery ignored",
       {{"BAT1", removed}},
       AC_LINE_ONLINE,
       BATTERY_FLAG_NO_BATTERY,
       BATTERY_PERCENTAGE_UNKNOWN},
      {"two batteries averaged",
       {{"AC", mains_on}, {"BAT0", charging_low}, {"BAT1", middle}},
       AC_LINE_ONLINE,
       BATTERY_FLAG_CHARGING,
       35},
      {"charge units, percent derived",
       {{"BAT0", charge_units}},
       AC_LINE_OFFLINE,
       BATTERY_FLAG_LOW,
       25,
       2 * 3600,
       8 * 3600},
      {"unreadable battery",
       {{"BAT0", garbled}},
       AC_LINE_UNKNOWN,
       BATTERY_FLAG_UNKNOWN,
       BATTERY_PERCENTAGE_UNKNOWN},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path root = MakeTree("tree" + std::to_string(index++), c.supplies);
    SYSTEM_POWER_STATUS status;
    ASSERT_EQ(ReadSystemPowerStatus(root, &status), TRUE);
    EXPECT_EQ(status.ACLineStatus, c.ac);
    EXPECT_EQ(status.BatteryFlag, c.flag);
    EXPECT_EQ(status.BatteryLifePercent, c.percent);
    EXPECT_EQ(status.BatteryLifeTime, c.life);
    EXPECT_EQ(status.BatteryFullLifeTime, c.full_life);
    EXPECT_EQ(status.SystemStatusFlag, 0);
  }
}

TEST_F(PowerStatusTest, MissingRootIsUnknown) {
  SYSTEM_POWER_STATUS status;
  // Preset to a different value, so the check below proves that the call wrote the field.
  status.ACLineStatus = AC_LINE_OFFLINE;
  // A missing root still succeeds but reports everything as unknown, whereas an existing empty
  // root means a desktop on mains.
  ASSERT_EQ(ReadSystemPowerStatus(dir_ / "absent", &status), TRUE);
  EXPECT_EQ(status.ACLineStatus, AC_LINE_UNKNOWN);
  EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_UNKNOWN);
  EXPECT_EQ(ReadSystemPowerStatus(dir_, nullptr), FALSE);
}

TEST_F(PowerStatusTest, RootFromEnvironment) {
  fs::path root = MakeTree("env", {{"AC", {{"type", "Mains"}, {"online", "0"}}}});
  const char* old = std::getenv("OVRA_POWER_SUPPLY_ROOT");
  // Copied because setenv may invalidate the pointer; after that, old is only compared with null.
  std::string saved = old != nullptr ? old : "";
  ::setenv("OVRA_POWER_SUPPLY_ROOT", root.c_str(), 1);
  SYSTEM_POWER_STATUS status;
  // The result is held until the variable is restored, because a failing ASSERT returns at once
  // and would leave the override in place for later tests.
  BOOL ok = GetSystemPowerStatus(&status);
  if (old != nullptr) {
    ::setenv("OVRA_POWER_SUPPLY_ROOT", saved.c_str(), 1);
  } else {
    ::unsetenv("OVRA_POWER_SUPPLY_ROOT");
  }
  ASSERT_EQ(ok, TRUE);
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
}

}  // namespace
}  // namespace ovra
