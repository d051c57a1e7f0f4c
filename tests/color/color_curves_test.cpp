// Color curves: the gamma ramp, the three validation groups, the stored
// record carried through, and the two-condition rule of a failed ramp write.
#include "api/color_curves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "color/color_curves.h"
#include "color/stored_color.h"
#include "color_fixture.h"
#include "driver_abi/operations.h"

namespace ovra::testing {
namespace {

// Gives the three channels of each group the same value and leaves the rest of the record zero.
// Curves(0, 50, 100) is the identity curve; tests change single channels afterwards.
ColorCurvesRecord Curves(LONG brightness, LONG contrast, LONG gamma) {
  ColorCurvesRecord record{};
  FillChannels(record.brightness, brightness);
  FillChannels(record.contrast, contrast);
  FillChannels(record.gamma, gamma);
  return record;
}

// The cases fit one path: the index times the contrast's slope, plus brightness, over 255, raised
// to 100 / gamma, then scaled by 255 * 256 and rounded. Negative bases become 0 and results above
// 65535 are clamped.
TEST(GammaRampTest, EntriesFollowBrightnessContrastAndGamma) {
  struct Case {
    const char* name;
    LONG brightness, contrast, gamma;
    std::size_t index;
    std::uint16_t entry;
  };
  // With brightness and contrast at 100 the slope is 5: index 31 gives 31 * 5 + 100 = 255, exactly
  // the full 65280, while index 32 gives 260 * 256 = 66560 and is clamped to 65535. At brightness
  // -60, index 10 gives -50 and so 0.
  const Case cases[] = {
      {"identity at 0", 0, 50, 100, 0, 0},
      {"identity at 50", 0, 50, 100, 50, 50 * 256},
      {"identity at 100", 0, 50, 100, 100, 100 * 256},
      {"identity at 255", 0, 50, 100, 255, 65280},
      {"base exactly 1.0", 100, 100, 100, 31, 65280},
      {"clamped from 32 on", 100, 100, 100, 32, 65535},
      {"clamped at the end", 100, 100, 100, 255, 65535},
      {"negative base gives 0", -60, 50, 100, 10, 0},
      {"contrast 40 slope 0.8", 0, 40, 100, 100, static_cast<std::uint16_t>(80 * 256 + 0.5)},
      {"gamma 2.0", 0, 50, 200, 255, 65280},
      {"gamma 2.0 midway", 0, 50, 200, 64,
       static_cast<std::uint16_t>(std::pow(64.0 / 255.0, 0.5) * 255.0 * 256.0 + 0.5)},
  };
  for (const Case& c : cases) {
    GammaRampRecord ramp{};
    BuildGammaRamp(Curves(c.brightness, c.contrast, c.gamma), ramp);
    EXPECT_EQ(ramp.red[c.index].Get(), c.entry) << c.name;
    EXPECT_EQ(ramp.blue[c.index].Get(), c.entry) << c.name;
    // The ramp's arrays are longer than the 256 entries that are computed. The record starts
    // zeroed, so a nonzero value here would mean the builder wrote too far.
    EXPECT_EQ(ramp.green[256].Get(), 0) << c.name << ": entries past 255 stay zero";
  }
}

// Only blue's contrast is raised. Index 40 keeps blue at 200, below the clamp at the top, so the
// full slope shows in the result while red stays on the identity.
TEST(GammaRampTest, ChannelsAreIndependent) {
  ColorCurvesRecord record = Curves(0, 50, 100);
  record.contrast.blue = 100;
  GammaRampRecord ramp{};
  BuildGammaRamp(record, ramp);
  EXPECT_EQ(ramp.red[40].Get(), 40 * 256);
  EXPECT_EQ(ramp.blue[40].Get(), 200 * 256);  // slope 5
}

class ColorCurvesTest : public ColorTest {
 protected:
  // The base fixture is set up first because Fresh already creates an object and loads it from the
  // driver.
  void SetUp() override {
    ColorTest::SetUp();
    Fresh();
  }
  // A new curves object with its children, loaded for the TV.
  void Fresh() {
    // A failed ASSERT leaves only this function. A test that calls Fresh again in its own body
    // carries on after such a failure.
    curves_ = Create<IColorCurves>("ColorCurves");
    ASSERT_EQ(curves_->Get(kTv), S_OK);
    ASSERT_EQ(curves_->get_Brightness(brightness_.Put()), S_OK);
    ASSERT_EQ(curves_->get_Contrast(contrast_.Put()), S_OK);
    ASSERT_EQ(curves_->get_Gamma(gamma_.Put()), S_OK);
  }
  template <class I>
  static void SetAll(I* values, double value) {
    values->put_Red(value);
    values->put_Green(value);
    values->put_Blue(value);
  }

