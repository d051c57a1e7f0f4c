// Strict JSON reader and writer; see json.h.
#include "components/kit/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

namespace ovra::kit {

JsonValue JsonValue::Bool(bool value) {
  JsonValue v;
  v.kind_ = Kind::kBool;
  v.bool_ = value;
  return v;
}

JsonValue JsonValue::Number(double value) {
  JsonValue v;
  v.kind_ = Kind::kNumber;
  v.number_ = value;
  return v;
}

JsonValue JsonValue::Integer(std::int64_t value) {
  JsonValue v;
  v.kind_ = Kind::kNumber;
  v.number_ = static_cast<double>(value);
  v.is_integer_ = true;
  v.integer_ = value;
  return v;
}

JsonValue JsonValue::String(std::string value) {
  JsonValue v;
  v.kind_ = Kind::kString;
  v.string_ = std::move(value);
  return v;
}

JsonValue JsonValue::MakeArray(Array items) {
  JsonValue v;
  v.kind_ = Kind::kArray;
  v.array_ = std::move(items);
  return v;
}

JsonValue JsonValue::MakeObject(Object members) {
  JsonValue v;
  v.kind_ = Kind::kObject;
  v.object_ = std::move(members);
  return v;
}

std::optional<std::int64_t> JsonValue::AsInteger() const {
  if (kind_ != Kind::kNumber || !is_integer_) return std::nullopt;
  return integer_;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  for (const auto& [name, value] : object_)
    if (name == key) return &value;
  return nullptr;
}

JsonValue& JsonValue::Add(std::string key, JsonValue value) {
  object_.emplace_back(std::move(key), std::move(value));
  return object_.back().second;
}

const char* JsonValue::KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "a boolean";
    case Kind::kNumber:
      return "a number";
    case Kind::kString:
      return "a string";
    case Kind::kArray:
      return "an array";
    case Kind::kObject:
      return "an object";
  }
  return "a value";
}

namespace {

constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  JsonParseResult Run() {
    JsonParseResult result;
    SkipSpace();
    JsonValue value;
    if (!ReadValue(value, 0)) {
      result.error = error_;
      return result;
    }
    SkipSpace();
    if (pos_ != text_.size()) {
      Fail("unexpected text after the document");
      result.error = error_;
      return result;
    }
    result.value = std::move(value);
    return result;
  }

 private:
  JsonPosition Here() const { return {line_, column_}; }

  bool Fail(const std::string& message) {
    if (error_.empty())
      error_ =
          "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + message;
    return false;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void Advance() {
    if (AtEnd()) return;
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void SkipSpace() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        Advance();
      else
        break;
    }
  }

  bool Expect(char c, const char* what) {
    if (Peek() != c) return Fail(std::string("expected ") + what);
    Advance();
    return true;
  }

  bool ReadLiteral(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return Fail("unknown literal; expected a value");
    for (std::size_t i = 0; i < word.size(); ++i) Advance();
    return true;
  }

