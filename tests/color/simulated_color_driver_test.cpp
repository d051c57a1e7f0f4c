// The simulated driver's color side: per-display color in the machine profile
// and the color state saved across a restart of the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/color_control.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/gamut.h"
#include "driver_abi/operations.h"
#include "driver_abi/output_format.h"

namespace ovra::testing {
namespace {

// Wraps a color section in a profile with a single display. The color text is inserted as it is
// and must therefore be a whole JSON object, while the connector is placed between quotes that
// belong to the surrounding text.
std::string ProfileWithColor(const std::string& connector, const std::string& color) {
  return R"({"displays": [{"connector": ")" + connector +
         R"(", "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}, "color": )" +
         color + "}]}";
}

TEST(ColorProfileTest, ColorCapabilitiesAreCheckedPerDisplay) {
  struct Case {
    const char* connector;
    const char* color;
    const char* error;  // empty: accepted
  };
  // Each refused row breaks one rule. The long gbd string has 58 hex digits, which is 29 bytes and
  // one over the limit, and the misspelled field name shows that unknown fields are refused and
  // not ignored.
  const Case cases[] = {
      {"hdmi", R"({"outputFormat": "xvycc", "gbd": "0102"})", ""},
      {"hdmi", R"({"outputFormat": "ycbcr", "colorSpace": "yuv", "wideGamut": false})", ""},
      {"displayport", R"({"outputFormat": "ycbcr"})", "need an hdmi display"},
      {"hdmi", R"({"outputFormat": "ycbcr", "gbd": "01"})", "needs \"outputFormat\": \"xvycc\""},
      {"hdmi",
       R"({"outputFormat": "xvycc", "gbd": "00112233445566778899aabbccddeeff00112233445566778899aabbcc"})",
       "at most 28 bytes"},
      {"internal", R"({"colorSpace": "cmyk"})", "expected \"rgb\" or \"yuv\""},
      {"internal", R"({"hueSaturaton": true})", "unknown field"},
  };
  for (const Case& c : cases) {
    const sim::ProfileResult result =
        sim::ParseMachineProfile(ProfileWithColor(c.connector, c.color));
    if (*c.error == '\0') {
      EXPECT_TRUE(result.profile) << c.color << ": " << result.error;
    } else {
      EXPECT_FALSE(result.profile) << c.color;
      EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
      // The message must also say where the fault is, so a profile with several displays can be
      // corrected.
      EXPECT_NE(result.error.find("displays[0].color"), std::string::npos) << result.error;
    }
  }
  const auto parsed = sim::ParseMachineProfile(
      ProfileWithColor("hdmi", R"({"outputFormat": "xvycc", "gbd": "0102"})"));
  // Stops the test here on failure, because the next line reads through the profile.
  ASSERT_TRUE(parsed.profile);
  const sim::DisplayColorModel& color = parsed.profile->machine.displays[0].color;
  EXPECT_EQ(color.capabilities.output_format, kOutputFormatXvYCC);
  // The hex text is decoded pairwise, so "0102" becomes the two bytes 1 and 2.
  EXPECT_EQ(color.state.gbd_data, (std::vector<BYTE>{1, 2}));
}

// Gives each test its own folder for the driver's state file. Calling Start twice within a test is
// what stands for a restart: both drivers get the same default profile and the same file.
class SavedColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("ovra-color-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name can come up again in a later run, so leftovers are removed first; an old
    // state file would otherwise be loaded by Start.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::unique_ptr<sim::SimulatedDriver> Start(std::string* warning = nullptr) {
    return std::make_unique<sim::SimulatedDriver>(sim::DefaultMachineProfile(), dir_ / "state.json",
                                                  warning);
  }
  std::filesystem::path dir_;
};

