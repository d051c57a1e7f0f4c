// The desktop color defaults of the settings registry where a display has no
// stored color record: the curves take all three or none, and the objects
// that write the stored record (hue, saturation, wide gamut) take them up to
// the first that fails, which the driver's default replaces.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "api/color_curves.h"
#include "api/display_color.h"
#include "color/color_curves.h"
#include "color_fixture.h"

namespace ovra::testing {
namespace {

// Text defaults of the settings key; none: the value is absent.
struct Defaults {
  std::optional<std::string> brightness, contrast, gamma;
};

// Defaults and the brightness, contrast and gamma they lead to.
struct DefaultsRow {
  const char* name;
  Defaults defaults;
  std::array<LONG, 3> expected;
};

class DesktopColorDefaultsTest : public ColorTest {
 protected:
  void SetUp() override {
    ColorTest::SetUp();
    // Driver defaults unlike any fallback, to tell where a value came from.
    driver_->ChangeMachine([](sim::Machine& m) { m.color_defaults = {-5, 70, 180}; });
  }
  void SetDefaults(const Defaults& d) {
    const std::pair<const char*, const std::optional<std::string>*> values[] = {
        {"BrightnessDefault", &d.brightness},
        {"ContrastDefault", &d.contrast},
        {"GammaDefault", &d.gamma}};
    for (const auto& [name, value] : values) {
      if (*value)
        SetDesktopDefault(name, std::string_view(**value));
      else
        ClearDesktopDefault(name);
    }
  }
  // Brightness, contrast and gamma of the stored record (red channel).
  std::array<LONG, 3> StoredCurves(ULONG display_id) const {
    const ColorCurvesRecord r = StoredColor(display_id);
    return {r.brightness.red.Get(), r.contrast.red.Get(), r.gamma.red.Get()};
  }
};

TEST_F(DesktopColorDefaultsTest, CurvesTakeAllThreeRegistryDefaultsOrTheDrivers) {
  const DefaultsRow rows[] = {
      {"all three", {"10", "60", "2.2"}, {10, 60, 220}},
      {"no gamma", {"10", "60", std::nullopt}, {-5, 70, 180}},
      {"no brightness", {std::nullopt, "60", "2.2"}, {-5, 70, 180}},
      {"a contrast that is no number", {"10", "abc", "2.2"}, {-5, 70, 180}},
  };
  for (const DefaultsRow& row : rows) {
    SCOPED_TRACE(row.name);
    SetDefaults(row.defaults);
    auto curves = Create<IColorCurves>("ColorCurves");
    ASSERT_EQ(curves->Get(kMonitor), S_OK);  // nothing stored for the monitor
    ComPtr<IDisplayBrightness> brightness;
    ComPtr<IDisplayContrast> contrast;
    ComPtr<IDisplayGamma> gamma;
    curves->get_Brightness(brightness.Put());
    curves->get_Contrast(contrast.Put());
    curves->get_Gamma(gamma.Put());
    DOUBLE b = 0, c = 0, g = 0;
    brightness->get_Blue(&b);
    contrast->get_Red(&c);
    gamma->get_Green(&g);
    EXPECT_EQ((std::array<LONG, 3>{TruncateToLong(b), TruncateToLong(c), TruncateToLong(g)}),
              row.expected);
    EXPECT_EQ(ErrorOf(curves.Get()), 0u);
  }
  // Default reads the registry again, each value on its own.
  SetDefaults({"10", "60", std::nullopt});
  auto brightness = Create<IDisplayBrightness>("DisplayBrightness");
  auto gamma = Create<IDisplayGamma>("DisplayGamma");
  DOUBLE value = 0;
  brightness->get_Default(&value);
  EXPECT_EQ(value, 10.0);
  gamma->get_Default(&value);
  EXPECT_EQ(value, 100.0) << "the gamma fallback";
}

TEST_F(DesktopColorDefaultsTest, AStoredRecordIsStartedFromTheDefaultsUpToTheFirstFailure) {
  const DefaultsRow rows[] = {
      {"all three", {"10", "60", "2.2"}, {10, 60, 220}},
      // The first failure takes the driver's value; those after it stay 0,
      // and a contrast or gamma out of range takes its fallback.
      {"no brightness", {std::nullopt, "60", "2.2"}, {-5, 50, 100}},
      {"no contrast", {"10", std::nullopt, "2.2"}, {10, 70, 100}},
      {"no gamma", {"10", "60", std::nullopt}, {10, 60, 180}},
      {"out of range", {"10", "30", "6"}, {10, 50, 100}},
  };
  struct Writer {
    const char* name;
    std::function<void()> set;
  };
  const Writer writers[] = {
      {"hue",
       [this] {
         auto hue = Create<IHue>("Hue");
         hue->put_Value(30);
         ASSERT_EQ(hue->Set(kMonitor), S_OK);
       }},
      {"saturation",
       [this] {
         auto saturation = Create<ISaturation>("Saturation");
         saturation->put_Value(-10);
         ASSERT_EQ(saturation->Set(kMonitor), S_OK);
         EXPECT_EQ(ErrorOf(saturation.Get()), 0u);
       }},
      {"wide gamut",
       [this] {
         auto gamut = Create<IWideGamut>("WideGamut");
         gamut->put_ExpansionLevel(3);
         ASSERT_EQ(gamut->Set(kMonitor), S_OK);
         EXPECT_EQ(ErrorOf(gamut.Get()), 0u);
       }},
  };
  for (const Writer& writer : writers) {
    for (const DefaultsRow& row : rows) {
      SCOPED_TRACE(std::string(writer.name) + ": " + row.name);
      ForgetStoredColor(kMonitor);
      SetDefaults(row.defaults);
      writer.set();
      EXPECT_EQ(StoredCurves(kMonitor), row.expected);
    }
  }
}

// The wide gamut also starts a new record with the hue and saturation defaults.
TEST_F(DesktopColorDefaultsTest, AWideGamutRecordTakesTheHueAndSaturationDefaults) {
  SetDefaults({"10", "60", "2.2"});
  SetDesktopDefault("HueDefault", DWORD{300});
  SetDesktopDefault("SaturationDefault", static_cast<DWORD>(-20));
  auto gamut = Create<IWideGamut>("WideGamut");
  gamut->put_ExpansionLevel(2);
  ASSERT_EQ(gamut->Set(kMonitor), S_OK);
  const ColorCurvesRecord stored = StoredColor(kMonitor);
  EXPECT_EQ(stored.hue.Get(), 0xFF2Cu);
  EXPECT_EQ(stored.saturation.green.Get(), -20);
  EXPECT_EQ(stored.wide_gamut.Get(), 0x82u);

  // A record that exists keeps its own hue and saturation.
  SetDesktopDefault("HueDefault", DWORD{5});
  gamut->put_ExpansionLevel(5);
  ASSERT_EQ(gamut->Set(kMonitor), S_OK);
  EXPECT_EQ(StoredColor(kMonitor).hue.Get(), 0xFF2Cu);
}

}  // namespace
}  // namespace ovra::testing
