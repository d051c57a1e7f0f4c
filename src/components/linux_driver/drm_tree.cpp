// Reading /sys/class/drm; see drm_tree.h.
#include "components/linux_driver/drm_tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <tuple>

#include "components/linux_driver/device_access.h"
#include "components/linux_driver/kernel_files.h"

namespace ovra::linux_driver {
namespace {

// The kernel's connector types that are displays. Only VGA is analogue and
// only the panel links are built in; every other link is an external digital
// (or TV) output.
constexpr ConnectorType kConnectorTypes[] = {
    {"VGA", 1, kClassAnalog, false, false},
    {"DVI-I", 2, kClassExternalDigital, false, false},
    {"DVI-D", 3, kClassExternalDigital, false, false},
    {"DVI-A", 4, kClassExternalDigital, false, false},
    {"Composite", 5, kClassExternalDigital, false, false},
    {"SVIDEO", 6, kClassExternalDigital, false, false},
    {"LVDS", 7, kClassBuiltIn, false, false},
    {"Component", 8, kClassExternalDigital, false, false},
    {"DIN", 9, kClassExternalDigital, false, false},
    {"DP", 10, kClassExternalDigital, false, true},
    {"HDMI-A", 11, kClassExternalDigital, true, false},
    {"HDMI-B", 12, kClassExternalDigital, true, false},
    {"TV", 13, kClassExternalDigital, false, false},
    {"eDP", 14, kClassBuiltIn, false, true},
    {"Virtual", 15, kClassExternalDigital, false, false},
    {"DSI", 16, kClassBuiltIn, false, false},
    {"DPI", 17, kClassExternalDigital, false, false},
    {"SPI", 19, kClassExternalDigital, false, false},
    {"USB", 20, kClassExternalDigital, false, false},
};

// The text must be a number from end to end. from_chars stops at the first foreign character, so
// comparing the end pointer turns away "1a" in base 10; a sign, an empty text and a value too big
// for unsigned are refused too.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned base = 10) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, static_cast<int>(base));
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0x8086" -> 0x8086; 0 for anything else.
std::uint16_t ReadHexAttribute(const std::filesystem::path& file) {
  std::string text = ReadAttribute(file);
  // from_chars does not take the prefix: it would read the "0" and stop at the "x".
  if (text.rfind("0x", 0) == 0) text.erase(0, 2);
  const auto value = ParseNumber(text, 16);
  // A value over 16 bits becomes 0 instead of being cut, so 0x18086 does not pass for 0x8086.
  return value && *value <= 0xFFFF ? static_cast<std::uint16_t>(*value) : 0;
}

// Sort key ahead of the type code: it puts eDP (code 14) before HDMI-A (code 11) on the same card.
unsigned SortGroup(const DrmConnector& c) {
  return c.name.type->display_class == kClassBuiltIn ? 0 : 1;
}

}  // namespace

// The pointer leads into the constant table, so a ConnectorName can hold it for as long as the
// program runs.
const ConnectorType* FindConnectorType(std::string_view name) {
  for (const ConnectorType& type : kConnectorTypes)
    if (type.name == name) return &type;
  return nullptr;
}

const ConnectorType* FindConnectorType(std::uint8_t code) {
  for (const ConnectorType& type : kConnectorTypes)
    if (type.code == code) return &type;
  return nullptr;
}

// The type name may itself contain dashes, so the card ends at the first dash and the index starts
// after the last. In "card0-HDMI-A-1", "card" is dropped, the dashes found are at 1 and 8, and the
// six characters between them give "HDMI-A".
std::optional<ConnectorName> ParseConnectorFolder(std::string_view folder) {
  if (folder.rfind("card", 0) != 0) return std::nullopt;
  folder.remove_prefix(4);
  const std::size_t first_dash = folder.find('-');
  const std::size_t last_dash = folder.rfind('-');
  // Without two separate dashes a part is missing: "card0" is a card, and "card0-DP" has no index.
  if (first_dash == std::string_view::npos || last_dash == first_dash) return std::nullopt;
  ConnectorName name;
  const auto card = ParseNumber(folder.substr(0, first_dash));
  const auto index = ParseNumber(folder.substr(last_dash + 1));
  name.type = FindConnectorType(folder.substr(first_dash + 1, last_dash - first_dash - 1));
  // Card and index each get one byte in the display ID, so larger numbers are refused here;
  // otherwise they would spill into other fields or be lost.
  if (!card || !index || !name.type || *card > 0xFF || *index == 0 || *index > 0xFF)
    return std::nullopt;
  name.card = *card;
  name.index = *index;
  return name;
}

// The type must be set. HDMI-A-1 on card 0 has class 3 and code 11, which gives 0x00030B01; eDP-1
// on card 1 gives 0x01040E01.
ULONG DisplayIdOf(const ConnectorName& name) {
  return static_cast<ULONG>(name.card) << 24 | name.type->display_class << 16 |
         static_cast<ULONG>(name.type->code) << 8 | name.index;
}

// Undoes DisplayIdOf without looking at the file system, so a result does not mean that the
// connector exists. The class byte must agree with the type's own: 0x00040B01 is refused, because
// HDMI-A has class 3, not 4.
std::optional<ConnectorName> ConnectorOfDisplayId(ULONG display_id) {
  ConnectorName name;
  name.card = display_id >> 24;
  name.type = FindConnectorType(static_cast<std::uint8_t>(display_id >> 8));
  name.index = display_id & 0xFF;
  // Connector indexes count from 1.
  if (!name.type || name.index == 0 || name.type->display_class != ((display_id >> 16) & 0xFF))
    return std::nullopt;
  return name;
}

std::string ConnectorLabel(const ConnectorName& name) {
  return std::string(name.type->name) + "-" + std::to_string(name.index);
}

std::filesystem::path ConnectorFolder(const std::filesystem::path& drm_root,
                                      const ConnectorName& name) {
  return drm_root / ("card" + std::to_string(name.card) + "-" + ConnectorLabel(name));
}

DrmTree ReadDrmTree(const std::filesystem::path& drm_root) {
  DrmTree tree;
  std::vector<std::string> entries;
  int error = 0;
  if (!ListFolder(drm_root, entries, error)) {
    tree.problem = "no DRM devices: " + drm_root.string() + ": " + std::strerror(error);
    return tree;
  }
  for (const std::string& folder : entries) {
    const std::filesystem::path path = drm_root / folder;
    // Connectors are tried first. A name such as "card0-Writeback-1" fails here for its unknown
    // type, and its dash keeps it out of the cards below; "renderD128" matches neither branch.
    if (auto name = ParseConnectorFolder(folder)) {
      DrmConnector connector;
      connector.name = *name;
      connector.display_id = DisplayIdOf(*name);
      connector.folder = path;
      // The whole word must match, so "disconnected" and "unknown" both count as not connected.
      connector.connected = ReadAttribute(path / "status") == "connected";
      connector.enabled = ReadAttribute(path / "enabled") == "enabled";
      tree.connectors.push_back(std::move(connector));
    } else if (folder.rfind("card", 0) == 0 && folder.find('-') == std::string::npos) {
      const auto index = ParseNumber(std::string_view(folder).substr(4));
      if (!index) continue;
      DrmCard card;
      card.index = *index;
      card.folder = path;
      // A missing file reads as empty text, which ParseNumber refuses, so the ID stays 0 and the
      // card is still listed.
      card.vendor_id = ReadHexAttribute(path / "device/vendor");
      card.device_id = ReadHexAttribute(path / "device/device");
      card.revision_id = ReadHexAttribute(path / "device/revision");
      card.boot_vga = ReadAttribute(path / "device/boot_vga") == "1";
      tree.cards.push_back(std::move(card));
    }
  }
  // Sorting makes the result independent of the order in which the folder was listed.
  std::sort(tree.cards.begin(), tree.cards.end(),
            [](const DrmCard& a, const DrmCard& b) { return a.index < b.index; });
  // On one card, HDMI-A-1, eDP-1 and DP-2 come out as eDP-1 (built in), DP-2 (code 10), HDMI-A-1
  // (code 11).
  std::sort(tree.connectors.begin(), tree.connectors.end(),
            [](const DrmConnector& a, const DrmConnector& b) {
              return std::tuple(a.name.card, SortGroup(a), a.name.type->code, a.name.index) <
                     std::tuple(b.name.card, SortGroup(b), b.name.type->code, b.name.index);
            });
  // Connectors with nothing plugged in are no problem: the text stays empty, and ConnectedDisplays
  // returns an empty list.
  if (tree.cards.empty())
    tree.problem = "no DRM devices under " + drm_root.string() + ": is a graphics driver loaded?";
  else if (tree.connectors.empty())
    tree.problem = "the DRM devices under " + drm_root.string() +
                   " have no display connectors (render-only devices)";
  return tree;
}

// The pointers lead into tree.connectors, so they hold only while the tree lives and that vector
// is not changed.
std::vector<const DrmConnector*> ConnectedDisplays(const DrmTree& tree) {
  std::vector<const DrmConnector*> connected;
  for (const DrmConnector& c : tree.connectors)
    if (c.connected) connected.push_back(&c);
  return connected;
}

}  // namespace ovra::linux_driver
