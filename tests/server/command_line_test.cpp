// The switch rules of the server's command line, as a table of command lines.
#include "server/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ovra {
namespace {

struct SwitchCase {
  const char* command_line;
  ServerSwitch expected;
};

class ServerSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

// Each row runs as a test of its own, so one failing command line does not hide the others.
TEST_P(ServerSwitchTest, RecognisesSwitch) {
  const SwitchCase& row = GetParam();
  EXPECT_EQ(ParseServerSwitch(row.command_line), row.expected)
      << "command line: '" << row.command_line << "'";
}

// A switch is a slash or dash followed by a name that must match the whole token, ignoring case.
// That is why /RegServerPerUser is not taken for /RegServer with something after it. Quotes have
// no special meaning: in "/RegServer" the closing quote belongs to the token and spoils the match,
// while in "/RegServer x" the space ends the token first. For --RegServer the token after the
// first dash is unknown, and the search goes on from the second dash.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerSwitchTest,
    ::testing::Values(SwitchCase{"", ServerSwitch::kNone},
                      SwitchCase{"/RegServer", ServerSwitch::kRegServer},
                      SwitchCase{"-RegServer", ServerSwitch::kRegServer},
                      SwitchCase{"/regserver", ServerSwitch::kRegServer},
                      SwitchCase{"-REGSERVER", ServerSwitch::kRegServer},
                      SwitchCase{"/RegServerX", ServerSwitch::kNone},
                      SwitchCase{"RegServer", ServerSwitch::kNone},
                      SwitchCase{"/UnregServer", ServerSwitch::kUnregServer},
                      SwitchCase{"-unregserver", ServerSwitch::kUnregServer},
                      SwitchCase{"/UnregServerPerUser", ServerSwitch::kUnregServerPerUser},
                      SwitchCase{"-RegServerPerUser", ServerSwitch::kRegServerPerUser},
                      SwitchCase{"/regserverperuser", ServerSwitch::kRegServerPerUser},
                      SwitchCase{"/RegServerPerUserX", ServerSwitch::kNone},
                      // A space or a tab ends the token; anything else does not.
                      SwitchCase{"/RegServer more text", ServerSwitch::kRegServer},
                      SwitchCase{"/RegServer\tmore", ServerSwitch::kRegServer},
                      SwitchCase{"/RegServer,", ServerSwitch::kNone},
                      SwitchCase{"/RegServer\n", ServerSwitch::kNone},
                      // The first matching token decides; unknown tokens before it are skipped.
                      SwitchCase{"-Embedding", ServerSwitch::kNone},
                      SwitchCase{"-Embedding /RegServer", ServerSwitch::kRegServer},
                      SwitchCase{"/UnregServer /RegServer", ServerSwitch::kUnregServer},
                      SwitchCase{"/RegServer /UnregServer", ServerSwitch::kRegServer},
                      SwitchCase{"/RegServerPerUser -UnregServer", ServerSwitch::kRegServerPerUser},
                      // A token may start right after another prefix character.
                      SwitchCase{"--RegServer", ServerSwitch::kRegServer},
                      SwitchCase{"x/RegServer", ServerSwitch::kRegServer},
                      SwitchCase{"\"/RegServer\"", ServerSwitch::kNone},
                      SwitchCase{"\"/RegServer x\"", ServerSwitch::kRegServer},
                      SwitchCase{"/ RegServer", ServerSwitch::kNone},
                      SwitchCase{"/Reg", ServerSwitch::kNone}));

TEST(JoinCommandLineTest, JoinsWithSpacesAndQuotesArgumentsWithBlanks) {
  std::vector<const char*> arguments = {"-Embedding", "two words", "tab\there", "/RegServer"};
  // A tab leads to quotes just as a space does, since either would otherwise split the argument
  // when the line is parsed.
  EXPECT_EQ(JoinCommandLine(arguments), "-Embedding \"two words\" \"tab\there\" /RegServer");
  EXPECT_EQ(JoinCommandLine({}), "");
}

// The value runs from the colon to the next blank and keeps its case, although the option name
// ignores case. The first option wins, so linux is returned before other is reached. An option
// with a colon and no value gives an empty string, which differs from nullopt for no option at
// all.
TEST(DriverOptionTest, NamesTheDriverComponentAfterAnySwitch) {
  struct Row {
    const char* command_line;
    std::optional<std::string> expected;
  } rows[] = {
      {"/RegServerPerUser /Driver:linux", "linux"},
      {"-driver:Simulated /RegServer", "Simulated"},
      {"/RegServer /DRIVER:linux\t/Driver:other", "linux"},
      {"/RegServer /Driver:", ""},
      {"/RegServer /Driver", std::nullopt},
      {"/RegServer Driver:linux", std::nullopt},
      {"-Embedding", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseDriverOption(row.command_line), row.expected) << row.command_line;
  }
  // The option is no registration switch: alone, it serves.
  EXPECT_EQ(ParseServerSwitch("/Driver:linux"), ServerSwitch::kNone);
}

// Joining turns the argument into a quoted "/RegServer now". The parser finds the slash after the
// quote, and the space ends the token, so the switch is still recognised.
TEST(JoinCommandLineTest, QuotedArgumentKeepsItsSwitch) {
  std::vector<const char*> arguments = {"/RegServer now"};
  EXPECT_EQ(ParseServerSwitch(JoinCommandLine(arguments)), ServerSwitch::kRegServer);
}

// A typo must not start a server: every switch an argument starts with is known.
TEST(UnknownServerSwitchTest, NamesTheFirstSwitchThatIsNone) {
  // ParseServerSwitch returns kNone both for an empty line and for a misspelled switch, so it
  // cannot report a typo. This check can, and it returns the unknown name without its prefix
  // characters.
  struct Row {
    std::string_view command_line;
    std::optional<std::string> unknown;
  };
  // Known names include the driver option, the help forms, -Embedding and /automation, besides the
  // registration switches. A valid switch does not end the check: in "/RegServer -x" the x is
  // still reported. Both dashes are dropped, so --verbose gives verbose.
  const Row rows[] = {
      {"", std::nullopt},
      {"-Embedding", std::nullopt},
      {"/automation", std::nullopt},
      {"/RegServerPerUser /Driver:linux", std::nullopt},
      {"-unregserver", std::nullopt},
      {"--help", std::nullopt},
      {"/?", std::nullopt},
      {"words without a prefix", std::nullopt},
      {"\"/RegServer now\"", std::nullopt},
      {"/RegSrvPerUser", "RegSrvPerUser"},
      {"/RegServerX", "RegServerX"},
      {"-Embedding --verbose", "verbose"},
      {"/RegServer -x", "x"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(UnknownServerSwitch(row.command_line), row.unknown) << row.command_line;
  }
  EXPECT_TRUE(AsksForHelp("--help"));
  EXPECT_TRUE(AsksForHelp("-h"));
  EXPECT_TRUE(AsksForHelp("/?"));
  EXPECT_FALSE(AsksForHelp("-Embedding"));
  // The whole name has to match, so a longer word that begins with help does not ask for it.
  EXPECT_FALSE(AsksForHelp("/helper"));
}

}  // namespace
}  // namespace ovra
