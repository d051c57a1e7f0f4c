// The gamma lookup table: type and point-count rules, the driver's check
// before a write, and the mends for point counts beyond a channel.
#include <gtest/gtest.h>

#include <vector>

#include "api/color_curves.h"
#include "color_fixture.h"
#include "com/owned_safearray.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/operations.h"

namespace ovra::testing {
namespace {

// Drives one lookup table object through puts, Get and Set, and compares its error bits with what
// reached the simulated display. The object's methods return S_OK even when they refuse something,
// so a test has to read the error value to learn the outcome. The helpers turn plain vectors into
// the 16-bit arrays the interface takes and back again. Tests that expect a refusal before the
// write clear the journal first and then look for the absence of driver calls.
class GammaLutTest : public ColorTest {
 protected:
  void SetUp() override {
    // The base must run first, since Create finds the object through the classes registered there.
    ColorTest::SetUp();
    lut_ = Create<IDisplayGammaLUT>("DisplayGammaLUT");
  }
  ULONG NumPoints() {
    ULONG points = 0;
    EXPECT_EQ(lut_->get_NumPoints(&points), S_OK);
    return points;
  }
  static OwnedSafeArray Vector(const std::vector<std::uint16_t>& values) {
    // Elements are 16 bits wide and the lower bound is 0, which Values relies on when it indexes
    // from 0.
    OwnedSafeArray array(SafeArrayCreateVector(VT_UI2, 0, static_cast<ULONG>(values.size())));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
      SafeArrayPutElement(array.get(), &i, &values[i]);
    return array;
  }
  static std::vector<std::uint16_t> Values(SAFEARRAY* array) {
    std::vector<std::uint16_t> values(SafeArrayElementCount(array));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
      SafeArrayGetElement(array, &i, &values[i]);
    return values;
  }
  static std::vector<std::uint16_t> RedOf(IDisplayGammaLUT* lut) {
    SAFEARRAY* red = nullptr;
    EXPECT_EQ(lut->get_Red(&red), S_OK);
    // The caller owns the returned array, so it is freed here once copied. A null array becomes an
    // empty vector.
    OwnedSafeArray owned(red);
    return red ? Values(red) : std::vector<std::uint16_t>{};
  }
  std::vector<std::uint16_t> Red() { return RedOf(lut_.Get()); }
  // The same table for red, green and blue.
  void PutChannels(SAFEARRAY* table) {
    ASSERT_EQ(lut_->put_Red(table), S_OK);
    ASSERT_EQ(lut_->put_Green(table), S_OK);
    ASSERT_EQ(lut_->put_Blue(table), S_OK);
  }
  static std::vector<std::uint16_t> Ramp(std::size_t points, std::uint16_t step) {
    std::vector<std::uint16_t> values(points);
    // The product is cut to 16 bits, so a step that is too large would wrap and make the ramp
    // fall. The ramps used here fit: 255 * 256 = 65280 and 1023 * 64 = 65472.
    for (std::size_t i = 0; i < points; ++i) values[i] = static_cast<std::uint16_t>(i * step);
    return values;
  }

