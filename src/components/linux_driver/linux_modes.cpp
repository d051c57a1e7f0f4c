// The mode table, scalings and rotations; see linux_modes.h.
#include "components/linux_driver/linux_modes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <tuple>

#include "components/linux_driver/device_access.h"
#include "components/linux_driver/driver_steps.h"
#include "components/linux_driver/edid_timing.h"
#include "components/linux_driver/kernel_files.h"

namespace ovra::linux_driver {
namespace {

using State = LinuxDriver::State;

using SizeKey = std::tuple<std::uint16_t, std::uint16_t, bool>;  // width, height, interlaced
using ModeKey = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t, bool>;

ModeKey KeyOf(const DisplayMode& m) { return {m.width, m.height, m.refresh_rate, m.interlaced}; }

// The modes in their order, each once; linear in their number.
class ModeList {
 public:
  void Add(const DisplayMode& mode) {
    if (seen_.insert(KeyOf(mode)).second) modes_.push_back(mode);
  }
  std::vector<DisplayMode> Take() { return std::move(modes_); }

 private:
  std::vector<DisplayMode> modes_;
  std::set<ModeKey> seen_;
};

struct EdidRates {
  std::optional<EdidTiming> preferred;
  std::map<SizeKey, std::vector<std::uint16_t>> by_size;  // highest first
};

EdidRates ReadEdidRates(std::span<const BYTE> edid) {
  EdidRates rates;
  rates.preferred = ReadPreferredTiming(edid);
  for (const EdidTiming& t : ReadEdidTimings(edid)) {
    auto& list = rates.by_size[{t.width, t.height, t.interlaced}];
    if (std::find(list.begin(), list.end(), t.refresh_rate) == list.end())
      list.push_back(t.refresh_rate);
  }
  for (auto& [size, list] : rates.by_size) std::sort(list.begin(), list.end(), std::greater<>());
  return rates;
}

std::vector<DisplayMode> SysfsModes(State& state, const std::filesystem::path& folder,
                                    const std::string& why) {
  std::string edid, text;
  int error = 0;
  if (!ReadWholeFile(folder / "edid", edid, error)) edid.clear();
  if (!ReadKernelFile(folder / "modes", KernelFile::kModes, text, error) && error != ENOENT)
    state.LogOnce(AccessProblem(DeviceKind::kSysfsFile, folder / "modes", error));
  const SysfsModeTable table =
      ReadSysfsModes(text, std::span(reinterpret_cast<const BYTE*>(edid.data()), edid.size()));
  if (table.lines_left)
    state.LogOnce("modes of " + folder.filename().string() + ": only the first " +
                  std::to_string(kMaxSysfsModeLines) + " lines are read; " +
                  std::to_string(table.lines_left) + " more are left");
  // What was missing first: a log line is cut at kStatusLineCapacity.
  std::string line =
      "modes of " + folder.filename().string() + " from sysfs, refresh rates from the EDID";
  if (table.defaulted)
    line += " (" + std::to_string(table.defaulted) + " not in it at the default " +
            std::to_string(kDefaultRefreshRate) + " Hz)";
  state.LogOnce(line + "; without KMS: " + why);
  return table.modes;
}

bool SharesOneSource(ULONG configuration_type) {
  return SourceIndexFor(configuration_type, 1) == 0;
}

}  // namespace

// The kernel sorts a connector's modes with the preferred one first, then the
// modes of each size from the highest rate down. So a first line of the EDID's
// preferred size is that timing, and the k-th other line of a size takes the
// k-th highest of the EDID's other rates for it (the last when it names fewer).
SysfsModeTable ReadSysfsModes(std::string_view text, std::span<const BYTE> edid) {
  EdidRates rates = ReadEdidRates(edid);
  std::map<SizeKey, std::size_t> seen;
  ModeList modes;
  SysfsModeTable table;
  std::size_t lines = 0;
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (lines == kMaxSysfsModeLines) {
      ++table.lines_left;
      continue;
    }
    ++lines;
    auto mode = ParseModeLine(line);
    if (!mode) continue;
    const SizeKey size{mode->width, mode->height, mode->interlaced};
    const auto& p = rates.preferred;
    const bool preferred_size = p && SizeKey{p->width, p->height, p->interlaced} == size;
    const auto found = rates.by_size.find(size);
    std::vector<std::uint16_t>* others = found == rates.by_size.end() ? nullptr : &found->second;
    if (first && preferred_size) {
      mode->refresh_rate = p->refresh_rate;
      if (others) std::erase(*others, p->refresh_rate);
    } else if (others && !others->empty()) {
      mode->refresh_rate = (*others)[std::min(seen[size]++, others->size() - 1)];
    } else if (preferred_size) {
      mode->refresh_rate = p->refresh_rate;
    } else {
      mode->refresh_rate = kDefaultRefreshRate;
      ++table.defaulted;
    }
    first = false;
    modes.Add(*mode);
  }
  table.modes = modes.Take();
  return table;
}

