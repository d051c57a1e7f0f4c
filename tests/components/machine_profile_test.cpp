// Machine profiles: the built-in machine, real EDIDs carried in a profile, and
// profile errors that name the bad field.
#include "components/driver/machine_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "components/driver/edid_builder.h"
#include "components/kit/json.h"
#include "driver_abi/display_config_driver.h"
#include "sim_test_support.h"

namespace ovra::sim {
namespace {

using testing::EdidModel;
using testing::EdidSerial;

// Checks the built-in machine, the EDID builder and the reading of JSON machine profiles against
// literal expected values. The profile tests hand a text to ParseMachineProfile and get back a
// result with either a profile or an error message. The file tests go through LoadMachineProfile,
// which reads the file first and puts its path in front of the message. The tests share no
// changing state: each builds its own input, and files are written to a temporary directory that
// goes away with the test.
TEST(DefaultMachine, HasPanelTvAndMonitorWithTheirClasses) {
  const Machine& m = DefaultMachineProfile().machine;
  // This has to be an ASSERT: the checks below index up to displays[2] and would read past the end
  // of a shorter list.
  ASSERT_EQ(m.displays.size(), 3u);
  EXPECT_EQ(m.displays[0].id, kDefaultPanelId);
  EXPECT_EQ(m.displays[0].connector, Connector::kInternal);
  EXPECT_EQ(DisplayClassOf(kDefaultPanelId), kDisplayClassBuiltIn);
  EXPECT_EQ(m.displays[1].connector, Connector::kHdmi);
  EXPECT_EQ(DisplayClassOf(kDefaultTvId), kDisplayClassExternalDigital);
  EXPECT_EQ(m.displays[2].connector, Connector::kDisplayPort);
  // Extended desktop: the panel first (primary), then the monitor beside it.
  EXPECT_EQ(m.desktop.type, kConfigExtended);
  ASSERT_EQ(m.desktop.entries.size(), 2u);
  EXPECT_EQ(m.desktop.entries[0].display_id, kDefaultPanelId);
  EXPECT_EQ(m.desktop.entries[1].display_id, kDefaultMonitorId);
  EXPECT_EQ(m.desktop.entries[1].left, 1920);
  // The right edge is exclusive. The monitor starts at 1920, where the panel ends, and runs to
  // 4480, so right minus left gives its width of 2560.
  EXPECT_EQ(m.desktop.entries[1].right, 1920 + 2560);
  EXPECT_FALSE(m.supported_configurations.empty());
}

TEST(DefaultMachine, EdidsAreValidAndCarryNameAndSerial) {
  struct Row {
    ULONG id;
    // Counts the base block too, so a display with one extension has 2 here.
    std::size_t blocks;
    const char* model;
    const char* serial;
  };
  const Row rows[] = {
      {kDefaultPanelId, 1, "Slate14 Panel", "SP14A0012345"},
      {kDefaultTvId, 2, "Lumen TV55", "LTV55X009912"},
      {kDefaultMonitorId, 1, "Orbit 27Q", "OB27Q0000042"},
  };
  const Machine& m = DefaultMachineProfile().machine;
  for (const auto& row : rows) {
    const Display* d = m.FindDisplay(row.id);
    ASSERT_TRUE(d) << row.id;
    // The TV must have 2 * 128 = 256 bytes. The slice and the fixed offsets below rely on this, so
    // a wrong size ends the test.
    ASSERT_EQ(d->edid.size(), row.blocks * 128) << row.model;
    EXPECT_TRUE(EdidChecksumsValid(d->edid)) << row.model;
    // EdidModel and EdidSerial look at offsets counted from the start of the vector, so they get
    // the base block alone.
    const std::vector<BYTE> block0(d->edid.begin(), d->edid.begin() + 128);
    // Byte 126 counts the extension blocks that follow the base block: 1 for the two-block TV, 0
    // for the others.
    EXPECT_EQ(block0[126], row.blocks - 1) << row.model;
    EXPECT_EQ(EdidModel(block0), row.model);
    EXPECT_EQ(EdidSerial(block0), row.serial);
    // The first detailed timing is the preferred mode.
    const unsigned h_active = block0[56] | (block0[58] >> 4) << 8;
    // The low eight bits are in byte 59 and the upper four in the high half of byte 61. A height
    // of 1080 is 0x438, stored as 0x38 and a high half of 4, and 0x38 | 4 << 8 gives 1080 again.
    const unsigned v_active = block0[59] | (block0[61] >> 4) << 8;
    EXPECT_EQ(h_active, d->preferred.width) << row.model;
    EXPECT_EQ(v_active, d->preferred.height) << row.model;
    // The first two bytes of a detailed timing are its pixel clock, low byte first. Zero there
    // would mark the 18 bytes as a text or range descriptor, and the sizes read above would mean
    // nothing.
    EXPECT_NE(block0[54] | block0[55] << 8, 0) << "pixel clock of " << row.model;
  }
  // No null check is needed: the loop has already asserted that this display exists and that its
  // EDID is 256 bytes long, so byte 128 is in range.
  const Display* tv = m.FindDisplay(kDefaultTvId);
  EXPECT_EQ(tv->edid[128], 0x02);  // CTA extension tag
}

// Descriptor text starts at offset 5 and has room for 13 characters. "ABC" fills offsets 5 to 7,
// the line feed follows at 8 and the padding starts at 9. The serial "12" would have its line feed
// at 7, so the bytes at 108 must be the name's.
TEST(EdidBuilder, ShortNamesEndWithLineFeedAndSpaces) {
  EdidDescription d;
  d.name = "ABC";
  d.serial_text = "12";
  d.preferred = {1280, 720, 60, false};
  const auto edid = BuildEdid(d);
  ASSERT_EQ(edid.size(), 128u);
  EXPECT_TRUE(EdidChecksumsValid(edid));
  EXPECT_EQ(EdidModel(edid), "ABC");
  EXPECT_EQ(edid[108 + 8], 0x0A);
  EXPECT_EQ(edid[108 + 9], 0x20);
  // Fourteen characters are one more than the field holds. The builder answers with an empty
  // vector and does not cut the name short.
  d.name = "fourteen chars";
  EXPECT_TRUE(BuildEdid(d).empty());
}

TEST(MachineProfile, CarriesRealEdidsByteForByte) {
  const std::filesystem::path corpus = "/work/shared/corpus/edid";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no EDID corpus";
  int checked = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    if (file.path().extension() != ".bin") continue;
    const std::string bytes = testing::ReadFile(file.path());
    std::string hex;
    // The loop variable must be unsigned. A signed char of 0x80 or more would be negative, and c
    // >> 4 would then index before kDigits. The byte 0xA5 becomes 'a' and '5'.
    for (unsigned char c : bytes) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex.push_back(kDigits[c >> 4]);
      hex.push_back(kDigits[c & 15]);
    }
    // Hex digits need no escaping inside a JSON string, so plain joining is enough. The ID is of
    // class 3, the class an hdmi connector needs; another class would be refused before the EDID
    // could be compared.
    const std::string text =
        R"({"displays": [{"id": "0x30100", "connector": "hdmi", "edid": ")" + hex +
        R"(", "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}}]})";
    ProfileResult result = ParseMachineProfile(text);
    ASSERT_TRUE(result.profile) << file.path() << ": " << result.error;
    const auto& edid = result.profile->machine.displays[0].edid;
    // The form of std::equal with both end iterators also compares the lengths, so a cut or padded
    // EDID fails. The cast is needed because char may be signed: 0xFF would be -1 on one side and
    // 255 on the other.
    EXPECT_TRUE(std::equal(edid.begin(), edid.end(), bytes.begin(), bytes.end(),
                           [](BYTE a, char b) { return a == static_cast<BYTE>(b); }))
        << file.path();
    ++checked;
  }
  // Keeps the test from passing without having compared anything.
  EXPECT_GT(checked, 0);
}

