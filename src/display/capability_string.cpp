// The capability string reader; see capability_string.h.
#include "display/capability_string.h"

#include <string>

namespace ovra {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsParenthesis(char c) { return c == '(' || c == ')'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "name", " name" or "name " in any letter case.
bool IsToken(std::string_view token, std::string_view name) {
  if (EqualsIgnoringCase(token, name)) return true;
  if (token.size() != name.size() + 1) return false;
  if (token.front() == ' ' && EqualsIgnoringCase(token.substr(1), name)) return true;
  return token.back() == ' ' && EqualsIgnoringCase(token.substr(0, name.size()), name);
}

std::optional<BYTE> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<BYTE>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 'A' + 10);
  return std::nullopt;
}

// The code at `p`: with the character after it, or alone when a blank, a
// parenthesis or the end follows; none when a character read is not a
// hexadecimal digit. Moves `p` past what it read.
std::optional<BYTE> ReadPair(std::string_view text, std::size_t& p) {
  const std::optional<BYTE> high = HexDigit(text[p]);
  if (p + 1 >= text.size() || IsParenthesis(text[p + 1]) || IsBlank(text[p + 1])) {
    p += 1;
    return high;
  }
  const std::optional<BYTE> low = HexDigit(text[p + 1]);
  p += 2;
  if (!high || !low) return std::nullopt;
  return static_cast<BYTE>(*high << 4 | *low);
}

// The codes of "cmds(", from `p` up to the next ")".
void ReadCommands(std::string_view text, std::size_t p, CapabilityLists& lists) {
  while (p < text.size() && text[p] != ')') {
    if (IsBlank(text[p]) || text[p] == '(') {
      ++p;
      continue;
    }
    if (const std::optional<BYTE> code = ReadPair(text, p)) lists.commands.push_back(*code);
  }
}

// The codes of "vcp(", from `p` to the parenthesis that closes the list: codes
// at depth 1, the values of `value_code` at depth 2; deeper levels only count.
void ReadVcpCodes(std::string_view text, std::size_t p, std::optional<BYTE> value_code,
                  CapabilityLists& lists) {
  int depth = 1;
  std::optional<BYTE> current;
  while (p < text.size() && depth > 0) {
    const char c = text[p];
    if (c == '(') {
      ++depth;
      ++p;
    } else if (c == ')') {
      --depth;
      ++p;
    } else if (IsBlank(c)) {
      ++p;
    } else if (depth == 1) {
      // A code that is no code owns no values.
      current = ReadPair(text, p);
      if (current) lists.vcp_codes.push_back(*current);
    } else if (depth == 2 && value_code && current == value_code) {
      const std::optional<BYTE> value = ReadPair(text, p);
      if (value && lists.values.size() < kCapabilityValueLimit) lists.values.push_back(*value);
    } else {
      ++p;
    }
  }
}

}  // namespace

CapabilityLists ParseCapabilityString(std::string_view text, std::optional<BYTE> value_code) {
  CapabilityLists lists;
  std::string token;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsParenthesis(c)) {
      token.push_back(c);
      if (token.size() >= kCapabilityTokenLimit) break;
      continue;
    }
    if (IsToken(token, "cmds"))
      ReadCommands(text, i + 1, lists);
    else if (IsToken(token, "vcp"))
      ReadVcpCodes(text, i + 1, value_code, lists);
    token.clear();
  }
  return lists;
}

bool HasVcpList(std::string_view text) {
  // "vcp(" or "vcp (": the reader takes a list named with a blank after it.
  for (std::string_view form : {"vcp(", "vcp ("}) {
    for (std::size_t i = 0; i + form.size() <= text.size(); ++i)
      if (EqualsIgnoringCase(text.substr(i, form.size()), form)) return true;
  }
  return false;
}

}  // namespace ovra
