// The tokenizer of ovractl statements.
#include "tools/script/lexer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "com/typeinfo.h"

namespace ovra::script {
namespace {

// The cast matters because the cctype functions are undefined for negative arguments, and a UTF-8
// byte from 0x80 up is negative where char is signed.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// A plain range test, so the digits that steer LexNumber are exactly those std::from_chars
// accepts, whatever the C locale says.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

struct Keyword {
  std::string_view name;
  TokenKind kind;
};
// Keywords are matched without regard to case, so True and NULL read as scripts write them.
constexpr Keyword kKeywords[] = {
    {"true", TokenKind::kTrue},
    {"false", TokenKind::kFalse},
    {"null", TokenKind::kNull},
    {"new", TokenKind::kNew},
};

struct Punctuation {
  char c;
  TokenKind kind;
};
// Each entry is one character long, so Next matches without lookahead. A '.' gets here only when
// no digit follows it, because Next tries numbers first.
constexpr Punctuation kPunctuation[] = {
    {'.', TokenKind::kDot},        {',', TokenKind::kComma},       {'=', TokenKind::kEquals},
    {'-', TokenKind::kMinus},      {';', TokenKind::kSemicolon},   {'(', TokenKind::kLeftParen},
    {')', TokenKind::kRightParen}, {'[', TokenKind::kLeftBracket}, {']', TokenKind::kRightBracket},
    {'{', TokenKind::kLeftBrace},  {'}', TokenKind::kRightBrace},  {':', TokenKind::kColon},
};

// A single pass over the text with pos_ as the cursor. Run skips white space and calls Next, which
// picks a Lex function by the first character. Each of them starts with pos_ on that character,
// appends one token and leaves pos_ just past it, or returns false through Fail, which ends the
// run. The text is held as a view and must outlive the run.
class Lexer {
 public:
  Lexer(std::string_view text, std::vector<Token>* tokens, SyntaxError* error)
      : text_(text), tokens_(tokens), error_(error) {}

  // After a failure the vector still holds the tokens before the error but no kEnd, so a caller
  // must not walk it.
  bool Run() {
    tokens_->clear();
    // A token takes two characters or more but for punctuation: no regrowing
    // for a statement of names and dots.
    tokens_->reserve(text_.size() / 2 + 2);
    while (true) {
      while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      if (pos_ >= text_.size()) break;
      if (!Next()) return false;
    }
    // The closing token sits one past the last character, trailing spaces included: for "a b " it
    // has offset 4 and column 5. An error about a missing token can thus point behind the
    // statement.
    Token end;
    end.kind = TokenKind::kEnd;
    end.column = Column(text_.size());
    end.offset = text_.size();
    tokens_->push_back(end);
    return true;
  }

 private:
  // Columns count characters, not bytes, so the caret under a statement with
  // UTF-8 in it stands where the terminal shows the character. Tokens are
  // asked for in text order, so the count goes on from the last one asked:
  // a long statement costs no more per token than a short one.
  int Column(std::size_t at) {
    at = std::min(at, text_.size());
    // A position before the last one asked restarts the count at the first byte, so the result is
    // right in any order and merely slower.
    if (at < counted_to_) {
      counted_to_ = 0;
      counted_column_ = 1;
    }
    for (; counted_to_ < at; ++counted_to_) {
      // UTF-8 continuation bytes have the form 10xxxxxx and add no column. In "é=" the bytes are
      // C3 A9 3D: C3 raises the column to 2, A9 leaves it, so '=' at byte 2 is in column 2.
      if ((static_cast<unsigned char>(text_[counted_to_]) & 0xC0) != 0x80) ++counted_column_;
    }
    return counted_column_;
  }

  // The whole UTF-8 character that starts at `at` (a stray byte on its own).
  std::string CharacterAt(std::size_t at) const {
    std::size_t end = at + 1;
    // Bytes from 0xC0 up lead a multi-byte character. At most three continuation bytes are taken
    // after one, which keeps malformed text from filling the message.
    if (static_cast<unsigned char>(text_[at]) >= 0xC0) {
      while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80 &&
             end - at < 4) {
        ++end;
      }
    }
    return std::string(text_.substr(at, end - at));
  }

