// ovraSDK: the server executable. Registers or removes its registry entries
// when given a registration switch, otherwise serves until told to quit.
#include <cstdio>
#include <span>

#include "com/hresult.h"
#include "server/class_table.h"
#include "server/command_line.h"
#include "server/serving.h"

namespace {

// A process status holds 8 bits: a failure keeps its low byte unless that is
// zero, which would read as success.
int ExitStatus(int result) {
  if (result >= 0) return 0;
  int low = result & 0xFF;
  return low != 0 ? low : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ovra;
  // Both live until main returns, before the platform's own statics go.
  ServerModule module;
  CSDKStatus status;

  RegisterBuiltClassCreators();

  std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                         static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
  ServerEntryOptions options;
  options.registration.executable_path = CurrentExecutablePath();
  options.registration.components = ShippedInprocComponents(options.registration.executable_path);
  options.registration.describe_simulated_adapter = true;

  ServingSteps steps;
  int result = RunServer(module, JoinCommandLine(arguments), options, status, steps);
  if (result < 0) {
    std::fprintf(stderr, "ovraSDK: failed: %s\n", FormatHResult(result).c_str());
  }
  return ExitStatus(result);
}