  // Outlives TearDown but is released before driver_, because members of a derived class are
  // destroyed before those of its base.
  ComPtr<IDisplayGammaLUT> lut_;
};

TEST_F(GammaLutTest, ANewTableIsRelativeWith256Points) {
  EXPECT_EQ(NumPoints(), 256u);
  ASSERT_EQ(lut_->Get(kTv), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), 0u);
  const auto red = Red();
  ASSERT_EQ(red.size(), 256u);
  EXPECT_EQ(red[255], 65280);  // the identity ramp a display starts with
}

TEST_F(GammaLutTest, TypeAndPointRules) {
  struct Case {
    const char* name;
    LONG gamma_bits;
    GAMMA_LUT_TYPE type;
    ULONG expected_points;
    ULONG expected_error;
  };
  const Case cases[] = {
      {"absolute with 8-bit gamma", 8, GAMMA_LUT_TYPE_ABSOLUTE, 256,
       GAMMALUT_ABSOLUTE_GAMMA_NOT_ENABLED},
      {"absolute with 10-bit gamma", 10, GAMMA_LUT_TYPE_ABSOLUTE, 1024, 0},
      {"relative", 8, GAMMA_LUT_TYPE_RELATIVE, 256, 0},
      {"an unknown type", 10, static_cast<GAMMA_LUT_TYPE>(2), 256, GAMMALUT_INVALID_GAMMA_TYPE},
  };
  for (const Case& c : cases) {
    SetDriverSetting(kSettingSelectorGeneral, u"NumGammaBits", static_cast<ULONG>(c.gamma_bits));
    // A new object for each row, so no type or error bit carries over from the row before.
    lut_ = Create<IDisplayGammaLUT>("DisplayGammaLUT");
    ASSERT_EQ(lut_->put_GammaLUTType(c.type), S_OK) << c.name;
    EXPECT_EQ(ErrorOf(lut_.Get()), c.expected_error) << c.name;
    // Both refused types leave the count at 256; only the accepted absolute type raises it to
    // 1024.
    EXPECT_EQ(NumPoints(), c.expected_points) << c.name;
  }
}

TEST_F(GammaLutTest, MismatchedPointsAndTypeAreRefusedBeforeTheDriver) {
  // The put itself is accepted, as 1024 fits a channel. The clash with the relative type, which
  // needs 256, comes out only in Set.
  ASSERT_EQ(lut_->put_NumPoints(1024), S_OK);
  driver_->journal().Clear();
  ASSERT_EQ(lut_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_GAMMA_TYPE});
  EXPECT_TRUE(Calls(kGammaRampOperation, kit::CallKind::kWrite).empty());
  EXPECT_TRUE(Calls(kGammaRampExtendedOperation, kit::CallKind::kRead).empty());
  EXPECT_EQ(NumPoints(), 256u);  // reading resets the count to the type's
}

TEST_F(GammaLutTest, NoPointsMeansNoArrays) {
  ASSERT_EQ(lut_->put_NumPoints(0), S_OK);
  SAFEARRAY* red = nullptr;
  EXPECT_EQ(lut_->get_Red(&red), S_OK);
  EXPECT_EQ(red, nullptr);
}

TEST_F(GammaLutTest, AnUnknownDisplaySetsOnlyItsBit) {
  ASSERT_EQ(lut_->Set(kUnknownDisplay), S_OK);
  // The bit stands alone: neither the failed Set nor the failed Get after it adds its general
  // failure bit.
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_DISPLAYID});
  ASSERT_EQ(lut_->Get(kUnknownDisplay), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_DISPLAYID});
}

TEST_F(GammaLutTest, AWrittenTableIsReadBackAndAnAbsoluteOneNeeds10Bits) {
  // The temporary array is freed at the end of this statement, so the test depends on the puts
  // having copied the values.
  PutChannels(Vector(Ramp(256, 200)).get());
  ASSERT_EQ(lut_->Set(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), 0u);
  EXPECT_EQ(DisplayState(kMonitor).color.state.gamma.blue[255], 255 * 200);

  // A second object has to fetch the table from the display, while lut_ could answer from its own
  // memory.
  auto other = Create<IDisplayGammaLUT>("DisplayGammaLUT");
  ASSERT_EQ(other->Get(kMonitor), S_OK);
  EXPECT_EQ(RedOf(other.Get()), Ramp(256, 200));

  // 1024 points where the driver runs 10-bit gamma (the built-in machine does).
  ASSERT_EQ(lut_->put_GammaLUTType(GAMMA_LUT_TYPE_ABSOLUTE), S_OK);
  ASSERT_EQ(NumPoints(), 1024u);
  PutChannels(Vector(Ramp(1024, 64)).get());
  ASSERT_EQ(lut_->Set(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), 0u);
  const sim::GammaTable stored = DisplayState(kMonitor).color.state.gamma;
  EXPECT_EQ(stored.type, 1u);
  EXPECT_EQ(stored.green[1023], 1023 * 64);

  // The driver turns 10-bit gamma off: the same table is refused and nothing changes.
  SetDriverSetting(kSettingSelectorGeneral, u"NumGammaBits", 8);
  // Red differs from the stored ramp, so a write that got through would show in the comparison
  // below.
  auto flat = Vector(std::vector<std::uint16_t>(1024, 7));
  lut_->put_Red(flat.get());
  ASSERT_EQ(lut_->Set(kMonitor), S_OK);
  // The type was put while 10-bit gamma was on, so the refusal comes from Set and as a curve
  // error, not as the type error of the put.
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_CURVE});
  EXPECT_EQ(DisplayState(kMonitor).color.state.gamma, stored);
}