// Neither display gives an ID or an EDID, and the profile has displays only. The parser must then
// make distinct IDs whose class follows the connector, and fill the other sections itself.
TEST(MachineProfile, LeftOutSectionsTakeDefaults) {
  ProfileResult result = ParseMachineProfile(
      R"({"displays": [{"connector": "displayport", "preferredMode": {"width": 1920, "height": 1200, "refreshRate": 60}},
                       {"connector": "vga", "preferredMode": {"width": 1024, "height": 768, "refreshRate": 60}}]})");
  ASSERT_TRUE(result.profile) << result.error;
  const Machine& m = result.profile->machine;
  EXPECT_EQ(DisplayClassOf(m.displays[0].id), kDisplayClassExternalDigital);
  EXPECT_EQ(DisplayClassOf(m.displays[1].id), kDisplayClassAnalog);
  EXPECT_NE(m.displays[0].id, m.displays[1].id);
  EXPECT_TRUE(EdidChecksumsValid(m.displays[0].edid));
  // Without a desktop section the first listed display becomes a single desktop, even when more
  // are connected.
  EXPECT_EQ(m.desktop.type, kConfigSingle);
  EXPECT_EQ(m.desktop.entries[0].display_id, m.displays[0].id);
  EXPECT_EQ(m.power.size(), 2u);  // the built-in machine's power settings
  EXPECT_EQ(m.firmware.major_version, DefaultMachineProfile().machine.firmware.major_version);
}

