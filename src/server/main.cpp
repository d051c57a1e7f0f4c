// ovraSDK: the server executable. Registers or removes its registry entries
// when given a registration switch, otherwise serves until told to quit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "com/hresult.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "rpc/activation.h"
#include "rpc/client.h"
#include "server/class_table.h"
#include "server/command_line.h"
#include "server/registration.h"
#include "server/server_log.h"
#include "server/service_manager.h"
#include "server/serving.h"

namespace {

// A process status holds 8 bits: a failure keeps its low byte unless that is
// zero, which would read as success.
int ExitStatus(int result) {
  if (result >= 0) return 0;
  int low = result & 0xFF;
  return low != 0 ? low : 1;
}

// What a registration did, and whether a running server still has the
// component it loaded before.
void ConfirmRegistration(ovra::ServerSwitch server_switch, const std::string& driver) {
  using ovra::ServerSwitch;
  const bool per_user = server_switch == ServerSwitch::kRegServerPerUser ||
                        server_switch == ServerSwitch::kUnregServerPerUser;
  const bool registering =
      server_switch == ServerSwitch::kRegServer || server_switch == ServerSwitch::kRegServerPerUser;
  const std::string store = (ovra::OvraHomeDirectory() / "registry.db").string();
  const std::size_t classes = ovra::ServerClasses().size();
  const std::string scope = per_user ? "for this user" : "for every user";
  if (registering) {
    std::printf("registered %zu classes %s in %s; driver: %s\n", classes, scope.c_str(),
                store.c_str(), driver.c_str());
  } else {
    std::printf("removed the registration of %zu classes %s from %s\n", classes, scope.c_str(),
                store.c_str());
  }
  ovra::rpc::ServerControl running;
  if (ovra::SUCCEEDED(ovra::rpc::ServerControl::Open(nullptr, &running))) {
    std::printf(
        "a server is running (pid %d): it keeps the driver component it loaded until 'ovractl "
        "shutdown'\n",
        static_cast<int>(running.server_pid()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ovra;
  // Taken first, so nothing else the server opens or starts can see them. A
  // service manager's socket is never taken for a readiness socket.
  const int listening = TakeListeningSocket();
  int readiness = rpc::TakeReadinessSocket();
  if (readiness == listening) readiness = -1;
  // All live until main returns, before the platform's own statics go.
  ServerModule module;
  CSDKStatus status;
  ServerLog log;

  RegisterBuiltClassCreators();

  std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                         static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
  const std::string command_line = JoinCommandLine(arguments);
  if (AsksForHelp(command_line)) {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }
  if (const std::optional<std::string> unknown = UnknownServerSwitch(command_line)) {
    std::fprintf(stderr, "ovraSDK: unknown switch '%s'\n%s", unknown->c_str(),
                 ServerUsage().c_str());
    return 2;
  }
  const ServerSwitch server_switch = ParseServerSwitch(command_line);
  std::string driver_name;
  ServerEntryOptions options;
  if (server_switch != ServerSwitch::kNone) {
    // Only registration needs the executable's place and its components.
    options.registration.executable_path = CurrentExecutablePath();
    const std::string driver_option = ParseDriverOption(command_line).value_or("simulated");
    const DriverComponent* driver = FindDriverComponent(driver_option);
    if (driver == nullptr) {
      ReportServerError("unknown driver component \"" + driver_option +
                        "\" in /Driver: (simulated or linux)");
      return ExitStatus(E_INVALIDARG);
    }
    options.registration.components =
        ShippedInprocComponents(options.registration.executable_path, *driver);
    options.registration.describe_simulated_adapter = driver->drives_simulated_adapter;
    driver_name = std::string(driver->option);
  } else {
    // Serving: what goes wrong is written where a user can find it; a
    // service manager keeps the standard error itself.
    const ServerIdentity identity = CurrentServerIdentity();
    std::string problem;
    if (RunByServiceManager(listening >= 0)) {
      log.OpenStandardError(StartLine(identity));
    } else if (const std::filesystem::path file = ServerLogFile(&problem);
               file.empty() || !log.Open(file, StartLine(identity), &problem)) {
      std::fprintf(stderr, "ovraSDK: no log file: %s\n", problem.c_str());
    }
    options.readiness_fd = readiness;
    options.listen_fd = listening;
  }

  ServingSteps steps;
  int result = RunServer(module, command_line, options, status, steps);
  if (result < 0) {
    std::string line = "failed: " + FormatHResult(result);
    if (const std::string store = LastRegistryError(); !store.empty()) line += " (" + store + ")";
    ReportServerError(line);
  } else if (server_switch != ServerSwitch::kNone) {
    ConfirmRegistration(server_switch, driver_name);
  }
  return ExitStatus(result);
}
