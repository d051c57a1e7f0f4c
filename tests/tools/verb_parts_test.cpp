// The pure parts the task verbs are built from: the capability string reader,
// VCP names, mode specifications, the new lines of the server's log, the
// closest name for did-you-mean, and the column layout of tables.
#include <gtest/gtest.h>

#include "tools/script/command_context.h"
#include "tools/script/desktop_reader.h"
#include "tools/script/type_lookup.h"
#include "tools/script/vcp_codes.h"

namespace ovra::script {
namespace {

std::string Describe(const Capabilities& caps) {
  std::string out =
      "type=" + caps.type + " model=" + caps.model + " mccs=" + caps.mccs_version + " cmds=";
  for (std::uint8_t c : caps.commands) out += std::to_string(c) + ",";
  out += " vcp=";
  for (const VcpCapability& entry : caps.vcp) {
    out += std::to_string(entry.code);
    if (!entry.values.empty()) {
      out += "(";
      for (std::uint8_t v : entry.values) out += std::to_string(v) + ",";
      out += ")";
    }
    out += ",";
  }
  return out;
}

TEST(CapabilitiesTest, ReadsTheEntriesOfAString) {
  struct Row {
    std::string_view text;
    std::string_view described;
  };
  const Row rows[] = {
      {"(prot(monitor)type(lcd)cmds(01 02 0C)vcp(10 12 14(05 08 0B) 60(01 03) DF)mccs_ver(2.1))",
       "type=lcd model= mccs=2.1 cmds=1,2,12, vcp=16,18,20(5,8,11,),96(1,3,),223,"},
      // Codes without blanks between them, names with a blank and in capitals, no outer
      // parentheses.
      {"prot(monitor) VCP(1012 14(0508))model(S2721QS)",
       "type= model=S2721QS mccs= cmds= vcp=16,18,20(5,8,),"},
      // Levels deeper than the values are skipped; what is not hexadecimal is skipped.
      {"(vcp(60(0F(01 02) 11) zz C9))", "type= model= mccs= cmds= vcp=96(15,1,2,17,),201,"},
      {"", "type= model= mccs= cmds= vcp="},
      {"(vcp(10 12", "type= model= mccs= cmds= vcp=16,18,"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Describe(ParseCapabilities(row.text)), row.described) << row.text;
}

TEST(VcpNamesTest, CodesAndValuesByNameAndNumber) {
  EXPECT_EQ(VcpCodeName(0x10), "Brightness");
  EXPECT_EQ(VcpCodeName(0xE5), "Manufacturer Specific");
  EXPECT_EQ(VcpCodeName(0x03), "");
  std::uint8_t code = 0;
  ASSERT_TRUE(FindVcpCode("input-source", &code));
  EXPECT_EQ(code, 0x60);
  ASSERT_TRUE(FindVcpCode("VIDEO GAIN RED", &code));
  EXPECT_EQ(code, 0x16);
  EXPECT_FALSE(FindVcpCode("loudness", &code));
  EXPECT_EQ(VcpValueName(0x60, 0x11), "HDMI-1");
  std::uint32_t value = 0;
  ASSERT_TRUE(FindVcpValue(0xD6, "standby", &value));
  EXPECT_EQ(value, 2u);
  EXPECT_FALSE(FindVcpValue(0x10, "hdmi-1", &value));
}

TEST(ModeSpecTest, ParsesWidthHeightScanAndRate) {
  struct Row {
    std::string_view text;
    bool valid;
    std::string_view back;
  };
  const Row rows[] = {
      {"1920x1080@60", true, "1920x1080@60"},
      {"1920x1080i@50", true, "1920x1080i@50"},
      {"1280X720", true, "1280x720@0"},
      {"1920x1080@", false, ""},
      {"0x1080@60", false, ""},
      {"1920x1080@60Hz", false, ""},
      {"x1080", false, ""},
      {"", false, ""},
  };
  for (const Row& row : rows) {
    ModeSpec mode;
    EXPECT_EQ(ParseModeSpec(std::string(row.text), &mode), row.valid) << row.text;
    if (row.valid) {
      EXPECT_EQ(mode.Text(), row.back) << row.text;
    }
  }
}

TEST(NewLogLinesTest, TheLinesPastWhatWasThereBefore) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(NewLogLines({}, {"a"}), Lines{"a"});
  EXPECT_EQ(NewLogLines({"a", "b"}, {"a", "b"}), Lines{});
  EXPECT_EQ(NewLogLines({"a", "b"}, {"a", "b", "c"}), Lines{"c"});
  // The window of recent lines moved on: the old end is the new start.
  EXPECT_EQ(NewLogLines({"a", "b", "c"}, {"b", "c", "d", "e"}), (Lines{"d", "e"}));
  // Nothing in common: all of it is new.
  EXPECT_EQ(NewLogLines({"a"}, {"x", "y"}), (Lines{"x", "y"}));
}

TEST(ClosestNameTest, ATypoFindsItsNameAndNothingFarIsOffered) {
  const std::vector<std::string_view> names = {"Color", "Configuration", "GetEDID",
                                               "modes", "MONITOR_ON",    "MONITOR_OFF"};
  EXPECT_EQ(ClosestName("Colr", names), "Color");
  EXPECT_EQ(ClosestName("colour", names), "Color");
  EXPECT_EQ(ClosestName("GetEIDD", names), "GetEDID");  // two letters swapped
  EXPECT_EQ(ClosestName("mode", names), "modes");
  EXPECT_EQ(ClosestName("MONITOR_OF", names), "MONITOR_OFF");
  EXPECT_EQ(ClosestName("Brightness", names), "");
  EXPECT_EQ(ClosestName("x", names), "");
}

TEST(FormatTableTest, ColumnsTwoSpacesApartWithoutTrailingBlanks) {
  EXPECT_EQ(FormatTable({{"ID", "MODE", ""}, {"0x40100", "1920x1080@60", "yes"}}),
            "ID       MODE\n0x40100  1920x1080@60  yes\n");
  ULONG id = 0;
  EXPECT_TRUE(ParseDisplayId("0x30200", &id));
  EXPECT_EQ(id, 0x30200u);
  EXPECT_TRUE(ParseDisplayId("197120", &id));
  EXPECT_EQ(HexId(id), "0x30200");
  EXPECT_FALSE(ParseDisplayId("0x", &id));
  EXPECT_FALSE(ParseDisplayId("12a", &id));
  EXPECT_FALSE(ParseDisplayId("0x100000000", &id));
}

}  // namespace
}  // namespace ovra::script