// The first rule sets the optional filters and the second leaves call and times out. The hresult
// field takes a hex string as well as a name: "0x80004005" must come out as E_FAIL, "S_OK" as
// S_OK.
TEST(MachineProfile, FaultRulesAreRead) {
  ProfileResult result =
      ParseMachineProfile(R"({"displays": [{"id": "0x40100", "connector": "internal",
      "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}}],
      "faults": [{"operation": 96, "call": "read", "displayId": "0x40100", "hresult": "0x80004005", "times": 2},
                 {"operation": 117, "status": 0, "hresult": "S_OK", "driverError": 7}]})");
  ASSERT_TRUE(result.profile) << result.error;
  const auto& faults = result.profile->faults;
  ASSERT_EQ(faults.size(), 2u);
  // Comparing an optional with a plain value is false when the optional is empty, so this checks
  // presence and value together.
  EXPECT_EQ(faults[0].call, kit::CallKind::kRead);
  EXPECT_EQ(faults[0].display_id, 0x40100u);
  EXPECT_EQ(faults[0].result, E_FAIL);
  EXPECT_EQ(faults[0].times, 2u);
  // A missing count must stay empty and not turn into 0 or 1, because an empty count is what makes
  // a rule fire without limit.
  EXPECT_FALSE(faults[1].times.has_value());
  EXPECT_FALSE(faults[1].call.has_value());
  EXPECT_EQ(faults[1].result, S_OK);
  EXPECT_EQ(faults[1].status, 0);
  EXPECT_EQ(faults[1].driver_error, 7u);
}

// One display; `extra` is spliced into the display object, `tail` after the list.
std::string Profile(const std::string& extra, const std::string& tail = "") {
  // Both arguments are placed directly after a finished JSON value, so a non-empty one has to
  // start with its own comma. With extra as `, "edid": 5` the display object ends in
  // `"refreshRate": 60}, "edid": 5}`.
  return R"({"displays": [{"id": "0x40100", "connector": "internal",
     "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60})" +
         extra + "}]" + tail + "}";
}

