// The six video quality features: the family's shared rules as one table over
// the members (reached by name, as a script does), then each member's own
// conversions, validation and write order.
#include "video/video_quality.h"

#include <gtest/gtest.h>

#include "com/bstr.h"
#include "video_fixture.h"

namespace ovra::testing {
namespace {

using QualityTest = VideoTest;

// Calls a member of an object by name; the property value or method result in *result.
HRESULT InvokeByName(IDispatch* object, std::u16string name, WORD flags, VARIANT* result) {
  // The lookup has to come first, since Invoke takes the number and not the name. The name is
  // passed by value because GetIDsOfNames wants pointers to writable characters.
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {name.data()};
  OVRA_TRY(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid));
  DISPPARAMS none;
  return object->Invoke(dispid, GUID_NULL, 0, flags, &none, result, nullptr, nullptr);
}

// A result of any type but VT_UI4 gives 0xDEAD, which matches no expected error and so fails the
// caller's check.
ULONG ErrorByName(IDispatch* object) {
  Variant error;
  EXPECT_EQ(InvokeByName(object, u"Error", DISPATCH_PROPERTYGET, error.Get()), S_OK);
  return error->vt == VT_UI4 ? error->ulVal : 0xDEAD;
}

// Each row runs four stages in a fixed order: an unsupported component, a clean Get and Set, an
// Apply that reports a status, and a Refresh that does. The last three share one object, so the
// last stage starts with the error bits of the failed Set.
TEST_F(QualityTest, EveryMemberReportsItsOwnBits) {
  struct Row {
    const char* name;
    const char* component;
    ULONG not_supported;
    ULONG set_failed;
    // Film mode detection and image stabilization read an Apply status with
    // bit value 2 as invalid input too.
    bool apply_status_flags;
  };
  const Row rows[] = {
      {"FilmModeDetection", "VscFilmModeDetection", 32768, 16, true},
      {"ImageStabilization", "VscImageStabilization", 16384, 32, true},
      {"SkinToneEnhancement", "VscSkinToneEnhancement", 8192, 64, false},
      {"ContrastEnhancement", "VscContrastEnhancement", 4096, 128, false},
      {"NoiseReduction", "VscNoiseReduction", 1024, 256, false},
      {"Sharpness", "VscSharpness", 2048, 512, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The machine must be chosen before the object is created, as components stay with the
    // simulation they were created on.
    UseMachine(SupportingOnly({}));
    auto unsupported = Create<IDispatch>(row.name);
    Variant supported;
    ASSERT_EQ(InvokeByName(unsupported.Get(), u"Supported", DISPATCH_PROPERTYGET, supported.Get()),
              S_OK);
    EXPECT_EQ(supported->boolVal, VARIANT_FALSE);
    Variant ignored;
    ASSERT_EQ(InvokeByName(unsupported.Get(), u"Get", DISPATCH_METHOD, ignored.Get()), S_OK);
    // Get reports only the missing support; the Set that follows adds its own bit. For sharpness
    // that is 2048, then 2048 + 512 = 2560.
    EXPECT_EQ(ErrorByName(unsupported.Get()), row.not_supported);
    ASSERT_EQ(InvokeByName(unsupported.Get(), u"Set", DISPATCH_METHOD, ignored.Get()), S_OK);
    EXPECT_EQ(ErrorByName(unsupported.Get()), row.not_supported | row.set_failed);
    EXPECT_EQ(Calls(true), std::vector<std::string>{});

    // The helpers that list and count calls look only at the newest simulation, so the unsupported
    // object's calls do not show from here on.
    UseMachine(sim::ConventionMachine());
    auto feature = Create<IDispatch>(row.name);
    ASSERT_EQ(InvokeByName(feature.Get(), u"Get", DISPATCH_METHOD, ignored.Get()), S_OK);
    ASSERT_EQ(InvokeByName(feature.Get(), u"Set", DISPATCH_METHOD, ignored.Get()), S_OK);
    EXPECT_EQ(ErrorByName(feature.Get()), 0u);
    EXPECT_EQ(CountCalls(row.component, "Apply"), 1u);

    // Status 3 contains the bit of value 2, so film mode detection reports 16 + 65536 = 65552,
    // while sharpness, which does not read that bit, reports just 512.
    simulation()->AddFault({row.component, "Apply", S_OK, 3, 1});
    ASSERT_EQ(InvokeByName(feature.Get(), u"Set", DISPATCH_METHOD, ignored.Get()), S_OK);
    EXPECT_EQ(ErrorByName(feature.Get()),
              row.set_failed | (row.apply_status_flags ? ULONG{VIDEO_QUALITY_INVALID_INPUT} : 0));

    // A Refresh status other than 0 makes Get a silent no-op.
    simulation()->AddFault({row.component, "Refresh", S_OK, 1, 1});
    ClearCalls();
    ASSERT_EQ(InvokeByName(feature.Get(), u"Get", DISPATCH_METHOD, ignored.Get()), S_OK);
    // Zero although the Set before failed: Get clears the old bits even when the refresh status
    // makes it stop early.
    EXPECT_EQ(ErrorByName(feature.Get()), 0u);
    // Nothing after Refresh may reach the component, so no values are read from it.
    EXPECT_EQ(Calls(), std::vector<std::string>{std::string(row.component) + ".Refresh"});
  }
}

// The limit and the step come from the object itself, so the test finds the edge of the range: the
// maximum of 100 goes out, and one step more holds back the mode as well as the value.
TEST_F(QualityTest, SharpnessAcceptsItsMaximumAndRejectsOneStepMore) {
  auto sharpness = Create<ISharpness>("Sharpness");
  ASSERT_EQ(sharpness->Get(), S_OK);
  double maximum = 0;
  double step = 0;
  ASSERT_EQ(sharpness->get_Maximum(&maximum), S_OK);
  ASSERT_EQ(sharpness->get_Step(&step), S_OK);
  ASSERT_EQ(sharpness->put_FeatureValue(DRIVER_CUSTOM_SETTINGS), S_OK);
  ASSERT_EQ(sharpness->put_Value(maximum), S_OK);
  ClearCalls();
  ASSERT_EQ(sharpness->Set(), S_OK);
  EXPECT_EQ(ErrorOf(sharpness), 0u);
  EXPECT_EQ(Calls(true),
            (std::vector<std::string>{"VscSharpness.put_Mode(3)", "VscSharpness.put_Value(100)",
                                      "VscSharpness.Apply"}));
  ASSERT_EQ(sharpness->put_Value(maximum + step), S_OK);
  ClearCalls();
  ASSERT_EQ(sharpness->Set(), S_OK);
  // 66048 is 65536 for invalid input plus 512, the bit for a failed sharpness Set.
  EXPECT_EQ(ErrorOf(sharpness), 66048u);
  EXPECT_TRUE(Calls(true).empty());
}

TEST_F(QualityTest, SharpnessModeOutOfRangeWritesNothing) {
  auto sharpness = Create<ISharpness>("Sharpness");
  ASSERT_EQ(sharpness->Get(), S_OK);
  FEATURE_SETTINGS mode = APPLICATION_SETTINGS;
  ASSERT_EQ(sharpness->get_FeatureValue(&mode), S_OK);
  EXPECT_EQ(mode, DRIVER_AUTOMATIC_SETTINGS);  // component mode 2
  // 3 is rejected although the component has a mode 3, the one custom settings are written as. The
  // check applies to the enumeration value before it is converted.
  for (LONG bad : {3, -1}) {
    ASSERT_EQ(sharpness->put_FeatureValue(static_cast<FEATURE_SETTINGS>(bad)), S_OK);
    ClearCalls();
    ASSERT_EQ(sharpness->Set(), S_OK);
    EXPECT_EQ(ErrorOf(sharpness), 66048u) << bad;
    EXPECT_TRUE(Calls(true).empty()) << bad;
  }
}

// Both reads succeed without touching the variable, so a caller has to look at Error to learn that
// 12.5 is its own value. A read adds no failed-Set bit: the error is 2048 alone.
TEST_F(QualityTest, UnsupportedSharpnessLeavesTheOutputAlone) {
  UseMachine(SupportingOnly({}));
  auto sharpness = Create<ISharpness>("Sharpness");
  double value = 12.5;
  EXPECT_EQ(sharpness->get_Value(&value), S_OK);
  EXPECT_EQ(sharpness->get_Value(&value), S_OK);
  EXPECT_EQ(value, 12.5);
  EXPECT_EQ(ErrorOf(sharpness), 2048u);
}

// Unlike sharpness, this feature writes its switch before it checks the level. With 101 the switch
// goes out, then Set stops without put_Value or Apply and reports 65536 + 128 = 65664.
TEST_F(QualityTest, ContrastEnhancementOutOfRangeStillSendsTheSwitch) {
  auto contrast = Create<IContrastEnhancement>("ContrastEnhancement");
  ASSERT_EQ(contrast->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(contrast->put_Value(101), S_OK);
  ClearCalls();
  ASSERT_EQ(contrast->Set(), S_OK);
  EXPECT_EQ(ErrorOf(contrast), 65664u);
  EXPECT_EQ(Calls(true), std::vector<std::string>{"VscContrastEnhancement.put_Enable(1)"});
}

TEST_F(QualityTest, OnlyVariantTrueSwitchesOn) {
  auto skin_tone = Create<ISkinToneEnhancement>("SkinToneEnhancement");
  ASSERT_EQ(skin_tone->Get(), S_OK);
  // VARIANT_TRUE is -1, so a 1 does not count as true and goes out as put_Enable(2), the value for
  // off.
  ASSERT_EQ(skin_tone->put_ENABLE(1), S_OK);
  ClearCalls();
  ASSERT_EQ(skin_tone->Set(), S_OK);
  EXPECT_EQ(Calls(true), (std::vector<std::string>{"VscSkinToneEnhancement.put_Enable(2)",
                                                   "VscSkinToneEnhancement.put_Value(50)",
                                                   "VscSkinToneEnhancement.Apply"}));
  // Starts at a value that is neither true nor false, so the check proves that the getter wrote
  // it.
  VARIANT_BOOL enable = 5;
  ASSERT_EQ(skin_tone->get_ENABLE(&enable), S_OK);
  EXPECT_EQ(enable, VARIANT_FALSE);
}

// One enumeration value stands for two component settings. Automatic and custom choose mode 2 or
// 3, partial and full choose reduction 1 or 2, so custom with full reduction writes 3 and 2. The
// writes go mode, reduction, level, Apply.
TEST_F(QualityTest, NoiseReductionMapsItsEnumerationOntoModeAndReduction) {
  struct Row {
    NOISE_REDUCTION_FEATURE_SETTINGS value;
    std::vector<std::string> writes;
  };
  const Row rows[] = {
      // The application's setting writes the mode alone, though the level is still checked.
      {NOISE_REDUCTION_APPLICATION_SETTINGS,
       {"VscNoiseReduction.put_Mode(1)", "VscNoiseReduction.Apply"}},
      {DRIVER_AUTOMATIC_SETTINGS_PARTIAL_REDUCTION,
       {"VscNoiseReduction.put_Mode(2)", "VscNoiseReduction.put_Reduction(1)",
        "VscNoiseReduction.put_Value(30)", "VscNoiseReduction.Apply"}},
      {DRIVER_AUTOMATIC_SETTINGS_FULL_REDUCTION,
       {"VscNoiseReduction.put_Mode(2)", "VscNoiseReduction.put_Reduction(2)",
        "VscNoiseReduction.put_Value(30)", "VscNoiseReduction.Apply"}},
      {DRIVER_CUSTOM_SETTINGS_PARTIAL_REDUCTION,
       {"VscNoiseReduction.put_Mode(3)", "VscNoiseReduction.put_Reduction(1)",
        "VscNoiseReduction.put_Value(30)", "VscNoiseReduction.Apply"}},
      {DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION,
       {"VscNoiseReduction.put_Mode(3)", "VscNoiseReduction.put_Reduction(2)",
        "VscNoiseReduction.put_Value(30)", "VscNoiseReduction.Apply"}},
  };
  auto noise = Create<INoiseReduction>("NoiseReduction");
  // Runs once before the loop; no row puts a level, and the driver rows all write 30.
  ASSERT_EQ(noise->Get(), S_OK);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    ASSERT_EQ(noise->put_FeatureValue(row.value), S_OK);
    ClearCalls();
    ASSERT_EQ(noise->Set(), S_OK);
    EXPECT_EQ(ErrorOf(noise), 0u);
    EXPECT_EQ(Calls(true), row.writes);
    // And back: the component's committed mode and reduction read as the value
    // (the application's setting leaves the reduction as it was).
    NOISE_REDUCTION_FEATURE_SETTINGS read = DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION;
    ASSERT_EQ(noise->get_FeatureValue(&read), S_OK);
    EXPECT_EQ(read, row.value);
  }
  NOISE_REDUCTION_FEATURE_SETTINGS value = NOISE_REDUCTION_APPLICATION_SETTINGS;
  // A value outside the enumeration stops Set before its first write, and the error joins the
  // invalid-input bit with this feature's own failure bit.
  ASSERT_EQ(noise->put_FeatureValue(static_cast<NOISE_REDUCTION_FEATURE_SETTINGS>(5)), S_OK);
  ClearCalls();
  ASSERT_EQ(noise->Set(), S_OK);
  EXPECT_EQ(ErrorOf(noise), ULONG{VIDEO_QUALITY_INVALID_INPUT | VIDEO_QUALITY_NR_SET_FAILED});
  EXPECT_TRUE(Calls(true).empty());
  ASSERT_EQ(noise->get_DefaultFeatureValue(&value), S_OK);
  EXPECT_EQ(value, DRIVER_AUTOMATIC_SETTINGS_PARTIAL_REDUCTION);  // mode 2, reduction 1
}

// The mode is looked at first: 1, and an unknown mode such as 9, read as the application's setting
// whatever the reduction. With mode 2 or 3 only a reduction of 2 means full; others, such as 7 or
// 0, read as partial.
TEST_F(QualityTest, NoiseReductionReadsUnknownComponentValuesConservatively) {
  struct Row {
    LONG mode;
    LONG reduction;
    NOISE_REDUCTION_FEATURE_SETTINGS value;
  };
  const Row rows[] = {
      {1, 2, NOISE_REDUCTION_APPLICATION_SETTINGS},
      {2, 2, DRIVER_AUTOMATIC_SETTINGS_FULL_REDUCTION},
      {2, 7, DRIVER_AUTOMATIC_SETTINGS_PARTIAL_REDUCTION},
      {3, 0, DRIVER_CUSTOM_SETTINGS_PARTIAL_REDUCTION},
      {3, 2, DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION},
      {9, 2, NOISE_REDUCTION_APPLICATION_SETTINGS},
  };
  for (const Row& row : rows) {
    // Calls the conversion directly, because it needs only the two numbers and no component.
    EXPECT_EQ(NoiseReductionFromComponent(row.mode, row.reduction), row.value)
        << row.mode << "/" << row.reduction;
  }
}

TEST_F(QualityTest, FilmModeDetectionKeepsTheBitsOfAnEarlierFailedSet) {
  auto film = Create<IFilmModeDetection>("FilmModeDetection");
  // Status 2 carries the invalid-input bit, so the first Set reports 16 + 65536.
  simulation()->AddFault({"VscFilmModeDetection", "Apply", S_OK, 2, 1});
  ASSERT_EQ(film->Set(), S_OK);
  const ULONG failed = VIDEO_QUALITY_FMD_SET_FAILED | VIDEO_QUALITY_INVALID_INPUT;
  EXPECT_EQ(ErrorOf(film), failed);
  // Set does not clear the error when it starts, so its bits add to those already there. To judge
  // a single Set, call Get before it.
  ASSERT_EQ(film->Set(), S_OK);
  EXPECT_EQ(ErrorOf(film), failed);
  ASSERT_EQ(film->Get(), S_OK);  // Get does clear
  EXPECT_EQ(ErrorOf(film), 0u);
}

// Both writes are sent before Apply reports its status, so a failed Set still shows the full
// sequence. The error is 65536 + 32 = 65568, because status 3 includes the bit of value 2.
TEST_F(QualityTest, ImageStabilizationApplyStatusThree) {
  auto stabilization = Create<IImageStabilization>("ImageStabilization");
  simulation()->AddFault({"VscImageStabilization", "Apply", S_OK, 3, 1});
  ASSERT_EQ(stabilization->Set(), S_OK);
  EXPECT_EQ(ErrorOf(stabilization), 65568u);
  EXPECT_EQ(Calls(true), (std::vector<std::string>{"VscImageStabilization.put_Enable(2)",
                                                   "VscImageStabilization.Apply"}));
}

// A getter reads from the component and overwrites the pending value: the 80 is lost, and the
// later Set sends 50. A put value must be written with Set before the same property is read.
TEST_F(QualityTest, AReadReplacesAValuePutButNotWritten) {
  auto contrast = Create<IContrastEnhancement>("ContrastEnhancement");
  ASSERT_EQ(contrast->put_Value(80), S_OK);
  double value = 0;
  ASSERT_EQ(contrast->get_Value(&value), S_OK);
  EXPECT_EQ(value, 50);
  ClearCalls();
  ASSERT_EQ(contrast->Set(), S_OK);
  EXPECT_EQ(CountCalls("VscContrastEnhancement", "put_Value"), 1u);
  // Index 1 because the switch is written first and the level follows it.
  EXPECT_EQ(Calls(true)[1], "VscContrastEnhancement.put_Value(50)");
}

TEST_F(QualityTest, GetReadsTheLevelMaximumFirst) {
  auto sharpness = Create<ISharpness>("Sharpness");
  // Drops whatever creating the object caused, so the list below holds the calls of Get alone.
  ClearCalls();
  ASSERT_EQ(sharpness->Get(), S_OK);
  // Reads are listed too, so this fixes the whole order: Refresh first, then the mode and its
  // default, then the level and its default. Of the three limits the maximum comes before the
  // minimum and the step.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "VscSharpness.Refresh", "VscSharpness.get_Mode",
                         "VscSharpness.get_ModeDefault", "VscSharpness.get_Value",
                         "VscSharpness.get_ValueDefault", "VscSharpness.get_ValueMaximum",
                         "VscSharpness.get_ValueMinimum", "VscSharpness.get_ValueStep"}));
}

}  // namespace
}  // namespace ovra::testing
