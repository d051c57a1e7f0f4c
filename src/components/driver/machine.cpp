// Small lookups of the machine model.
#include "components/driver/machine.h"

namespace ovra::sim {

GammaTable IdentityGammaTable() {
  GammaTable table;
  // Only the 256 points of a relative table are filled; the remaining entries stay zero. The last
  // value is 255 * 256 = 65280, which fits in 16 bits.
  for (std::size_t j = 0; j < 256; ++j) {
    table.red[j] = table.green[j] = table.blue[j] = static_cast<std::uint16_t>(j * 256);
  }
  return table;
}

// The pointer refers into the displays vector, so adding or removing a display can invalidate it.
Display* Machine::FindDisplay(ULONG id) {
  for (auto& display : displays)
    if (display.id == id) return &display;
  return nullptr;
}

const Display* Machine::FindDisplay(ULONG id) const {
  for (const auto& display : displays)
    if (display.id == id) return &display;
  return nullptr;
}

bool Display::OffersMode(const DisplayMode& mode) const {
  for (const auto& m : modes)
    if (m == mode) return true;
  // Custom modes match on size, rate and interlacing alone; color depth and detailed timing play
  // no part.
  for (const auto& c : custom_modes)
    if (c.width == mode.width && c.height == mode.height && c.refresh_rate == mode.refresh_rate &&
        c.interlaced == mode.interlaced)
      return true;
  return false;
}

namespace {
struct ConnectorRow {
  Connector connector;
  const char* name;
  ULONG display_class;
};
// The three lookups below share this table, so a new connector needs a row here.
constexpr ConnectorRow kConnectors[] = {
    {Connector::kInternal, "internal", kDisplayClassBuiltIn},
    {Connector::kHdmi, "hdmi", kDisplayClassExternalDigital},
    {Connector::kDisplayPort, "displayport", kDisplayClassExternalDigital},
    {Connector::kWireless, "wireless", kDisplayClassExternalDigital},
    {Connector::kDvi, "dvi", kDisplayClassExternalDigital},
    {Connector::kVga, "vga", kDisplayClassAnalog},
};
}  // namespace

const char* ConnectorName(Connector connector) {
  for (const auto& row : kConnectors)
    if (row.connector == connector) return row.name;
  return "?";
}

// Names must match exactly, in lower case.
std::optional<Connector> ConnectorFromName(const std::string& name) {
  for (const auto& row : kConnectors)
    if (name == row.name) return row.connector;
  return std::nullopt;
}

ULONG DisplayClassFor(Connector connector) {
  for (const auto& row : kConnectors)
    if (row.connector == connector) return row.display_class;
  // 0 is none of the defined display classes, so it marks a connector without a row.
  return 0;
}

}  // namespace ovra::sim
