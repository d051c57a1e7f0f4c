// ovractl: runs script statements against the local server's object tree.
#include <iostream>
#include <string>
#include <vector>

#include "com/class_registry.h"
#include "tools/script/commands.h"
#include "tools/script/root_provider.h"

int main(int argc, char** argv) {
  using namespace ovra;
  std::vector<std::string> args(argv + 1, argv + argc);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // The transport's client side installs local-server activation
  // (SetLocalServerActivator) and supplies the ServerControl here; until it
  // does, activation answers REGDB_E_CLASSNOTREG and ovractl exits with 3.
  script::LocalServerRootProvider roots;
  script::ClientBinding binding;
  binding.roots = &roots;
  binding.control = nullptr;

  const int code = script::RunOvractl(args, std::cout, std::cerr, binding);
  std::cout.flush();
  CoUninitialize();
  return code;
}
