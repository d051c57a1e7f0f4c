// Matching session outputs to the kernel's connectors; see session_displays.h.
#include "components/linux_driver/session_displays.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace ovra::linux_driver {
namespace {

// Names display servers give connectors besides the kernel's: X's modesetting
// driver drops HDMI's "-A", the amdgpu and radeon drivers spell DisplayPort
// out and count from 0.
struct NameAlias {
  std::string_view prefix;
  std::string_view type;
  int index_offset;  // added to the output's number to give the kernel's
};
constexpr NameAlias kNameAliases[] = {
    {"HDMI-", "HDMI-A", 0},
    {"DisplayPort-", "DP", 1},
    {"HDMI-A-", "HDMI-A", 1},
    {"DVI-D-", "DVI-D", 1},
};

// "TYPE-n" as the kernel names a connector within its card.
std::optional<ConnectorName> ParseKernelLabel(std::string_view label) {
  const std::size_t dash = label.rfind('-');
  if (dash == std::string_view::npos || dash + 1 >= label.size()) return std::nullopt;
  unsigned index = 0;
  const auto [end, error] =
      std::from_chars(label.data() + dash + 1, label.data() + label.size(), index);
  // The number must fill the rest of the label, so "DP-1" parses while "DP-1a" is refused, as is
  // an index above 255.
  if (error != std::errc() || end != label.data() + label.size() || index > 255)
    return std::nullopt;
  const ConnectorType* type = FindConnectorType(label.substr(0, dash));
  if (!type) return std::nullopt;
  return ConnectorName{0, type, index};
}

// Compares exact kernel labels across the whole free list before trying an alias. The order
// matters because "HDMI-A-1" also fits an alias row that adds 1 and would select HDMI-A-2 even
// with HDMI-A-1 free. Returns null when neither pass finds a connector.
const DrmConnector* MatchByName(const std::vector<const DrmConnector*>& free,
                                std::string_view name) {
  for (const DrmConnector* c : free)
    if (ConnectorLabel(c->name) == name) return c;
  for (const NameAlias& alias : kNameAliases) {
    if (name.rfind(alias.prefix, 0) != 0) continue;
    int number = 0;
    const std::string_view digits = name.substr(alias.prefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // "HDMI-A-0" also starts with "HDMI-", but the remaining "A-0" is no number, so the search
    // goes on to the "HDMI-A-" row and gives index 1.
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    for (const DrmConnector* c : free)
      if (c->name.type->name == alias.type &&
          static_cast<int>(c->name.index) == number + alias.index_offset)
        return c;
  }
  return nullptr;
}

}  // namespace

ULONG SessionOnlyDisplayId(std::string_view name) {
  if (auto kernel = ParseKernelLabel(name)) return DisplayIdOf(*kernel);
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  unsigned index = 0;
  // Without trailing digits, or with a number too large for unsigned, index stays 0; "screen300"
  // parses as 300 and is capped at 255 below.
  std::from_chars(name.data() + digits, name.data() + name.size(), index);
  return DisplayIdOf(ConnectorName{0, FindConnectorType("Virtual"), std::min(index, 255u)});
}

// Handles outputs in their given order, and each takes at most one connector. Results keep that
// order and leave out disconnected outputs.
std::vector<SessionDisplay> MatchSessionOutputs(
    const DrmTree& tree, std::vector<session::SessionOutput> outputs,
    const std::function<std::vector<std::uint8_t>(const DrmConnector&)>& edid_of) {
  std::vector<const DrmConnector*> free = ConnectedDisplays(tree);
  std::vector<SessionDisplay> displays;
  for (session::SessionOutput& output : outputs) {
    if (!output.connected) continue;
    const DrmConnector* match = nullptr;
    // An empty EDID identifies nothing and would equal that of a connector whose EDID is also
    // empty, so such outputs go straight to the name.
    if (!output.edid.empty()) {
      const auto same = std::find_if(free.begin(), free.end(), [&](const DrmConnector* c) {
        return edid_of(*c) == output.edid;
      });
      if (same != free.end()) match = *same;
    }
    if (!match) match = MatchByName(free, output.name);
    // Removing the connector lets a second monitor with the same EDID bytes match another one.
    if (match) free.erase(std::find(free.begin(), free.end(), match));
    // The name is read here, before output is moved into the result.
    const ULONG id = match ? match->display_id : SessionOnlyDisplayId(output.name);
    displays.push_back({id, match, std::move(output)});
  }
  return displays;
}

}  // namespace ovra::linux_driver
