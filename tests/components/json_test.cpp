// The strict JSON reader: accepted documents, refused ones with positions.
#include "components/kit/json.h"

#include <gtest/gtest.h>

namespace ovra::kit {
namespace {

TEST(Json, ReadsNestedDocumentsAndKeepsPositions) {
  auto result = ParseJson(
      "{\n  \"a\": [1, -2.5e1, \"x\\u00e9\\ud83d\\ude00\"],\n  \"b\": {\"c\": null, \"d\": "
      "true}\n}");
  ASSERT_TRUE(result.value) << result.error;
  const JsonValue& root = *result.value;
  const JsonValue* a = root.Find("a");
  ASSERT_TRUE(a && a->IsArray());
  EXPECT_EQ(a->AsArray()[0].AsInteger(), 1);
  // -2.5e1 equals the whole number -25, yet a number written with a fraction or exponent gives no
  // integer and is read through AsDouble.
  EXPECT_FALSE(a->AsArray()[1].AsInteger());
  EXPECT_DOUBLE_EQ(a->AsArray()[1].AsDouble(), -25.0);
  EXPECT_EQ(a->AsArray()[2].AsString(), "x\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(a->position().line, 2);
  EXPECT_EQ(a->position().column, 8);
  EXPECT_TRUE(root.Find("b")->Find("d")->AsBool());
}

TEST(Json, RefusesMalformedTextWithItsPosition) {
  struct Row {
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"", "line 1, column 1: unexpected end of text"},
      {"{\"a\": 1,}", "line 1, column 9: expected a string key"},
      {"{\"a\" 1}", "line 1, column 6: expected ':'"},
      {"[1 2]", "line 1, column 4: expected ',' or ']'"},
      {"{\"a\": 1, \"a\": 2}", "duplicate key \"a\""},
      {"01", "leading zeros"},
      {"\"abc", "unterminated string"},
      {"\"a\tb\"", "control character"},
      {"\"\\q\"", "unknown escape"},
      {"\"\\ud800\"", "unpaired surrogate"},
      {"tru", "unknown literal"},
      {"1 2", "unexpected text after the document"},
      {"{\n\n  \"a\": @}", "line 3, column 8"},
      {"1e999", "number out of range"},
  };
  for (const auto& row : rows) {
    auto result = ParseJson(row.text);
    EXPECT_FALSE(result.value) << row.text;
    // The message is searched for as a substring, so a row may give the full text with its
    // position or just the telling words.
    EXPECT_NE(result.error.find(row.message), std::string::npos)
        << row.text << " gave: " << result.error;
  }
}

// An object as large as a damaged state file can hold: each key is checked
// against all before it, so the one repeated farthest apart is still found.
TEST(Json, FindsADuplicateKeyInALargeObject) {
  constexpr int kKeys = 150000;
  std::string text = "{";
  text.reserve(kKeys * 16);
  for (int i = 0; i < kKeys; ++i) {
    const std::string number = std::to_string(i);
    text.append("\"key").append(number).append("\":").append(number).append(",");
  }
  // The loop leaves a comma behind, so this last pair closes the object properly and the repeated
  // key is its sole mistake.
  text.append("\"key0\":0}");
  auto parsed = ParseJson(text);
  EXPECT_FALSE(parsed.value);
  EXPECT_NE(parsed.error.find("duplicate key \"key0\""), std::string::npos) << parsed.error;
}

TEST(Json, RefusesDeepNesting) {
  // The brackets balance, which leaves depth as the one ground for refusal.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_NE(ParseJson(deep).error.find("nesting too deep"), std::string::npos);
}

TEST(Json, SerializedTextReadsBack) {
  JsonValue v = JsonValue::MakeObject();
  v.Add("name", JsonValue::String("q\"uote\\ \n\x01"));
  // This is -2^32, too large for 32 bits, so an integer narrowed on the way out or back would
  // show.
  v.Add("n", JsonValue::Integer(-4294967296));
  v.Add("list",
        JsonValue::MakeArray({JsonValue::Bool(false), JsonValue::Null(), JsonValue::Number(0.5)}));
  for (const std::string& text : {SerializeJson(v), SerializeJsonPretty(v)}) {
    auto back = ParseJson(text);
    ASSERT_TRUE(back.value) << back.error;
    EXPECT_EQ(back.value->Find("name")->AsString(), "q\"uote\\ \n\x01");
    EXPECT_EQ(back.value->Find("n")->AsInteger(), -4294967296);
    EXPECT_DOUBLE_EQ(back.value->Find("list")->AsArray()[2].AsDouble(), 0.5);
  }
  // The name holds a newline, so this checks both that the compact form has no layout breaks and
  // that the newline was escaped.
  EXPECT_EQ(SerializeJson(v).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace ovra::kit
