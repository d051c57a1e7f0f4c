// Enumerations declared once: the type library description read off the declaration.
#include "com/enumeration.h"

#include <gtest/gtest.h>

namespace ovra {

OVRA_ENUM(TEST_LEVELS, LONG, TEST_LEVEL_UNKNOWN = -1,
          TEST_LEVEL_LOW,  // one more than the member before
          TEST_LEVEL_HIGH = 0x10, TEST_LEVEL_HIGHER, );

OVRA_ENUM(TEST_BITS, ULONG, TEST_BIT_NONE = 0, TEST_BIT_TOP = 0x80000000u);

namespace {

TEST(EnumerationTest, DescriptionMatchesTheDeclaration) {
  const EnumDescription& levels = DescribeEnum<TEST_LEVELS>();
  EXPECT_EQ(levels.name, "TEST_LEVELS");
  EXPECT_EQ(kEnumName<TEST_LEVELS>, "TEST_LEVELS");
  struct Row {
    std::string_view name;
    LONG value;
  } expected[] = {{"TEST_LEVEL_UNKNOWN", TEST_LEVEL_UNKNOWN},
                  {"TEST_LEVEL_LOW", TEST_LEVEL_LOW},
                  {"TEST_LEVEL_HIGH", TEST_LEVEL_HIGH},
                  {"TEST_LEVEL_HIGHER", TEST_LEVEL_HIGHER}};
  ASSERT_EQ(levels.members.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(levels.members[i].name, expected[i].name) << i;
    EXPECT_EQ(levels.members[i].value, expected[i].value) << expected[i].name;
  }
  // The rows above take their values from the enumerators themselves, so these literals pin the
  // implied counting.
  EXPECT_EQ(TEST_LEVEL_LOW, 0);
  EXPECT_EQ(TEST_LEVEL_HIGHER, 0x11);
}

TEST(EnumerationTest, UnsignedMasksKeepTheirBits) {
  const EnumDescription& bits = DescribeEnum<TEST_BITS>();
  ASSERT_EQ(bits.members.size(), 2u);
  // Casting to ULONG compares the bits, whichever sign the stored value has.
  EXPECT_EQ(static_cast<ULONG>(bits.members[1].value), 0x80000000u);
}

}  // namespace
}  // namespace ovra