// Each row is a profile with a mistake in it, and the message must hold the path of the field,
// such as displays[0].modes[0].refreshRate, mostly together with the reason.
TEST(MachineProfile, ErrorsNameTheField) {
  struct Row {
    std::string text;
    std::vector<std::string> expected;  // every piece must appear in the message
  };
  // A valid mode for rows that write the display object out themselves, so that the parser has no
  // missing mode to complain about instead.
  const std::string mode = R"("preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60})";
  // Positions count from 1: in {"displays": 3} the value 3 is the 14th character. Byte numbers
  // inside hex text count from 0, so in "00ffzz" the bad digit is at byte 2. In the desktop row
  // with width 1000, the height and rate in the message come from the preferred mode, giving
  // 1000x1080@60.
  const std::vector<Row> rows = {
      {"{}", {"displays", "required field is missing"}},
      {R"({"displays": 3})", {"displays (line 1, column 14)", "expected an array"}},
      {R"({"displays": [{"connector": "hdmi2", )" + mode + "}]}",
       {"displays[0].connector", "unknown connector \"hdmi2\""}},
      {R"({"displays": [{"id": "0x40100", "connector": "hdmi", )" + mode + "}]}",
       {"displays[0].id", "class 4", "needs class 3"}},
      {R"({"displays": [{"connector": "hdmi"}]})", {"displays[0].preferredMode", "required"}},
      {R"({"displays": [{"connector": "hdmi", "preferredMode": {"width": 0, "height": 1, "refreshRate": 60}}]})",
       {"displays[0].preferredMode.width", "outside 1..16384"}},
      {R"({"displays": [{"connector": "hdmi", "preferredMode": {"width": 640, "height": 480}}]})",
       {"displays[0].preferredMode.refreshRate", "required"}},
      {Profile(R"(, "edid": "00ffzz")"),
       {"displays[0].edid", "invalid hexadecimal digit at byte 2"}},
      {Profile(R"(, "edid": "00ff")"), {"displays[0].edid", "1 to 4 blocks of 128 bytes, found 2"}},
      {Profile(R"(, "edid": 5)"), {"displays[0].edid", "hexadecimal string or an object"}},
      {Profile(R"(, "edid": {"name": "a name far too long"})"),
       {"displays[0].edid.name", "at most 13"}},
      {Profile(R"(, "edid": {"manufacturer": "ab"})"),
       {"displays[0].edid.manufacturer", "three capital letters"}},
      {Profile(R"(, "conector": "hdmi")"), {"displays[0].conector", "unknown field"}},
      {Profile(R"(, "powerState": "standby")"), {"displays[0].powerState", "\"on\" or \"off\""}},
      {Profile(R"(, "modes": [{"width": 800, "height": 600, "refreshRate": "fast"}])"),
       {"displays[0].modes[0].refreshRate", "expected an integer, found \"fast\""}},
      {R"({"displays": [{"id": "0x30100", "connector": "hdmi", )" + mode +
           R"(}, {"id": "0x30100", "connector": "dvi", )" + mode + "}]}",
       {"displays[1]", "0x00030100 is used twice"}},
      {Profile("", R"(, "desktop": {"type": 3, "displays": []})"), {"desktop.type", "not one of"}},
      {Profile("", R"(, "desktop": {"type": 8, "displays": [{"id": "0x40100"}]})"),
       {"desktop.displays", "needs 2 displays, found 1"}},
      {Profile("", R"(, "desktop": {"type": 1, "displays": [{"id": "0x30100"}]})"),
       {"desktop.displays[0].id", "no display"}},
      {Profile("", R"(, "desktop": {"type": 1, "displays": [{"id": "0x40100", "width": 1000}]})"),
       {"desktop.displays[0]", "1000x1080@60 is not among the display's modes"}},
      {Profile("", R"(, "desktop": {"type": 1, "displays": [{"id": "0x40100", "rotation": 3}]})"),
       {"desktop.displays[0].rotation"}},
      {Profile("",
               R"(, "supportedConfigurations": [{"type": 4, "displays": ["0x40100", "0x30300"]}])"),
       {"supportedConfigurations[0].displays[1]", "ID of a display"}},
      {Profile("", R"(, "power": {"dc": {"supportedFeatures": 1, "enabledFeatures": 3}})"),
       {"power.dc.enabledFeatures", "not supported"}},
      {Profile(
           "",
           R"(, "power": {"ac": {"refreshRates": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21]}})"),
       {"power.ac.refreshRates", "at most 20"}},
      {Profile("", R"(, "power": {"battery": {}})"), {"power.battery", "unknown field"}},
      {Profile("", R"(, "colorDefaults": {"gamma": 10})"),
       {"colorDefaults.gamma", "outside 40..500"}},
      {Profile("", R"(, "colourDefaults": {})"), {"colourDefaults", "unknown field"}},
      {Profile("", R"(, "driverSettings": [{"selector": 5, "name": "", "value": 1}])"),
       {"driverSettings[0].name"}},
      {Profile("", R"(, "dataSettings": [{"selector": 9, "name": "x", "data": "0g"}])"),
       {"dataSettings[0].data", "invalid hexadecimal"}},
      {Profile("", R"(, "faults": [{"operation": 96, "hresult": "E_BOGUS"}])"),
       {"faults[0].hresult", "HRESULT name"}},
      {Profile("", R"(, "faults": [{"operation": 96, "times": 0}])"),
       {"faults[0].times", "at least 1"}},
      {Profile("", R"(, "faults": [{"operation": 96, "call": "both"}])"), {"faults[0].call"}},
      {Profile("", R"(, "faults": [{"call": "read"}])"), {"faults[0].operation", "required"}},
      {"{\"displays\": [\n  {\"connector\": }]}", {"line 2, column 17", "expected a value"}},
  };
  for (const auto& row : rows) {
    ProfileResult result = ParseMachineProfile(row.text);
    EXPECT_FALSE(result.profile) << row.text;
    // Pieces are searched for one by one, so the wording between them and their order may change
    // without breaking the test.
    for (const auto& piece : row.expected)
      EXPECT_NE(result.error.find(piece), std::string::npos)
          << "profile: " << row.text << "\nmessage: " << result.error << "\nmissing: " << piece;
  }
}

