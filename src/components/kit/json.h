// A small strict JSON reader and writer for machine profiles, the saved driver
// state and the call journal. Every value remembers where it stood in the text,
// so profile checks can name the line and column of a bad field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ovra::kit {

struct JsonPosition {
  int line = 1;
  int column = 1;
};

class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Array = std::vector<JsonValue>;
  // Members in document order; duplicate keys are refused by the reader.
  using Object = std::vector<std::pair<std::string, JsonValue>>;

  JsonValue() = default;
  static JsonValue Null() { return JsonValue(); }
  static JsonValue Bool(bool value);
  static JsonValue Number(double value);
  static JsonValue Integer(std::int64_t value);
  static JsonValue String(std::string value);
  static JsonValue MakeArray(Array items = {});
  static JsonValue MakeObject(Object members = {});

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsBool() const { return kind_ == Kind::kBool; }
  bool IsNumber() const { return kind_ == Kind::kNumber; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool IsObject() const { return kind_ == Kind::kObject; }

  bool AsBool() const { return bool_; }
  double AsDouble() const { return number_; }
  // The exact integer when the number was written without fraction or exponent
  // (or built with Integer) and fits in 64 bits.
  std::optional<std::int64_t> AsInteger() const;
  const std::string& AsString() const { return string_; }
  const Array& AsArray() const { return array_; }
  Array& AsArray() { return array_; }
  const Object& AsObject() const { return object_; }
  Object& AsObject() { return object_; }

  // Object member lookup; nullptr when absent or not an object.
  const JsonValue* Find(std::string_view key) const;
  // Appends a member to an object (the caller keeps keys unique).
  JsonValue& Add(std::string key, JsonValue value);

  JsonPosition position() const { return position_; }
  void set_position(JsonPosition position) { position_ = position; }

  static const char* KindName(Kind kind);

 private:
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  double number_ = 0;
  bool is_integer_ = false;
  std::int64_t integer_ = 0;
  std::string string_;
  Array array_;
  Object object_;
  JsonPosition position_;
};

struct JsonParseResult {
  std::optional<JsonValue> value;
  std::string error;  // "line 3, column 7: expected ':' after an object key"
};

inline constexpr std::size_t kMaxJsonText = 16u << 20;

// Parses one JSON document (RFC 8259, no extensions). Nesting deeper than 64
// levels and texts larger than kMaxJsonText (16 MiB) are refused.
JsonParseResult ParseJson(std::string_view text);

struct JsonFileText {
  std::optional<std::string> text;
  bool missing = false;  // there is no file at the path
  std::string error;     // "is not a regular file", "is larger than 16 MiB", ...
};

// The text of a JSON file a user names. Only a regular file is read, and at
// most kMaxJsonText bytes of it; it is opened without blocking, so a FIFO or a
// device named there never stalls the caller.
JsonFileText ReadJsonFile(const std::filesystem::path& path);

// Compact text of `value` on one line; strings escaped so the result is UTF-8 JSON.
std::string SerializeJson(const JsonValue& value);
// Indented text for files people read (saved state).
std::string SerializeJsonPretty(const JsonValue& value);

}  // namespace ovra::kit
