// The verbs of ovractl: the server commands (members, displays, status,
// shutdown, notify) and the task verbs (modes, layout, caps, getvcp, setvcp,
// gamma, brightness, enums, show). A task verb runs the statements a script
// would run for the job, through the same session.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/script/command_context.h"

namespace ovra::script {

// A verb's own options and operands, in the order given.
struct VerbArgs {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::vector<std::string>>> options;

  // The values of the last use of `name`, or null when it was not given.
  const std::vector<std::string>* Last(std::string_view name) const;
};

struct VerbOption {
  std::string_view name;  // "--primary"
  int values;             // how many arguments follow it
};

struct Verb {
  std::string_view name;
  std::string_view synopsis;  // "modes [ID]"
  std::string_view help;      // what --help prints after the synopsis
  std::vector<VerbOption> options;
  int (*run)(CommandContext& context, const VerbArgs& args);
  // Checks after a run that talked to the server (the machine profile warning).
  bool checks_profile = true;
};

const std::vector<Verb>& Verbs();
const Verb* FindVerb(std::string_view name);

// The verbs' own implementations, by file.
int MembersVerb(CommandContext& context, const VerbArgs& args);
int DisplaysVerb(CommandContext& context, const VerbArgs& args);
int StatusVerb(CommandContext& context, const VerbArgs& args);
int ShutdownVerb(CommandContext& context, const VerbArgs& args);
int NotifyVerb(CommandContext& context, const VerbArgs& args);
int ModesVerb(CommandContext& context, const VerbArgs& args);       // display_verbs.cpp
int LayoutVerb(CommandContext& context, const VerbArgs& args);      // display_verbs.cpp
int CapsVerb(CommandContext& context, const VerbArgs& args);        // monitor_verbs.cpp
int GetVcpVerb(CommandContext& context, const VerbArgs& args);      // monitor_verbs.cpp
int SetVcpVerb(CommandContext& context, const VerbArgs& args);      // monitor_verbs.cpp
int GammaVerb(CommandContext& context, const VerbArgs& args);       // color_verbs.cpp
int BrightnessVerb(CommandContext& context, const VerbArgs& args);  // color_verbs.cpp
int EnumsVerb(CommandContext& context, const VerbArgs& args);       // type_verbs.cpp
int ShowVerb(CommandContext& context, const VerbArgs& args);        // type_verbs.cpp

}  // namespace ovra::script
