// libFuzzer target: what the Linux driver reads from the kernel and a
// monitor: EDID timings (any bytes a monitor sends), a connector's whole sysfs
// `modes` (up to the reader's bound, with the input as its EDID too), its lines
// and uevent datagrams. Each must be taken or refused without reading outside
// its buffer, and in time linear in its length (libFuzzer's -timeout).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "components/linux_driver/edid_timing.h"
#include "components/linux_driver/linux_modes.h"
#include "components/linux_driver/uevent_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovra::linux_driver;
  const std::span<const ovra::BYTE> bytes(data, size);
  for (const EdidTiming& t : ReadEdidTimings(bytes))
    if (t.width == 0 || t.height == 0) std::abort();
  if (ReadPreferredTiming(bytes).has_value() && size < 128) std::abort();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto mode = ParseModeLine(text);
      mode && (mode->width == 0 || mode->height == 0 || mode->refresh_rate != 0))
    std::abort();
  const SysfsModeTable table = ReadSysfsModes(text, bytes);
  if (table.modes.size() > kMaxSysfsModeLines) std::abort();
  for (const DisplayMode& m : table.modes)
    if (m.width == 0 || m.height == 0) std::abort();
  IsDrmHotplugEvent(text);
  return 0;
}
