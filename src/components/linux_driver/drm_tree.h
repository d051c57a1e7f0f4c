// The DRM cards and connectors the kernel lists under /sys/class/drm, and the
// display IDs made from connector names. A connector "card0-HDMI-A-1" is
// card 0, type HDMI-A, index 1; its display ID packs the four parts
// (card << 24 | class << 16 | type code << 8 | index), so the same connector
// has the same ID across restarts and hot-plug, and an ID leads back to its
// folder without a scan.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/types.h"

namespace ovra::linux_driver {

// Display classes the server reads from bits 16-23 of a display ID.
inline constexpr ULONG kClassAnalog = 1;
inline constexpr ULONG kClassExternalDigital = 3;
inline constexpr ULONG kClassBuiltIn = 4;

struct ConnectorType {
  std::string_view name;  // as in connector folder names and KMS ("HDMI-A")
  std::uint8_t code;      // the kernel's connector type number
  ULONG display_class;
  bool hdmi;
  bool display_port;  // DisplayPort and embedded DisplayPort
};

// The row of a connector type name or code; nullptr for one that is no display
// (writeback) or unknown.
const ConnectorType* FindConnectorType(std::string_view name);
const ConnectorType* FindConnectorType(std::uint8_t code);

struct ConnectorName {
  unsigned card = 0;
  const ConnectorType* type = nullptr;
  unsigned index = 0;
};

// "card0-HDMI-A-1" -> card 0, HDMI-A, 1; nothing for any other name.
std::optional<ConnectorName> ParseConnectorFolder(std::string_view folder);
ULONG DisplayIdOf(const ConnectorName& name);
// The connector an ID stands for; nothing when no connector could have it.
std::optional<ConnectorName> ConnectorOfDisplayId(ULONG display_id);
// "HDMI-A-1": the connector's name within its card, as KMS builds it.
std::string ConnectorLabel(const ConnectorName& name);
std::filesystem::path ConnectorFolder(const std::filesystem::path& drm_root,
                                      const ConnectorName& name);

struct DrmConnector {
  ConnectorName name;
  ULONG display_id = 0;
  std::filesystem::path folder;
  bool connected = false;  // "status" reads "connected"
  bool enabled = false;    // "enabled" reads "enabled": the connector drives a CRTC
};

struct DrmCard {
  unsigned index = 0;
  std::filesystem::path folder;
  // PCI identity from device/{vendor,device,revision}; 0 when not a PCI device.
  std::uint16_t vendor_id = 0, device_id = 0, revision_id = 0;
  bool boot_vga = false;  // the firmware's console adapter
};

struct DrmTree {
  std::vector<DrmCard> cards;  // by index
  std::vector<DrmConnector>
      connectors;       // built-in panels first within a card, then by type and index
  std::string problem;  // why the tree is empty, when it is
};

DrmTree ReadDrmTree(const std::filesystem::path& drm_root);

// The connected displays of a tree, in its order.
std::vector<const DrmConnector*> ConnectedDisplays(const DrmTree& tree);

}  // namespace ovra::linux_driver
