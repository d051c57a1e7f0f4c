// Video scaling and gamut compression.
#include <gtest/gtest.h>

#include "video_fixture.h"

namespace ovra::testing {
namespace {

using ScalingGamutTest = VideoTest;

// The maxima themselves are legal values, so the limits are inclusive. The expected writes show
// them to be 20 for the vertical crop and 100 for the other two.
TEST_F(ScalingGamutTest, ScalingAtItsMaximaWritesInOrder) {
  auto scaling = Create<IVideoScaling>("VideoScaling");
  ASSERT_EQ(scaling->Get(), S_OK);
  double maximum = 0;
  ASSERT_EQ(scaling->get_VerticalCropMaximum(&maximum), S_OK);
  ASSERT_EQ(scaling->put_VerticalCropValue(maximum), S_OK);
  ASSERT_EQ(scaling->get_UniformScaleRegionMaximum(&maximum), S_OK);
  ASSERT_EQ(scaling->put_UniformScaleRegionValue(maximum), S_OK);
  ASSERT_EQ(scaling->get_HorizontalStretchFactorMaximum(&maximum), S_OK);
  ASSERT_EQ(scaling->put_HorizontalStretchFactorValue(maximum), S_OK);
  ASSERT_EQ(scaling->put_ENABLE(VARIANT_TRUE), S_OK);
  ClearCalls();
  // The write order is fixed by Set, not by the order of the puts: the uniform region was put
  // before the stretch factor but is written after it. Enable goes first and Apply last, and
  // VARIANT_TRUE, which is -1, reaches the component as 1.
  ASSERT_EQ(scaling->Set(), S_OK);
  EXPECT_EQ(ErrorOf(scaling), 0u);
  EXPECT_EQ(Calls(true), (std::vector<std::string>{
                             "VscScaling.put_Enable(1)", "VscScaling.put_VerticalCrop(20)",
                             "VscScaling.put_HorizontalStretchFactor(100)",
                             "VscScaling.put_UniformScaleRegion(100)", "VscScaling.Apply"}));
}

TEST_F(ScalingGamutTest, EachScalingParameterIsCheckedAgainstItsOwnLimits) {
  struct Row {
    const char* name;
    HRESULT (IVideoScaling::*put)(double);
    double value;
  };
  // 21 is just over the crop's maximum of 20 yet well within the 100 allowed for the other two, so
  // this row would pass unnoticed if the parameters shared one limit.
  const Row rows[] = {
      {"vertical crop above", &IVideoScaling::put_VerticalCropValue, 21},
      {"stretch factor above", &IVideoScaling::put_HorizontalStretchFactorValue, 101},
      {"uniform region below", &IVideoScaling::put_UniformScaleRegionValue, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh object, so a bad value or an error from one row cannot leak into the
    // next.
    auto scaling = Create<IVideoScaling>("VideoScaling");
    ASSERT_EQ(scaling->Get(), S_OK);
    // The put accepts an out-of-range value with S_OK; the check comes in Set. The raw pointer is
    // needed because ->* does not go through the smart pointer.
    ASSERT_EQ((scaling.Get()->*row.put)(row.value), S_OK);
    ClearCalls();
    ASSERT_EQ(scaling->Set(), S_OK);
    EXPECT_EQ(ErrorOf(scaling), 5u);
    // One bad parameter blocks the whole write, including Enable and Apply, so the component is
    // never left half updated.
    EXPECT_TRUE(Calls(true).empty());
  }
}

TEST_F(ScalingGamutTest, UnsupportedScalingAndReadsFromTheComponent) {
  UseMachine(SupportingOnly({}));
  auto unsupported = Create<IVideoScaling>("VideoScaling");
  ASSERT_EQ(unsupported->Get(), S_OK);
  EXPECT_EQ(ErrorOf(unsupported), 2u);
  ASSERT_EQ(unsupported->Set(), S_OK);
  // Errors add up on the object: Get leaves 2, and the failed Set adds 1 to make 3.
  EXPECT_EQ(ErrorOf(unsupported), 3u);

  UseMachine(sim::ConventionMachine());
  auto scaling = Create<IVideoScaling>("VideoScaling");
  // A put only stages the value for the next Set. The getter asks the component, which still holds
  // 0, so the staged 7 does not show.
  ASSERT_EQ(scaling->put_VerticalCropValue(7), S_OK);
  double value = 0;
  ASSERT_EQ(scaling->get_VerticalCropValue(&value), S_OK);
  EXPECT_EQ(value, 0);
}

// One setting becomes two component values. Enable is 1 for either kind of compression and 2, not
// 0, for disabled, while Compression carries 2, 1 or 0.
TEST_F(ScalingGamutTest, GamutCompressionWrites) {
  struct Row {
    LONG settings;
    std::vector<std::string> writes;
    ULONG error;
  };
  const Row rows[] = {
      {PERCEPTUAL_COMPRESSION,
       {"VscGamutCompression.put_Enable(1)", "VscGamutCompression.put_Compression(2)",
        "VscGamutCompression.Apply"},
       0},
      {RELATIVE_COMPRESSION,
       {"VscGamutCompression.put_Enable(1)", "VscGamutCompression.put_Compression(1)",
        "VscGamutCompression.Apply"},
       0},
      {DISABLE_GAMUT_COMPRESSION,
       {"VscGamutCompression.put_Enable(2)", "VscGamutCompression.put_Compression(0)",
        "VscGamutCompression.Apply"},
       0},
      {3, {}, 5},
      {-2, {}, 5},
  };
  // The object is shared by all rows and the rejected values come last, so no row depends on an
  // earlier error being cleared.
  auto compression = Create<IGamutCompression>("GamutCompression");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    ASSERT_EQ(
        compression->put_FeatureSettings(static_cast<GAMUT_COMPRESSION_SETTINGS>(row.settings)),
        S_OK);
    ClearCalls();
    ASSERT_EQ(compression->Set(), S_OK);
    EXPECT_EQ(ErrorOf(compression), row.error);
    EXPECT_EQ(Calls(true), row.writes);
    if (row.error != 0) {
      // An invalid setting is turned down before the component is contacted at all, so even the
      // unfiltered log stays empty.
      EXPECT_TRUE(Calls().empty());
    }
  }
}

TEST_F(ScalingGamutTest, AnyCompressionAboveOneReadsAsPerceptual) {
  sim::VideoSettingsMachine machine = sim::ConventionMachine();
  // Only the current value becomes 7; the default is left as it was, which is why the default read
  // at the end still gives disabled.
  machine.components.at("VscGamutCompression").settings.at("Compression").value = 7;
  UseMachine(machine);
  auto compression = Create<IGamutCompression>("GamutCompression");
  ASSERT_EQ(compression->Get(), S_OK);
  // Starting from the disabled value means the check fails if the getter leaves the variable
  // unwritten.
  GAMUT_COMPRESSION_SETTINGS settings = DISABLE_GAMUT_COMPRESSION;
  ASSERT_EQ(compression->get_FeatureSettings(&settings), S_OK);
  EXPECT_EQ(settings, PERCEPTUAL_COMPRESSION);
  // A non-zero answer is asked for again.
  EXPECT_EQ(CountCalls("VscGamutCompression", "get_Compression"), 4u);
  ASSERT_EQ(compression->get_DefaultFeatureSettings(&settings), S_OK);
  EXPECT_EQ(settings, DISABLE_GAMUT_COMPRESSION);
}

TEST_F(ScalingGamutTest, GamutContainerAddsOnlyTheCompressionBit) {
  auto gamut = Create<IVideoGamut>("VideoGamut");
  ULONG features = 0;
  ASSERT_EQ(gamut->get_SupportedFeatures(&features), S_OK);
  EXPECT_EQ(features, 2048u);
  UseMachine(SupportingOnly({}));
  auto unsupported = Create<IVideoGamut>("VideoGamut");
  // The variable still holds 2048 here, so the 0 must have been written by the call. Unlike a
  // fresh root, a container answers this without a Get, even when nothing is supported.
  ASSERT_EQ(unsupported->get_SupportedFeatures(&features), S_OK);
  EXPECT_EQ(features, 0u);
  ASSERT_EQ(unsupported->Get(), S_OK);
  EXPECT_EQ(ErrorOf(unsupported), 0u);  // the container never calls an unsupported feature
}

}  // namespace
}  // namespace ovra::testing
