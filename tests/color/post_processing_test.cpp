// Display post-processing: the container's fan-out and folding, the ambient
// color control's ranges and load order, and the custom LUT's rules.
#include <gtest/gtest.h>

#include "api/display_post_processing.h"
#include "color_fixture.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/operations.h"

namespace ovra::testing {
namespace {

// Works on the container together with its own ambient control. Because ambient_ is taken from the
// container and not created separately, an error raised on it also appears in the container's
// folded error.
class PostProcessingTest : public ColorTest {
 protected:
  void SetUp() override {
    ColorTest::SetUp();
    container_ = Create<IDisplayPostProcessing>("DisplayPostProcessing");
    ASSERT_EQ(container_->get_AmbientColorControl(ambient_.Put()), S_OK);
  }
  // The names of the post-processing settings read, in order.
  std::vector<std::u16string> SettingsRead() const {
    // Built from the driver's journal, so it covers the reads since the journal was last cleared.
    // Reads under other selectors are skipped before their name is looked at.
    std::vector<std::u16string> names;
    for (const auto& call : Calls(kDriverSettingOperation, kit::CallKind::kRead))
      if (call.keys.selector == kSettingSelectorPostProcessing) names.push_back(*call.keys.name);
    return names;
  }
  ComPtr<IDisplayPostProcessing> container_;
  ComPtr<IAmbientColorControl> ambient_;
};

TEST_F(PostProcessingTest, SupportedEvenWithoutTheDriversPostProcessing) {
  // With this setting at 0 the ambient control refuses to load, yet the container still answers
  // that it is supported.
  SetDriverSetting(kSettingSelectorPostProcessing, u"SupportedDPP", 0);
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_EQ(container_->Supported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);  // color correction and sharpness always are
  // Get returns S_OK although the feature is absent; callers have to look at the error to find
  // out.
  ASSERT_EQ(ambient_->Get(), S_OK);
  EXPECT_EQ(ErrorOf(ambient_.Get()), ULONG{DISPLAY_DPP_NOT_SUPPORTED});
}

TEST_F(PostProcessingTest, EnableTakesOnlyTheTwoBooleans) {
  EXPECT_EQ(container_->put_ENABLE(VARIANT_TRUE), S_OK);
  // VARIANT_TRUE is -1, so a plain 1 is not one of the two booleans. Unlike a range failure, this
  // is refused through the return value, and the earlier setting stays.
  EXPECT_EQ(container_->put_ENABLE(1), E_FAIL);
  VARIANT_BOOL enable = VARIANT_FALSE;
  container_->get_ENABLE(&enable);
  EXPECT_EQ(enable, VARIANT_TRUE);
}

TEST_F(PostProcessingTest, RangeChecksAcceptValuesInsideTheirBounds) {
  using Put = HRESULT (IAmbientColorControl::*)(ULONG);
  using Read = HRESULT (IAmbientColorControl::*)(ULONG*);
  // Pointers to the put and get methods let one loop run the same checks on four properties that
  // differ only in bounds and error code.
  struct Case {
    const char* name;
    Put put;
    Read read;
    ULONG low, high;
    ULONG code;
  };
  // Both bounds are inclusive. For the color temperature, 2856 and 6500 are taken while 2855 and
  // 6501 are refused.
  const Case cases[] = {
      {"AmbientKelvin", &IAmbientColorControl::put_AmbientKelvin,
       &IAmbientColorControl::get_AmbientKelvin, 2856, 6500,
       DISPLAY_DPP_INVALID_AMBIENT_COLOR_TEMPERATURE_VALUE},
      {"AmbientLux", &IAmbientColorControl::put_AmbientLux, &IAmbientColorControl::get_AmbientLux,
       2, 5001, DISPLAY_DPP_INVALID_AMBIENT_LIGHT_VALUE},
      {"Brightness", &IAmbientColorControl::put_Brightness, &IAmbientColorControl::get_Brightness,
       2, 100, DISPLAY_DPP_INVALID_BRIGHTNESS_VALUE},
      {"SkinTone", &IAmbientColorControl::put_SkinTone, &IAmbientColorControl::get_SkinTone, 2, 100,
       DISPLAY_DPP_INVALID_SKINTONE_VALUE},
  };
  for (const Case& c : cases) {
    // A new object for each property keeps the error bits of one from mixing with those of the
    // next.
    auto ambient = Create<IAmbientColorControl>("AmbientColorControl");
    ULONG value = 0;
    // The order matters: the high bound goes last, so it is the value expected to remain after the
    // refused puts below.
    for (ULONG good : {c.low, c.high}) {
      ASSERT_EQ((ambient.Get()->*c.put)(good), S_OK);
      EXPECT_EQ(ErrorOf(ambient.Get()), 0u) << c.name << " " << good;
      (ambient.Get()->*c.read)(&value);
      EXPECT_EQ(value, good) << c.name;
    }
    // The lowest bound in the table is 2, so subtracting 1 from the unsigned value cannot wrap
    // around.
    for (ULONG bad : {c.low - 1, c.high + 1}) {
      ASSERT_EQ((ambient.Get()->*c.put)(bad), S_OK);
      EXPECT_EQ(ErrorOf(ambient.Get()), c.code) << c.name << " " << bad;
      (ambient.Get()->*c.read)(&value);
      EXPECT_EQ(value, c.high) << c.name << ": the old value stays";
    }
  }
}

TEST_F(PostProcessingTest, SetAfterAFailedPutOnlyAddsSetFailed) {
  // 500 is over the limit of 100, and the latched bit makes Set give up before any write. Set
  // still returns S_OK, so the failure shows only in the error.
  ambient_->put_Brightness(500);
  driver_->journal().Clear();
  ASSERT_EQ(ambient_->Set(), S_OK);
  EXPECT_EQ(ErrorOf(ambient_.Get()),
            ULONG{DISPLAY_DPP_INVALID_BRIGHTNESS_VALUE | DISPLAY_DPP_SET_FAILED});
  EXPECT_TRUE(Calls(kDriverSettingOperation, kit::CallKind::kWrite).empty());
}

TEST_F(PostProcessingTest, GetLoadsInOrderAndStopsAtTheFirstFailedRead) {
  ASSERT_EQ(ambient_->Get(), S_OK);
  EXPECT_EQ(ErrorOf(ambient_.Get()), 0u);
  // Both variables start at values that differ from the expected ones, so a getter that writes
  // nothing is caught.
  ULONG kelvin = 0, skin_tone = 1;
  ambient_->get_AmbientKelvin(&kelvin);
  ambient_->get_SkinTone(&skin_tone);
  EXPECT_EQ(kelvin, 6500u);
  // Loading does not apply the put range: 0 is returned here although put_SkinTone refuses
  // anything below 2.
  EXPECT_EQ(skin_tone, 0u);

  driver_->ChangeMachine([](sim::Machine& machine) {
    // Removing one setting makes its read fail in the middle of the load. The list below then ends
    // at AmbientLux, which proves that nothing after it was asked for.
    machine.driver_settings.erase({kSettingSelectorPostProcessing, u"AmbientLux"});
  });
  driver_->journal().Clear();
  auto fresh = Create<IAmbientColorControl>("AmbientColorControl");
  ASSERT_EQ(fresh->Get(), S_OK);
  EXPECT_EQ(ErrorOf(fresh.Get()), ULONG{DISPLAY_DPP_GET_FAILED});
  EXPECT_EQ(SettingsRead(),
            (std::vector<std::u16string>{u"SupportedDPP", u"EnabledManualMode", u"EnabledDPP",
                                         u"AmbientKelvin", u"AmbientLux"}));
  fresh->get_AmbientKelvin(&kelvin);
  EXPECT_EQ(kelvin, 6500u);
}

TEST_F(PostProcessingTest, SetWritesTheNamedSettings) {
  // The values are loaded first, then two are changed and written by a single Set.
  ASSERT_EQ(ambient_->Get(), S_OK);
  ASSERT_EQ(ambient_->put_AmbientKelvin(5000), S_OK);
  ASSERT_EQ(ambient_->put_SkinTone(40), S_OK);
  ASSERT_EQ(ambient_->Set(), S_OK);
  EXPECT_EQ(ErrorOf(ambient_.Get()), 0u);
  // The driver's own settings are inspected instead of the object's getters, which could return
  // the put values without any write.
  const sim::Machine machine = driver_->Snapshot();
  EXPECT_EQ(machine.driver_settings.at({kSettingSelectorPostProcessing, u"AmbientKelvin"}), 5000u);
  EXPECT_EQ(machine.driver_settings.at({kSettingSelectorPostProcessing, u"SkinTone"}), 40u);
}

TEST_F(PostProcessingTest, CustomLutRules) {
  ComPtr<ICustomLUT> lut;
  ASSERT_EQ(container_->get_CustomLUT(lut.Put()), S_OK);
  ULONG size = 0;
  ASSERT_EQ(lut->get_Size(&size), S_OK);
  EXPECT_EQ(size, 19652u);
  // Here the failure is in the return value as well as in the error, unlike the ambient control,
  // whose Get returns S_OK on failure.
  EXPECT_EQ(lut->Get(), E_FAIL);  // no driver operation takes the table
  EXPECT_EQ(ErrorOf(lut.Get()), ULONG{DISPLAY_DPP_GET_FAILED});
  // A null buffer is reported through the error, not the return value. The exact comparison also
  // shows that the earlier get failure has been cleared.
  ASSERT_EQ(lut->put_Buffer(nullptr), S_OK);
  EXPECT_EQ(ErrorOf(lut.Get()), ULONG{DISPLAY_DPP_CORRUPT_BUFFER});
  ASSERT_EQ(lut->Set(), S_OK);
  EXPECT_EQ(ErrorOf(lut.Get()), ULONG{DISPLAY_DPP_CORRUPT_BUFFER | DISPLAY_DPP_SET_FAILED});

  SetDriverSetting(kSettingSelectorPostProcessing, u"SupportedCustomLUT", 0);
  // Created after the setting changed, so its error starts without the bits collected by the first
  // object.
  auto unsupported = Create<ICustomLUT>("CustomLUT");
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_EQ(unsupported->Supported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  // Without support, Get returns S_OK where the supported LUT returned E_FAIL, and the error holds
  // the unsupported bit alone, with no get or set failure beside it.
  EXPECT_EQ(unsupported->Get(), S_OK);
  ASSERT_EQ(unsupported->Set(), S_OK);
  EXPECT_EQ(ErrorOf(unsupported.Get()), ULONG{DISPLAY_DPP_NOT_SUPPORTED});
}

TEST_F(PostProcessingTest, TheContainerFansOutAndFoldsItsChildren) {
  driver_->journal().Clear();
  ASSERT_EQ(container_->Get(), S_OK);
  // Ambient control's support and load, then the custom LUT's two support reads,
  // its support again with the depth, and its depth.
  const auto names = SettingsRead();
  // Only the first two names and the last are pinned down; the size check keeps those accesses
  // valid and still demands the reads in between.
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ(names[0], u"SupportedDPP");
  EXPECT_EQ(names[1], u"SupportedCustomLUT");  // the container asks every child first
  EXPECT_EQ(names.back(), u"CustomLUTDepth");
  ULONG error = 0;
  ASSERT_EQ(container_->get_Error(&error), S_OK);
  EXPECT_EQ(error, ULONG{DISPLAY_DPP_GET_FAILED});  // the custom LUT's

  // 1 is below the lower bound of 2. The container shows the new bit without another Get, because
  // the children's errors are combined when get_Error is called.
  ambient_->put_AmbientLux(1);
  ASSERT_EQ(container_->get_Error(&error), S_OK);
  EXPECT_EQ(error, ULONG{DISPLAY_DPP_GET_FAILED | DISPLAY_DPP_INVALID_AMBIENT_LIGHT_VALUE});
}

}  // namespace
}  // namespace ovra::testing