// The driver answers a read in the type asked for, so a table of the other
// type reads as the same curve and writing it back keeps the curve.
TEST_F(GammaLutTest, ATableOfTheOtherTypeReadsAsTheSameCurve) {
  ASSERT_EQ(lut_->put_GammaLUTType(GAMMA_LUT_TYPE_ABSOLUTE), S_OK);
  ASSERT_EQ(NumPoints(), 1024u);
  PutChannels(Vector(Ramp(1024, 64)).get());
  ASSERT_EQ(lut_->Set(kMonitor), S_OK);
  ASSERT_EQ(ErrorOf(lut_.Get()), 0u);

  auto relative = Create<IDisplayGammaLUT>("DisplayGammaLUT");
  ASSERT_EQ(relative->Get(kMonitor), S_OK);
  // The relative table takes every fourth absolute point: entry i is 4 * i * 64 = 256 * i, so
  // entry 255 is point 1020, or 65280.
  EXPECT_EQ(RedOf(relative.Get()), Ramp(256, 256));
  ASSERT_EQ(relative->Set(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(relative.Get()), 0u);
  const sim::GammaTable stored = DisplayState(kMonitor).color.state.gamma;
  EXPECT_EQ(stored.type, 0u);
  EXPECT_EQ(stored.blue[255], 65280);

  ASSERT_EQ(lut_->Get(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), 0u);
  // Between two relative points 256 apart lie three new ones in steps of 64. The last three
  // entries run past the final relative point, from 65280 up to 65472.
  EXPECT_EQ(Red(), Ramp(1024, 64));
}

TEST_F(GammaLutTest, ATableThatFallsIsRefusedByTheDriver) {
  auto falling = Ramp(256, 100);
  // Entry 99 is 9900 and entry 101 is 10100, so the curve falls at this one place. Only green is
  // affected, yet the whole table is refused.
  falling[100] = 5;
  auto table = Vector(falling);
  ASSERT_EQ(lut_->put_Green(table.get()), S_OK);
  const sim::GammaTable before = DisplayState(kTv).color.state.gamma;
  driver_->journal().Clear();
  ASSERT_EQ(lut_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_CURVE});
  EXPECT_TRUE(Calls(kGammaRampOperation, kit::CallKind::kWrite).empty());
  EXPECT_EQ(DisplayState(kTv).color.state.gamma, before);
}

TEST_F(GammaLutTest, ADriverFailureOfTheWriteIsReported) {
  // The rule matches writes only, so the Get below passes it by and Set is the call that fails.
  Fail(kGammaRampOperation, kit::CallKind::kWrite, E_FAIL, 1);
  ASSERT_EQ(lut_->Get(kTv), S_OK);
  ASSERT_EQ(lut_->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_SET_FAILED});
  Fail(kGammaRampOperation, kit::CallKind::kRead, E_FAIL, 1);
  ASSERT_EQ(lut_->Get(kTv), S_OK);
  // Get adds its own bit and leaves the one from the earlier Set, so both are reported.
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_GET_FAILED | GAMMALUT_SET_FAILED});
}

TEST_F(GammaLutTest, PointCountsBeyondAChannelAreRefused) {
  ASSERT_EQ(lut_->put_NumPoints(1025), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_NUMPOINTS});
  SAFEARRAY* red = nullptr;
  ASSERT_EQ(lut_->get_Red(&red), S_OK);
  OwnedSafeArray owned(red);
  EXPECT_EQ(SafeArrayElementCount(red), 256u);  // the count was kept
  // 1024 is the largest count accepted, and a valid put clears the error of the refused one.
  ASSERT_EQ(lut_->put_NumPoints(1024), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), 0u);
}

TEST_F(GammaLutTest, AShortArrayCopiesWhatItHolds) {
  // Fills the table with the display's ramp first, so the entries the short array doesn't reach
  // have known values.
  ASSERT_EQ(lut_->Get(kTv), S_OK);
  auto short_table = Vector({9, 8, 7});
  ASSERT_EQ(lut_->put_Red(short_table.get()), S_OK);
  EXPECT_EQ(ErrorOf(lut_.Get()), ULONG{GAMMALUT_INVALID_NUMPOINTS});
  const auto red = Red();
  ASSERT_EQ(red.size(), 256u);
  EXPECT_EQ(red[0], 9);
  EXPECT_EQ(red[2], 7);
  EXPECT_EQ(red[3], 3 * 256);  // the rest keeps what Get read
}

}  // namespace
}  // namespace ovra::testing