  ComPtr<IColorCurves> curves_;
  ComPtr<IDisplayBrightness> brightness_;
  ComPtr<IDisplayContrast> contrast_;
  ComPtr<IDisplayGamma> gamma_;
};

// The output starts at -1, which none of the three defaults equals, so a getter that left it
// untouched would be noticed. Each group is read through a different channel.
TEST_F(ColorCurvesTest, GetLoadsTheDriverDefaultsWhenNothingIsStored) {
  DOUBLE value = -1;
  brightness_->get_Red(&value);
  EXPECT_EQ(value, 0.0);
  contrast_->get_Green(&value);
  EXPECT_EQ(value, 50.0);
  gamma_->get_Blue(&value);
  EXPECT_EQ(value, 100.0);  // the built-in machine's driver default
  EXPECT_EQ(ErrorOf(curves_.Get()), 0u);
}

// Each range is tried at both ends and, with double precision, one step outside them. Only green
// is changed, so a single bad channel must be enough to reject its group.
TEST_F(ColorCurvesTest, ValidationBoundsPerGroup) {
  struct Case {
    const char* name;
    int group;  // 0 brightness, 1 contrast, 2 gamma
    double value;
    VARIANT_BOOL double_precision;
    ULONG expected_error;
  };
  const Case cases[] = {
      {"brightness -60", 0, -60, VARIANT_TRUE, 0},
      {"brightness 100", 0, 100, VARIANT_TRUE, 0},
      {"brightness -61", 0, -61, VARIANT_TRUE, CURVES_INVALID_BIRIGHTNESS_VALUE},
      {"brightness 101", 0, 101, VARIANT_TRUE, CURVES_INVALID_BIRIGHTNESS_VALUE},
      {"contrast 40", 1, 40, VARIANT_TRUE, 0},
      {"contrast 100", 1, 100, VARIANT_TRUE, 0},
      {"contrast 39", 1, 39, VARIANT_TRUE, CURVES_INVALID_CONTRAST_VALUE},
      {"contrast 101", 1, 101, VARIANT_TRUE, CURVES_INVALID_CONTRAST_VALUE},
      {"gamma 40", 2, 40, VARIANT_TRUE, 0},
      {"gamma 500", 2, 500, VARIANT_TRUE, 0},
      {"gamma 39", 2, 39, VARIANT_TRUE, CURVES_INVALID_GAMMA_VALUE},
      {"gamma 501", 2, 501, VARIANT_TRUE, CURVES_INVALID_GAMMA_VALUE},
      {"gamma 4 without precision", 2, 4, VARIANT_FALSE, 0},
      {"gamma 50 without precision", 2, 50, VARIANT_FALSE, 0},
      {"gamma 100 without precision", 2, 100, VARIANT_FALSE, CURVES_INVALID_GAMMA_VALUE},
  };
  for (const Case& c : cases) {
    // Error bits can outlive a Set, so each case starts with a new object.
    Fresh();
    gamma_->put_DoublePrecision(c.double_precision);
    // Without double precision gamma's range is 4 to 50. The loaded 100 would fail in red and blue
    // and hide what the case asks of green, so all three are first moved to 10.
    if (c.double_precision == VARIANT_FALSE) SetAll(gamma_.Get(), 10);
    if (c.group == 0) brightness_->put_Green(c.value);
    if (c.group == 1) contrast_->put_Green(c.value);
    if (c.group == 2) gamma_->put_Green(c.value);
    // Drops the calls made while loading, leaving only those of Set to be counted.
    driver_->journal().Clear();
    ASSERT_EQ(curves_->Set(kTv), S_OK) << c.name;
    EXPECT_EQ(ErrorOf(curves_.Get()), c.expected_error) << c.name;
    // Validation comes before any write: a rejected Set sends no ramp and stores no record, yet
    // still returns S_OK, so the error mask is the only sign of it.
    const bool written = !Calls(kGammaRampOperation, kit::CallKind::kWrite).empty();
    EXPECT_EQ(written, c.expected_error == 0) << c.name;
    EXPECT_EQ(Calls(kDataSettingOperation, kit::CallKind::kWrite).empty(), c.expected_error != 0)
        << c.name;
  }
}

// 600 lies above gamma's 500 and -100 below brightness's -60. The second Set adds the brightness
// bit, and the mask ends up holding both.
TEST_F(ColorCurvesTest, AFailedGroupLeavesTheLaterBitsAlone) {
  SetAll(gamma_.Get(), 600);
  ASSERT_EQ(curves_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(curves_.Get()), ULONG{CURVES_INVALID_GAMMA_VALUE});
  brightness_->put_Red(-100);
  ASSERT_EQ(curves_->Set(kTv), S_OK);
  // Brightness fails first; the gamma bit from before stays.
  EXPECT_EQ(ErrorOf(curves_.Get()),
            ULONG{CURVES_INVALID_BIRIGHTNESS_VALUE | CURVES_INVALID_GAMMA_VALUE});
}

TEST_F(ColorCurvesTest, SetStoresTheCurvesCarriesTheRestAndSendsTheRamp) {
  ColorCurvesRecord stored = Curves(0, 50, 100);
  // Fields the curves object does not own get distinctive values, so a Set that rebuilt the record
  // from zero instead of carrying it through would lose them.
  stored.hue = 0xFF2C;
  stored.wide_gamut = 0x83;
  stored.reserved0.bytes[39] = 0x5A;
  StoreColor(kTv, stored);
  // The fixture loaded its object before this record was stored, so it has to be loaded again.
  ASSERT_EQ(curves_->Get(kTv), S_OK);
  // Each edit uses another group and another channel, so a mix-up between groups or channels
  // changes the result.
  brightness_->put_Red(99.9);  // truncated to 99
  contrast_->put_Blue(100);
  gamma_->put_Green(220);
  ASSERT_EQ(curves_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(curves_.Get()), 0u);

  const ColorCurvesRecord after = StoredColor(kTv);
  EXPECT_EQ(after.brightness.red.Get(), 99);
  EXPECT_EQ(after.contrast.blue.Get(), 100);
  EXPECT_EQ(after.gamma.green.Get(), 220);
  EXPECT_EQ(after.hue.Get(), 0xFF2Cu);
  EXPECT_EQ(after.wide_gamut.Get(), 0x83u);
  EXPECT_EQ(after.reserved0.bytes[39], 0x5A);

  // The expectation comes from the same builder the ramp tests check, so this part proves which
  // curves were sent, not the formula. Red's entry 0, for instance, is 99 * 256 = 25344.
  ColorCurvesRecord expected_curves = Curves(0, 50, 100);
  expected_curves.brightness.red = 99;
  expected_curves.contrast.blue = 100;
  expected_curves.gamma.green = 220;
  GammaRampRecord expected{};
  BuildGammaRamp(expected_curves, expected);
  const sim::GammaTable table = DisplayState(kTv).color.state.gamma;
  EXPECT_EQ(table.type, 0u);
  for (std::size_t j : {0u, 1u, 31u, 128u, 255u}) {
    EXPECT_EQ(table.red[j], expected.red[j].Get()) << j;
    EXPECT_EQ(table.green[j], expected.green[j].Get()) << j;
    EXPECT_EQ(table.blue[j], expected.blue[j].Get()) << j;
  }
  DOUBLE red = 0;
  // The object itself reads back the truncated 99, in agreement with the stored record, and not
  // the 99.9 that was put.
  brightness_->get_Red(&red);
  EXPECT_EQ(red, 99.0);
}

// A write counts as failed when the result is not S_OK and the status is nonzero. S_FALSE with
// status 1 fails although FAILED(S_FALSE) is false, and E_FAIL with status 0 passes.
TEST_F(ColorCurvesTest, ARampWriteFailsOnlyWhenTheResultAndTheStatusSaySo) {
  struct Case {
    HRESULT result;
    BYTE status;
    ULONG expected_error;
  };
  const Case cases[] = {
      {E_FAIL, 1, CURVES_SET_FAILED}, {E_FAIL, 0, 0}, {S_FALSE, 1, CURVES_SET_FAILED}};
  // The same object runs through all cases, so the 0 expected second also shows that a later Set
  // clears the set-failed bit.
  for (const Case& c : cases) {
    Fail(kGammaRampOperation, kit::CallKind::kWrite, c.result, c.status);
    ASSERT_EQ(curves_->Set(kTv), S_OK);
    EXPECT_EQ(ErrorOf(curves_.Get()), c.expected_error)
        << std::hex << c.result << " status " << int{c.status};
  }
  // A failed store of the curves is a failure on its own, and the ramp is not sent.
  Fail(kDataSettingOperation, kit::CallKind::kWrite, E_FAIL, 1);
  // Without this the ramp writes of the loop above would still be in the journal and the last
  // check could not hold.
  driver_->journal().Clear();
  ASSERT_EQ(curves_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(curves_.Get()), ULONG{CURVES_SET_FAILED});
  EXPECT_TRUE(Calls(kGammaRampOperation, kit::CallKind::kWrite).empty());
}

// Only the brightness child has been asked for and Get has not run. Set then returns before it
// looks at the display: even an unknown one leaves no error bit and causes no driver call.
TEST_F(ColorTest, CurvesSetBeforeTheChildrenExistDoesNothing) {
  auto curves = Create<IColorCurves>("ColorCurves");
  ComPtr<IDisplayBrightness> brightness;
  ASSERT_EQ(curves->get_Brightness(brightness.Put()), S_OK);
  driver_->journal().Clear();
  ASSERT_EQ(curves->Set(kUnknownDisplay), S_OK);
  EXPECT_EQ(ErrorOf(curves.Get()), 0u);
  EXPECT_TRUE(driver_->journal().Entries().empty());
}

// Unlike the set-failed bit, this one is not cleared by a later Get and Set on a known display; it
// stays in the mask of this object.
TEST_F(ColorTest, AnUnknownDisplaySetsItsBitForGood) {
  auto curves = Create<IColorCurves>("ColorCurves");
  ASSERT_EQ(curves->Get(kUnknownDisplay), S_OK);
  EXPECT_EQ(ErrorOf(curves.Get()), ULONG{CURVES_INVALID_DISPLAY_ID});
  ASSERT_EQ(curves->Get(kPanel), S_OK);
  ASSERT_EQ(curves->Set(kPanel), S_OK);
  EXPECT_EQ(ErrorOf(curves.Get()), ULONG{CURVES_INVALID_DISPLAY_ID});
}

TEST_F(ColorTest, ValueObjectsTruncateAndReportTheirRanges) {
  auto gamma = Create<IDisplayGamma>("DisplayGamma");
  struct Case {
    double put;
    double read;
  };
  // Puts cut toward zero, so -1.5 becomes -1 and not -2, and 1e300 stops at the largest LONG
  // instead of overflowing. The put does not apply gamma's range of 40 to 500.
  for (const Case& c : {Case{2.9, 2}, Case{-1.5, -1}, Case{1e300, 2147483647.0}}) {
    gamma->put_Red(c.put);
    DOUBLE value = 0;
    gamma->get_Red(&value);
    EXPECT_EQ(value, c.read) << c.put;
  }
  DOUBLE minimum = 0, maximum = 0, step = 0, fallback = 0;
  gamma->get_Minimum(&minimum);
  gamma->get_Maximum(&maximum);
  gamma->get_Default(&fallback);
  EXPECT_EQ(minimum, 40.0);
  EXPECT_EQ(maximum, 500.0);
  EXPECT_EQ(fallback, 100.0);  // no desktop defaults on this machine
  // Turning double precision off divides the limits by ten, 40 to 500 becoming 4 to 50, but takes
  // the default from 100 to 1.
  gamma->put_DoublePrecision(VARIANT_FALSE);
  gamma->get_Minimum(&minimum);
  gamma->get_Maximum(&maximum);
  gamma->get_Step(&step);
  gamma->get_Default(&fallback);
  EXPECT_EQ(minimum, 4.0);
  EXPECT_EQ(maximum, 50.0);
  EXPECT_EQ(step, 0.1);
  EXPECT_EQ(fallback, 1.0);

  // A new contrast object already holds 50 before any Get, the same number it reports as its
  // default.
  auto contrast = Create<IDisplayContrast>("DisplayContrast");
  DOUBLE initial = 0;
  contrast->get_Red(&initial);
  EXPECT_EQ(initial, 50.0);
  contrast->get_Default(&fallback);
  EXPECT_EQ(fallback, 50.0);
}

}  // namespace
}  // namespace ovra::testing
