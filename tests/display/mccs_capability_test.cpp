// The capability string reader: the example string, the token forms, the
// parenthesis rules, and every string of the corpus of strings published from
// real monitors, a few of them against a reading written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/capability_string.h"

namespace ovra {
namespace {

using Bytes = std::vector<BYTE>;

// "10 12 A0" as bytes.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); i += 3)
    bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ReadCorpus(const std::string& name) {
  std::ifstream in(std::filesystem::path(OVRA_MCCS_CORPUS_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CapabilityStringTest, TheExampleGivesCommandsCodesAndTheValuesOfOneCode) {
  const std::string text =
      "(prot(monitor)cmds(01 02 0C)vcp(10 12 14(05 08 0B) 60(01 03) DF)mccs_ver(2.1))";
  const CapabilityLists lists = ParseCapabilityString(text, BYTE{0x14});
  EXPECT_EQ(lists.commands, Hex("01 02 0C"));
  EXPECT_EQ(lists.vcp_codes, Hex("10 12 14 60 DF"));
  EXPECT_EQ(lists.values, Hex("05 08 0B"));
  EXPECT_TRUE(ParseCapabilityString(text, std::nullopt).values.empty());
}

TEST(CapabilityStringTest, TokenFormsAndCase) {
  struct Row {
    const char* text;
    Bytes codes;
  };
  const Row rows[] = {
      {"(vcp(10 12))", Hex("10 12")},  {"( vcp(10 12))", Hex("10 12")},  // one leading blank
      {"(  vcp(10 12))", {}},                                            // two are another token
      {"(vcp (10 12))", Hex("10 12")},                                   // one trailing blank
      {"(VCP(10 12))", Hex("10 12")},  {"(xvcp(10 12))", {}},           {"(vcp_p02(10 12))", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseCapabilityString(row.text, std::nullopt).vcp_codes, row.codes) << row.text;
  }
  EXPECT_EQ(ParseCapabilityString("( cmds(01 0C)Cmds (F3))", std::nullopt).commands,
            Hex("01 0C F3"));
}

TEST(CapabilityStringTest, ParenthesesAlwaysCountAndAreNeverDigits) {
  struct Row {
    const char* text;
    std::optional<BYTE> value_code;
    Bytes codes;
    Bytes values;
  };
  const Row rows[] = {
      // "))" closes two levels: the list ends at the second.
      {"vcp(10 14(01 02))mccs_ver(2.1)", BYTE{0x14}, Hex("10 14"), Hex("01 02")},
      // "((" opens two: 02 is a level deeper than the values of 14.
      {"vcp(14((02) 03) 20)", BYTE{0x14}, Hex("14 20"), Hex("03")},
      // A digit alone before a parenthesis is a value of its own.
      {"vcp(10 14(01 B) 2)", BYTE{0x14}, Hex("10 14 02"), Hex("01 0B")},
      {"vcp()cmds(01)", std::nullopt, {}, {}},
      // Codes written without blanks, values deeper than two levels only counted.
      {"vcp(0203(10 00)0405(01(07)02))", BYTE{0x05}, Hex("02 03 04 05"), Hex("01 02")},
  };
  for (const Row& row : rows) {
    const CapabilityLists lists = ParseCapabilityString(row.text, row.value_code);
    EXPECT_EQ(lists.vcp_codes, row.codes) << row.text;
    EXPECT_EQ(lists.values, row.values) << row.text;
  }
}

TEST(CapabilityStringTest, ReadingStopsAtTheEndAndAtALongToken) {
  // An unterminated list ends with the string.
  EXPECT_EQ(ParseCapabilityString("vcp(10 1", std::nullopt).vcp_codes, Hex("10 01"));
  EXPECT_EQ(ParseCapabilityString("cmds(0", std::nullopt).commands, Hex("00"));
  // A token of 128 characters ends the reading before the list after it.
  const std::string long_token(128, 'x');
  EXPECT_TRUE(
      ParseCapabilityString("(" + long_token + "(1)vcp(10))", std::nullopt).vcp_codes.empty());
  EXPECT_EQ(
      ParseCapabilityString("(" + long_token.substr(1) + "(1)vcp(10))", std::nullopt).vcp_codes,
      Hex("10"));
  // At most 15 values are kept.
  EXPECT_EQ(
      ParseCapabilityString("vcp(69(5000 5500 6000 6500 7000 7500 8000 8500 9000))", BYTE{0x69})
          .values,
      Hex("50 00 55 00 60 00 65 00 70 00 75 00 80 00 85"));
}

TEST(CapabilityStringTest, CharactersThatAreNotHexadecimalAreNoCode) {
  struct Row {
    const char* text;
    Bytes codes;
    Bytes values;
  };
  const Row rows[] = {
      {"vcp(10 zz 12)", Hex("10 12"), {}},
      {"vcp(10 1G 12)", Hex("10 12"), {}},
      {"vcp(10 \x01\x02 12)", Hex("10 12"), {}},
      // A digit standing alone before a blank is a code of its own.
      {"vcp(10 2 12)", Hex("10 02 12"), {}},
      // The values of a code that is no code belong to nothing.
      {"vcp(14(01 02) x4(05 06) 20)", Hex("14 20"), Hex("01 02")},
      {"vcp(14(01 ?? 02) 20)", Hex("14 20"), Hex("01 02")},
  };
  for (const Row& row : rows) {
    const CapabilityLists lists = ParseCapabilityString(row.text, BYTE{0x14});
    EXPECT_EQ(lists.vcp_codes, row.codes) << row.text;
    EXPECT_EQ(lists.values, row.values) << row.text;
  }
  EXPECT_EQ(ParseCapabilityString("cmds(01 -- 0C)", std::nullopt).commands, Hex("01 0C"));
}

TEST(CapabilityStringTest, TheVcpTestIgnoresCase) {
  EXPECT_TRUE(HasVcpList("(prot(monitor)vcp(10))"));
  EXPECT_TRUE(HasVcpList("(prot(monitor)VCP(10))"));
  EXPECT_TRUE(HasVcpList("vCp("));
  EXPECT_FALSE(HasVcpList("(prot(monitor)vcp 10)"));
  EXPECT_FALSE(HasVcpList("vc"));
}

// Every form the reader takes as a VCP list keeps the string.
TEST(CapabilityStringTest, TheVcpTestTakesTheFormsTheReaderTakes) {
  for (const char* text :
       {"(prot(monitor)vcp (10 12))", "(prot(monitor) vcp(10 12))", "(VCP (10))"}) {
    EXPECT_TRUE(HasVcpList(text)) << text;
    EXPECT_FALSE(ParseCapabilityString(text, std::nullopt).vcp_codes.empty()) << text;
  }
}

// A reading of some corpus strings written out by hand.
struct HandReading {
  const char* file;
  Bytes commands;
  Bytes codes;
  BYTE value_code;
  Bytes values;
};

TEST(CapabilityStringTest, CorpusStringsReadAsWrittenOutByHand) {
  const HandReading readings[] = {
      {"001.txt", Hex("01 02 03 07 0C E3 F3"),
       Hex("02 04 05 06 08 10 12 14 16 18 1A 52 60 AC AE B2 B6 C6 C8 C9 D6 DC DF FD"), 0x60,
       Hex("01 03 04 0C 0F 11 12")},
      {"002.txt", Hex("01 02 03 07 0C E3 F3"),
       Hex("02 04 05 08 10 12 14 16 18 1A 52 60 62 AC AE B2 B6 C6 C8 C9 CC D6 DC DF E0 E1 E2 E3 E5 "
           "E8 E9 EA F0 F1 F2 FD"),
       0xE2, Hex("00 1D 02 20 21 22 0E 12 14 23 24 27")},
      // Levels down to four, and "))" inside the list.
      {"005.txt", Hex("01 02 03 07 0C E3 F3"),
       Hex("02 04 05 08 10 12 14 16 18 1A 52 60 72 86 A5 AC AE B2 B6 C6 C8 C9 CA CC D6 DF E0 EA EB "
           "EC EF F2 F4 F5 F6 F7 F8 F9 FA FB FC FD"),
       0xF7, Hex("01 02 09 0A 0B 0D 15 1A 1D 21 28 29 2A")},
      // The list ends with "))"; tokens with one leading blank.
      {"018.txt", Hex("01 02 03 07 0C F3"),
       Hex("02 04 05 08 10 12 14 16 18 1A 52 60 62 86 87 8A 8D AC AE B6 C6 C8 CC D6 DF DC E0 E1 E2 "
           "E3 E4 E6 E7 E9 EA EB"),
       0x87, Hex("00 0A 14 1E 28 32 3C 46 50 5A 64")},
      // "GL850cmds" is not a command list; four-digit values read as pairs.
      {"026.txt",
       {},
       Hex("02 04 05 08 0B 0C 10 12 14 16 18 1A 52 59 5A 5B 5C 5D 5E 60 69 6C 6E 70 9B 9C 9D 9E 9F "
           "A0 AC AE B6 C0 C6 C8 C9 D6 DF 62 8D 87 F4 F5 F6 4D 4E 4F 15 F7 F8 F9 EF EB FD FE FF"),
       0x69,
       Hex("50 00 55 00 60 00 65 00 70 00 75 00 80 00 85")},
  };
  for (const HandReading& reading : readings) {
    const std::string text = ReadCorpus(reading.file);
    ASSERT_FALSE(text.empty()) << reading.file;
    const CapabilityLists lists = ParseCapabilityString(text, reading.value_code);
    EXPECT_EQ(lists.commands, reading.commands) << reading.file;
    EXPECT_EQ(lists.vcp_codes, reading.codes) << reading.file;
    EXPECT_EQ(lists.values, reading.values) << reading.file;
  }
}

// Every code read from a string is written in its VCP list, in order.
TEST(CapabilityStringTest, EveryCorpusStringYieldsTheCodesOfItsList) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(OVRA_MCCS_CORPUS_DIR))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  ASSERT_EQ(files.size(), 26u);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(HasVcpList(text)) << file;
    const CapabilityLists lists = ParseCapabilityString(text, std::nullopt);
    ASSERT_FALSE(lists.vcp_codes.empty()) << file;
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    std::size_t at = upper.find("VCP(");
    for (BYTE code : lists.vcp_codes) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", code);
      const std::size_t found = upper.find(digits, at);
      ASSERT_NE(found, std::string::npos) << file << ": code " << digits << " is not in the list";
      at = found + 2;
    }
  }
}

}  // namespace
}  // namespace ovra