TEST_F(SavedColorTest, ColorStateSurvivesARestart) {
  {
    // The inner block destroys the first driver before the second one starts, so the second can
    // know the values only from the file.
    auto driver = Start();
    GammaRampRecord ramp{};
    ramp.display_id = sim::kDefaultTvId;
    // Every point gets a different value, which ties the later check to one position: point 200
    // must read 200 * 100 = 20000.
    for (std::size_t i = 0; i < kRelativeGammaPoints; ++i)
      ramp.red[i] = ramp.green[i] = ramp.blue[i] = i * 100;
    ASSERT_EQ(driver->Write(kGammaRampOperation, sizeof ramp, AsBytes(ramp).data()), S_OK);
    ColorControlRecord control{};
    control.display_id = sim::kDefaultTvId;
    // This is the encoded form of hue 300, 0xFF2C, and the driver keeps it without decoding it.
    control.hue = 65324.0f;
    control.saturation = -50.0f;
    ASSERT_EQ(driver->Write(kColorSettingsOperation, sizeof control, AsBytes(control).data()),
              S_OK);
    WideGamutRecord gamut{};
    // Written to the panel while the other two go to the TV, so the saved state has to keep the
    // displays apart.
    gamut.display_id = sim::kDefaultPanelId;
    gamut.level = 3;
    gamut.expansion_on = 1;
    ASSERT_EQ(driver->Write(kWideGamutOperation, sizeof gamut, AsBytes(gamut).data()), S_OK);
  }
  std::string warning;
  auto driver = Start(&warning);
  // An empty warning means the driver accepted the file it had written itself.
  EXPECT_EQ(warning, "");
  // A new zeroed record with only the display id filled in, so the ramp values checked below must
  // come from the read.
  GammaRampRecord ramp{};
  ramp.display_id = sim::kDefaultTvId;
  ASSERT_EQ(driver->Read(kGammaRampOperation, sizeof ramp, AsBytes(ramp).data()), S_OK);
  EXPECT_EQ(ramp.green[200].Get(), 20000);
  ColorControlRecord control{};
  control.display_id = sim::kDefaultTvId;
  ASSERT_EQ(driver->Read(kColorSettingsOperation, sizeof control, AsBytes(control).data()), S_OK);
  EXPECT_EQ(control.hue.Get(), 65324.0f);
  EXPECT_EQ(control.saturation.Get(), -50.0f);
  EXPECT_EQ(driver->Snapshot().FindDisplay(sim::kDefaultPanelId)->color.state.wide_gamut_level, 3u);
}

TEST_F(SavedColorTest, RefusedWritesChangeNothing) {
  auto driver = Start();
  // Copied by value, since the snapshot it is taken from is a temporary that ends with this
  // statement.
  const sim::ColorState before = driver->Snapshot().FindDisplay(sim::kDefaultTvId)->color.state;
  ColorControlRecord control{};
  control.display_id = sim::kDefaultTvId;
  // 400 is refused although the much larger 65324 is accepted in the restart test, so the driver's
  // check is more than a single upper limit.
  control.hue = 400.0f;
  EXPECT_EQ(driver->Write(kColorSettingsOperation, sizeof control, AsBytes(control).data()),
            E_FAIL);
  // The refusal is also written back into the caller's record, not only returned.
  EXPECT_EQ(control.header.status.Get(), 1);
  GammaRampRecord ramp{};
  ramp.display_id = sim::kDefaultTvId;
  ramp.table_type = 7;
  EXPECT_EQ(driver->Write(kGammaRampOperation, sizeof ramp, AsBytes(ramp).data()), E_FAIL);
  OutputFormatRecord format{};
  format.display_id = sim::kDefaultMonitorId;  // DisplayPort: no output formats
  format.enable = 1;
  EXPECT_EQ(driver->Write(kYCbCrOperation, sizeof format, AsBytes(format).data()), E_FAIL);
  // Compares the TV's whole color state, so a write that failed but had already changed one field
  // would be noticed.
  EXPECT_EQ(driver->Snapshot().FindDisplay(sim::kDefaultTvId)->color.state, before);
}

TEST_F(SavedColorTest, ADamagedColorSectionStartsFromTheProfile) {
  // The entry names a display but carries none of its color values. The stream is a temporary, so
  // the file is closed and complete before the driver reads it.
  std::ofstream(dir_ / "state.json")
      << R"({"version": 1, "color": {"displays": [{"id": "0x00030200"}]}})";
  std::string warning;
  auto driver = Start(&warning);
  EXPECT_NE(warning.find("section color"), std::string::npos) << warning;
  // Kept in a local variable because the pointer from FindDisplay refers into it.
  const sim::Machine machine = driver->Snapshot();
  const sim::Display* tv = machine.FindDisplay(sim::kDefaultTvId);
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->color.state.gamma, sim::IdentityGammaTable());
}

}  // namespace
}  // namespace ovra::testing