TEST(MachineProfile, FileErrorsStartWithThePath) {
  testing::TempDir dir;
  const auto missing = dir.path() / "none.json";
  EXPECT_NE(LoadMachineProfile(missing).error.find(missing.string() + ": cannot read"),
            std::string::npos);
  const auto bad = dir.path() / "bad.json";
  // Well-formed JSON with a wrong type, so the file is read without trouble and the error comes
  // from the parser.
  testing::WriteFile(bad, R"({"displays": "x"})");
  const std::string error = LoadMachineProfile(bad).error;
  // A backward search limited to position 0 can match only at the start, which makes this a test
  // for a prefix.
  EXPECT_EQ(error.rfind(bad.string() + ": displays", 0), 0u) << error;
}

TEST(MachineProfile, OnlyARegularFileOfBoundedSizeIsRead) {
  testing::TempDir dir;
  const auto fifo = dir.path() / "fifo";
  // The owner may read and write the pipe, so a refusal must come from the file's type and not
  // from its permissions.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = dir.path() / "big.json";
  testing::WriteFile(big, "");
  // Grows the empty file to one byte over the limit without writing the content, which tests the
  // exact boundary cheaply.
  std::filesystem::resize_file(big, kit::kMaxJsonText + 1);
  struct Row {
    std::filesystem::path path;
    const char* reason;
  } rows[] = {
      {"/dev/zero", "is not a regular file"},  // endless: never read at all
      {fifo, "is not a regular file"},         // no writer: opening must not wait for one
      {dir.path(), "is a directory"},
      {big, "is larger than 16 MiB"},
  };
  for (const Row& row : rows) {
    const std::string error = LoadMachineProfile(row.path).error;
    // The four cases share the opening with the path; the reason is checked separately because it
    // differs from row to row.
    EXPECT_EQ(error.rfind(row.path.string() + ": cannot read the machine profile", 0), 0u) << error;
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ovra::sim
