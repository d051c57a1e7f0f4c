#include "com/guid.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

// Being constexpr, the literal is parsed while compiling.
constexpr GUID kZendor = MakeGuid("{917D8440-45E3-428F-A3FC-A61CC20E378F}");

TEST(GuidTest, LiteralParsesFields) {
  EXPECT_EQ(kZendor.Data1, 0x917D8440u);
  EXPECT_EQ(kZendor.Data2, 0x45E3);
  EXPECT_EQ(kZendor.Data3, 0x428F);
  EXPECT_EQ(kZendor.Data4[0], 0xA3);
  EXPECT_EQ(kZendor.Data4[7], 0x8F);
}

TEST(GuidTest, FormatIsUpperCaseRegistryForm) {
  EXPECT_EQ(FormatGuid(kZendor), "{917D8440-45E3-428F-A3FC-A61CC20E378F}");
}

TEST(GuidTest, ParseAcceptsBracesOptionalAndAnyCase) {
  EXPECT_EQ(ParseGuid("917d8440-45e3-428f-a3fc-a61cc20e378f"), kZendor);
  EXPECT_EQ(ParseGuid("{917D8440-45E3-428F-A3FC-A61CC20E378F}"), kZendor);
}

TEST(GuidTest, ParseRejectsMalformedText) {
  const char* bad[] = {
      "", "{917D8440-45E3-428F-A3FC-A61CC20E378F", "917D8440-45E3-428F-A3FC-A61CC20E378G",
      "917D844045E3-428F-A3FC-A61CC20E378F0", "(917D8440-45E3-428F-A3FC-A61CC20E378F)"};
  for (const char* text : bad) EXPECT_FALSE(ParseGuid(text).has_value()) << text;
}

TEST(GuidTest, BytesRoundTripInMemoryOrder) {
  auto bytes = GuidToBytes(kZendor);
  EXPECT_EQ(bytes[0], 0x40);  // Data1 little-endian
  EXPECT_EQ(GuidFromBytes(bytes.data()), kZendor);
}

}  // namespace
}  // namespace ovra
