// Little-endian fields and the driver record helpers, checked on the bytes.
#include <gtest/gtest.h>

#include <array>

#include "com/le.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"

namespace ovra {
namespace {

// Checks the little-endian field types, the copying between records and byte buffers, and the
// lookups by configuration type. AsBytes exposes a record's own memory, so the expected values are
// the bytes a driver would see.
TEST(LittleEndianFields, StoreLowByteFirst) {
  struct Sample {
    LeU16 a;
    LeU32 b;
    LeI32 c;
    LeU64 d;
    LeF32 e;
  };
  // 2 + 4 + 4 + 8 + 4 = 22: the fields sit next to each other without padding, which native
  // integers would not do.
  OVRA_RECORD_SIZE(Sample, 22);
  Sample s{};
  s.a = 0x1234;
  s.b = 0xA1B2C3D4u;
  s.c = -2;
  s.d = 0x0102030405060708ull;
  s.e = 1.0f;
  const auto bytes = AsBytes(s);
  // In order: -2 as FE FF FF FF, and 1.0f, whose bits are 0x3F800000, as 00 00 80 3F at the end.
  const std::array<BYTE, 22> expected = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF,
                                         0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03,
                                         0x02, 0x01, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
  EXPECT_EQ(s.c.Get(), -2);
  EXPECT_EQ(s.d.Get(), 0x0102030405060708ull);
  EXPECT_EQ(s.e.Get(), 1.0f);
}

TEST(LittleEndianFields, RecordFromBytesChecksTheSize) {
  std::array<BYTE, 440> exact{};
  exact[24] = 8;  // configuration type
  auto record = RecordFromBytes<DriverConfigurationRecord>(exact);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->configuration_type.Get(), 8u);

  std::array<BYTE, 439> short_buffer{};
  EXPECT_FALSE(RecordFromBytes<DriverConfigurationRecord>(short_buffer).has_value());
  std::array<BYTE, 441> long_buffer{};
  EXPECT_FALSE(RecordFromBytes<DriverConfigurationRecord>(long_buffer).has_value());
  // Copying out is as strict as copying in: one spare byte is enough for a refusal.
  EXPECT_FALSE(RecordToBytes(*record, std::span<BYTE>(long_buffer)));
}

TEST(LittleEndianFields, TextFieldKeepsRoomForTheTerminator) {
  DriverSettingRecord record{};
  EXPECT_TRUE(record.name.SetAscii("NumGammaBits"));
  EXPECT_EQ(record.name.Get(), u"NumGammaBits");
  EXPECT_EQ(AsBytes(record)[28], 'N');
  EXPECT_EQ(AsBytes(record)[29], 0);

  // 259 units and the terminator fill the field exactly; 260 units would leave no room for it.
  EXPECT_TRUE(record.name.Set(std::u16string(259, u'x')));
  EXPECT_TRUE(record.name.IsTerminated());
  EXPECT_FALSE(record.name.Set(std::u16string(260, u'x')));
  EXPECT_EQ(record.name.Get(), u"");  // a refused text leaves the field empty
}

TEST(LittleEndianFields, ColorExNameIsSignedDecimal) {
  EXPECT_EQ(ColorExSettingName(4097), u"4097ColorEx");
  // The ID is printed as a signed 32-bit number, so all bits set reads as -1.
  EXPECT_EQ(ColorExSettingName(0xFFFFFFFFu), u"-1ColorEx");
}

TEST(ConfigurationTypes, CountsAndSources) {
  struct Row {
    ULONG type, count;
    ULONG source_of_second;
  };
  // Types are single bits. The last row, 3, is no type and must give a count of 0.
  const Row rows[] = {{1, 1, 0},    {2, 2, 0},    {4, 2, 0},   {8, 2, 1},   {16, 3, 1},
                      {32, 3, 0},   {64, 4, 1},   {128, 4, 0}, {256, 2, 0}, {512, 2, 0},
                      {1024, 3, 0}, {2048, 3, 0}, {3, 0, 0}};
  for (const auto& row : rows) {
    EXPECT_EQ(DisplayCountForType(row.type), row.count) << "type " << row.type;
    EXPECT_EQ(SourceIndexFor(row.type, 1), row.source_of_second) << "type " << row.type;
  }
}

}  // namespace
}  // namespace ovra