  bool ReadValue(JsonValue& out, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    const JsonPosition at = Here();
    bool ok = false;
    switch (Peek()) {
      case '{':
        ok = ReadObject(out, depth);
        break;
      case '[':
        ok = ReadArray(out, depth);
        break;
      case '"': {
        std::string s;
        ok = ReadString(s);
        if (ok) out = JsonValue::String(std::move(s));
        break;
      }
      case 't':
        ok = ReadLiteral("true");
        if (ok) out = JsonValue::Bool(true);
        break;
      case 'f':
        ok = ReadLiteral("false");
        if (ok) out = JsonValue::Bool(false);
        break;
      case 'n':
        ok = ReadLiteral("null");
        if (ok) out = JsonValue::Null();
        break;
      case '\0':
        if (AtEnd()) return Fail("unexpected end of text; expected a value");
        return Fail("unexpected character; expected a value");
      default:
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
          ok = ReadNumber(out);
        } else {
          return Fail(std::string("unexpected character '") + Peek() + "'; expected a value");
        }
    }
    if (ok) out.set_position(at);
    return ok;
  }

  bool ReadObject(JsonValue& out, int depth) {
    Advance();  // '{'
    JsonValue object = JsonValue::MakeObject();
    SkipSpace();
    if (Peek() == '}') {
      Advance();
      out = std::move(object);
      return true;
    }
    // The keys seen so far, so a duplicate is found in constant time however large the object.
    std::unordered_set<std::string> keys;
    while (true) {
      SkipSpace();
      if (Peek() != '"') return Fail("expected a string key");
      std::string key;
      if (!ReadString(key)) return false;
      if (!keys.insert(key).second) return Fail("duplicate key \"" + key + "\"");
      SkipSpace();
      if (!Expect(':', "':' after an object key")) return false;
      SkipSpace();
      JsonValue value;
      if (!ReadValue(value, depth + 1)) return false;
      object.Add(std::move(key), std::move(value));
      SkipSpace();
      if (Peek() == ',') {
        Advance();
        continue;
      }
      if (!Expect('}', "',' or '}' in an object")) return false;
      break;
    }
    out = std::move(object);
    return true;
  }

  bool ReadArray(JsonValue& out, int depth) {
    Advance();  // '['
    JsonValue array = JsonValue::MakeArray();
    SkipSpace();
    if (Peek() == ']') {
      Advance();
      out = std::move(array);
      return true;
    }
    while (true) {
      SkipSpace();
      JsonValue value;
      if (!ReadValue(value, depth + 1)) return false;
      array.AsArray().push_back(std::move(value));
      SkipSpace();
      if (Peek() == ',') {
        Advance();
        continue;
      }
      if (!Expect(']', "',' or ']' in an array")) return false;
      break;
    }
    out = std::move(array);
    return true;
  }

  bool ReadHex4(unsigned& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        return Fail("expected four hexadecimal digits after \\u");
      value = value * 16 + digit;
      Advance();
    }
    return true;
  }

  static void AppendUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  bool ReadString(std::string& out) {
    Advance();  // opening quote
    while (true) {
      if (AtEnd()) return Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        Advance();
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        Advance();
        continue;
      }
      Advance();
      const char e = Peek();
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          Advance();
          unsigned cp;
          if (!ReadHex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (Peek() != '\\') return Fail("unpaired surrogate in \\u escape");
            Advance();
            if (Peek() != 'u') return Fail("unpaired surrogate in \\u escape");
            Advance();
            unsigned low;
            if (!ReadHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("unpaired surrogate in \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("unpaired surrogate in \\u escape");
          }
          AppendUtf8(out, cp);
          continue;  // ReadHex4 already advanced
        }
        default:
          return Fail("unknown escape in a string");
      }
      Advance();
    }
  }

  bool ReadNumber(JsonValue& out) {
    const std::size_t start = pos_;
    bool integral = true;
    if (Peek() == '-') Advance();
    if (Peek() == '0') {
      Advance();
      if (Peek() >= '0' && Peek() <= '9') return Fail("leading zeros are not allowed in numbers");
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') Advance();
    } else {
      return Fail("expected a digit");
    }
    if (Peek() == '.') {
      integral = false;
      Advance();
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("expected a digit after '.'");
      while (Peek() >= '0' && Peek() <= '9') Advance();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      integral = false;
      Advance();
      if (Peek() == '+' || Peek() == '-') Advance();
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("expected a digit in the exponent");
      while (Peek() >= '0' && Peek() <= '9') Advance();
    }
    const std::string token(text_.substr(start, pos_ - start));
    if (integral) {
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(token.c_str(), &end, 10);
      if (errno == 0 && end && *end == '\0') {
        out = JsonValue::Integer(v);
        return true;
      }
    }
    const double d = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(d)) return Fail("number out of range");
    out = JsonValue::Number(d);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  std::string error_;
};

void WriteString(std::string& out, const std::string& s) {
  out.push_back('"');
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void Write(std::string& out, const JsonValue& v, int indent, int level) {
  const auto newline = [&](int lvl) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * lvl), ' ');
  };
  switch (v.kind()) {
    case JsonValue::Kind::kNull:
      out += "null";
      break;
    case JsonValue::Kind::kBool:
      out += v.AsBool() ? "true" : "false";
      break;
    case JsonValue::Kind::kNumber:
      if (auto i = v.AsInteger()) {
        out += std::to_string(*i);
      } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v.AsDouble());
        out += buf;
      }
      break;
    case JsonValue::Kind::kString:
      WriteString(out, v.AsString());
      break;
    case JsonValue::Kind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v.AsArray()) {
        if (!first) out.push_back(',');
        first = false;
        newline(level + 1);
        Write(out, item, indent, level + 1);
      }
      if (!v.AsArray().empty()) newline(level);
      out.push_back(']');
      break;
    }
    case JsonValue::Kind::kObject: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : v.AsObject()) {
        if (!first) out.push_back(',');
        first = false;
        newline(level + 1);
        WriteString(out, key);
        out += indent < 0 ? ":" : ": ";
        Write(out, item, indent, level + 1);
      }
      if (!v.AsObject().empty()) newline(level);
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

JsonParseResult ParseJson(std::string_view text) {
  if (text.size() > kMaxJsonText)
    return {std::nullopt, "line 1, column 1: text larger than 16 MiB"};
  return Reader(text).Run();
}

JsonFileText ReadJsonFile(const std::filesystem::path& path) {
  JsonFileText result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    result.error = std::strerror(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    result.error = "is a directory, not a file";
  } else if (!S_ISREG(info.st_mode)) {
    result.error = "is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxJsonText) {
    result.error = "is larger than 16 MiB";
  } else {
    // One byte more than the limit tells a file that grew meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      if (got == text.size()) {
        if (text.size() > kMaxJsonText) break;
        text.resize(std::min(text.size() * 2, kMaxJsonText + 1));
      }
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (result.error.empty()) {
      if (got > kMaxJsonText) {
        result.error = "is larger than 16 MiB";
      } else {
        text.resize(got);
        result.text = std::move(text);
      }
    }
  }
  ::close(fd);
  return result;
}

std::string SerializeJson(const JsonValue& value) {
  std::string out;
  Write(out, value, -1, 0);
  return out;
}

std::string SerializeJsonPretty(const JsonValue& value) {
  std::string out;
  Write(out, value, 2, 0);
  out.push_back('\n');
  return out;
}

}  // namespace ovra::kit
