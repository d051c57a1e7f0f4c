// ovractl: runs script statements against the local server's object tree.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "com/class_registry.h"
#include "rpc/client.h"
#include "tools/local_server_control.h"
#include "tools/script/commands.h"
#include "tools/script/completion.h"
#include "tools/script/root_provider.h"

namespace {

// `ovractl __complete WORD`, for the shell completion scripts: the member paths
// completing WORD, one a line, from the type library (no server is started).
int PrintCompletions(const std::string& word) {
  for (const std::string& candidate : ovra::script::CompleteMemberPath(word))
    std::cout << candidate << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ovra;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "__complete") return PrintCompletions(args[1]);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  rpc::InstallLocalServerActivation();

  // Results go out in whole buffers; a terminal sees each line at once.
  std::ios::sync_with_stdio(false);
  script::ClientLibraryRootProvider roots;
  script::LocalServerControl control;
  script::ClientBinding binding;
  binding.roots = &roots;
  binding.control = &control;
  binding.interactive = ::isatty(STDOUT_FILENO) == 1;
  binding.set_timeout = [](int timeout_ms) {
    rpc::ClientSettings settings;
    settings.call_timeout_ms = timeout_ms;
    if (timeout_ms >= 0) settings.activation.start_timeout_ms = timeout_ms;
    rpc::InstallLocalServerActivation(settings);
  };

  const int code = script::RunOvractl(args, std::cout, std::cerr, binding);
  std::cout.flush();
  CoUninitialize();
  return code;
}
