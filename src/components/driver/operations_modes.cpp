// The simulated driver's operations for the mode table, rotations, scalings
// and custom modes.
#include <algorithm>
#include <cmath>

#include "components/driver/operation_table.h"
#include "components/kit/custom_modes.h"
#include "driver_abi/mode_records.h"

namespace ovra::sim {
namespace {

// ---- Timings ---------------------------------------------------------------------

// The timing the driver derives for a basic custom mode: reduced blanking for
// CVT-RB, a wider blank (about 28% of the line) for the other standards.
CustomTiming TimingForBasicMode(ULONG width, ULONG height, ULONG refresh, ULONG standard) {
  CustomTiming t;
  t.horizontal_active = width;
  t.vertical_active = height;
  // Standard 2 has a fixed horizontal blank of 48 + 32 + 80 = 160 pixels, whatever the width. Only
  // the vertical back porch grows with the size: 1080 lines give 1080 / 40 = 27.
  if (standard == 2) {
    t.horizontal_front_porch = 48;
    t.horizontal_sync_width = 32;
    t.horizontal_back_porch = 80;
    t.horizontal_sync_positive = true;
    t.vertical_back_porch = std::max<ULONG>(6, height / 40);
  } else {
    // The blank is rounded down to a multiple of 8. A width of 1920 gives 1920 * 7 / 25 = 537,
    // rounded to 536.
    const ULONG blank = (width * 7 / 25) & ~7u;
    t.horizontal_front_porch = blank / 4;
    t.horizontal_sync_width = blank / 4;
    // The back porch takes what the other two parts leave, so the three add up to the blank
    // exactly: 134 + 134 + 268 = 536.
    t.horizontal_back_porch = blank - 2 * (blank / 4);
    t.vertical_back_porch = std::max<ULONG>(6, height / 30);
  }
  t.vertical_front_porch = 3;
  t.vertical_sync_width = 5;
  t.vertical_sync_positive = standard != 2;
  // Timings hold the refresh rate in hundredths of a hertz, so 60 is stored as 6000. PixelClockKhz
  // divides by 100 again.
  t.vertical_refresh = refresh * 100.0;
  return t;
}

double PixelClockKhz(const CustomTiming& t, bool interlaced) {
  // Starting from a double makes the whole sum and the later product floating point, so large
  // values from a request cannot overflow an integer.
  const double h_total = double(t.horizontal_active) + t.horizontal_front_porch +
                         t.horizontal_back_porch + t.horizontal_sync_width;
  const double v_total = double(t.vertical_active) + t.vertical_front_porch +
                         t.vertical_back_porch + t.vertical_sync_width;
  // For 1920x1080 at 60 with standard 2 the totals are 2080 and 1115, which gives 2080 * 1115 * 60
  // / 1000 = 139152 kHz. An interlaced mode counts half of that, 69576.
  const double khz = h_total * v_total * (t.vertical_refresh / 100.0) / 1000.0;
  return interlaced ? khz / 2 : khz;
}

// This is the identity of a custom mode as callers see it: size, refresh rate, interlacing and
// color depth. Timing, standard and underscan are left out, so modes that differ only in those
// have equal blocks.
BasicModeBlock BlockOf(const CustomMode& mode) {
  return kit::CustomModeBlock(mode.width, mode.height, mode.refresh_rate, mode.interlaced,
                              mode.color_depth);
}

// ---- Operation 98: mode table ----------------------------------------------------

bool SharesOneSource(ULONG type) { return SourceIndexFor(type, 1) == 0; }

// Lists the modes of the entry asking for them (modeRequest 3). Entries with a
// fixed mode (1) must carry a mode their display offers; in a configuration
// whose displays share one source the listed modes keep that resolution.
HRESULT ReadModeTable(OperationContext& context, ModeTableRecord& record) {
  const Machine& machine = context.machine();
  const ConfigurationRecord& config = record.configuration;
  // The count comes from the caller, so it is limited to the size of the entries array before it
  // is used as a loop bound.
  const ULONG count = std::min<ULONG>(config.display_count, kMaxConfigDisplays);
  const Display* listed = nullptr;
  std::optional<std::pair<ULONG, ULONG>> shared_size;
  for (ULONG j = 0; j < count; ++j) {
    const ConfigurationEntry& entry = config.entries[j];
    const ULONG request = entry.mode_request;
    // Entries that request nothing are skipped before the display lookup, so their display ID may
    // be unknown without failing the call.
    if (request == kModeRequestNone) continue;
    const Display* display = machine.FindDisplay(entry.display_id);
    if (!display) return Refuse(record.configuration.header, kDriverErrorInvalidDisplay);
    if (request == kModeRequestListModes) {
      // The record has room for one mode list, so a second entry asking for one makes the request
      // invalid.
      if (listed) return Refuse(record.configuration.header, kDriverErrorInvalidParameter);
      listed = display;
    } else if (request == kModeRequestFixed) {
      // A fixed entry without a size sets no limit on the listed modes.
      if (entry.width == 0 || entry.height == 0) continue;
      // If several fixed entries carry a size, the last one counts. Their order relative to the
      // listing entry does not matter, because filtering starts only after the loop.
      if (SharesOneSource(config.configuration_type))
        shared_size = {entry.width.Get(), entry.height.Get()};
    } else {
      return Refuse(record.configuration.header, kDriverErrorInvalidParameter);
    }
  }
  if (!listed) return Refuse(record.configuration.header, kDriverErrorInvalidParameter);

  std::vector<DisplayMode> modes = listed->modes;
  for (const CustomMode& c : listed->custom_modes) {
    const DisplayMode m{static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height),
                        static_cast<std::uint16_t>(c.refresh_rate), c.interlaced};
    // A custom mode that matches a listed mode in size, refresh rate and interlacing is not added
    // twice. Custom modes that differ only in color depth also merge here, since depth is not part
    // of DisplayMode.
    if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
  }
  ULONG n = 0;
  for (const DisplayMode& m : modes) {
    if (shared_size && (m.width != shared_size->first || m.height != shared_size->second)) continue;
    // Each mode is listed once per color depth the display supports, so 10 modes and 2 depths give
    // 20 entries. A custom mode's own depth plays no part.
    for (std::uint16_t depth : listed->mode_capabilities.color_depths) {
      // A full table ends the list without an error. The break leaves only the inner loop; later
      // modes then reach it again and add nothing.
      if (n == kMaxModeTableEntries) break;
      record.modes[n++] = ModeTableEntryOf(m.width, m.height, depth, m.refresh_rate, m.interlaced);
    }
  }
  record.mode_count = n;
  return S_OK;
}

kit::CallKeys ModeTableKeys(const ModeTableRecord& record) {
  // The key is the display whose modes are asked for. Without such an entry the keys stay empty,
  // and ReadModeTable refuses that request anyway.
  for (const auto& entry : record.configuration.entries)
    if (entry.mode_request == kModeRequestListModes) return {.display_id = entry.display_id.Get()};
  return {};
}

// ---- Operations 129 and 116: rotations and scalings ------------------------------

// Every named display answers its rotations; an interlaced-only size cannot turn.
HRESULT ReadRotations(OperationContext& context, RotationQueryRecord& record) {
  // The caller must put this request value in the record before the call; without it no display is
  // looked at.
  if (record.request != kRotationQueryRequest)
    return Refuse(record.header, kDriverErrorNotSupported);
  for (auto& entry : record.displays) {
    // All slots are visited and ID 0 marks an unused one, so gaps between the named displays are
    // allowed.
    if (entry.display_id == 0) continue;
    const Display* display = context.machine().FindDisplay(entry.display_id);
    if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
    entry.supported_rotations = display->mode_capabilities.rotations;
  }
  return S_OK;
}

kit::CallKeys RotationKeys(const RotationQueryRecord& record) {
  // A query may name several displays, but only the one in the first slot becomes the key.
  return {.display_id = record.displays[0].display_id.Get()};
}

// At its own native mode a display needs no scaling, so only that is offered.
HRESULT ReadScalings(OperationContext& context, ScalingQueryRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const DisplayMode mode{record.width, record.height, record.refresh_rate, record.interlaced == 1};
  // Scalings are answered only for modes the display offers; any other mode is an invalid
  // parameter, not an empty answer.
  if (!display->OffersMode(mode)) return Refuse(record.header, kDriverErrorInvalidParameter);
  const ULONG scalings = display->mode_capabilities.scalings;
  // The whole mode must equal the preferred one. If that is 1920x1080 at 60, the same size at 50
  // still gets the full set. At the preferred mode the result is 0 when the display lacks the one
  // scaling offered there.
  record.supported_scalings =
      mode == display->preferred ? (scalings & kRecordScalingMaintainDisplay) : scalings;
  return S_OK;
}

kit::CallKeys ScalingKeys(const ScalingQueryRecord& record) {
  return {.display_id = record.display_id.Get()};
}

// ---- Operation 126: add a custom mode --------------------------------------------

// The panel's own refresh rates: the only ones it can be driven at.
bool PanelRefreshRateValid(const Display& display, ULONG refresh) {
  // The limit applies to internal panels only; displays on other connectors accept any rate here.
  if (display.connector != Connector::kInternal) return true;
  // Only the display's own modes are searched, not its custom modes, so an accepted custom mode
  // cannot widen the set of valid rates.
  return std::any_of(display.modes.begin(), display.modes.end(),
                     [&](const DisplayMode& m) { return m.refresh_rate == refresh; });
}

std::optional<CustomMode> CustomModeFrom(const CustomModeRecord& record) {
  // Validation comes first because the code below copies the values without checking them again.
  if (!kit::ValidCustomModeRequest(record)) return std::nullopt;
  CustomMode mode;
  if (record.kind == kCustomModeBasic) {
    const BasicModeBlock& b = record.mode;
    mode.color_depth = b.color_depth;
    mode.interlaced = b.interlaced == 1;
    mode.refresh_rate = b.refresh_rate;
    mode.width = b.width;
    mode.height = b.height;
    mode.timing_standard = record.timing_standard;
    mode.underscan = record.underscan;
    // A basic request carries no timing, so one is derived and stored with the mode. The bandwidth
    // check and ReadCustomTiming can then treat basic and detailed modes alike.
    mode.timing =
        TimingForBasicMode(mode.width, mode.height, mode.refresh_rate, mode.timing_standard);
    return mode;
  }
  const TimingBlock& t = record.timing;
  const double refresh = t.vertical_refresh.Get();
  mode.detailed = true;
  mode.color_depth = t.color_depth;
  mode.interlaced = t.interlaced == 1;
  // The block gives the rate in hundredths of a hertz, so 5994 becomes 60 here. The exact value
  // stays in the timing, where the pixel clock is computed from it.
  mode.refresh_rate = static_cast<ULONG>(std::lround(refresh / 100.0));
  mode.width = t.horizontal_active;
  mode.height = t.vertical_active;
  // These values fill CustomTiming by position and must follow the order of its fields. Many
  // neighbours are plain numbers, so a swap could compile without complaint.
  mode.timing = {t.horizontal_active,
                 t.horizontal_front_porch,
                 t.horizontal_back_porch,
                 t.horizontal_sync_width,
                 t.vertical_active,
                 t.vertical_front_porch,
                 t.vertical_back_porch,
                 t.vertical_sync_width,
                 t.horizontal_sync_polarity == 1,
                 t.vertical_sync_polarity == 1,
                 refresh};
  return mode;
}

HRESULT WriteCustomMode(OperationContext& context, CustomModeRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const auto mode = CustomModeFrom(record);
  if (!mode) return Refuse(record.header, kCustomModeErrorInvalidParameter);
  const bool force = record.force != 0;
  auto& modes = display->custom_modes;
  // The match covers modes of both kinds, and its result is used twice: to refuse a duplicate
  // below, and to choose between replacing and adding.
  const auto existing = std::find_if(modes.begin(), modes.end(), [&](const CustomMode& c) {
    return kit::SameCustomMode(BlockOf(c), BlockOf(*mode));
  });
  const DisplayMode as_listed{static_cast<std::uint16_t>(mode->width),
                              static_cast<std::uint16_t>(mode->height),
                              static_cast<std::uint16_t>(mode->refresh_rate), mode->interlaced};
  // Force skips only the two duplicate checks. The panel rate, bandwidth and capacity limits below
  // still apply to a forced request.
  if (!force) {
    if (std::find(display->modes.begin(), display->modes.end(), as_listed) != display->modes.end())
      return Refuse(record.header, kCustomModeErrorExistingBasicModeListed);
    if (existing != modes.end())
      return Refuse(record.header, existing->detailed ? kCustomModeErrorExistingDetailedMode
                                                      : kCustomModeErrorExistingBasicMode);
  }
  if (!PanelRefreshRateValid(*display, mode->refresh_rate))
    return Refuse(record.header, kCustomModeErrorInvalidPanelRefreshRate);
  // A pixel clock exactly at the display's limit is accepted.
  if (PixelClockKhz(mode->timing, mode->interlaced) >
      display->mode_capabilities.max_pixel_clock_khz)
    return Refuse(record.header, kCustomModeErrorOutOfBandwidth);
  // The list is copied before it changes so that a failed save can restore it. Copying leaves the
  // iterator from the search above valid.
  const std::vector<CustomMode> before = modes;
  if (existing != modes.end()) {
    *existing = *mode;
  } else {
    // Capacity matters only for a new mode; replacing an existing one uses its slot and works with
    // a full list.
    if (modes.size() >= display->mode_capabilities.custom_mode_capacity)
      return Refuse(record.header, kCustomModeErrorInsufficientMemory);
    modes.push_back(*mode);
  }
  if (!context.PersistSettings()) {
    modes = before;
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

kit::CallKeys CustomModeKeys(const CustomModeRecord& record) {
  return {.display_id = record.display_id.Get()};
}

// ---- Operations 124 and 127: list and remove custom modes ------------------------

// Display ID 0 lists the custom modes of every display.
HRESULT ReadCustomModes(OperationContext& context, CustomModeListRecord& record) {
  const ULONG selector = record.selector;
  // This is only an upper bound; which modes a permitted selector picks is decided for each mode
  // in the loop below.
  if (selector > kCustomModeSelectAll) return Refuse(record.header, kDriverErrorInvalidParameter);
  std::vector<const Display*> displays;
  if (record.display_id == 0) {
    for (const auto& d : context.machine().displays) displays.push_back(&d);
  } else {
    const Display* display = context.machine().FindDisplay(record.display_id);
    if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
    displays.push_back(display);
  }
  ULONG n = 0;
  for (const Display* d : displays)
    for (const CustomMode& mode : d->custom_modes) {
      // Once the array is full, the remaining modes are skipped without an error, and entry_count
      // stays at the capacity.
      if (!kit::CustomModeSelected(selector, mode.detailed) || n == kMaxCustomModeEntries) continue;
      record.entries[n] = CustomModeListEntry{};
      record.entries[n++].mode = BlockOf(mode);
    }
  // The unused tail is cleared, so entries the caller left in the record cannot be mistaken for
  // results.
  for (ULONG i = n; i < kMaxCustomModeEntries; ++i) record.entries[i] = CustomModeListEntry{};
  record.entry_count = n;
  return S_OK;
}

// Removes every listed mode, or none when one of them is not a custom mode.
HRESULT WriteRemoveCustomModes(OperationContext& context, CustomModeListRecord& record) {
  // Unlike in ReadCustomModes, display ID 0 has no special meaning here, so a removal works on one
  // display only.
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (record.selector != kCustomModeSelectRemove || record.entry_count > kMaxCustomModeEntries)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // Modes are removed from a copy. If a later entry is not found, the display's list has not been
  // touched yet.
  std::vector<CustomMode> kept = display->custom_modes;
  for (ULONG i = 0; i < record.entry_count; ++i) {
    const BasicModeBlock& wanted = record.entries[i].mode;
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [&](const CustomMode& c) { return BlockOf(c) == wanted; });
    if (found == kept.end()) return Refuse(record.header, kDriverErrorNotFound);
    // Each entry uses up one match, so naming the same mode twice is refused as not found unless
    // two stored modes have equal blocks.
    kept.erase(found);
  }
  // After the swap the old list sits in kept, and swapping again after a failed save restores it.
  std::swap(display->custom_modes, kept);
  if (!context.PersistSettings()) {
    std::swap(display->custom_modes, kept);
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

kit::CallKeys CustomModeListKeys(const CustomModeListRecord& record) {
  // The selector is part of the keys because the same display gives different lists for different
  // selectors.
  return {.display_id = record.display_id.Get(), .selector = record.selector.Get()};
}

// ---- Operation 125: the timing of one custom mode --------------------------------

HRESULT ReadCustomTiming(OperationContext& context, CustomTimingRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  for (const CustomMode& mode : display->custom_modes) {
    // The first custom mode whose block equals the request answers. For a basic mode this returns
    // the timing derived when it was added.
    if (!(BlockOf(mode) == record.mode)) continue;
    const CustomTiming& t = mode.timing;
    TimingBlock& out = record.timing;
    // The block is reset first, so fields that are not set below hold their defaults and not
    // leftovers from the caller.
    out = TimingBlock{};
    out.color_depth = mode.color_depth;
    out.interlaced = mode.interlaced ? 1u : 0u;
    out.horizontal_active = t.horizontal_active;
    out.horizontal_front_porch = t.horizontal_front_porch;
    out.horizontal_back_porch = t.horizontal_back_porch;
    out.horizontal_sync_width = t.horizontal_sync_width;
    out.horizontal_sync_polarity = t.horizontal_sync_positive ? 1u : 0u;
    out.vertical_active = t.vertical_active;
    out.vertical_front_porch = t.vertical_front_porch;
    out.vertical_back_porch = t.vertical_back_porch;
    out.vertical_sync_width = t.vertical_sync_width;
    out.vertical_sync_polarity = t.vertical_sync_positive ? 1u : 0u;
    // The rate goes out in hundredths of a hertz, the unit CustomModeFrom expects, so a timing
    // read here keeps its scale if it is sent back as a detailed mode.
    out.vertical_refresh = t.vertical_refresh;
    return S_OK;
  }
  return Refuse(record.header, kDriverErrorNotFound);
}

kit::CallKeys CustomTimingKeys(const CustomTimingRecord& record) {
  return {.display_id = record.display_id.Get()};
}

// CustomModeListRecord appears in two rows: one operation only reads it to list modes, the other
// only writes it to remove them, and both share one key function.
const OperationRow kOperations[] = {
    Row<ModeTableRecord, ReadModeTable, nullptr, ModeTableKeys>(kModeTableOperation),
    Row<ScalingQueryRecord, ReadScalings, nullptr, ScalingKeys>(kSupportedScalingsOperation),
    Row<CustomModeListRecord, ReadCustomModes, nullptr, CustomModeListKeys>(
        kCustomModeListOperation),
    Row<CustomTimingRecord, ReadCustomTiming, nullptr, CustomTimingKeys>(kCustomTimingOperation),
    Row<CustomModeRecord, nullptr, WriteCustomMode, CustomModeKeys>(kAddCustomModeOperation),
    Row<CustomModeListRecord, nullptr, WriteRemoveCustomModes, CustomModeListKeys>(
        kRemoveCustomModesOperation),
    Row<RotationQueryRecord, ReadRotations, nullptr, RotationKeys>(kSupportedRotationsOperation),
};

}  // namespace

std::span<const OperationRow> ModeOperations() { return kOperations; }

}  // namespace ovra::sim
