// The simulated driver's gamma tables across their two types: a read answers
// in the type asked for, converting 256 relative points to 1024 absolute ones
// and back, and refuses a type the driver cannot run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/operations.h"
#include "sim_test_support.h"

namespace ovra::sim::testing {
namespace {

constexpr ULONG kTv = kDefaultTvId;

class GammaTableConversionTest : public ::testing::Test {
 protected:
  // A table of `type` whose entry i of every channel is `entry(i)`.
  template <class Entry>
  static GammaRampRecord Table(ULONG type, Entry entry) {
    GammaRampRecord record{};
    record.display_id = kTv;
    record.table_type = type;
    const std::size_t points =
        type == kGammaTableAbsolute ? kAbsoluteGammaPoints : kRelativeGammaPoints;
    for (std::size_t i = 0; i < points; ++i) {
      const auto value = static_cast<std::uint16_t>(entry(i));
      record.red[i] = value;
      record.green[i] = value;
      record.blue[i] = value;
    }
    return record;
  }
  void Write(GammaRampRecord record) {
    ASSERT_EQ(WriteRecord(driver_, kGammaRampOperation, record), S_OK);
  }
  // A read asking for `type`; the result of the call in `hr`.
  GammaRampRecord Read(ULONG type, HRESULT* hr = nullptr) {
    GammaRampRecord record{};
    record.display_id = kTv;
    record.table_type = type;
    const HRESULT result = ReadRecord(driver_, kGammaRampOperation, record);
    if (hr)
      *hr = result;
    else
      EXPECT_EQ(result, S_OK);
    return record;
  }
  static std::vector<std::uint16_t> Entries(const GammaChannel& channel, std::size_t count) {
    std::vector<std::uint16_t> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back(channel[i]);
    return entries;
  }

  SimulatedDriver driver_{DefaultMachineProfile()};
};

TEST_F(GammaTableConversionTest, AnAbsoluteTableReadsAsRelativeEveryFourthPoint) {
  Write(Table(kGammaTableAbsolute, [](std::size_t k) { return k * 64; }));
  const GammaRampRecord relative = Read(kGammaTableRelative);
  EXPECT_EQ(relative.table_type.Get(), kGammaTableRelative);
  for (std::size_t j = 0; j < kRelativeGammaPoints; ++j)
    ASSERT_EQ(relative.green[j].Get(), j * 256) << j;
  for (std::size_t j = kRelativeGammaPoints; j < kGammaRampCapacity; ++j)
    ASSERT_EQ(relative.blue[j].Get(), 0) << j;

  // Read as it was written, the table is unchanged.
  const GammaRampRecord absolute = Read(kGammaTableAbsolute);
  EXPECT_EQ(absolute.table_type.Get(), kGammaTableAbsolute);
  EXPECT_EQ(absolute.red[1023].Get(), 65472);
}

TEST_F(GammaTableConversionTest, ARelativeTableReadsAsAbsoluteBetweenItsPoints) {
  // A curve with a flat top: the last steps may not climb past it.
  Write(Table(kGammaTableRelative, [](std::size_t j) { return j < 200 ? j * 300 : 60000; }));
  const GammaRampRecord absolute = Read(kGammaTableAbsolute);
  EXPECT_EQ(absolute.table_type.Get(), kGammaTableAbsolute);
  EXPECT_EQ(absolute.red[0].Get(), 0);
  EXPECT_EQ(absolute.red[4].Get(), 300);
  EXPECT_EQ(absolute.red[5].Get(), 375);  // a quarter of the way to the next point
  EXPECT_EQ(absolute.red[798].Get(), 59850);
  EXPECT_EQ(absolute.red[1023].Get(), 60000);
  for (std::size_t k = 1; k < kAbsoluteGammaPoints; ++k)
    ASSERT_GE(absolute.green[k].Get(), absolute.green[k - 1].Get()) << k;

  // The identity ramp's last points continue its slope to 65472.
  Write(Table(kGammaTableRelative, [](std::size_t j) { return j * 256; }));
  const GammaRampRecord identity = Read(kGammaTableAbsolute);
  for (std::size_t k = 0; k < kAbsoluteGammaPoints; ++k)
    ASSERT_EQ(identity.blue[k].Get(), k * 64) << k;
  // A steep end stops at the largest entry.
  Write(Table(kGammaTableRelative, [](std::size_t j) { return j < 255 ? j * 100 : 65535; }));
  EXPECT_EQ(Read(kGammaTableAbsolute).red[1023].Get(), 65535);
}

// A client reads a table in its own type and writes it back in that type.
TEST_F(GammaTableConversionTest, TablesSurviveARoundTripThroughTheOtherType) {
  const GammaRampRecord absolute =
      Table(kGammaTableAbsolute, [](std::size_t k) { return k * k / 16; });
  Write(absolute);
  GammaRampRecord relative = Read(kGammaTableRelative);
  relative.table_type = kGammaTableRelative;
  Write(relative);
  const GammaRampRecord back = Read(kGammaTableAbsolute);
  for (std::size_t j = 0; j < kRelativeGammaPoints; ++j)
    ASSERT_EQ(back.red[4 * j].Get(), absolute.red[4 * j].Get()) << j;

  const GammaRampRecord written = Table(kGammaTableRelative, [](std::size_t j) { return j * j; });
  Write(written);
  GammaRampRecord widened = Read(kGammaTableAbsolute);
  widened.table_type = kGammaTableAbsolute;
  Write(widened);
  EXPECT_EQ(Entries(Read(kGammaTableRelative).red, kRelativeGammaPoints),
            Entries(written.red, kRelativeGammaPoints));
}

TEST_F(GammaTableConversionTest, ATypeTheDriverCannotRunIsRefused) {
  Write(Table(kGammaTableRelative, [](std::size_t j) { return j * 200; }));
  HRESULT hr = S_OK;
  EXPECT_EQ(Read(2, &hr).header.status.Get(), 1);
  EXPECT_EQ(hr, E_FAIL);
  driver_.ChangeMachine([](Machine& m) {
    m.driver_settings[{kSettingSelectorGeneral, u"NumGammaBits"}] = 8;
  });
  EXPECT_EQ(Read(kGammaTableAbsolute, &hr).header.status.Get(), 1);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(Read(kGammaTableRelative).red[255].Get(), 255 * 200);
}

}  // namespace
}  // namespace ovra::sim::testing
