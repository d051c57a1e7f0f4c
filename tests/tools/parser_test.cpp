// Statements to syntax trees, and syntax errors with their columns.
#include "tools/script/parser.h"

#include <gtest/gtest.h>

#include "support/watchdog.h"

namespace ovra::script {
namespace {

// Checks ParseStatements by its trees, its errors and the source text it keeps for each statement,
// and FormatSyntaxError by its output. Describe folds a parse into one string: the statement trees
// joined with " ; ", or the column and message of the error. A good row that fails to parse
// therefore shows its error in the comparison. Columns count characters from 1, not bytes, and
// several tests put characters of two or three bytes before the place they measure.
std::string Describe(std::string_view text) {
  std::vector<Statement> statements;
  SyntaxError error;
  if (!ParseStatements(text, &statements, &error)) {
    return "error at " + std::to_string(error.column) + ": " + error.message;
  }
  std::string out;
  for (const Statement& s : statements) out += (out.empty() ? "" : " ; ") + DescribeStatement(s);
  return out;
}

TEST(ParserTest, GoodStatementsGiveTheirTrees) {
  struct Row {
    std::string_view text;
    std::string_view tree;
  };
  // A lone name on the left of '=' gives bind, while a member or call there gives assign. Integers
  // print in decimal, so 0x30200 shows as 197120; they may run from -2147483648 to 4294967295. A
  // statement of blanks leaves no tree, so " ; " gives an empty string.
  const Row rows[] = {
      {"Display.Color.Curves.Brightness.Red",
       "(member (member (member (member (name Display) Color) Curves) Brightness) Red)"},
      {"Display.GetEDID(0x30200, 0)",
       "(call (member (name Display) GetEDID) (int 197120) (int 0))"},
      {"Display.RestoreDefault()", "(call (member (name Display) RestoreDefault))"},
      {"l[2].Mode", "(member (index (name l) (int 2)) Mode)"},
      {"m.Get(1)[0, 1]", "(index (call (member (name m) Get) (int 1)) (int 0) (int 1))"},
      {"P{A: 1, b: [2]}", "(record P (A (int 1)) (b (array (int 2))))"},
      {"P{}", "(record P)"},
      {"GetEDID(1)", "(call (name GetEDID) (int 1))"},
      {"Display.Color.Curves.Brightness.Red = 10",
       "(assign (member (member (member (member (name Display) Color) Curves) Brightness) Red) "
       "(int 10))"},
      {"c = Display.Color.Curves", "(bind c (member (member (name Display) Color) Curves))"},
      {"Label(2) = \"x\"", "(assign (call (name Label) (int 2)) (string \"x\"))"},
      {"d = new DisplayConfigDetails", "(bind d (new DisplayConfigDetails))"},
      {"new DisplayConfigDetails.Mode", "(member (new DisplayConfigDetails) Mode)"},
      {"x.Set(-5, -0x10, 2.5, -1e3, .5)",
       "(call (member (name x) Set) (int -5) (int -16) (float 2.5) (float -1000) (float 0.5))"},
      {"f(true, FALSE, Null, 'a\\'b', \"\\n\")",
       "(call (name f) true false null (string \"a'b\") (string \"\n\"))"},
      {"[1, 2, 3]", "(array (int 1) (int 2) (int 3))"},
      {"[[1, 2], [3, 4]]", "(array (array (int 1) (int 2)) (array (int 3) (int 4)))"},
      {"[]", "(array)"},
      {"0xFFFFFFFF", "(int 4294967295)"},
      {"-2147483648", "(int -2147483648)"},
      {"-0", "(int 0)"},
      {"MONITOR_ON", "(name MONITOR_ON)"},
      {"a = 1; b = 2;", "(bind a (int 1)) ; (bind b (int 2))"},
      {" ; ", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(Describe(row.text), row.tree) << row.text;
}

TEST(ParserTest, BadStatementsNameTheColumn) {
  struct Row {
    std::string_view text;
    int column;
    std::string_view message;
  };
  // A token missing at the end is placed one past it: "Display." has eight characters and reports
  // column 9. An unterminated string or a number that does not fit points at its first character,
  // a stray character at itself. In the row with the euro sign, the quoted letter counts as one
  // column, giving 5 where bytes would give 6. Field names are compared without case, so A and a
  // clash.
  const Row rows[] = {
      {"Display.", 9, "expected a member name after '.', found the end of the statement"},
      {"Display.(1)", 9, "expected a member name after '.'"},
      {"Display.GetEDID(1, ", 20, "expected a value"},
      {"Display.GetEDID(1 2)", 19, "expected ',' or ')', found 2"},
      {"[1, 2", 6, "expected ',' or ']'"},
      {"1 = 2", 3, "the left side of '=' must be a name or a property"},
      {"[1] = 2", 5, "the left side of '='"},
      {"a = b = c", 7, "expected ';' or the end of the statement, found '='"},
      {"\"open", 1, "unterminated string"},
      {"\"bad \\q\"", 6, "unknown escape '\\q'"},
      {"x # y", 3, "unexpected character '#'"},
      {"0x", 1, "hexadecimal number without digits"},
      {"0x100000000", 1, "integer 0x100000000 does not fit 32 bits"},
      {"-2147483649", 1, "does not fit 32 bits"},
      {"99999999999999999999999", 1, "number too large"},
      {"12abc", 3, "unexpected character 'a' in a number"},
      {"new 5", 5, "expected a class name after 'new'"},
      {"- x", 3, "expected a number after '-'"},
      {"[1](2)", 4, "only a member can be called"},
      {"(new DisplayConfigDetails)", 1, "expected a value, found '('"},
      {"f('a''b')", 6, "expected ',' or ')', found a string"},
      {"Display Color", 9, "expected ';' or the end of the statement, found 'Color'"},
      // The whole character, and columns in characters.
      {"Display.C\xC3\xB6lor", 10, "unexpected character '\xC3\xB6'"},
      {"\"\xC3\xB6\" \xE2\x82\xAC", 5, "unexpected character '\xE2\x82\xAC'"},
      {"1e309", 1, "number out of range for a double"},
      {"l[]", 3, "expected an index"},
      {"P{A 1}", 5, "expected ':' after the field name"},
      {"P{A: 1, a: 2}", 9, "field 'a' is given twice"},
      {"P{A: 1 B: 2}", 8, "expected ',' or '}'"},
      {"[[1], [2, 3]]", 7, "the rows of a two-dimensional array must have the same length"},
  };
  for (const Row& row : rows) {
    std::vector<Statement> statements;
    SyntaxError error;
    EXPECT_FALSE(ParseStatements(row.text, &statements, &error)) << row.text;
    EXPECT_EQ(error.column, row.column) << row.text << ": " << error.message;
    // Matches part of the message, so a row can give just the words that tell its error apart.
    EXPECT_NE(error.message.find(row.message), std::string::npos)
        << row.text << ": got \"" << error.message << "\"";
  }
}

TEST(ParserTest, StatementsKeepTheirSourceText) {
  std::vector<Statement> statements;
  SyntaxError error;
  ASSERT_TRUE(ParseStatements("  c = Display.Color ;Display.GetEDID(1, 0)  ", &statements, &error));
  ASSERT_EQ(statements.size(), 2u);
  // The kept text drops the blanks around the statement and the semicolon.
  EXPECT_EQ(statements[0].source, "c = Display.Color");
  EXPECT_EQ(statements[1].source, "Display.GetEDID(1, 0)");
  // Characters of several bytes before a statement do not shift its text.
  ASSERT_TRUE(ParseStatements("x = \"\u00e9\u00e9\"; Display.Colr", &statements, &error));
  // Still two, although the vector held two before: ParseStatements replaces its contents rather
  // than adding to them.
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].source, "x = \"\u00e9\u00e9\"");
  EXPECT_EQ(statements[1].source, "Display.Colr");
}

// Columns are counted on from the previous token: a long array literal parses
// in time linear in its length (300,000 elements took minutes when each token
// counted its column from the start), and the columns stay right after
// characters of several bytes.
TEST(ParserTest, LongArrayLiteralParsesWithItsColumns) {
  ovra::testing::Watchdog watchdog(std::chrono::seconds(30));
  constexpr std::size_t kElements = 300000;
  std::string text = "x = [\"\u00e9\u00e9\"";
  // Starts at 1 because the string is already the first element. The closing bracket is left off
  // so that each parse below can add its own ending.
  for (std::size_t i = 1; i < kElements; ++i) text += ", 1";
  std::vector<Statement> statements;
  SyntaxError error;
  ASSERT_TRUE(ParseStatements(text + "]", &statements, &error)) << error.message;
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0].value->items.size(), kElements);

  // Each "é" is two bytes and one column.
  ASSERT_FALSE(ParseStatements(text + ", ?]", &statements, &error));
  // The '?' is the third character after text, at byte text.size() + 3; the two accented letters
  // before it take one byte more than their column, hence the 2 taken off.
  EXPECT_EQ(error.column, static_cast<int>(text.size() + 3 - 2));
}

TEST(ParserTest, SyntaxErrorShowsACaretUnderTheColumn) {
  SyntaxError error{9, "expected a member name after '.'"};
  // Both lines are indented by two spaces, so the caret for column 9 follows 2 + 8 = 10 spaces.
  EXPECT_EQ(FormatSyntaxError("Display.(1)", error),
            "column 9: expected a member name after '.'\n"
            "  Display.(1)\n"
            "          ^");
}

}  // namespace
}  // namespace ovra::script
