// Tokens of ovractl statements: names, numbers, strings, punctuation and the
// keywords true, false, null and new. Columns are 1-based, counted in bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::script {

enum class TokenKind {
  kName,
  kInteger,
  kFloat,
  kString,
  kTrue,
  kFalse,
  kNull,
  kNew,
  kDot,
  kComma,
  kEquals,
  kMinus,
  kSemicolon,
  kLeftParen,
  kRightParen,
  kLeftBracket,
  kRightBracket,
  kLeftBrace,
  kRightBrace,
  kColon,
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;           // the name, or the string's decoded content
  std::uint64_t integer = 0;  // kInteger
  double real = 0;            // kFloat
  int column = 1;
  std::size_t offset = 0;  // in bytes, where the token starts
};

struct SyntaxError {
  int column = 0;
  std::string message;
};

// Splits text into tokens ending with one kEnd token. False, with *error set,
// on a character that starts no token, an unterminated string, a bad escape or
// a number that does not fit 64 bits.
bool Tokenize(std::string_view text, std::vector<Token>* tokens, SyntaxError* error);

std::string_view TokenKindName(TokenKind kind);

}  // namespace ovra::script
