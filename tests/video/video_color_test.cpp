// Standard and total color correction, the input range and the color container.
#include <gtest/gtest.h>

#include "video_fixture.h"

namespace ovra::testing {
namespace {

using ColorTest = VideoTest;

// Set writes the mode, then brightness, contrast, hue and saturation, and Apply last. Only the
// mode and the hue are put here; the other three levels go out as 0, 100 and 100.
TEST_F(ColorTest, StandardColorCorrectionWritesModeThenTheFourLevels) {
  auto standard = Create<IStandardColorCorrection>("StandardColorCorrection");
  ASSERT_EQ(standard->Get(), S_OK);
  ASSERT_EQ(standard->put_FeatureSettings(DRIVER), S_OK);
  ASSERT_EQ(standard->put_HueValue(-180), S_OK);
  ClearCalls();
  ASSERT_EQ(standard->Set(), S_OK);
  EXPECT_EQ(ErrorOf(standard), 0u);
  EXPECT_EQ(Calls(true), (std::vector<std::string>{"VscStandardColorCorrection.put_Mode(2)",
                                                   "VscStandardColorCorrection.put_Brightness(0)",
                                                   "VscStandardColorCorrection.put_Contrast(100)",
                                                   "VscStandardColorCorrection.put_Hue(-180)",
                                                   "VscStandardColorCorrection.put_Saturation(100)",
                                                   "VscStandardColorCorrection.Apply"}));
  // Starts at the other setting, so DRIVER can only have come from the getter.
  FEATURE_SETTINGS_APP_DRIVER settings = APPLICATION;
  // Drops the calls made by Set, so the count below covers this one getter.
  ClearCalls();
  ASSERT_EQ(standard->get_FeatureSettings(&settings), S_OK);
  EXPECT_EQ(settings, DRIVER);
  EXPECT_EQ(CountCalls("VscStandardColorCorrection", "get_Mode"),
            2u);  // once for the answer, once for the cache
}

// Each row spoils a single setting after a good Get. One bad value must hold back all the writes,
// the mode included, so the checks have to finish before the first put.
TEST_F(ColorTest, InvalidStandardColorCorrectionWritesNothing) {
  struct Row {
    const char* name;
    std::function<void(IStandardColorCorrection*)> change;
  };
  const Row rows[] = {
      {"settings 2",
       [](IStandardColorCorrection* s) {
         s->put_FeatureSettings(static_cast<FEATURE_SETTINGS_APP_DRIVER>(2));
       }},
      {"negative settings",
       [](IStandardColorCorrection* s) {
         s->put_FeatureSettings(static_cast<FEATURE_SETTINGS_APP_DRIVER>(-1));
       }},
      {"saturation above", [](IStandardColorCorrection* s) { s->put_SaturationValue(200.5); }},
      {"brightness below", [](IStandardColorCorrection* s) { s->put_BrightnessValue(-101); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new object for each row keeps the bad value of one row from causing the error of the next.
    auto standard = Create<IStandardColorCorrection>("StandardColorCorrection");
    ASSERT_EQ(standard->Get(), S_OK);
    row.change(standard.Get());
    ClearCalls();
    // Set answers S_OK even when it rejects its input; the failure shows only in the Error
    // property.
    ASSERT_EQ(standard->Set(), S_OK);
    // 65 is 64 + 1. The 64 also appears in the 66 and 68 that the other two features report for
    // bad values.
    EXPECT_EQ(ErrorOf(standard), 65u);
    EXPECT_TRUE(Calls(true).empty());
  }
}

TEST_F(ColorTest, TotalColorCorrectionAcceptsEveryMaximumAndRejectsYellowAbove) {
  auto total = Create<ITotalColorCorrection>("TotalColorCorrection");
  ASSERT_EQ(total->Get(), S_OK);
  using Put = HRESULT (ITotalColorCorrection::*)(double);
  using GetMaximum = HRESULT (ITotalColorCorrection::*)(double*);
  // Pairs each setter with the getter of its own maximum, so the loop takes the limits from the
  // object and has no numbers of its own.
  const std::pair<Put, GetMaximum> levels[] = {
      {&ITotalColorCorrection::put_RedValue, &ITotalColorCorrection::get_RedMaximum},
      {&ITotalColorCorrection::put_GreenValue, &ITotalColorCorrection::get_GreenMaximum},
      {&ITotalColorCorrection::put_BlueValue, &ITotalColorCorrection::get_BlueMaximum},
      {&ITotalColorCorrection::put_CyanValue, &ITotalColorCorrection::get_CyanMaximum},
      {&ITotalColorCorrection::put_MagentaValue, &ITotalColorCorrection::get_MagentaMaximum},
      {&ITotalColorCorrection::put_YellowValue, &ITotalColorCorrection::get_YellowMaximum},
  };
  for (const auto& [put, get_maximum] : levels) {
    double maximum = 0;
    // total.Get() is the smart pointer's raw interface pointer, needed for the member pointer
    // call; total->Get() is the feature's own method.
    ASSERT_EQ((total.Get()->*get_maximum)(&maximum), S_OK);
    ASSERT_EQ((total.Get()->*put)(maximum), S_OK);
  }
  ASSERT_EQ(total->put_ENABLE(VARIANT_TRUE), S_OK);
  ClearCalls();
  ASSERT_EQ(total->Set(), S_OK);
  EXPECT_EQ(ErrorOf(total), 0u);
  // The writes go red, blue, green, yellow, cyan, magenta, which is neither the order of the table
  // above nor the order of the puts.
  EXPECT_EQ(Calls(true),
            (std::vector<std::string>{
                "VscTotalColorCorrection.put_Enable(1)", "VscTotalColorCorrection.put_Red(100)",
                "VscTotalColorCorrection.put_Blue(100)", "VscTotalColorCorrection.put_Green(100)",
                "VscTotalColorCorrection.put_Yellow(100)", "VscTotalColorCorrection.put_Cyan(100)",
                "VscTotalColorCorrection.put_Magenta(100)", "VscTotalColorCorrection.Apply"}));
  DEFAULT_FEATURE_VALUE derived = DISABLE;
  ASSERT_EQ(total->get_Default(&derived), S_OK);
  EXPECT_EQ(derived, ENABLE);  // from the component's current enable state

  // One above the 100 just accepted. The other five levels and the switch are still valid, yet
  // none of them may be written.
  ASSERT_EQ(total->put_YellowValue(101), S_OK);
  ClearCalls();
  ASSERT_EQ(total->Set(), S_OK);
  EXPECT_EQ(ErrorOf(total), 66u);
  EXPECT_TRUE(Calls(true).empty());
}

// The driver settings write mode 2 with range 1 for limited and 2 for full. The application's
// setting writes mode 1 and no range.
TEST_F(ColorTest, InputRangeWritesByItsSetting) {
  struct Row {
    LONG settings;
    std::vector<std::string> writes;
    ULONG error;
  };
  const Row rows[] = {
      {INPUT_RANGE_DRIVER_LIMITED,
       {"VscInputRange.put_Mode(2)", "VscInputRange.put_Range(1)", "VscInputRange.Apply"},
       0},
      {INPUT_RANGE_DRIVER_FULL,
       {"VscInputRange.put_Mode(2)", "VscInputRange.put_Range(2)", "VscInputRange.Apply"},
       0},
      {INPUT_RANGE_APPLICATION, {"VscInputRange.put_Mode(1)", "VscInputRange.Apply"}, 0},
      {3, {}, 68},
      {-1, {}, 68},
  };
  // One object serves all the rows, and their order matters: the full row leaves range 2 behind
  // for the application row, which the checks after the loop rely on.
  auto input = Create<IInputRange>("InputRange");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    ASSERT_EQ(input->put_FeatureSettings(static_cast<INPUT_RANGE>(row.settings)), S_OK);
    ClearCalls();
    ASSERT_EQ(input->Set(), S_OK);
    EXPECT_EQ(ErrorOf(input), row.error);
    EXPECT_EQ(Calls(true), row.writes);
    // Calls() without the filter also lists reads, so a bad setting must be refused before the
    // component is contacted at all.
    if (row.error != 0) {
      EXPECT_TRUE(Calls().empty());
    }
  }
  // The application's setting wrote the mode only: the range stayed full.
  const auto machine = simulation()->Snapshot();
  EXPECT_EQ(machine.components.at("VscInputRange").settings.at("Range").value, 2);
  // The two rejected rows came after the application row and left its mode 1 in place.
  EXPECT_EQ(machine.components.at("VscInputRange").settings.at("Mode").value, 1);
  INPUT_RANGE settings = INPUT_RANGE_DRIVER_FULL;
  ASSERT_EQ(input->get_FeatureSettings(&settings), S_OK);
  // Mode 1 decides the answer although the range still says full, and the read replaces the
  // rejected -1 that was put last.
  EXPECT_EQ(settings, INPUT_RANGE_APPLICATION);
}

// The feature mask is 145 both when the input range alone is supported and on the default machine,
// so it does not follow what the components support.
TEST_F(ColorTest, ContainerSupportedFeaturesAndErrors) {
  UseMachine(SupportingOnly({"VscInputRange"}));
  auto color = Create<IVideoColor>("VideoColor");
  ULONG features = 0;
  ASSERT_EQ(color->get_SupportedFeatures(&features), S_OK);
  EXPECT_EQ(features, 145u);

  UseMachine(sim::ConventionMachine());
  // Created again because objects made earlier keep the components of the former machine.
  color = Create<IVideoColor>("VideoColor");
  ASSERT_EQ(color->get_SupportedFeatures(&features), S_OK);
  EXPECT_EQ(features, 145u);
  ASSERT_EQ(color->Get(), S_OK);
  // The call itself succeeds with S_OK but reports status 1, which Set must treat as a failure.
  simulation()->AddFault({"VscTotalColorCorrection", "Apply", S_OK, 1, 1});
  ASSERT_EQ(color->Set(), S_OK);
  EXPECT_EQ(ErrorOf(color), 2u);
  ComPtr<ITotalColorCorrection> total;
  ASSERT_EQ(color->get_TotalColorCorrection(total.Put()), S_OK);
  // The child obtained from the container shares its state: a bad cyan put there makes the
  // container's next Set report 66, the failure bit 2 plus 64.
  ASSERT_EQ(total->put_CyanValue(-1), S_OK);
  ASSERT_EQ(color->Set(), S_OK);
  EXPECT_EQ(ErrorOf(color), 66u);
}

// Set on an unsupported feature reports two bits, 9 as 8 + 1 and 36 as 32 + 4, while Get reports
// one, 16.
TEST_F(ColorTest, UnsupportedColorFeaturesReportTheirBits) {
  UseMachine(SupportingOnly({}));
  auto standard = Create<IStandardColorCorrection>("StandardColorCorrection");
  auto total = Create<ITotalColorCorrection>("TotalColorCorrection");
  auto input = Create<IInputRange>("InputRange");
  ASSERT_EQ(standard->Set(), S_OK);
  ASSERT_EQ(total->Get(), S_OK);
  ASSERT_EQ(input->Set(), S_OK);
  EXPECT_EQ(ErrorOf(standard), 9u);
  EXPECT_EQ(ErrorOf(total), 16u);
  EXPECT_EQ(ErrorOf(input), 36u);
  double value = 3;
  ASSERT_EQ(total->get_RedValue(&value), S_OK);
  // The getter succeeds but leaves the caller's variable as it was.
  EXPECT_EQ(value, 3);
}

}  // namespace
}  // namespace ovra::testing
