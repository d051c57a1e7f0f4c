// libFuzzer target: the EDID base-block reader and the model and serial
// number it finds in the display descriptors. Any bytes may come from a
// monitor, so the reader must accept or refuse them and never read outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "display/edid_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovra;
  const auto block = ParseEdidBaseBlock(std::span<const BYTE>(data, size));
  if (block.has_value() != (size == sizeof(EdidBaseBlock))) std::abort();
  if (!block) return 0;
  // Both texts come from one 13-byte descriptor field.
  const std::u16string model = EdidDisplayModel(*block);
  const std::u16string serial = EdidDisplaySerialNumber(*block);
  if (model.size() > 13 || serial.size() > 13) std::abort();
  for (char16_t c : model)
    if (c < 32 || c > 127) std::abort();
  return 0;
}
