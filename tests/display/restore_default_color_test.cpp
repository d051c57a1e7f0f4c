// Display.RestoreDefault's color steps against the real color objects on the
// simulated machine: the chosen display's stored color record and the driver's
// color state end at the desktop color defaults, and no other display changes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "color/color_classes.h"
#include "color/color_curves.h"
#include "color/stored_color.h"
#include "display/display.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/gamma_ramp.h"
#include "platform/registry.h"
#include "services/settings_key.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

constexpr ULONG kPanel = sim::kDefaultPanelId;  // the display RestoreDefault keeps
constexpr ULONG kTv = sim::kDefaultTvId;

// The id is printed as a signed decimal, so an id with its top bit set would start with a minus
// sign. For example, 0x30300 gives 197376 followed by the suffix. Widening char by char is exact
// because the digits are ASCII.
kit::SettingKey ColorExKey(ULONG display_id) {
  const std::string text = std::to_string(static_cast<LONG>(display_id)) + kColorExSuffix;
  return {kDataSettingSelectorColor, std::u16string(text.begin(), text.end())};
}

class RestoreDefaultColorTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    std::random_device random;
    // Two random numbers in the name keep test processes that run side by side from opening the
    // same registry.db.
    home_ = std::filesystem::temp_directory_path() /
            ("ovra-restore-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(home_);
    ASSERT_EQ(OpenRegistryStore(home_ / "registry.db"), ERROR_SUCCESS);
    SimulatedMachineFixture::SetUp();
    // RestoreDefault finds the color objects through their registered classes and skips those that
    // are missing, so without this loop no color step would run.
    for (const ClassCreatorRow& row : ColorClassCreators()) RegisterClass(row.clsid, row.create);
  }
  void TearDown() override {
    SimulatedMachineFixture::TearDown();
    // The store is closed before its directory is removed, so registry.db is no longer open when
    // it is deleted.
    CloseRegistryStore();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  void Store(ULONG display_id, const ColorCurvesRecord& record) {
    ChangeMachine([&](sim::Machine& m) {
      const auto bytes = AsBytes(record);
      m.data_settings[ColorExKey(display_id)] = std::vector<BYTE>(bytes.begin(), bytes.end());
    });
  }
  // A missing record, or one of another size, comes back as all zeros. The values expected below
  // are not zero, so such a record fails the test instead of passing unnoticed.
  ColorCurvesRecord Stored(ULONG display_id) const {
    ColorCurvesRecord record{};
    const sim::Machine machine = driver_->Snapshot();
    const auto it = machine.data_settings.find(ColorExKey(display_id));
    if (it != machine.data_settings.end() && it->second.size() == sizeof record)
      std::memcpy(&record, it->second.data(), sizeof record);
    return record;
  }

  std::filesystem::path home_;
};

TEST_F(RestoreDefaultColorTest, TheChosenDisplayEndsAtTheDesktopColorDefaults) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDesktopGammaDefaultKey), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("BrightnessDefault", "5"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("ContrastDefault", "60"), ERROR_SUCCESS);
  // Gamma is written here as decimal text but stored in hundredths: 2.2 must come back as 220.
  ASSERT_EQ(key.SetString("GammaDefault", "2.2"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("HueDefault", 30), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("SaturationDefault", 10), ERROR_SUCCESS);

  // Each starting value differs from the default it should end at, for example brightness 20
  // against 5 and hue 200 against 30, so a skipped step shows up.
  ColorCurvesRecord changed{};
  FillChannels(changed.brightness, 20);
  FillChannels(changed.contrast, 80);
  FillChannels(changed.gamma, 180);
  FillChannels(changed.saturation, 40);
  changed.hue = EncodeHue(200);
  changed.wide_gamut = EncodeWideGamutLevel(2);
  Store(kPanel, changed);
  Store(kTv, changed);
  // Store changes only the saved record. The driver's live color state is separate and has to be
  // moved off the defaults as well.
  ChangeMachine([](sim::Machine& m) {
    sim::ColorState& color = m.FindDisplay(kPanel)->color.state;
    color.hue = 200;
    color.saturation = 40;
    color.wide_gamut_level = 2;
  });

  auto display = MakeComObject<CDisplay>();
  ASSERT_EQ(display->RestoreDefault(), S_OK);

  const ColorCurvesRecord stored = Stored(kPanel);
  EXPECT_EQ(stored.brightness.green.Get(), 5);
  EXPECT_EQ(stored.contrast.blue.Get(), 60);
  EXPECT_EQ(stored.gamma.red.Get(), 220);
  EXPECT_EQ(stored.saturation.red.Get(), 10);
  EXPECT_EQ(stored.hue.Get(), 30u);
  // No registry value above sets the gamut level; RestoreDefault itself asks for 5.
  EXPECT_EQ(stored.wide_gamut.Get(), EncodeWideGamutLevel(5));

  const sim::ColorState color = driver_->Snapshot().FindDisplay(kPanel)->color.state;
  EXPECT_EQ(color.hue, 30.0f);
  EXPECT_EQ(color.saturation, 10.0f);
  EXPECT_EQ(color.wide_gamut_level, 5u);
  // The expected ramp is built from the record just read back, so this checks that the driver's
  // curve and the stored record agree.
  GammaRampRecord ramp{};
  BuildGammaRamp(stored, ramp);
  EXPECT_EQ(color.gamma.type, 0u);
  for (std::size_t j = 0; j < kRelativeGammaPoints; ++j)
    ASSERT_EQ(color.gamma.green[j], ramp.green[j].Get()) << j;

  // Only the chosen display changes.
  const ColorCurvesRecord tv = Stored(kTv);
  EXPECT_EQ(tv.brightness.red.Get(), 20);
  EXPECT_EQ(tv.hue.Get(), EncodeHue(200));
}

}  // namespace
}  // namespace ovra::testing
