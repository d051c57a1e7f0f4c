// The strict JSON reader: accepted documents, refused ones with positions.
#include "components/kit/json.h"

#include <gtest/gtest.h>

namespace ovra::sim {
namespace {

TEST(Json, ReadsNestedDocumentsAndKeepsPositions) {
  auto result = kit::ParseJson("{\n  \"a\": [1, -2.5e1, \"x\\u00e9\\ud83d\\ude00\"],\n  \"b\": {\"c\": null, \"d\": true}\n}");
  ASSERT_TRUE(result.value) << result.error;
  const kit::JsonValue& root = *result.value;
  const kit::JsonValue* a = root.Find("a");
  ASSERT_TRUE(a && a->IsArray());
  EXPECT_EQ(a->AsArray()[0].AsInteger(), 1);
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
    auto result = kit::ParseJson(row.text);
    EXPECT_FALSE(result.value) << row.text;
    EXPECT_NE(result.error.find(row.message), std::string::npos) << row.text << " gave: " << result.error;
  }
}

TEST(Json, RefusesDeepNesting) {
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_NE(kit::ParseJson(deep).error.find("nesting too deep"), std::string::npos);
}

TEST(Json, SerializedTextReadsBack) {
  kit::JsonValue v = kit::JsonValue::MakeObject();
  v.Add("name", kit::JsonValue::String("q\"uote\\ \n\x01"));
  v.Add("n", kit::JsonValue::Integer(-4294967296));
  v.Add("list", kit::JsonValue::MakeArray({kit::JsonValue::Bool(false), kit::JsonValue::Null(), kit::JsonValue::Number(0.5)}));
  for (const std::string& text : {kit::SerializeJson(v), kit::SerializeJsonPretty(v)}) {
    auto back = kit::ParseJson(text);
    ASSERT_TRUE(back.value) << back.error;
    EXPECT_EQ(back.value->Find("name")->AsString(), "q\"uote\\ \n\x01");
    EXPECT_EQ(back.value->Find("n")->AsInteger(), -4294967296);
    EXPECT_DOUBLE_EQ(back.value->Find("list")->AsArray()[2].AsDouble(), 0.5);
  }
  EXPECT_EQ(kit::SerializeJson(v).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace ovra::sim
