// Hue and saturation: the stored encodings, the put ranges, the twin kept in
// the stored record, and the display color container's fan-out.
#include <gtest/gtest.h>

#include "api/display_color.h"
#include "color/stored_color.h"
#include "color_fixture.h"
#include "driver_abi/operations.h"

namespace ovra::testing {
namespace {

// Hues up to 255 are stored as they are. From 256 on, the stored word is 0xFF00 plus the hue less
// 256, so 300 gives 0xFF00 + 44 = 0xFF2C and 360 gives 0xFF00 + 104 = 0xFF68. Both directions are
// checked on the same pairs, with 255 and 256 on either side of the switch.
TEST(StoredColorEncodingTest, HueSaturationAndLevel) {
  struct HueCase {
    LONG hue;
    ULONG stored;
  };
  for (const HueCase& c : {HueCase{0, 0}, HueCase{255, 255}, HueCase{256, 0xFF00},
                           HueCase{300, 0xFF2C}, HueCase{360, 0xFF68}}) {
    EXPECT_EQ(EncodeHue(c.hue), c.stored) << c.hue;
    EXPECT_EQ(DecodeHue(c.stored), c.hue) << c.hue;
  }
  // 206 is the byte form of a negative number and decodes as 206 - 256 = -50, while 100 and -100
  // pass through unchanged.
  EXPECT_EQ(DecodeSaturation(206), -50);
  EXPECT_EQ(DecodeSaturation(100), 100);
  EXPECT_EQ(DecodeSaturation(-100), -100);
  // Level 5 is stored plainly, but level 2 is stored with 0x80 added. Decoding drops that bit
  // again, so 0x83 reads as 3.
  EXPECT_EQ(EncodeWideGamutLevel(5), 5u);
  EXPECT_EQ(EncodeWideGamutLevel(2), 0x82u);
  EXPECT_EQ(DecodeWideGamutLevel(0x83), 3u);
}

class HueSaturationTest : public ColorTest {
 protected:
  void SetUp() override {
    ColorTest::SetUp();
    hue_ = Create<IHue>("Hue");
    saturation_ = Create<ISaturation>("Saturation");
  }
  template <class I>
  static double Value(I* object) {
    // -999 lies outside both put ranges, so a getter that left the variable alone could not pass
    // for a real value. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    DOUBLE value = -999;
    EXPECT_EQ(object->get_Value(&value), S_OK);
    return value;
  }
  ComPtr<IHue> hue_;
  ComPtr<ISaturation> saturation_;
};

// Both ends of each range are accepted: 0 to 360 for the hue, -100 to 100 for the saturation. Each
// case uses a new object, so an invalid bit left by one case cannot show up in the next.
TEST_F(HueSaturationTest, PutRangesAssignTheInvalidBit) {
  struct Case {
    bool hue;
    double value;
    bool accepted;
  };
  const Case cases[] = {{true, 360, true},     {true, 0, true},     {true, 360.5, false},
                        {true, -0.1, false},   {false, -100, true}, {false, 100, true},
                        {false, 100.5, false}, {false, -101, false}};
  for (const Case& c : cases) {
    ComPtr<IDispatch> object;
    ULONG error = 0;
    double value = 0;
    if (c.hue) {
      auto hue = Create<IHue>("Hue");
      hue->put_Value(c.value);
      error = ErrorOf(hue.Get());
      value = Value(hue.Get());
    } else {
      auto saturation = Create<ISaturation>("Saturation");
      saturation->put_Value(c.value);
      error = ErrorOf(saturation.Get());
      value = Value(saturation.Get());
    }
    // The put's own result is ignored here; refusal is seen in the object's error, where both
    // classes use the same bit.
    EXPECT_EQ(error, c.accepted ? 0u : 16u) << c.value;
    // A refused put leaves the starting value in place: after 360.5 the hue still reads 0.
    EXPECT_EQ(value, c.accepted ? c.value : 0.0) << c.value;
  }
}

TEST_F(HueSaturationTest, HueAbove255IsStoredEncodedAndReadsBack) {
  // 256 is the lowest hue that needs the encoded form. It becomes 0xFF00, which is the 65280
  // expected in the display's state below.
  ASSERT_EQ(hue_->put_Value(256), S_OK);
  ASSERT_EQ(hue_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(hue_.Get()), 0u);
  EXPECT_EQ(StoredColor(kTv).hue.Get(), 0xFF00u);
  EXPECT_EQ(DisplayState(kTv).color.state.hue, 65280.0f);  // sent encoded

  // A second object never saw the put, so the 256 it returns has to come through Get and the
  // decoding, not from a remembered value.
  auto fresh = Create<IHue>("Hue");
  ASSERT_EQ(fresh->Get(kTv), S_OK);
  EXPECT_EQ(Value(fresh.Get()), 256.0);
  DOUBLE maximum = 0;
  fresh->get_Maximum(&maximum);
  EXPECT_EQ(maximum, 360.0);
}

// Hue, saturation and the curves share one stored record, so a Set of the saturation must carry
// the other fields over. The record is filled with distinct values to show which field was lost if
// one is.
TEST_F(HueSaturationTest, SaturationKeepsTheHueAndTheCurves) {
  ColorCurvesRecord stored{};
  FillChannels(stored.gamma, 220);
  FillChannels(stored.brightness, 5);
  FillChannels(stored.contrast, 60);
  stored.hue = EncodeHue(300);
  StoreColor(kPanel, stored);
  ASSERT_EQ(saturation_->Get(kPanel), S_OK);
  ASSERT_EQ(saturation_->put_Value(-100), S_OK);
  ASSERT_EQ(saturation_->Set(kPanel), S_OK);
  EXPECT_EQ(ErrorOf(saturation_.Get()), 0u);
  const ColorCurvesRecord after = StoredColor(kPanel);
  EXPECT_EQ(after.saturation.red.Get(), -100);
  EXPECT_EQ(after.saturation.blue.Get(), -100);
  EXPECT_EQ(after.hue.Get(), 0xFF2Cu);
  EXPECT_EQ(after.gamma.green.Get(), 220);
  EXPECT_EQ(after.brightness.red.Get(), 5);
  EXPECT_EQ(after.contrast.blue.Get(), 60);
  // The display also receives the hue with the saturation. It is the stored one, still encoded:
  // 0xFF2C is 65324, the form of hue 300.
  const sim::ColorState sent = DisplayState(kPanel).color.state;
  EXPECT_EQ(sent.hue, 65324.0f);
  EXPECT_EQ(sent.saturation, -100.0f);
}

TEST_F(HueSaturationTest, AStoredByteSizedNegativeSaturationDecodes) {
  ColorCurvesRecord stored{};
  // The channel holds the byte form, so Get has to return 206 - 256 = -50 and not 206.
  FillChannels(stored.saturation, 206);
  StoreColor(kTv, stored);
  ASSERT_EQ(saturation_->Get(kTv), S_OK);
  EXPECT_EQ(Value(saturation_.Get()), -50.0);
}

TEST_F(HueSaturationTest, WithoutAStoredRecordTheTwinsDiffer) {
  // Nothing stored: the hue reports the failed read, the saturation decodes zeros.
  ASSERT_EQ(hue_->put_Value(20), S_OK);
  // Get itself succeeds; the failed read is reported only through the error, and the 20 put before
  // it stays.
  ASSERT_EQ(hue_->Get(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(hue_.Get()), ULONG{HUE_GET_FAILED});
  EXPECT_EQ(Value(hue_.Get()), 20.0);
  // Starting from 20 makes the later 0 meaningful: it shows that this Get replaced the value,
  // where the hue's Get did not.
  ASSERT_EQ(saturation_->put_Value(20), S_OK);
  ASSERT_EQ(saturation_->Get(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(saturation_.Get()), 0u);
  EXPECT_EQ(Value(saturation_.Get()), 0.0);
}

TEST_F(HueSaturationTest, AnUnsupportedDisplayReportsIt) {
  driver_->ChangeMachine([](sim::Machine& machine) {
    machine.FindDisplay(kMonitor)->color.capabilities.hue_saturation = false;
  });
  ASSERT_EQ(hue_->Get(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(hue_.Get()), ULONG{HUE_NOT_SUPPORTED});
  // Starts as true, so the false below must have been written by the call.
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_EQ(saturation_->Supported(kMonitor, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  // The exact comparison that follows also shows that the unsupported bit from the previous Get is
  // gone by now.
  ASSERT_EQ(hue_->Get(kUnknownDisplay), S_OK);
  EXPECT_EQ(ErrorOf(hue_.Get()), ULONG{HUE_INVALID_DISPLAY_ID});
}

TEST_F(HueSaturationTest, AnInvalidPutBlocksLaterLoads) {
  // 500 is above the limit of 100. The invalid bit survives the next Get, which adds its own
  // failure bit to it.
  saturation_->put_Value(500);
  ASSERT_EQ(saturation_->Get(kTv), S_OK);
  EXPECT_EQ(ErrorOf(saturation_.Get()), ULONG{SATURATION_INVALID_VALUE | SATURATION_GET_FAILED});
  // Cleared so that the check below sees only what Set does. Set returns S_OK even though it
  // writes nothing.
  driver_->journal().Clear();
  ASSERT_EQ(saturation_->Set(kTv), S_OK);
  EXPECT_TRUE(Calls(kColorSettingsOperation, kit::CallKind::kWrite).empty());
}

// Once an invalid put is latched, the Get inside Set loads nothing, so the hue
// has no fresh saturation to send with its own value: it sends nothing.
TEST_F(HueSaturationTest, AnInvalidPutNeverWritesAStaleTwin) {
  ColorCurvesRecord stored{};
  FillChannels(stored.saturation, 40);
  stored.hue = EncodeHue(10);
  StoreColor(kTv, stored);
  // This hue loads saturation 40; then the saturation object changes it.
  ASSERT_EQ(hue_->Get(kTv), S_OK);
  ASSERT_EQ(saturation_->Get(kTv), S_OK);
  // From here the record holds -30 while hue_ still remembers 40, which makes hue_ the object with
  // an outdated twin.
  ASSERT_EQ(saturation_->put_Value(-30), S_OK);
  ASSERT_EQ(saturation_->Set(kTv), S_OK);
  ASSERT_EQ(ErrorOf(saturation_.Get()), 0u);

  const ComPtr<IHue> hues[] = {Create<IHue>("Hue"), hue_};  // never loaded, loaded before
  for (const ComPtr<IHue>& hue : hues) {
    hue->put_Value(400);
    driver_->journal().Clear();
    ASSERT_EQ(hue->Set(kTv), S_OK);
    EXPECT_EQ(ErrorOf(hue.Get()), ULONG{HUE_INVALID_VALUE});  // Supported clears the get bit
    EXPECT_TRUE(Calls(kColorSettingsOperation, kit::CallKind::kWrite).empty());
    EXPECT_TRUE(Calls(kDataSettingOperation, kit::CallKind::kWrite).empty());
    // If hue_ had sent the twin it loaded earlier, 40 would have replaced -30 here and in the
    // display's state.
    EXPECT_EQ(StoredColor(kTv).saturation.red.Get(), -30);
    EXPECT_EQ(StoredColor(kTv).hue.Get(), 10u);
    EXPECT_EQ(DisplayState(kTv).color.state.saturation, -30.0f);
  }
}

// A new object's Value is its registry default as a signed number; the
// saturation's Default, read by Get, stays the unsigned reading.
TEST_F(HueSaturationTest, ANewObjectStartsAtTheRegistryDefault) {
  SetDesktopDefault("HueDefault", DWORD{120});
  // As an unsigned 32-bit number, -20 is 4294967296 - 20 = 4294967276. Value gives the signed
  // reading and Default the unsigned one.
  SetDesktopDefault("SaturationDefault", static_cast<DWORD>(-20));
  auto hue = Create<IHue>("Hue");
  auto saturation = Create<ISaturation>("Saturation");
  EXPECT_EQ(Value(hue.Get()), 120.0);
  EXPECT_EQ(Value(saturation.Get()), -20.0);
  ASSERT_EQ(saturation->Get(kTv), S_OK);
  DOUBLE saturation_default = 0;
  saturation->get_Default(&saturation_default);
  EXPECT_EQ(saturation_default, 4294967276.0);

  // A positive default needs no sign handling. It is checked on another new object, since a new
  // object's Value starts from the registry.
  SetDesktopDefault("SaturationDefault", DWORD{55});
  EXPECT_EQ(Value(Create<ISaturation>("Saturation").Get()), 55.0);
}

TEST_F(ColorTest, DisplayColorFansOutInOrderAndSkipsWhatIsUnsupported) {
  auto color = Create<IDisplayColor>("DisplayColor");
  // Dropped here so that calls made while creating the object are not counted in the sequence.
  driver_->journal().Clear();
  ASSERT_EQ(color->Get(kTv), S_OK);
  // Curves (stored record), hue and saturation (support, load), wide gamut
  // (support, load), narrow gamut (support, load), xvYCC, YCbCr.
  const std::vector<ULONG> expected = {
      kDataSettingOperation, kColorSettingsOperation, kColorSettingsOperation,
      kDataSettingOperation, kColorSettingsOperation, kColorSettingsOperation,
      kDataSettingOperation, kWideGamutOperation,     kWideGamutOperation,
      kDataSettingOperation, kNarrowGamutOperation,   kNarrowGamutOperation,
      kYCbCrOperation,       kYCbCrOperation};
  // Sequence looks only at the operations named in its argument, so a call to another operation
  // would go unnoticed by this comparison.
  EXPECT_EQ(Sequence({kDataSettingOperation, kColorSettingsOperation, kWideGamutOperation,
                      kNarrowGamutOperation, kYCbCrOperation}),
            expected);
  EXPECT_EQ(ErrorOf(color.Get()), 0u);

  // Without hue and saturation support only their support is asked.
  driver_->ChangeMachine([](sim::Machine& machine) {
    machine.FindDisplay(kTv)->color.capabilities.hue_saturation = false;
  });
  driver_->journal().Clear();
  ASSERT_EQ(color->Set(kTv), S_OK);
  // The two color settings calls are the support questions of the hue and of the saturation. The
  // gamma ramp is in the filter so that a curve write would show up and fail the comparison.
  EXPECT_EQ(
      Sequence({kColorSettingsOperation, kGammaRampOperation, kDataSettingOperation}),
      (std::vector<ULONG>{kColorSettingsOperation, kColorSettingsOperation, kDataSettingOperation,
                          kDataSettingOperation}));  // the wide gamut's stored level; no curves
  EXPECT_EQ(ErrorOf(color.Get()), 0u);               // whatever the children report
}

}  // namespace
}  // namespace ovra::testing