  // Returns false so that a caller can report and leave in one return statement. The column comes
  // from the byte offset given, which need not be pos_.
  bool Fail(std::size_t at, std::string message) {
    error_->column = Column(at);
    error_->message = std::move(message);
    return false;
  }

  // Needs pos_ inside the text, which Run checks. A '-' becomes a token of its own, so numbers
  // carry no sign here and the largest integer is the full unsigned 64-bit range.
  bool Next() {
    const char c = text_[pos_];
    if (IsNameStart(c)) return LexName();
    // This comes before the punctuation so that ".5" is one number, while the point in "a.b" is a
    // kDot.
    if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
      return LexNumber();
    }
    if (c == '"' || c == '\'') return LexString();
    for (const Punctuation& p : kPunctuation) {
      if (p.c == c) {
        Token token;
        token.kind = p.kind;
        token.text = std::string(1, c);
        token.column = Column(pos_);
        token.offset = pos_;
        tokens_->push_back(std::move(token));
        ++pos_;
        return true;
      }
    }
    return Fail(pos_, "unexpected character '" + CharacterAt(pos_) + "'");
  }

  bool LexName() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    Token token;
    token.kind = TokenKind::kName;
    token.text = std::string(text_.substr(start, pos_ - start));
    token.column = Column(start);
    token.offset = start;
    // Only the kind changes for a keyword; the text keeps the spelling as written, so "True" gives
    // kTrue with the text "True".
    for (const Keyword& k : kKeywords) {
      if (NamesEqual(k.name, token.text)) token.kind = k.kind;
    }
    tokens_->push_back(std::move(token));
    return true;
  }

  bool LexNumber() {
    const std::size_t start = pos_;
    Token token;
    token.column = Column(start);
    token.offset = start;
    // std::from_chars takes no 0x prefix even in base 16, so parsing starts behind it: "0x1F" is
    // read from "1F" and gives 31.
    if (text_[pos_] == '0' && pos_ + 1 < text_.size() &&
        (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      pos_ += 2;
      const std::size_t digits = pos_;
      while (pos_ < text_.size() && IsHexDigit(text_[pos_])) ++pos_;
      if (pos_ == digits) return Fail(start, "hexadecimal number without digits");
      auto [end, ec] =
          std::from_chars(text_.data() + digits, text_.data() + pos_, token.integer, 16);
      if (ec != std::errc()) return Fail(start, "number too large");
      (void)end;
      token.kind = TokenKind::kInteger;
    } else {
      // Decides between token.integer and token.real: a point or a complete exponent makes a
      // float, so "1." and "1e3" are floats and "1000" is an integer.
      bool is_float = false;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '.') {
        // "1.Foo" is not a number followed by a member: only digits may follow the point.
        is_float = true;
        ++pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      }
      if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        // Looks ahead without moving pos_ until a digit is certain. In "2e+" pos_ stays on the
        // 'e', and the check behind the number then rejects it at that column.
        std::size_t exponent = pos_ + 1;
        if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-'))
          ++exponent;
        if (exponent < text_.size() && IsDigit(text_[exponent])) {
          is_float = true;
          pos_ = exponent;
          while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        }
      }
      const char* first = text_.data() + start;
      const char* last = text_.data() + pos_;
      if (is_float) {
        auto [end, ec] = std::from_chars(first, last, token.real);
        // Reported apart from a malformed number, since text such as "1e400" is well formed but
        // has no finite double.
        if (ec == std::errc::result_out_of_range) {
          return Fail(start, "number out of range for a double");
        }
        if (ec != std::errc() || end != last) return Fail(start, "malformed number");
        token.kind = TokenKind::kFloat;
      } else {
        auto [end, ec] = std::from_chars(first, last, token.integer, 10);
        if (ec != std::errc()) return Fail(start, "number too large");
        (void)end;
        token.kind = TokenKind::kInteger;
      }
    }
    // A number must not run into a name: "12ab" fails at the 'a' instead of giving the tokens 12
    // and ab.
    if (pos_ < text_.size() && IsNameChar(text_[pos_])) {
      return Fail(pos_, "unexpected character '" + CharacterAt(pos_) + "' in a number");
    }
    token.text = std::string(text_.substr(start, pos_ - start));
    tokens_->push_back(std::move(token));
    return true;
  }

  // Either quote may open a string and the same one must close it, so the other kind can stand
  // inside unescaped, as in "it's".
  bool LexString() {
    const std::size_t start = pos_;
    const char quote = text_[pos_++];
    std::string content;
    while (true) {
      // Points at the opening quote, since the end of the text would not show which string was
      // left open.
      if (pos_ >= text_.size()) return Fail(start, "unterminated string");
      char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        break;
      }
      if (c == '\\') {
        // A backslash as the last byte has no character to escape; testing this first keeps the
        // read of the next byte inside the text.
        if (pos_ + 1 >= text_.size()) return Fail(start, "unterminated string");
        char e = text_[pos_ + 1];
        switch (e) {
          case '\\':
            content += '\\';
            break;
          case '"':
            content += '"';
            break;
          case '\'':
            content += '\'';
            break;
          case 'n':
            content += '\n';
            break;
          case 't':
            content += '\t';
            break;
          case 'r':
            content += '\r';
            break;
          case '0':
            // Appends one NUL character, so a string's content can hold NULs and its length must
            // come from size().
            content += '\0';
            break;
          default:
            return Fail(pos_, std::string("unknown escape '\\") + e + "'");
        }
        // Steps over both characters at once, so an escaped quote is not seen by the closing test
        // and "\\" does not escape what follows it.
        pos_ += 2;
        continue;
      }
      // Other bytes are copied unchanged, which carries UTF-8 and line breaks through as they are.
      content += c;
      ++pos_;
    }
    Token token;
    token.kind = TokenKind::kString;
    token.text = std::move(content);
    token.column = Column(start);
    token.offset = start;
    tokens_->push_back(std::move(token));
    return true;
  }

  std::string_view text_;
  std::vector<Token>* tokens_;
  SyntaxError* error_;
  std::size_t pos_ = 0;
  std::size_t counted_to_ = 0;  // Column: the characters before this byte are counted
  int counted_column_ = 1;
};

}  // namespace

