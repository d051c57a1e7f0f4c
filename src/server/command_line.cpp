// Switch recognition on the joined command line.
#include "server/command_line.h"

#include <array>
#include <utility>
#include <vector>

#include "com/typeinfo.h"

namespace ovra {
namespace {

// Finds options by scanning the joined command line for '-' or '/' and comparing the text right
// after it without regard to ASCII case. There is no splitting into words first, so a prefix
// character counts wherever it stands.
constexpr std::array<std::pair<std::string_view, ServerSwitch>, 4> kSwitches = {{
    {"UnregServer", ServerSwitch::kUnregServer},
    {"RegServer", ServerSwitch::kRegServer},
    {"UnregServerPerUser", ServerSwitch::kUnregServerPerUser},
    {"RegServerPerUser", ServerSwitch::kRegServerPerUser},
}};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTerminator(char c) { return c == ' ' || c == '\t'; }

// True when `text` starts with `name` (any letter case) and the name is
// followed by a terminator or the end.
bool TokenIs(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (FoldAscii(text[i]) != FoldAscii(name[i])) return false;
  }
  // The end check keeps "RegServer" from matching "RegServerPerUser": the character at index 9 is
  // 'P', so the search goes on to the longer name.
  return text.size() == name.size() || IsTerminator(text[name.size()]);
}

}  // namespace

ServerSwitch ParseServerSwitch(std::string_view command_line) {
  for (std::size_t i = 0; i < command_line.size(); ++i) {
    if (command_line[i] != '-' && command_line[i] != '/') continue;
    std::string_view token = command_line.substr(i + 1);
    for (const auto& [name, value] : kSwitches) {
      if (TokenIs(token, name)) return value;
    }
  }
  return ServerSwitch::kNone;
}

std::optional<std::string> ParseDriverOption(std::string_view command_line) {
  constexpr std::string_view kName = "Driver:";
  // Written as i + 1 < size so that an empty line does not underflow; a prefix in last place has
  // no token.
  for (std::size_t i = 0; i + 1 < command_line.size(); ++i) {
    if (command_line[i] != '-' && command_line[i] != '/') continue;
    std::string_view token = command_line.substr(i + 1);
    if (!NamesEqual(token.substr(0, kName.size()), kName)) continue;
    token.remove_prefix(kName.size());
    std::size_t end = 0;
    while (end < token.size() && !IsTerminator(token[end])) ++end;
    // "/Driver:linux /RegServer" gives "linux". "/Driver:" alone gives an empty string, not
    // nullopt, so a caller's default does not apply.
    return std::string(token.substr(0, end));
  }
  return std::nullopt;
}

namespace {

// Each argument's switch: the text after its '-' (or "--") or '/', up to a blank.
std::vector<std::string_view> SwitchTokens(std::string_view command_line) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < command_line.size(); ++i) {
    const bool starts_argument = i == 0 || IsTerminator(command_line[i - 1]);
    if (!starts_argument || (command_line[i] != '-' && command_line[i] != '/')) continue;
    std::size_t start = i + 1;
    if (command_line[i] == '-' && start < command_line.size() && command_line[start] == '-')
      ++start;
    std::size_t end = start;
    while (end < command_line.size() && !IsTerminator(command_line[end])) ++end;
    tokens.push_back(command_line.substr(start, end - start));
    i = end;
  }
  return tokens;
}

bool IsHelp(std::string_view token) {
  return TokenIs(token, "help") || token == "h" || token == "?";
}

}  // namespace

std::optional<std::string> UnknownServerSwitch(std::string_view command_line) {
  for (std::string_view token : SwitchTokens(command_line)) {
    bool known = IsHelp(token) || TokenIs(token, "Embedding") || TokenIs(token, "Automation") ||
                 NamesEqual(token.substr(0, 7), "Driver:");
    for (const auto& [name, value] : kSwitches) known = known || TokenIs(token, name);
    if (!known) return std::string(token);
  }
  return std::nullopt;
}

bool AsksForHelp(std::string_view command_line) {
  for (std::string_view token : SwitchTokens(command_line)) {
    if (IsHelp(token)) return true;
  }
  return false;
}

std::string ServerUsage() {
  return "usage: ovraSDK /RegServerPerUser [/Driver:simulated|linux]   register for this user\n"
         "       ovraSDK /UnregServerPerUser                          remove that registration\n"
         "       ovraSDK /RegServer | /UnregServer                    the same for every user\n"
         "       ovraSDK -Embedding                                   serve (clients start it so)\n"
         "\n"
         "The first client call starts the server through its registration; it serves\n"
         "until 'ovractl shutdown'. Switches may start with '/' or '-', in any letter case.\n";
}

std::string JoinCommandLine(std::span<const char* const> arguments) {
  std::string line;
  for (const char* argument : arguments) {
    if (argument == nullptr) continue;
    std::string_view text(argument);
    // Testing the line rather than the index means skipped null arguments leave no leading space.
    if (!line.empty()) line += ' ';
    if (text.find_first_of(" \t") != std::string_view::npos) {
      line += '"';
      line += text;
      line += '"';
    } else {
      line += text;
    }
  }
  return line;
}

}  // namespace ovra
