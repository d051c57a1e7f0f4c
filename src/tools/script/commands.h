// The ovractl command line: statements and the verbs (verbs.h), options
// wherever they stand, text or JSON output and the exit codes below.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/script/root_provider.h"
#include "tools/script/server_control.h"

namespace ovra::script {

inline constexpr int kExitOk = 0;
inline constexpr int kExitStatementFailed = 1;
inline constexpr int kExitUsage = 2;        // bad command line or syntax error
inline constexpr int kExitUnreachable = 3;  // the server could not be reached or started

// What the command line talks to. roots is required; control may be null, and
// the server-level commands then report that they are not available.
struct ClientBinding {
  RootProvider* roots = nullptr;
  ServerControl* control = nullptr;
  // Standard output is a terminal: each statement's line is flushed at once.
  bool interactive = false;
  // Applies --timeout before anything reaches the server (milliseconds; < 0
  // waits for ever). May be empty.
  std::function<void(int timeout_ms)> set_timeout;
};

// Runs one ovractl command line (args without the program name). Results go to
// out, messages to err; returns the exit code.
int RunOvractl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ClientBinding& binding);

std::string OvractlUsage();

}  // namespace ovra::script