bool Tokenize(std::string_view text, std::vector<Token>* tokens, SyntaxError* error) {
  return Lexer(text, tokens, error).Run();
}

// The views refer to string literals and stay valid. Integers and floats share one wording because
// the difference does not matter in a syntax message.
std::string_view TokenKindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::kName:
      return "a name";
    case TokenKind::kInteger:
      return "a number";
    case TokenKind::kFloat:
      return "a number";
    case TokenKind::kString:
      return "a string";
    case TokenKind::kTrue:
      return "'true'";
    case TokenKind::kFalse:
      return "'false'";
    case TokenKind::kNull:
      return "'null'";
    case TokenKind::kNew:
      return "'new'";
    case TokenKind::kDot:
      return "'.'";
    case TokenKind::kComma:
      return "','";
    case TokenKind::kEquals:
      return "'='";
    case TokenKind::kMinus:
      return "'-'";
    case TokenKind::kSemicolon:
      return "';'";
    case TokenKind::kLeftParen:
      return "'('";
    case TokenKind::kRightParen:
      return "')'";
    case TokenKind::kLeftBracket:
      return "'['";
    case TokenKind::kRightBracket:
      return "']'";
    case TokenKind::kLeftBrace:
      return "'{'";
    case TokenKind::kRightBrace:
      return "'}'";
    case TokenKind::kColon:
      return "':'";
    case TokenKind::kEnd:
      return "the end of the statement";
  }
  // Reached only by a value outside the enumeration, since the switch covers each enumerator.
  return "?";
}

}  // namespace ovra::script
