// The seam to kernel mode setting: what sysfs does not hold (the current mode
// and position of each connector, the modes with their refresh rates). The
// component reads KMS through this interface only, so tests give the state of
// a card without a device. Reading needs no DRM master.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovra::linux_driver {

// A mode's full timing as the kernel holds it (drmModeModeInfo): the pixel
// clock and the line and frame totals that give its exact refresh rate.
struct KmsTiming {
  std::uint32_t clock_khz = 0;  // 0: not known
  std::uint16_t hsync_start = 0, hsync_end = 0, htotal = 0;
  std::uint16_t vsync_start = 0, vsync_end = 0, vtotal = 0;  // the frame's lines
  bool hsync_positive = false, vsync_positive = false;
  bool double_scan = false;
};

struct KmsMode {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t refresh_rate = 0;  // Hz, rounded; fields per second when interlaced
  bool interlaced = false;
  bool preferred = false;
  KmsTiming timing;
};

// The kernel's rule for a mode's refresh rate from its timing, rounded to
// whole Hz: fields per second for an interlaced mode, half for a double-scan
// one; 0 when the timing is not known.
std::uint16_t RefreshRateOf(const KmsTiming& timing, bool interlaced);

struct KmsConnector {
  std::string label;               // "HDMI-A-1", as in the connector's sysfs folder
  std::optional<KmsMode> current;  // set while a CRTC scans the connector out
  std::int32_t x = 0, y = 0;       // the CRTC's place on the desktop
  std::vector<KmsMode> modes;      // as the kernel last probed them
};

struct KmsCard {
  std::vector<KmsConnector> connectors;
};

class KmsSource {
 public:
  virtual ~KmsSource() = default;
  // The connectors of the card whose device node is `device` (/dev/dri/card0).
  // False with `problem` (naming the device and the fix) when it cannot be read.
  virtual bool ReadCard(const std::filesystem::path& device, KmsCard& card,
                        std::string& problem) = 0;
};

// KMS through libdrm on the card's device node.
std::unique_ptr<KmsSource> MakeLibdrmKmsSource();

}  // namespace ovra::linux_driver
