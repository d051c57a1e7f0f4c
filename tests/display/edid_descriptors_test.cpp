// Product name and serial number extraction: descriptor rules on built blocks,
// and the real EDIDs of the corpus.
#include "display/edid_descriptors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "edid_blocks.h"

namespace ovra::testing {
namespace {

using namespace std::string_view_literals;

// Each byte widened to the character of the same code.
std::u16string Widen(std::string_view bytes) {
  std::u16string text;
  // The step through unsigned char matters where char is signed: '\377' becomes 0x00FF this way,
  // while a direct cast would sign-extend it to 0xFFFF and match nothing.
  for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

// A refused block records a failure and the caller goes on with a default block. ASSERT is not
// possible here, as it cannot be used in a function that returns a value.
EdidBaseBlock Parse(const std::array<BYTE, 128>& bytes) {
  auto block = ParseEdidBaseBlock(bytes);
  EXPECT_TRUE(block.has_value());
  return block.value_or(EdidBaseBlock{});
}

TEST(EdidDescriptorsTest, ModelStopsAtTheFirstNonPrintableByte) {
  struct Row {
    const char* name;
    std::string_view text;
    std::string_view model;
  };
  // The builder pads texts shorter than 13 bytes with zeros, so "AB\177CD" ends at the first zero
  // after D, which shows that 127 itself does not stop the text. Escapes are octal because they
  // end after three digits; a hex escape would take the C and D that follow as digits.
  const Row rows[] = {
      {"line feed and spaces", "ABC\n         "sv, "ABC"sv},
      {"all thirteen", "ABCDEFGHIJKLM"sv, "ABCDEFGHIJKLM"sv},
      {"NUL", "AB\0CD        "sv, "AB"sv},
      {"byte above 127", "AB\200CD       "sv, "AB"sv},
      {"127 is kept", "AB\177CD"sv, "AB\177CD"sv},
      {"starts with a line feed", "\nABC"sv, ""sv},
  };
  for (const auto& row : rows) {
    EdidBlockBuilder edid;
    edid.Descriptor(1, kEdidProductNameTag, row.text);
    EXPECT_EQ(EdidDisplayModel(Parse(edid.bytes)), Widen(row.model)) << row.name;
  }
}

TEST(EdidDescriptorsTest, ModelComesFromTheFirstNameDescriptorOfAllFour) {
  EdidBlockBuilder edid;
  // Position 0 counts for the model, unlike for the serial number.
  edid.Descriptor(0, kEdidProductNameTag, "FIRST\n");
  edid.Descriptor(2, kEdidProductNameTag, "THIRD\n");
  EXPECT_EQ(EdidDisplayModel(Parse(edid.bytes)), u"FIRST");

  // Descriptor 0 is a timing with the name tag in byte 3 and zeros as text. If the tag were read
  // without a look at the pixel clock, it would match first and the model would come out empty
  // instead of "LAST".
  EdidBlockBuilder timing_first;
  timing_first.DetailedTiming(0);
  timing_first.Descriptor(3, kEdidProductNameTag, "LAST\n");
  EXPECT_EQ(EdidDisplayModel(Parse(timing_first.bytes)), u"LAST");

  EdidBlockBuilder none;
  none.Descriptor(1, kEdidSerialNumberTag, "NOTAMODEL\n");
  EXPECT_EQ(EdidDisplayModel(Parse(none.bytes)), u"");
}

TEST(EdidDescriptorsTest, SerialSkipsTheFirstDescriptorAndDropsLineFeeds) {
  EdidBlockBuilder first_only;
  first_only.Descriptor(0, kEdidSerialNumberTag, "SN0001\n");
  EXPECT_EQ(EdidDisplaySerialNumber(Parse(first_only.bytes)), u"");

  EdidBlockBuilder second;
  second.Descriptor(0, kEdidSerialNumberTag, "IGNORED\n");
  // Seven bytes, A B LF C NUL 0xFF LF, and six zeros of padding make 13. Without the two line
  // feeds 11 are left, the length of the expected text. The sv suffix is needed, as a plain
  // literal would end at the NUL.
  second.Descriptor(2, kEdidSerialNumberTag, "AB\nC\0\xff\n"sv);
  // 13 text bytes: line feeds dropped, the rest (zeros included) kept as is.
  EXPECT_EQ(EdidDisplaySerialNumber(Parse(second.bytes)), Widen("ABC\0\xff\0\0\0\0\0\0"sv));
}

TEST(EdidDescriptorsTest, SerialNeedsBytesTwoAndFourZero) {
  EdidBlockBuilder edid;
  edid.Descriptor(1, kEdidSerialNumberTag, "REJECTED\n");
  // Descriptor 1 starts at 54 + 18 = 72, so this is its byte 4. The patch must follow the
  // Descriptor call, which zeroes all 18 bytes. A descriptor that fails the check is passed over
  // and the search goes on.
  edid.bytes[72 + 4] = 0x80;
  edid.Descriptor(2, kEdidSerialNumberTag, "ACCEPTED12345");
  EXPECT_EQ(EdidDisplaySerialNumber(Parse(edid.bytes)), u"ACCEPTED12345");
  // Byte 2 of descriptor 2, which starts at 54 + 2 * 18 = 90. Now both candidates break the rule
  // and no serial number is left.
  edid.bytes[90 + 2] = 0x01;
  EXPECT_EQ(EdidDisplaySerialNumber(Parse(edid.bytes)), u"");
}

TEST(EdidDescriptorsTest, OnlyWholeBlocksAreParsed) {
  const std::vector<BYTE> short_block(127, 0);
  // A longer input is refused, not cut to 128 bytes, so a caller with a whole EDID file has to
  // pass the first block alone, as the corpus test does.
  const std::vector<BYTE> long_block(129, 0);
  EXPECT_FALSE(ParseEdidBaseBlock(short_block).has_value());
  EXPECT_FALSE(ParseEdidBaseBlock(long_block).has_value());
}

// Expected values of the corpus, read off each file's
// descriptors: model text up to the first byte outside 32..127; serial text of
// the first strict serial descriptor after the first, without line feeds.
struct CorpusRow {
  const char* file;
  std::string_view model;
  // Trailing spaces, zeros and control characters other than the line feed belong to the value.
  // "H4ZN502354  " has 12 characters: the 13 text bytes less one line feed.
  std::string_view serial;
};

const CorpusRow kCorpus[] = {
    {"001.bin", "DELL P1911"sv, "GG6FN0B20D4U"sv},
    {"002.bin", "S27F350"sv, "H4ZN502354  "sv},
    {"003.bin", "Odyssey G85SB"sv, "H1AK500000  "sv},
    {"004.bin", "S24R35xFZ"sv, "H4CTC03280W\000 "sv},
    {"005.bin", "LG ULTRAGEAR"sv, "102NTQDEB572"sv},
    {"006.bin", "ASUS VP278"sv, "K1LMTF115960"sv},
    {"007.bin", "PHL 328P6VU"sv, "AU52002000687"sv},
    {"008.bin", "PL2473HD"sv, "0           "sv},
    {"009.bin", "EV2436W"sv, "67671054    "sv},
    {"010.bin", "ED270U P2"sv, "4331085F53W01"sv},
    {"011.bin", "HP M24f FHD"sv, "3CM3501F6C   "sv},
    {"012.bin", "Summit LM192"sv, "1234567890123"sv},
    {"013.bin", "VA2465 SERIES"sv, "U9D163223122"sv},
    {"014.bin", "BenQ G2220HDA"sv, "4AA00905SL0"sv},
    {"015.bin", "Cinema HD"sv, "CY74207WXMP\000"sv},
    {"016.bin", "Cinema HD Dis"sv, ""sv},
    {"017.bin", "M14"sv, "V9057FDW\377\377\377\377"sv},
    {"018.bin", "HP 400 G6 AiO"sv, "8CN236069Y\015\000"sv},
    {"019.bin", "DELL E198WFP"sv, "7373182S3AFS\001"sv},
    {"020.bin", "EA234WMi"sv, "64327292TA \000"sv},
    {"021.bin", "Microtek 815C"sv, "8764\000\000\000\000\000\000\000\000\000"sv},
    {"022.bin", "FIT85X       "sv, "\000\000\000\000\000\000\000\000\000\000\000\000"sv},
    {"023.bin", "1560W        "sv, "            "sv},
    {"024.bin", "Mi Monitor"sv, ""sv},
    {"025.bin", ""sv, "TFT LCD     "sv},
    {"026.bin", "Maestro 235DL"sv, ""sv},
    {"027.bin", "HannsG HC194D"sv, "717GF3NA00278"sv},
    {"028.bin", "2250W"sv, "            "sv},
    {"029.bin", "L1742"sv, ""sv},
    {"030.bin", "Targa Visiona"sv, "C19503008624"sv},
    {"031.bin", ""sv, "0000000000\000\000\000"sv},
    {"032.bin", "L680"sv, ""sv},
    {"033.bin", "DELL IDRAC"sv, "0000000000000"sv},
    {"034.bin", ""sv, ""sv},
    {"035.bin", ""sv, ""sv},
    {"036.bin", "ASUS VW192T"sv, "77LV020411  "sv},
    {"037.bin", "BenQ FP731"sv, ""sv},
    {"038.bin", "Nvidia Defaul"sv, ""sv},
    {"039.bin", "L222W"sv, ""sv},
    {"040.bin", ""sv, "\000           "sv},
    {"041.bin", ""sv, ""sv},
    {"042.bin", "HDMI"sv, "0"sv},
    {"043.bin", "HUAWEI AD80HW"sv, "             "sv},
    {"044.bin", ""sv, ""sv},
    {"045.bin", ""sv, ""sv},
    {"046.bin", ""sv, ""sv},
    {"047.bin", ""sv, ""sv},
    {"048.bin", ""sv, ""sv},
    {"049.bin", ""sv, ""sv},
    {"050.bin", ""sv, ""sv},
    {"051.bin", "Color LCD"sv, ""sv},
    {"052.bin", ""sv, ""sv},
    {"053.bin", ""sv, ""sv},
    {"054.bin", "SAMSUNG"sv, ""sv},
    {"055.bin", "LG TV"sv, ""sv},
    {"056.bin", "Panasonic-TV"sv, ""sv},
    {"057.bin", "50S425"sv, ""sv},
    {"058.bin", "HISENSE"sv, ""sv},
    {"059.bin", "TOSHIBA-TV"sv, "000000000   "sv},
    {"060.bin", "LED TV"sv, ""sv},
    {"061.bin", "EPSON PJ"sv, ""sv},
    {"062.bin", "EPSON PJ    "sv, ""sv},
    {"063.bin", "BenQ PJ"sv, ""sv},
    {"064.bin", "Optoma 1080P"sv, "Q7G9AAAAEC  "sv},
    {"065.bin", "PJD7820HD"sv, "TBY133401365"sv},
    {"066.bin", "Acer 4K PJ"sv, "JTB110015900"sv},
    {"067.bin", "InFocus 5520D"sv, ""sv},
    {"068.bin", "XGIMI TV"sv, ""sv},
    {"069.bin", "SONY TV  *02"sv, ""sv},
    {"070.bin", "LG TV"sv, ""sv},
    {"071.bin", "SyncMaster"sv, "H1AK500000  "sv},
    {"072.bin", "Rift DK"sv, "Serial      "sv},
    {"073.bin", ""sv, ""sv},
    {"074.bin", ""sv, ""sv},
    {"075.bin", "LG UltraFine"sv, "906NTCZA2979"sv},
    {"076.bin", "HDMIDOCTOR #1"sv, ""sv},
    {"077.bin", "DENON-AVR"sv, ""sv},
};

std::filesystem::path CorpusDirectory() {
  if (const char* dir = std::getenv("OVRA_EDID_CORPUS")) return dir;
  return OVRA_EDID_CORPUS_DIR;
}

TEST(EdidCorpusTest, ModelAndSerialOfRealEdids) {
  const auto dir = CorpusDirectory();
  // A missing corpus fails the test rather than skipping it. Only the first file is probed here; a
  // later one that is missing is reported by name in the loop.
  if (!std::filesystem::exists(dir / kCorpus[0].file)) {
    FAIL() << "EDID corpus not found at " << dir << " (set OVRA_EDID_CORPUS)";
  }
  for (const auto& row : kCorpus) {
    std::ifstream in(dir / row.file, std::ios::binary);
    ASSERT_TRUE(in) << row.file;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This check has to come before the span of 128 bytes is formed, or a short file would be read
    // past its end.
    ASSERT_GE(bytes.size(), 128u) << row.file;
    auto block = ParseEdidBaseBlock(std::span<const BYTE>(bytes.data(), 128));
    ASSERT_TRUE(block.has_value()) << row.file;
    EXPECT_EQ(EdidDisplayModel(*block), Widen(row.model)) << row.file;
    EXPECT_EQ(EdidDisplaySerialNumber(*block), Widen(row.serial)) << row.file;
  }
}

}  // namespace
}  // namespace ovra::testing
