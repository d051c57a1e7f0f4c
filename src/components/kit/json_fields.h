// Reading one JSON document of a profile or a description: a checker that
// keeps the first problem with its path, line and column, and the typed fields
// of one object, with a check that no unknown key is left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "components/kit/json.h"

namespace ovra::kit {

// Collects the first error; every reader call after it is a no-op.
class Checker {
 public:
  explicit Checker(std::filesystem::path directory = {}) : directory_(std::move(directory)) {}
  // Where files a profile names are looked for (the profile's folder).
  const std::filesystem::path& directory() const { return directory_; }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  bool Fail(const std::string& path, const JsonValue* at, const std::string& message) {
    if (failed()) return false;
    error_ = path.empty() ? std::string("profile") : path;
    if (at) {
      error_ += " (line " + std::to_string(at->position().line) + ", column " +
                std::to_string(at->position().column) + ")";
    }
    error_ += ": " + message;
    return false;
  }

 private:
  std::string error_;
  std::filesystem::path directory_;
};

inline std::string Join(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}
inline std::string Index(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// One JSON object being read: typed getters, and a check that no unknown key is left.
class Fields {
 public:
  Fields(Checker& checker, const JsonValue& object, std::string path)
      : checker_(checker), object_(object), path_(std::move(path)) {
    if (!object.IsObject())
      checker_.Fail(path_, &object,
                    std::string("expected an object, found ") + JsonValue::KindName(object.kind()));
  }

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& key) const { return Join(path_, key); }

  const JsonValue* Get(const std::string& key) {
    used_.insert(key);
    return object_.IsObject() ? object_.Find(key) : nullptr;
  }
  bool Has(const std::string& key) const { return object_.IsObject() && object_.Find(key); }

  // Integers may be written as numbers or as strings in decimal or 0x hex.
  std::optional<std::int64_t> Integer(const std::string& key, std::int64_t min, std::int64_t max,
                                      bool required) {
    const JsonValue* v = Get(key);
    if (!v) {
      if (required) checker_.Fail(PathOf(key), nullptr, "required field is missing" + Where());
      return std::nullopt;
    }
    std::optional<std::int64_t> value;
    if (v->IsNumber()) {
      value = v->AsInteger();
      if (!value) {
        checker_.Fail(PathOf(key), v, "expected an integer");
        return std::nullopt;
      }
    } else if (v->IsString()) {
      value = ParseIntegerText(v->AsString());
      if (!value) {
        checker_.Fail(PathOf(key), v, "expected an integer, found \"" + v->AsString() + "\"");
        return std::nullopt;
      }
    } else {
      checker_.Fail(PathOf(key), v,
                    std::string("expected an integer, found ") + JsonValue::KindName(v->kind()));
      return std::nullopt;
    }
    if (*value < min || *value > max) {
      checker_.Fail(PathOf(key), v,
                    "value " + std::to_string(*value) + " is outside " + std::to_string(min) +
                        ".." + std::to_string(max));
      return std::nullopt;
    }
    return value;
  }

  template <class T>
  void ReadInto(const std::string& key, T& out, std::int64_t min, std::int64_t max) {
    if (auto v = Integer(key, min, max, false)) out = static_cast<T>(*v);
  }
  template <class T>
  std::optional<T> Require(const std::string& key, std::int64_t min, std::int64_t max) {
    if (auto v = Integer(key, min, max, true)) return static_cast<T>(*v);
    return std::nullopt;
  }

  std::optional<bool> Bool(const std::string& key) {
    const JsonValue* v = Get(key);
    if (!v) return std::nullopt;
    if (!v->IsBool()) {
      checker_.Fail(PathOf(key), v, "expected true or false");
      return std::nullopt;
    }
    return v->AsBool();
  }

  std::optional<std::string> String(const std::string& key, bool required) {
    const JsonValue* v = Get(key);
    if (!v) {
      if (required) checker_.Fail(PathOf(key), nullptr, "required field is missing" + Where());
      return std::nullopt;
    }
    if (!v->IsString()) {
      checker_.Fail(PathOf(key), v,
                    std::string("expected a string, found ") + JsonValue::KindName(v->kind()));
      return std::nullopt;
    }
    return v->AsString();
  }

  const JsonValue* Array(const std::string& key, bool required) {
    const JsonValue* v = Get(key);
    if (!v) {
      if (required) checker_.Fail(PathOf(key), nullptr, "required field is missing" + Where());
      return nullptr;
    }
    if (!v->IsArray()) {
      checker_.Fail(PathOf(key), v,
                    std::string("expected an array, found ") + JsonValue::KindName(v->kind()));
      return nullptr;
    }
    return v;
  }

  // Reports the first key that no getter asked for (a misspelt field).
  void Finish() {
    if (checker_.failed() || !object_.IsObject()) return;
    for (const auto& [key, value] : object_.AsObject())
      if (!used_.count(key)) {
        checker_.Fail(PathOf(key), &value, "unknown field");
        return;
      }
  }

  static std::optional<std::int64_t> ParseIntegerText(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
      negative = true;
      i = 1;
    }
    int base = 10;
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return std::nullopt;
      if (value > (std::int64_t{1} << 40)) return std::nullopt;  // far beyond any field
      value = value * base + digit;
    }
    return negative ? -value : value;
  }

 private:
  std::string Where() const {
    if (!object_.IsObject()) return "";
    return " in the object at line " + std::to_string(object_.position().line) + ", column " +
           std::to_string(object_.position().column);
  }

  Checker& checker_;
  const JsonValue& object_;
  std::string path_;
  std::set<std::string> used_;
};

inline constexpr std::int64_t kU32Max = 0xFFFFFFFFll;
inline constexpr std::int64_t kU16Max = 0xFFFF;

}  // namespace ovra::kit