std::optional<DisplayMode> ParseModeLine(std::string_view line) {
  const std::size_t x = line.find('x');
  if (x == std::string_view::npos || x == 0) return std::nullopt;
  unsigned width = 0, height = 0;
  const char* end = line.data() + line.size();
  const auto w = std::from_chars(line.data(), line.data() + x, width);
  const auto h = std::from_chars(line.data() + x + 1, end, height);
  if (w.ec != std::errc() || w.ptr != line.data() + x || h.ec != std::errc() ||
      h.ptr == line.data() + x + 1)
    return std::nullopt;
  const std::string_view rest(h.ptr, static_cast<std::size_t>(end - h.ptr));
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || (rest != "" && rest != "i"))
    return std::nullopt;
  return DisplayMode{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                     rest == "i"};
}

std::vector<DisplayMode> ConnectorModes(State& state, const ConnectorName& name,
                                        const std::filesystem::path& folder) {
  std::string problem;
  if (auto kms = ReadKmsConnector(state, name, problem)) {
    if (!kms->modes.empty()) {
      ModeList modes;
      for (const KmsMode& m : kms->modes)
        modes.Add({m.width, m.height, m.refresh_rate, m.interlaced});
      return modes.Take();
    }
    problem = "KMS has not probed " + ConnectorLabel(name) + " yet";
  }
  return SysfsModes(state, folder, problem);
}

// Lists the modes of the entry asking for them (modeRequest 3). Entries with a
// fixed mode (1) must name connected displays; in a configuration whose
// displays share one source the listed modes keep that resolution.
HRESULT ReadModeTable(State& state, ModeTableRecord& record) {
  const ConfigurationRecord& config = record.configuration;
  DriverHeader& header = record.configuration.header;
  const ULONG count = std::min<ULONG>(config.display_count, kMaxConfigDisplays);
  std::optional<ULONG> listed;
  std::filesystem::path listed_folder;
  std::optional<std::pair<ULONG, ULONG>> shared_size;
  for (ULONG j = 0; j < count; ++j) {
    const ConfigurationEntry& entry = config.entries[j];
    const ULONG request = entry.mode_request;
    if (request == kModeRequestNone) continue;
    const auto folder = ConnectedFolder(state, entry.display_id);
    if (!folder) return Refuse(header, kDriverErrorInvalidDisplay);
    if (request == kModeRequestListModes) {
      if (listed) return Refuse(header, kDriverErrorInvalidParameter);
      listed = entry.display_id.Get();
      listed_folder = *folder;
    } else if (request == kModeRequestFixed) {
      if (entry.width == 0 || entry.height == 0) continue;
      if (SharesOneSource(config.configuration_type))
        shared_size = {entry.width.Get(), entry.height.Get()};
    } else {
      return Refuse(header, kDriverErrorInvalidParameter);
    }
  }
  if (!listed) return Refuse(header, kDriverErrorInvalidParameter);
  const ConnectorName name = *ConnectorOfDisplayId(*listed);
  const std::vector<DisplayMode> modes = ConnectorModes(state, name, listed_folder);
  ULONG n = 0;
  for (const DisplayMode& m : modes) {
    if (shared_size && (m.width != shared_size->first || m.height != shared_size->second)) continue;
    if (n == kMaxModeTableEntries) {
      state.LogOnce("mode table of " + ConnectorLabel(name) + ": " + std::to_string(modes.size()) +
                    " modes; the record holds the first " + std::to_string(kMaxModeTableEntries));
      break;
    }
    record.modes[n++] =
        ModeTableEntryOf(m.width, m.height, kListedColorDepth, m.refresh_rate, m.interlaced);
  }
  for (ULONG i = n; i < kMaxModeTableEntries; ++i) record.modes[i] = ModeTableEntry{};
  record.mode_count = n;
  return S_OK;
}

// Every mode the display offers is shown with the display's own scaling: the
// "scaling mode" connector property is DRM master's to set.
HRESULT ReadScalings(State& state, ScalingQueryRecord& record) {
  const auto folder = ConnectedFolder(state, record.display_id);
  if (!folder) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const DisplayMode wanted{record.width, record.height, record.refresh_rate,
                           record.interlaced == 1};
  const auto modes = ConnectorModes(state, *ConnectorOfDisplayId(record.display_id), *folder);
  if (std::find(modes.begin(), modes.end(), wanted) == modes.end())
    return Refuse(record.header, kDriverErrorInvalidParameter);
  record.supported_scalings = kRecordScalingMaintainDisplay;
  return S_OK;
}

// Landscape only: the "rotation" plane property is DRM master's to set, so
// the rotation in place is the only one a client of this component can have.
HRESULT ReadRotations(State& state, RotationQueryRecord& record) {
  if (record.request != kRotationQueryRequest)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  for (RotationQueryEntry& entry : record.displays) {
    if (entry.display_id == 0) continue;
    if (!ConnectedFolder(state, entry.display_id))
      return Refuse(record.header, kDriverErrorInvalidDisplay);
    entry.supported_rotations = kRecordRotationLandscape;
  }
  return S_OK;
}

}  // namespace ovra::linux_driver
