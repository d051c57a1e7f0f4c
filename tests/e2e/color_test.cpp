// Desktop color through ovractl against the real server: curves and the gamma
// table they produce, hue and saturation across a restart, post-processing by
// name, and the documented Display.Color examples.
#include <sstream>

#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Splits output into lines without their newlines. The newline that ends the output adds no empty
// entry, and empty output gives an empty vector, so an index into the result matches the position
// of the statement that printed the line.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the statements and returns one line per statement; fails the test on a failed run.
std::vector<std::string> RunLines(const std::vector<std::string>& statements) {
  // EXPECT is used because ASSERT cannot return from a function with a result. A failed run
  // therefore still returns its lines, possibly too few, and callers assert the count before
  // indexing.
  const CommandResult run = RunOvractl(statements);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return Lines(run.output);
}

// Each RunLines call is a separate ovractl run, so the script variables are gone afterwards. What
// the last run reads back must have been kept outside the script by Set.
TEST_F(E2eTest, CurvesChangeAndTheGammaTableFollows) {
  Watchdog watchdog;
  auto lines = RunLines({"c = Display.Color.Curves", "c.Get(0x30200)", "c.Brightness.Red",
                         "c.Contrast.Green", "c.Gamma.Blue"});
  // Assignments and method calls print a line too: five statements give five lines, and lines[2]
  // belongs to the third statement.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[3], "50");
  EXPECT_EQ(lines[4], "100");

  lines = RunLines({"c = Display.Color.Curves", "c.Get(0x30200)", "c.Brightness.Red = 10",
                    "c.Contrast.Green = 100", "c.Gamma.Blue = 220", "c.Set(0x30200)", "c.Error",
                    "t = c.CustomLookUpTable", "t.Get(0x30200)", "t.Error", "t.NumPoints", "t.Red",
                    "t.Green", "t.Blue"});
  ASSERT_EQ(lines.size(), 14u);
  // Index 6 is c.Error after the Set, and index 9 is t.Error after the table was read.
  EXPECT_EQ(lines[6], "0");
  EXPECT_EQ(lines[9], "0");
  EXPECT_EQ(lines[10], "256");
  // Matching with rfind at position 0 is a prefix test. The red table starts at 10 * 256 = 2560
  // and rises by 256 per entry.
  EXPECT_EQ(lines[11].rfind("[2560, 2816, 3072,", 0), 0u) << lines[11];  // brightness 10
  EXPECT_EQ(lines[12].rfind("[0, 1280, 2560,", 0), 0u) << lines[12];     // contrast 100: slope 5
  // Doubling the input multiplies the output by 2^(1/2.2), about 1.37, which is the step from 5259
  // to 7207.
  EXPECT_EQ(lines[13].rfind("[0, 5259, 7207,", 0), 0u) << lines[13];     // gamma 2.2
  // At 1280 per entry the green curve would pass the 16-bit range long before entry 255, so its
  // end has to be held at 65535.
  EXPECT_NE(lines[12].find("65535]"), std::string::npos);

  // Reading the values back in a new session.
  lines =
      RunLines({"c = Display.Color.Curves", "c.Get(0x30200)", "c.Brightness.Red", "c.Gamma.Blue"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "10");
  EXPECT_EQ(lines[3], "220");
}

TEST_F(E2eTest, HueAndSaturationSurviveARestartOfTheServer) {
  Watchdog watchdog;
  auto lines =
      RunLines({"h = Display.Color.Hue", "h.Value = 300", "h.Set(0x30200)", "h.Error",
                "s = Display.Color.Saturation", "s.Value = -50", "s.Set(0x30200)", "s.Error"});
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], "0");
  EXPECT_EQ(lines[7], "0");
  ASSERT_EQ(RunOvractl({"shutdown"}).exit_code, 0);
  rpc::ServerControl control;
  // Open fails once no server can be reached. Without this wait the next ovractl run could still
  // talk to the old server, and the test would not show that the values outlive it.
  ASSERT_TRUE(WaitUntil([&] { return FAILED(rpc::ServerControl::Open(nullptr, &control)); },
                        std::chrono::milliseconds(15000)));

  // A single Get on the parent is enough here: Hue and Saturation are read through `c` without a
  // Get of their own.
  lines = RunLines(
      {"c = Display.Color", "c.Get(0x30200)", "c.Hue.Value", "c.Saturation.Value", "c.Hue.Error"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "300");
  EXPECT_EQ(lines[3], "-50");
  EXPECT_EQ(lines[4], "0");
}

TEST_F(E2eTest, PostProcessingIsReachedByName) {
  Watchdog watchdog;
  auto lines = RunLines(
      {"a = new AmbientColorControl", "a.Get()", "a.AmbientKelvin", "a.AmbientKelvin = 5000",
       "a.Set()", "a.Error", "p = new DisplayPostProcessing", "p.AmbientColorControl.Get()",
       "p.AmbientColorControl.AmbientKelvin", "p.Supported()", "p.CustomLUT.Size"});
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], "6500");
  EXPECT_EQ(lines[5], "0");
  // The 5000 was set through `a` but is read through the control inside `p`, a different object,
  // so the setting does not belong to the object that wrote it.
  EXPECT_EQ(lines[8], "5000");
  EXPECT_EQ(lines[9], "true");
  EXPECT_EQ(lines[10], "19652");

  lines = RunLines({"p = new DisplayPostProcessing", "p.AmbientColorControl"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "<IAmbientColorControl>");
}

TEST_F(E2eTest, TheDocumentedColorExamplesRun) {
  Watchdog watchdog;
  // Each inner list is one ovractl run. The last is the `members` command with its argument, not a
  // pair of statements.
  const std::vector<std::vector<std::string>> examples = {
      {"Display.Color.Curves.Brightness.Red"},
      {"Display.Color.Curves.Brightness.Red = 10"},
      {"c = Display.Color.Curves", "c.Get(0x30200)", "c.Brightness.Red = 10", "c.Set(0x30200)",
       "c.Error"},
      {"Display.Color.Curves.Get(0x30200)", "Display.Color.Curves.Error"},
      {"Display.Color = null", "Display.Color"},
      {"members", "Display.Color.Curves"},
  };
  // EXPECT keeps the loop going, so one broken example does not hide the others. Only the exit
  // code is judged here, not the printed values.
  for (const auto& example : examples) {
    const CommandResult run = RunOvractl(example);
    EXPECT_EQ(run.exit_code, 0) << example[0] << "\n" << run.output;
  }
  const CommandResult members = RunOvractl({"members", "Display.Color.Curves"});
  EXPECT_NE(members.output.find("IColorCurves"), std::string::npos) << members.output;
  EXPECT_NE(members.output.find("Set([in] unsigned long DisplayID)"), std::string::npos)
      << members.output;
  // The Error mask names the enumeration its bits come from.
  EXPECT_NE(members.output.find("Error() -> unsigned long (CURVES_ERROR_CODES)"), std::string::npos)
      << members.output;
}

}  // namespace
}  // namespace ovra::e2e
