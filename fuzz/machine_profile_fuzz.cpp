// libFuzzer target: a machine profile as a user writes it (OVRA_MACHINE). The
// reader must accept it or say what is wrong, within bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/driver/machine_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovra::sim;
  const ProfileResult result =
      ParseMachineProfile(std::string_view(reinterpret_cast<const char*>(data), size));
  // Exactly one of a profile and an error.
  if (result.profile.has_value() == !result.error.empty()) std::abort();
  return 0;
}
