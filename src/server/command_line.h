// The server's command line: the registration switches, and joining argv back
// into the one string the switch rules work on.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovra {

enum class ServerSwitch {
  kNone,  // serve
  kUnregServer,
  kRegServer,
  kUnregServerPerUser,
  kRegServerPerUser,
};

// A switch is the token right after a '-' or '/', compared case-insensitively
// with the switch names; it matches only when it ends at a space, a tab or the
// end of the string. Tokens are tried left to right and, for each, the names in
// the order UnregServer, RegServer, UnregServerPerUser, RegServerPerUser; the
// first match decides. Any other text, "-Embedding" included, gives kNone.
ServerSwitch ParseServerSwitch(std::string_view command_line);

// The value of a "/Driver:<name>" (or "-Driver:<name>") token, the letter case
// of "Driver" free: the driver component a registration installs. Nothing when
// the line has no such token; the first one counts.
std::optional<std::string> ParseDriverOption(std::string_view command_line);

// The first argument that starts with '-' or '/' and is none of the server's
// switches (the registration switches, "Embedding" and "Automation" that
// activation passes, "Driver:<name>", "help", "h", "?"), without its prefix.
// Nothing when every switch is known: a typo must not start a server.
std::optional<std::string> UnknownServerSwitch(std::string_view command_line);

// "help", "h" or "?" after '-' or '/' (or "--help").
bool AsksForHelp(std::string_view command_line);

// What `ovraSDK --help` and an unknown switch print.
std::string ServerUsage();

// The arguments after the program name joined with single spaces; an argument
// containing a space or a tab is put in double quotes. The program's own path is
// left out, since its '/' characters would be read as switch prefixes.
std::string JoinCommandLine(std::span<const char* const> arguments);

}  // namespace ovra
