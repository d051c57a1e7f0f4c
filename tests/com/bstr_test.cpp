/*
 * Checks the length-prefixed string functions from raw allocation up to the owning holder. The
 * first tests work on bare pointers and free what they allocate, reading the length prefix
 * directly to compare it with the length functions. The conversion tests then run tables of UTF-8
 * and UTF-16 text through the two converters, malformed input included. The last test joins both
 * halves by sending text through the holder and back.
 */
#include "com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ovra {
namespace {

// Reads the prefix stored just before the first character. memcpy copies it bytewise, so the read
// depends on neither alignment nor the type of the text.
UINT PrefixOf(BSTR s) {
  UINT bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const char*>(s) - sizeof(UINT), sizeof bytes);
  return bytes;
}

TEST(BstrTest, LayoutIsByteLengthPrefixThenTextThenNul) {
  BSTR s = SysAllocString(u"abc");
  ASSERT_NE(s, nullptr);
  // Three UTF-16 units of two bytes each give 6; the terminator is not counted.
  EXPECT_EQ(PrefixOf(s), 6u);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(std::u16string_view(s, 3), u"abc");
  EXPECT_EQ(s[3], u'\0');
  SysFreeString(s);
}

TEST(BstrTest, NullIsTheEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(Utf8FromBstr(nullptr), "");
  SysFreeString(nullptr);
}

TEST(BstrTest, AllocLenWithoutTextIsZeroedAndMayHoldNuls) {
  BSTR s = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  // The bound is inclusive so that s[4], the terminator after the four units, is checked too.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(s[i], u'\0') << i;
  SysFreeString(s);

  // An embedded NUL is part of the string; only the prefix gives its length.
  BSTR embedded = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(embedded), 3u);
  EXPECT_EQ(embedded[2], u'b');
  SysFreeString(embedded);
}

TEST(BstrTest, ByteLenKeepsAnOddLengthAndTerminates) {
  BSTR s = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringByteLen(s), 3u);
  // The unit count rounds down: 3 bytes / 2 = 1, although the third byte is still stored.
  EXPECT_EQ(SysStringLen(s), 1u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(s);
  EXPECT_EQ(bytes[2], 'c');
  // After an odd byte length the terminator is still two zero bytes, here at offsets 3 and 4.
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[4], 0);
  SysFreeString(s);
}

TEST(BstrTest, LengthsBeyondThePrefixFailWithoutAllocating) {
  // 0x80000000 units need 0x100000000 bytes, which wraps to 0 in 32 bits. 0x7FFFFFFF units give
  // 0xFFFFFFFE, which fits the prefix but leaves no 32-bit room for the prefix and terminator on
  // top.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(BstrTest, ReAllocReplacesEvenFromItsOwnText) {
  BSTR s = SysAllocString(u"hello world");
  // The source points into the string being replaced, so the new copy must be made before the old
  // one is freed.
  ASSERT_EQ(SysReAllocString(&s, s + 6), TRUE);
  EXPECT_EQ(std::u16string_view(s, SysStringLen(s)), u"world");
  ASSERT_EQ(SysReAllocString(&s, nullptr), TRUE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
}

TEST(BstrTest, Utf8ToUtf16) {
  // Malformed bytes become U+FFFD one by one, except that a valid but cut-off start such as E2 82
  // becomes a single one. Some literals are split because a following "b" would otherwise be read
  // as another hex digit of the escape.
  struct Row {
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
  } rows[] = {
      {"ascii", "Zendor", u"Zendor"},
      {"empty", "", u""},
      {"two bytes", "h\xC3\xA9", u"h\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"lone continuation", "a\x80z", u"a\xFFFDz"},
      {"overlong", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"invalid lead", "\xF5x", u"\xFFFDx"},
      {"truncated at end", "a\xE2\x82", u"a\xFFFD"},
      {"truncated before ascii",
       "\xF0\x9F"
       "b",
       u"\xFFFD"
       "b"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const auto& row : rows) EXPECT_EQ(Utf16FromUtf8(row.utf8), row.utf16) << row.name;
}

TEST(BstrTest, Utf16ToUtf8) {
  // A surrogate without its partner becomes EF BF BD, the UTF-8 form of U+FFFD; a swapped pair
  // therefore gives two.
  struct Row {
    const char* name;
    std::u16string_view utf16;
    std::string_view utf8;
  } rows[] = {
      {"ascii", u"abc", "abc"},
      {"two bytes", u"\u00E9", "\xC3\xA9"},
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"lone high",
       u"a\xD83D"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"high at end", u"a\xD83D", "a\xEF\xBF\xBD"},
      {"lone low", u"\xDE00", "\xEF\xBF\xBD"},
      {"swapped pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& row : rows) EXPECT_EQ(Utf8FromUtf16(row.utf16), row.utf8) << row.name;
}

TEST(BstrTest, HolderRoundTripsAndCopiesIndependently) {
  Bstr original(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x98\x80");
  EXPECT_EQ(original.Utf8(),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xF0\x9F\x98\x80");
  // Six characters take one unit each and the last one takes a surrogate pair: 6 + 2 = 8.
  EXPECT_EQ(original.Length(), 8u);
  Bstr copy = original;
  ASSERT_NE(copy.Get(), original.Get());
  EXPECT_EQ(copy.View(), original.View());

  Bstr empty("");
  // Empty text still allocates a string, whereas a default-constructed holder merely views as
  // empty.
  EXPECT_NE(empty.Get(), nullptr);
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_EQ(Bstr().View(), u"");
}

}  // namespace
}  // namespace ovra
