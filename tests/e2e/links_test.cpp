// The display links through ovractl against the real server: the monitor's
// capability string over raw DDC/CI, its codes and brightness through MCCS,
// a brightness that survives a server restart, and a virtual display that
// comes and goes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Sends short statement scripts through ovractl and checks the printed values against corpus files
// and fixed numbers. Each run sets up its script variables anew, while the server keeps the
// displays and their values between runs, which is what the brightness and virtual display tests
// build on. Scripts end with the value and then the error mask, so the tests split the output into
// lines and read it from the end. Raw bus replies are turned from hex back into bytes before their
// text is joined.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A newline at the end adds no empty line: "75\n0\n" gives two entries, so back() is the last
// value printed. Empty output gives an empty vector, on which back() must not be called.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes two digits at a time, so "6ea3" gives 0x6E and 0xA3. A single digit left at the end is
// dropped, and a pair that does not start with a hex digit makes std::stoul throw.
std::vector<unsigned char> FromHex(const std::string& text) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The MCCS statements that read one value of the built-in monitor.
std::vector<std::string> MccsGet(int operation, const char* code) {
  // The order matters to the callers: the code and operation are set before Get(), and m.Value and
  // m.Error come last, where the tests look for them.
  return {"m = Display.DataChannel.MCCS",
          "m.DeviceID = 0x30300",
          "m.Size = 2",
          "m.OperationType = " + std::to_string(operation),
          std::string("m.ControlCode = ") + code,
          "m.Get()",
          "m.Value",
          "m.Error"};
}

TEST_F(E2eTest, TheMonitorsCapabilityStringCodesAndBrightness) {
  Watchdog watchdog;
  // Capability fragments over the bus: request at an offset, read 38 bytes.
  std::vector<std::string> statements = {
      "b = Display.DataChannel.Bus", "b.DeviceID = 0x30300",          "b.Address = 0x6E",
      "b.SubAddress = 0x51",         "b.Indexing = BUS_USE_INDEXING", "b.NumberOfBytesToWrite = 4",
      "b.NumberOfBytesToRead = 38"};
  // Eight fragments of 32 characters reach a string of up to 256. The 38 bytes of a reply are 5 of
  // header, up to 32 of text and a checksum.
  constexpr int kFragments = 8;
  for (int i = 0; i < kFragments; ++i) {
    const int offset = i * 32;
    statements.push_back("b.OperationType = BUS_SET");
    // 0x83 is 0x80 plus the three bytes that follow: the request code 0xF3 and the offset, high
    // byte first. For i = 3 the offset is 96, written as 0, 96.
    statements.push_back("b.Write([0x83, 0xF3, " + std::to_string(offset >> 8) + ", " +
                         std::to_string(offset & 0xFF) + "])");
    statements.push_back("b.OperationType = BUS_GET");
    statements.push_back("b.Read()");
  }
  CommandResult run = RunOvractl(statements);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string text;
  for (const std::string& line : Lines(run.output)) {
    if (line.rfind("6e", 0) != 0) continue;  // the replies start with the monitor's address
    const auto reply = FromHex(line);
    ASSERT_GE(reply.size(), 5u) << line;
    // The low seven bits count the reply code, two offset bytes and the text. A length byte of
    // 0xA3 means 35, so 32 characters follow the 5 header bytes; the checksum after them is left
    // out.
    const std::size_t length = (reply[1] & 0x7F) - 3;
    text.append(reply.begin() + 5, reply.begin() + 5 + static_cast<std::ptrdiff_t>(length));
  }
  EXPECT_EQ(text, ReadFile(std::filesystem::path(OVRA_MCCS_CORPUS_DIR) / "001.txt"));

  CommandResult codes =
      RunOvractl({"m = Display.DataChannel.MCCS", "m.DeviceID = 0x30300", "m.Size = 2",
                  "m.OperationType = 8", "m.Get()", "m.GetSupportedCodes()", "m.Error"});
  ASSERT_EQ(codes.exit_code, 0) << codes.output;
  // The codes are printed in ascending order as two digits each with nothing between them: 02, 04,
  // 05 and so on. 10 among them is the brightness code read next.
  EXPECT_NE(codes.output.find("020405060810121416181a5260acaeb2b6c6c8c9d6dcdffd"),
            std::string::npos)
      << codes.output;

  CommandResult brightness = RunOvractl(MccsGet(5, "0x10"));
  ASSERT_EQ(brightness.exit_code, 0) << brightness.output;
  const auto lines = Lines(brightness.output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "75") << brightness.output;
  EXPECT_EQ(lines.back(), "0") << brightness.output;
}

TEST_F(E2eTest, ABrightnessSetIsReadBackAlsoAfterARestart) {
  Watchdog watchdog;
  CommandResult set = RunOvractl({"m = Display.DataChannel.MCCS", "m.DeviceID = 0x30300",
                                  "m.Size = 2", "m.OperationType = 6", "m.ControlCode = 0x10",
                                  "m.Value = 30", "m.Set()", "m.Error"});
  ASSERT_EQ(set.exit_code, 0) << set.output;
  EXPECT_EQ(Lines(set.output).back(), "0") << set.output;
  // Round 0 reads from the server that took the value. Round 1 reads from a new one, so 30 must
  // have been kept outside the first process.
  for (int round = 0; round < 2; ++round) {
    CommandResult read = RunOvractl(MccsGet(5, "0x10"));
    ASSERT_EQ(read.exit_code, 0) << read.output;
    const auto lines = Lines(read.output);
    EXPECT_EQ(lines[lines.size() - 2], "30") << "round " << round << "\n" << read.output;
    ShutDownServer();  // the next run starts a new server
  }
}

TEST_F(E2eTest, AVirtualDisplayWithAnEdidComesAndGoes) {
  Watchdog watchdog;
  const std::string edid = ReadFile(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / "001.bin");
  ASSERT_FALSE(edid.empty());
  std::string literal = "[";
  // Writes the bytes as a list of decimal numbers. Without the cast a byte such as 0xFF could
  // print as -1 where char is signed.
  for (std::size_t i = 0; i < edid.size(); ++i)
    literal += (i ? ", " : "") + std::to_string(static_cast<unsigned char>(edid[i]));
  literal += "]";
  CommandResult add =
      RunOvractl({"v = Display.VirtualDisplay", "v.EdidData = " + literal, "v.Add()", "v.Error"});
  ASSERT_EQ(add.exit_code, 0) << add.output;
  const auto lines = Lines(add.output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "0") << add.output;
  // Add() prints the new display's ID in decimal, but the display list shows IDs in hex, so 197377
  // has to be searched for as 0x30301.
  const unsigned long id = std::stoul(lines[lines.size() - 2]);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%lx", id);

  CommandResult listed = RunOvractl({"displays"});
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_NE(listed.output.find(hex), std::string::npos) << hex << "\n" << listed.output;
  // Three displays were there before; the virtual one makes four. It outlives the ovractl run that
  // added it.
  EXPECT_EQ(Lines(listed.output).size(), 5u) << "a header and four displays\n" << listed.output;

  // A new run with a new object removes the display, so the ID alone has to be enough to find it.
  CommandResult removed =
      RunOvractl({"v = Display.VirtualDisplay", std::string("v.Remove(") + hex + ")", "v.Error"});
  ASSERT_EQ(removed.exit_code, 0) << removed.output;
  EXPECT_EQ(Lines(removed.output).back(), "0") << removed.output;
  listed = RunOvractl({"displays"});
  EXPECT_EQ(listed.output.find(hex), std::string::npos) << listed.output;
}

}  // namespace
}  // namespace ovra::e2e
