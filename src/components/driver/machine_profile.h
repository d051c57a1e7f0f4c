// Machine profiles: the JSON description of a simulated machine (format in
// docs/machine-profile.md), the checks that turn it into a Machine, and the
// built-in default machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/driver/fault_injector.h"
#include "components/driver/machine.h"

namespace ovra::sim {

struct MachineProfile {
  Machine machine;
  std::vector<FaultRule> faults;
};

struct ProfileResult {
  std::optional<MachineProfile> profile;
  // "displays[1].connector (line 12, column 20): unknown connector "hdmi2" ..."
  std::string error;
};

// Checks a profile text. Sections that are left out take the built-in
// machine's values, except that the desktop defaults to the first display alone
// and the supported configurations are derived from the displays.
ProfileResult ParseMachineProfile(std::string_view text);
// As ParseMachineProfile; errors start with the file name.
ProfileResult LoadMachineProfile(const std::filesystem::path& path);
// The profile of `path`, or the built-in machine's when there is no path.
ProfileResult LoadMachineProfileOrDefault(const std::optional<std::filesystem::path>& path);

// The built-in laptop: panel (primary) extended with a DisplayPort monitor,
// plus an HDMI TV that is connected but not active.
const MachineProfile& DefaultMachineProfile();
// Its profile text, the reference example of the format.
std::string_view DefaultMachineProfileText();

// Display IDs of the built-in machine.
inline constexpr ULONG kDefaultPanelId = 0x00040100;
inline constexpr ULONG kDefaultTvId = 0x00030200;
inline constexpr ULONG kDefaultMonitorId = 0x00030300;

// The HRESULT spelled by a profile ("E_FAIL", "0x80004005"); nothing when unknown.
std::optional<HRESULT> HResultFromText(std::string_view text);

}  // namespace ovra::sim
