// The mode operations of the Linux driver: the mode table (98) from each
// connector's modes, and the scalings (116) and rotations (129) an ordinary
// user can have, which are the ones in place: changing either is a KMS
// property only DRM master may set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/linux_driver.h"
#include "driver_abi/mode_records.h"

namespace ovra::linux_driver {

// The refresh rate of a mode whose rate neither KMS nor the EDID gives.
inline constexpr std::uint16_t kDefaultRefreshRate = 60;
// The depth every listed mode is offered at: KMS sets the depth of a
// framebuffer, not of a mode, and desktops scan out 32-bit ones.
inline constexpr std::uint16_t kListedColorDepth = 32;

struct DisplayMode {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t refresh_rate = 0;  // Hz, rounded; fields per second when interlaced
  bool interlaced = false;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// The lines of a connector's sysfs `modes` read at most: a connector has a
// few hundred modes at most, and the kernel fills one page.
inline constexpr std::size_t kMaxSysfsModeLines = 1024;

// A line of a connector's sysfs `modes`: "1920x1080", or "1920x1080i" for an
// interlaced mode. The rate is left 0: sysfs does not hold it.
std::optional<DisplayMode> ParseModeLine(std::string_view line);

struct SysfsModeTable {
  std::vector<DisplayMode> modes;  // each once, in the kernel's order
  std::size_t defaulted = 0;       // lines whose size the EDID does not name: kDefaultRefreshRate
  std::size_t lines_left = 0;      // lines past kMaxSysfsModeLines, not read
};

// The modes of sysfs `modes` text with the rates of the EDID's timings of each
// size (see ConnectorModes); linear in the lines read.
SysfsModeTable ReadSysfsModes(std::string_view text, std::span<const BYTE> edid);

// The modes of a connected connector in the kernel's order (the preferred
// mode first), each once: KMS's list with its timings' rates, else the
// resolutions of sysfs `modes` with rates from the EDID's timings of the same
// size, else kDefaultRefreshRate. Why KMS was not used is logged once.
std::vector<DisplayMode> ConnectorModes(LinuxDriver::State& state, const ConnectorName& name,
                                        const std::filesystem::path& folder);

HRESULT ReadModeTable(LinuxDriver::State& state, ModeTableRecord& record);
HRESULT ReadScalings(LinuxDriver::State& state, ScalingQueryRecord& record);
HRESULT ReadRotations(LinuxDriver::State& state, RotationQueryRecord& record);

}  // namespace ovra::linux_driver
