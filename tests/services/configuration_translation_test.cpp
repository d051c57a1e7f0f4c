// Configuration record translation both ways and the mode code tables.
#include "services/configuration_translation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ovra {
namespace {

// Checks the translation between the driver's configuration record and the caller's record in both
// directions, then the code tables for rotation, scaling and colour depth. Read tests start from
// DriverRecordOfType and write tests mostly from ThreeEntries. Both number their display ids
// 0x30100, 0x30101 and so on, so that an entry landing in the wrong slot is noticed. A round trip
// joins the two directions at the end of the record tests. The tests share no state and can run in
// any order.
DriverConfigurationRecord DriverRecordOfType(ULONG type) {
  DriverConfigurationRecord driver{};
  driver.configuration_type = type;
  for (std::size_t i = 0; i < kMaxConfigDisplays; ++i) {
    driver.entries[i].display_id = static_cast<ULONG>(0x30100 + i);
  }
  return driver;
}

struct TypeRow {
  ULONG type;
  ULONG display_count;
  // Expected source index of each entry. The test reads it with an index up to kMaxConfigDisplays,
  // so it needs at least that many elements.
  ULONG sources[3];
};

class ReadTranslationByType : public ::testing::TestWithParam<TypeRow> {};

TEST_P(ReadTranslationByType, CountsDisplaysAndNumbersSources) {
  const TypeRow& row = GetParam();
  const ConfigurationRecord record = TranslateDriverConfiguration(DriverRecordOfType(row.type));
  EXPECT_EQ(record.header.status.Get(), 0);
  EXPECT_EQ(record.result_code.Get(), 0);
  EXPECT_EQ(record.configuration_type.Get(), row.type);
  EXPECT_EQ(record.display_count.Get(), row.display_count);
  // Runs over all entries and not just the first display_count. Type 1 counts one display, yet its
  // second and third entries also get a number, a mode request and their id.
  for (std::size_t i = 0; i < kMaxConfigDisplays; ++i) {
    const ConfigurationEntry& entry = record.entries[i];
    EXPECT_EQ(entry.source_index.Get(), row.sources[i]) << "type " << row.type << " entry " << i;
    // Display numbers start at 1, while source indexes start at 0.
    EXPECT_EQ(entry.display_number.Get(), i + 1);
    EXPECT_EQ(entry.mode_request.Get(), 1u);
    EXPECT_EQ(entry.display_id.Get(), 0x30100 + i);
  }
}

// The last rows are values that are no single type. 24 is 8 + 16: it counts no displays, as the
// count needs an exact type, but its sources are still numbered 0, 1, 2 like those of 8 and 16. 3
// is 1 + 2 and gets neither.
INSTANTIATE_TEST_SUITE_P(Types, ReadTranslationByType,
                         ::testing::Values(TypeRow{1, 1, {0, 0, 0}}, TypeRow{2, 2, {0, 0, 0}},
                                           TypeRow{4, 2, {0, 0, 0}}, TypeRow{8, 2, {0, 1, 2}},
                                           TypeRow{16, 3, {0, 1, 2}}, TypeRow{32, 3, {0, 0, 0}},
                                           TypeRow{64, 4, {0, 1, 2}}, TypeRow{128, 4, {0, 0, 0}},
                                           TypeRow{256, 2, {0, 0, 0}}, TypeRow{512, 2, {0, 0, 0}},
                                           TypeRow{1024, 3, {0, 0, 0}}, TypeRow{2048, 3, {0, 0, 0}},
                                           TypeRow{0, 0, {0, 0, 0}}, TypeRow{3, 0, {0, 0, 0}},
                                           TypeRow{24, 0, {0, 1, 2}}));

TEST(ReadTranslation, CopiesEveryFieldOfEachEntry) {
  DriverConfigurationRecord driver = DriverRecordOfType(kConfigCloneTriple);
  // A reference into the driver record, so the assignments below change what is translated. The
  // last entry is used to show that the separate rotation and scaling arrays are read at the same
  // index as the entry.
  DriverConfigurationEntry& from = driver.entries[2];
  from.pass_through1 = 0xA1;
  from.pass_through2 = 0xA2;
  from.pass_through3 = 0xA3;
  from.width = 1920;
  from.height = 1080;
  from.refresh_rate = 60;
  from.color_depth = 32;
  // Negative coordinates must keep their sign on the way through.
  from.left = -1920;
  from.right = 0;
  from.top = -5;
  from.bottom = 1080;
  driver.rotation[2] = 0x10004;  // only the low 16 bits fit the record
  driver.scaling[2] = 8;
  driver.custom_scaling_x[2] = 90;
  driver.custom_scaling_y[2] = 95;
  driver.collage.orientation = kCollageOrientationVertical;
  driver.collage.bezels[1].max_bezel_y = 77;

  const ConfigurationRecord record = TranslateDriverConfiguration(driver);
  const ConfigurationEntry& to = record.entries[2];
  EXPECT_EQ(to.pass_through1.Get(), 0xA1u);
  EXPECT_EQ(to.pass_through2.Get(), 0xA2u);
  EXPECT_EQ(to.pass_through3.Get(), 0xA3u);
  EXPECT_EQ(to.width.Get(), 1920);
  EXPECT_EQ(to.height.Get(), 1080);
  EXPECT_EQ(to.refresh_rate.Get(), 60);
  EXPECT_EQ(to.color_depth.Get(), 32);
  EXPECT_EQ(to.left.Get(), -1920);
  EXPECT_EQ(to.top.Get(), -5);
  EXPECT_EQ(to.bottom.Get(), 1080);
  EXPECT_EQ(to.rotation.Get(), 4);
  EXPECT_EQ(to.scaling.Get(), 8);
  EXPECT_EQ(to.custom_scaling_x.Get(), 90);
  EXPECT_EQ(to.custom_scaling_y.Get(), 95);
  // The collage part is compared as raw bytes, so it has to pass through unchanged, including the
  // fields not set here.
  EXPECT_EQ(std::memcmp(&record.collage, &driver.collage, sizeof(CollageRecord)), 0);
}

TEST(ReadTranslation, OnlyInterlacedOneReadsAsInterlaced) {
  // An interlaced value of 2 reads as progressive: the test is for exactly 1 and not for non-zero.
  for (auto [interlaced, scan] : {std::pair<USHORT, ULONG>{1, kScanTypeInterlaced},
                                  {0, kScanTypeProgressive},
                                  {2, kScanTypeProgressive}}) {
    DriverConfigurationRecord driver = DriverRecordOfType(kConfigSingle);
    driver.entries[0].interlaced = interlaced;
    EXPECT_EQ(TranslateDriverConfiguration(driver).entries[0].scan_type.Get(), scan) << interlaced;
  }
}

TEST(ReadTranslation, AFailedReadCarriesTheHeaderAndLeavesTheRest) {
  DriverConfigurationRecord reply{};
  reply.header.status = 0;  // not examined
  reply.header.result_code = 0x1234;
  reply.header.driver_error_code = 2;
  ConfigurationRecord record{};
  // Set beforehand so that the checks can tell fields left alone from fields that were cleared.
  record.display_count = 2;
  record.entries[0].display_id = 0x40100;
  MarkConfigurationReadFailed(reply, &record);
  // The status becomes 1 although the reply's own status is 0, since the function is told of the
  // failure by being called.
  EXPECT_EQ(record.header.status.Get(), 1);
  EXPECT_EQ(record.header.result_code.Get(), 0x1234);
  EXPECT_EQ(record.header.driver_error_code.Get(), 2u);
  // The driver's result code ends up in two places, the header and the record's own field.
  EXPECT_EQ(record.result_code.Get(), 0x1234);
  EXPECT_EQ(record.display_count.Get(), 2u);
  EXPECT_EQ(record.entries[0].display_id.Get(), 0x40100u);
}

ConfigurationRecord ThreeEntries(ULONG type, ULONG count) {
  ConfigurationRecord record{};
  record.configuration_type = type;
  record.display_count = count;
  // Fills every entry whatever the count says, so that entries beyond the count hold data that
  // would show if it were sent.
  for (std::size_t i = 0; i < kMaxConfigDisplays; ++i) {
    ConfigurationEntry& entry = record.entries[i];
    entry.source_index = 7;
    entry.display_number = 9;
    entry.mode_request = 3;
    entry.display_id = static_cast<ULONG>(0x30100 + i);
    entry.width = 1280;
    entry.scan_type = kScanTypeProgressive;
    entry.rotation = kRecordRotationPortrait;
  }
  return record;
}

TEST(WriteTranslation, SendsOnlyTheFirstDisplayCountEntries) {
  const DriverConfigurationRecord driver =
      TranslateConfigurationForDriver(ThreeEntries(kConfigExtended, 2));
  EXPECT_EQ(driver.configuration_type.Get(), kConfigExtended);
  EXPECT_EQ(driver.entries[1].display_id.Get(), 0x30101u);
  EXPECT_EQ(driver.rotation[1].Get(), kRecordRotationPortrait);
  const DriverConfigurationEntry zero{};
  // With a count of 2, entries 0 and 1 are sent. Entry 2 must stay all zero although the source
  // entry is filled.
  EXPECT_EQ(std::memcmp(&driver.entries[2], &zero, sizeof(zero)), 0);
  EXPECT_EQ(driver.rotation[2].Get(), 0u);
  EXPECT_EQ(driver.header.status.Get(), 0);
}

// A quad type counts four displays but the record holds three entries. The copy has to stop at
// three, and the fourth rotation slot stays 0.
TEST(WriteTranslation, AFourDisplayCountSendsThreeEntries) {
  const DriverConfigurationRecord driver =
      TranslateConfigurationForDriver(ThreeEntries(kConfigQuadA, 4));
  EXPECT_EQ(driver.entries[2].display_id.Get(), 0x30102u);
  EXPECT_EQ(driver.rotation[3].Get(), 0u);
}

TEST(WriteTranslation, EveryScanTypeButProgressiveIsInterlaced) {
  // The rule is not the mirror of the read direction, where only 1 means interlaced. Here 0 and 3
  // also become interlaced 1.
  for (auto [scan, interlaced] : {std::pair<ULONG, USHORT>{kScanTypeProgressive, 0},
                                  {kScanTypeInterlaced, 1},
                                  {0, 1},
                                  {3, 1}}) {
    ConfigurationRecord record = ThreeEntries(kConfigSingle, 1);
    record.entries[0].scan_type = scan;
    EXPECT_EQ(TranslateConfigurationForDriver(record).entries[0].interlaced.Get(), interlaced)
        << "scan type " << scan;
  }
}

TEST(WriteTranslation, WidensTheCodedFieldsAndCopiesTheRest) {
  ConfigurationRecord record = ThreeEntries(kConfigSingle, 1);
  ConfigurationEntry& entry = record.entries[0];
  // Widening must not extend a sign: 0xFFFF has to arrive as 0x0000FFFF, and 0x8000 below as
  // 0x00008000.
  entry.rotation = 0xFFFF;
  entry.scaling = kRecordScalingMaintainDisplay;
  entry.custom_scaling_x = 0x8000;
  entry.custom_scaling_y = 12;
  entry.pass_through2 = 0xDEADBEEF;
  entry.refresh_rate = 75;
  entry.color_depth = 16;
  entry.height = 1024;
  entry.left = -10;
  entry.right = 1270;
  record.collage.enabled = 1;
  const DriverConfigurationRecord driver = TranslateConfigurationForDriver(record);
  EXPECT_EQ(driver.rotation[0].Get(), 0xFFFFu);
  EXPECT_EQ(driver.scaling[0].Get(), 64u);
  EXPECT_EQ(driver.custom_scaling_x[0].Get(), 0x8000u);
  EXPECT_EQ(driver.custom_scaling_y[0].Get(), 12u);
  EXPECT_EQ(driver.entries[0].pass_through2.Get(), 0xDEADBEEFu);
  EXPECT_EQ(driver.entries[0].refresh_rate.Get(), 75);
  EXPECT_EQ(driver.entries[0].color_depth.Get(), 16);
  EXPECT_EQ(driver.entries[0].width.Get(), 1280);
  EXPECT_EQ(driver.entries[0].height.Get(), 1024);
  EXPECT_EQ(driver.entries[0].left.Get(), -10);
  EXPECT_EQ(driver.entries[0].right.Get(), 1270);
  EXPECT_EQ(driver.collage.enabled.Get(), 1u);
}

TEST(WriteTranslation, ARoundTripKeepsWhatTheDriverSent) {
  DriverConfigurationRecord driver = DriverRecordOfType(kConfigExtendedTriple);
  for (std::size_t i = 0; i < 3; ++i) {
    driver.entries[i].width = static_cast<USHORT>(800 + i);
    // Only 0 and 1 survive a round trip. A 2 would be read as progressive and written back as 0.
    driver.entries[i].interlaced = i == 1 ? 1 : 0;
    driver.entries[i].pass_through3 = static_cast<ULONG>(i + 40);
    driver.scaling[i] = kRecordScalingCenter;
  }
  const DriverConfigurationRecord back =
      TranslateConfigurationForDriver(TranslateDriverConfiguration(driver));
  // A comparison of the whole record works because all three entries are counted and sent, and
  // each field set above is carried in both directions.
  EXPECT_EQ(std::memcmp(&back, &driver, sizeof(driver)), 0);
}

struct CodeRow {
  ULONG in;
  ULONG out;
};

TEST(ModeCodes, RotationBothWays) {
  // Values that are no single known code, such as 0, 3 and 16, give 8, the same as mode rotation
  // 1.
  for (CodeRow row : {CodeRow{1, 8}, {2, 1}, {4, 2}, {8, 4}, {0, 8}, {3, 8}, {16, 8}})
    EXPECT_EQ(RecordRotationFromModeRotation(row.in), row.out) << row.in;
  // The inverse for the four known codes. Other values fall back to mode rotation 1, so an unknown
  // code sent through both tables ends as 1.
  for (CodeRow row : {CodeRow{1, 2}, {2, 4}, {4, 8}, {8, 1}, {0, 1}, {16, 1}})
    EXPECT_EQ(ModeRotationFromRecordRotation(row.in), row.out) << row.in;
}

TEST(ModeCodes, ScalingBothWays) {
  // Unknown values give 64, the same as mode scaling 1.
  for (CodeRow row : {CodeRow{1, 64}, {2, 1}, {4, 4}, {8, 2}, {16, 8}, {0, 64}, {32, 64}})
    EXPECT_EQ(RecordScalingFromModeScaling(row.in), row.out) << row.in;
  // The two code sets overlap but differ: 16 is a mode scaling, with record code 8, but no record
  // scaling, so here it falls back to 1.
  for (CodeRow row : {CodeRow{1, 2}, {2, 8}, {4, 4}, {8, 16}, {64, 1}, {0, 1}, {16, 1}})
    EXPECT_EQ(ModeScalingFromRecordScaling(row.in), row.out) << row.in;
}

TEST(ModeCodes, ColorDepth) {
  // Both directions share one table. Depths other than 8, 16 and 32 become 32, so 24 does not
  // survive.
  for (CodeRow row : {CodeRow{8, 8}, {16, 16}, {32, 32}, {24, 32}, {0, 32}}) {
    EXPECT_EQ(ModeBppFromRecordColorDepth(row.in), row.out) << row.in;
    EXPECT_EQ(RecordColorDepthFromModeBpp(row.in), row.out) << row.in;
  }
}

}  // namespace
}  // namespace ovra
