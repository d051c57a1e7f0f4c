// The operation handlers of the simulated driver and the table that lists
// them. Each handler works on its typed record and the shared machine model.
#include "driver_abi/operations.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "com/owned_safearray.h"
#include "com/variant.h"
#include "components/driver/operation_table.h"
#include "components/driver/saved_state_power.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/color_defaults.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/firmware_info.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/platform_info.h"
#include "driver_abi/power_settings.h"
#include "driver_abi/switchable_graphics.h"

namespace ovra::sim {
namespace {

// ---- Operation 117: connected displays ---------------------------------------

HRESULT ReadConnectedDisplays(OperationContext& context, ConnectedDisplayListRecord& record) {
  // Displays are reported in the order the machine holds them; the record has a fixed number of
  // slots, so displays beyond kMaxConnectedDisplays are left out of both the count and the list.
  const auto& displays = context.machine().displays;
  const std::size_t count = std::min<std::size_t>(displays.size(), kMaxConnectedDisplays);
  record.count = static_cast<ULONG>(count);
  // The loop runs over the slots, not the displays, so slots past the count become 0 instead of
  // keeping what the caller sent. With two displays, slots 0 and 1 hold IDs and the rest hold 0.
  for (std::size_t i = 0; i < kMaxConnectedDisplays; ++i)
    record.display_ids[i] = i < count ? displays[i].id : 0;
  return S_OK;
}

// ---- Operation 60: adapter ---------------------------------------------------

HRESULT ReadAdapter(OperationContext& context, AdapterRecord& record) {
  // Takes no input from the record and has no failing path.
  const AdapterFacts& a = context.machine().adapter;
  record.vendor_id = a.vendor_id;
  record.device_id = a.device_id;
  record.revision_id = a.revision_id;
  return S_OK;
}

// ---- Operation 1: platform information (no header) ---------------------------

HRESULT ReadPlatformInfo(OperationContext& context, PlatformInfoRecord& record) {
  // The version is an input the caller must fill in. This record has no header to carry a driver
  // error, so a mismatch is answered with a plain HRESULT instead of Refuse.
  if (record.request_version != kPlatformInfoRequestVersion) return E_INVALIDARG;
  const PlatformFacts& p = context.machine().platform;
  record.chipset_family = p.chipset_family;
  record.platform_type = p.platform_type;
  record.processor_type = p.processor_type;
  return S_OK;
}

// ---- Operation 22: connector information -------------------------------------

HRESULT ReadConnectorInfo(OperationContext& context, ConnectorInfoRecord& record) {
  // The display ID is the input; every field set below is an output that describes that display.
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // A display has one connector value, so at most one of the three flags is 1; a connector of
  // another kind leaves all three at 0.
  record.hdmi = display->connector == Connector::kHdmi ? 1 : 0;
  record.wireless = display->connector == Connector::kWireless ? 1 : 0;
  // A built-in panel is an embedded DisplayPort sink.
  record.display_port =
      (display->connector == Connector::kDisplayPort || display->connector == Connector::kInternal)
          ? 1
          : 0;
  record.preferred_width = display->preferred.width;
  record.preferred_height = display->preferred.height;
  record.preferred_refresh_rate = display->preferred.refresh_rate;
  record.preferred_interlaced = display->preferred.interlaced ? 1 : 0;
  return S_OK;
}

// Key reader for the table row: it picks out the same display ID that ReadConnectorInfo looks up.
kit::CallKeys ConnectorInfoKeys(const ConnectorInfoRecord& record) {
  return {.display_id = record.display_id.Get()};
}

// ---- Operation 96: EDID ------------------------------------------------------

HRESULT ReadEdid(OperationContext& context, EdidRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // Integer division, so an incomplete block at the end does not count: one and a half blocks of
  // data give 1.
  const std::size_t blocks = display->edid.size() / kEdidBlockSize;
  // The record carries blocks 0 and 1 only.
  if (record.block_number > 1 || record.block_number >= blocks)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // The check above also refuses an empty EDID, since block 0 >= 0 blocks, so at least one whole
  // block exists here and the first subspan stays in range.
  const std::span<const BYTE> edid(display->edid);
  // Both blocks are filled whichever of them was asked for; the block number only decides whether
  // the call is refused.
  record.block0.Assign(edid.subspan(0, kEdidBlockSize));
  // With a single block there is nothing to take a second subspan from, and asking for one past
  // the end would be undefined behavior, so an empty span is assigned instead.
  if (blocks > 1)
    record.block1.Assign(edid.subspan(kEdidBlockSize, kEdidBlockSize));
  else
    record.block1.Assign({});
  return S_OK;
}

// The call is identified by display and block number together, the two inputs that ReadEdid
// checks.
kit::CallKeys EdidKeys(const EdidRecord& record) {
  return {.display_id = record.display_id.Get(), .block = record.block_number.Get()};
}

// ---- Operation 68: monitor power ---------------------------------------------

HRESULT ReadMonitorPower(OperationContext& context, MonitorPowerRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  record.power_state = display->power_state;
  return S_OK;
}

// Only the two states off and on are accepted. The display is changed first, then saved, and put
// back if saving fails, so a refused call leaves the machine as it was.
HRESULT WriteMonitorPower(OperationContext& context, MonitorPowerRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const LONG state = record.power_state;
  if (state != kMonitorPowerOff && state != kMonitorPowerOn)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // PersistSettings takes no arguments and can only save what the machine already holds, so the
  // new state has to be in place before the call, with the old one kept for undoing it.
  const LONG old = display->power_state;
  display->power_state = state;
  // A monitor stays off across a restart of the server, as hardware would.
  if (!context.PersistSettings()) {
    display->power_state = old;
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

// Shared by the read and the write, which both look the display up by this ID.
kit::CallKeys MonitorPowerKeys(const MonitorPowerRecord& record) {
  return {.display_id = record.display_id.Get()};
}

// ---- Operation 95: display configuration -------------------------------------

HRESULT ReadDisplayConfig(OperationContext& context, DriverConfigurationRecord& record) {
  const DesktopConfiguration& desktop = context.machine().desktop;
  // Resets the whole record, header included, so entries beyond the active displays are zero and
  // nothing the caller sent is mistaken for part of the reply.
  record = DriverConfigurationRecord{};
  record.configuration_type = desktop.type;
  for (std::size_t i = 0; i < desktop.entries.size() && i < kMaxConfigDisplays; ++i) {
    const DesktopEntry& e = desktop.entries[i];
    DriverConfigurationEntry& out = record.entries[i];
    out.display_id = e.display_id;
    out.pass_through1 = e.pass_through1;
    out.pass_through2 = e.pass_through2;
    out.pass_through3 = e.pass_through3;
    out.width = e.width;
    out.height = e.height;
    out.refresh_rate = e.refresh_rate;
    out.color_depth = e.color_depth;
    out.interlaced = e.interlaced ? 1 : 0;
    out.left = e.left;
    out.right = e.right;
    out.top = e.top;
    out.bottom = e.bottom;
    // Rotation and scaling are not in the entry but in arrays beside it; index i means the same
    // display in all of them.
    record.rotation[i] = e.rotation;
    record.scaling[i] = e.scaling;
    record.custom_scaling_x[i] = e.custom_scaling_x;
    record.custom_scaling_y[i] = e.custom_scaling_y;
  }
  // Copied for every configuration type, not just for collages.
  record.collage = desktop.collage;
  return S_OK;
}

// True for the two rotations that swap width and height on the desktop; WriteDisplayConfig uses it
// to size the rectangles it lays out.
bool IsPortrait(ULONG rotation) {
  return rotation == kRecordRotationPortrait || rotation == kRecordRotationPortraitFlipped;
}

// Checks a requested configuration against the displays, their modes and the
// supported topologies, and lays out entries that come without a rectangle.
HRESULT WriteDisplayConfig(OperationContext& context, DriverConfigurationRecord& record) {
  Machine& machine = context.machine();
  const ULONG type = record.configuration_type;
  // The type alone decides how many entries are read; further entries in the record are ignored.
  // The upper bound keeps the loop below inside the record's arrays.
  const ULONG count = DisplayCountForType(type);
  if (count == 0 || count > kMaxConfigDisplays)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  if (IsCollageType(type) && !machine.collage_enabled)
    return Refuse(record.header, kDriverErrorNotSupported);

  // The new desktop is built aside and the machine keeps the old one until the swap near the end,
  // so any refusal before that changes nothing.
  DesktopConfiguration desktop;
  desktop.type = type;
  desktop.collage = record.collage;
  for (ULONG i = 0; i < count; ++i) {
    const DriverConfigurationEntry& in = record.entries[i];
    const Display* display = machine.FindDisplay(in.display_id);
    if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
    // Compares with the entries accepted so far, so a display listed twice is refused when its
    // second entry is reached.
    for (const auto& other : desktop.entries)
      if (other.display_id == display->id)
        return Refuse(record.header, kDriverErrorInvalidParameter);

    DesktopEntry e;
    e.display_id = display->id;
    e.pass_through1 = in.pass_through1;
    e.pass_through2 = in.pass_through2;
    e.pass_through3 = in.pass_through3;
    // Only the value 1 means interlaced; any other value is taken as progressive.
    e.interlaced = in.interlaced == 1;
    // One zero dimension is enough to drop the whole requested mode: 1920 x 0 at 60 Hz gives the
    // preferred size, rate and interlacing, and the requested rate is not used.
    if (in.width == 0 || in.height == 0) {
      // An entry without a mode gets the display's preferred mode.
      e.width = display->preferred.width;
      e.height = display->preferred.height;
      e.refresh_rate = display->preferred.refresh_rate;
      e.interlaced = display->preferred.interlaced;
    } else {
      e.width = in.width;
      e.height = in.height;
      e.refresh_rate = in.refresh_rate;
      // Rate 0 asks the driver to choose: the first listed mode with the same size and interlacing
      // supplies it. If the modes list 1920 x 1080 at 60 before 1920 x 1080 at 50, the result is
      // 60. Without a match the rate stays 0.
      if (e.refresh_rate == 0) {
        for (const auto& m : display->modes)
          if (m.width == e.width && m.height == e.height && m.interlaced == e.interlaced) {
            e.refresh_rate = m.refresh_rate;
            break;
          }
      }
      // Built after the rate has been filled in, so the check sees the mode that will be stored,
      // not the one that was sent.
      const DisplayMode wanted{e.width, e.height, e.refresh_rate, e.interlaced};
      // Collage entries carry the bezel-widened desktop, not a display mode.
      if (!IsCollageType(type) && !display->OffersMode(wanted))
        return Refuse(record.header, kDriverErrorInvalidParameter);
    }
    // Zero in color depth, rotation or scaling means "not given" and is replaced by a default
    // before the range check, which would otherwise refuse it.
    e.color_depth = in.color_depth == 0 ? 32 : in.color_depth.Get();
    if (e.color_depth != 8 && e.color_depth != 16 && e.color_depth != 32)
      return Refuse(record.header, kDriverErrorInvalidParameter);
    e.rotation =
        record.rotation[i] == 0 ? ULONG{kRecordRotationLandscape} : record.rotation[i].Get();
    // Each rotation is a single bit, so a combination such as 3 is refused.
    if (e.rotation != 1 && e.rotation != 2 && e.rotation != 4 && e.rotation != 8)
      return Refuse(record.header, kDriverErrorInvalidParameter);
    e.scaling =
        record.scaling[i] == 0 ? ULONG{kRecordScalingMaintainDisplay} : record.scaling[i].Get();
    // The accepted scalings are single bits too, but not a continuous run: 16 and 32 are refused.
    if (e.scaling != 1 && e.scaling != 2 && e.scaling != 4 && e.scaling != 8 && e.scaling != 64)
      return Refuse(record.header, kDriverErrorInvalidParameter);
    e.custom_scaling_x = record.custom_scaling_x[i];
    e.custom_scaling_y = record.custom_scaling_y[i];
    // The rectangle is taken as sent; an empty one is filled in once all entries are known,
    // because its place depends on the others.
    e.left = in.left;
    e.right = in.right;
    e.top = in.top;
    e.bottom = in.bottom;
    desktop.entries.push_back(e);
  }

  // An empty list means the machine sets no limit on combinations. Otherwise the type and the
  // exact set of displays must match one listed configuration.
  if (!machine.supported_configurations.empty()) {
    std::vector<ULONG> ids;
    for (const auto& e : desktop.entries) ids.push_back(e.display_id);
    // Sorting both sides makes the order of the displays irrelevant: a request for {B, A} matches
    // a listed {A, B}. A listing with one display more or fewer does not match, as vectors of
    // different length are unequal.
    std::sort(ids.begin(), ids.end());
    const bool supported =
        std::any_of(machine.supported_configurations.begin(),
                    machine.supported_configurations.end(), [&](const SupportedConfiguration& s) {
                      if (s.type != type) return false;
                      // Sorted as a copy, because the machine's own list is reported by
                      // ReadSupportedConfigs in its stored order.
                      std::vector<ULONG> listed = s.display_ids;
                      std::sort(listed.begin(), listed.end());
                      return listed == ids;
                    });
    if (!supported) return Refuse(record.header, kDriverErrorNotSupported);
  }

  if (IsCollageType(type)) {
    // The block must describe this collage: its orientation, collage on, a
    // bezel switch of 0 or 1 and no correction beyond its maximum.
    const CollageRecord& c = record.collage;
    // The expected orientation comes from the configuration type, so a block that contradicts the
    // type of its own request is refused.
    const ULONG orientation = (type & kCollageHorizontalMask) ? kCollageOrientationHorizontal
                                                              : kCollageOrientationVertical;
    bool valid = c.orientation == orientation && c.enabled == 1 && c.bezel_correction <= 1;
    for (std::size_t j = 0; j < 2; ++j) {
      valid = valid && c.bezels[j].right_correction <= c.bezels[j].max_bezel_x &&
              c.bezels[j].bottom_correction <= c.bezels[j].max_bezel_y;
    }
    if (!valid) return Refuse(record.header, kDriverErrorInvalidParameter);
  }

  // Displays that share one source show one desktop size.
  if (SourceIndexFor(type, 1) == 0) {
    // Comparing with the first entry is enough, since equality with it makes all sizes equal. A
    // lone entry is compared with itself and passes.
    for (const auto& e : desktop.entries)
      if (e.width != desktop.entries.front().width || e.height != desktop.entries.front().height)
        return Refuse(record.header, kDriverErrorInvalidParameter);
  }

  // Entries with an empty rectangle: side by side for separate sources, all at
  // the origin for clones and collages.
  LONG next_left = 0;
  // Starts from the right edge of the rectangles that were sent, so displays laid out here do not
  // overlap them: if one ends at 1920, the first empty one begins at 1920. With no rectangles at
  // all it starts from 0.
  for (auto& e : desktop.entries) next_left = std::max(next_left, e.right);
  const bool separate = SourceIndexFor(type, 1) != 0;
  for (auto& e : desktop.entries) {
    // A rectangle counts as empty when right and bottom are both 0; its left and top are then
    // overwritten too.
    if (e.right != 0 || e.bottom != 0) continue;
    // The mode is stored unrotated, while the rectangle covers the rotated picture: 1920 x 1080 in
    // portrait takes 1080 across and 1920 down. Placed after a landscape display that ends at
    // 1920, it spans 1920 to 3000.
    const LONG w = IsPortrait(e.rotation) ? e.height : e.width;
    const LONG h = IsPortrait(e.rotation) ? e.width : e.height;
    e.left = separate ? next_left : 0;
    e.top = 0;
    e.right = e.left + w;
    e.bottom = e.top + h;
    if (separate) next_left = e.right;
  }

  // After the swap the local variable holds the previous desktop, so swapping again is all it
  // takes to undo the change when saving fails.
  std::swap(machine.desktop, desktop);
  if (!context.PersistSettings()) {
    std::swap(machine.desktop, desktop);
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  // Raised only once the change is saved, so a refused call announces nothing. It is queued here
  // and goes out after the call.
  context.Raise(Broadcast::kDisplayChange);
  return S_OK;
}

kit::CallKeys DisplayConfigKeys(const DriverConfigurationRecord& record) {
  // Only the first entry's display is used as the key. An ID of 0 leaves the key unset instead of
  // naming a display 0.
  kit::CallKeys keys;
  if (record.entries[0].display_id != 0) keys.display_id = record.entries[0].display_id.Get();
  return keys;
}

// ---- Operation 97: supported configurations (no header) ----------------------

HRESULT ReadSupportedConfigs(OperationContext& context, SupportedConfigReply& record) {
  const auto& list = context.machine().supported_configurations;
  // The reply is one flat array of ULONGs in which each configuration takes a fixed number of
  // values: its type, then its display slots.
  const ULONG values_per_entry = sizeof(SupportedConfigEntry) / sizeof(ULONG);
  // The length is counted in elements, not bytes, hence entries times values per entry. The
  // wrapper owns the array, so the early returns below do not leak it.
  OwnedSafeArray array(
      SafeArrayCreateVector(VT_UI4, 0, static_cast<ULONG>(list.size() * values_per_entry)));
  if (!array) return E_OUTOFMEMORY;
  {
    // The access lives in its own block so that it ends before the array is handed over below.
    ArrayDataAccess data(array.get());
    if (FAILED(data.status())) return E_UNEXPECTED;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Zero-initialized, so the display slots a configuration does not use read as 0.
      SupportedConfigEntry entry{};
      entry.configuration_type = list[i].type;
      for (std::size_t k = 0; k < list[i].display_ids.size() && k < kMaxConfigDisplays; ++k)
        entry.display_ids[k] = list[i].display_ids[k];
      std::memcpy(data.As<BYTE>() + i * sizeof entry, &entry, sizeof entry);
    }
  }
  // From here on this function no longer owns the array: release() gives it up, and its address
  // travels in the record as a 64-bit integer for the receiver to use and free.
  record.array_handle =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(array.release()));
  record.unused = 0;
  record.entry_count = static_cast<ULONG>(list.size());
  return S_OK;
}

// ---- Operation 66: power settings --------------------------------------------

HRESULT ReadPowerSettings(OperationContext& context, PowerSettingsRecord& record) {
  auto& power = context.machine().power;
  // The power source is an input and must be one that the machine has settings for.
  const auto it = power.find(record.power_source);
  if (it == power.end()) return Refuse(record.header, kDriverErrorInvalidParameter);
  const PowerSourceSettings& p = it->second;
  // The request kind decides which part of the record is filled. A plan request sets only the plan
  // and leaves the feature fields as they came.
  if (record.request_kind == kPowerRequestPlan) {
    record.power_plan = p.power_plan;
    return S_OK;
  }
  if (record.request_kind != kPowerRequestFeatures)
    return Refuse(record.header, kDriverErrorNotSupported);
  record.supported_features = p.supported_features;
  record.enabled_features = p.enabled_features;
  record.dpst_level = p.dpst_level;
  record.dpst_max_level = p.dpst_max_level;
  record.pstate_level = p.pstate_level;
  record.pstate_max_level = p.pstate_max_level;
  record.rrs_condition_a = p.rrs_condition_a;
  record.rrs_condition_b = p.rrs_condition_b;
  // Every slot is written, so rates left over from the caller cannot follow the real ones. Rates
  // beyond the last slot are dropped, and the count below is capped to match.
  for (std::size_t i = 0; i < kMaxPowerRefreshRates; ++i)
    record.refresh_rates[i] = i < p.refresh_rates.size() ? p.refresh_rates[i] : 0;
  record.current_refresh_rate = p.current_refresh_rate;
  record.refresh_rate_count =
      static_cast<ULONG>(std::min(p.refresh_rates.size(), kMaxPowerRefreshRates));
  return S_OK;
}

// The two bits of the feature masks that depend on another field: WritePowerSettings asks for a
// nonzero level with the first and a listed rate with the second.
constexpr ULONG kFeatureDisplayPowerSaving = 8;
constexpr ULONG kFeatureRefreshRateSwitching = 64;

// The driver owns the supported mask, the maximum levels and the rate list; a
// write changes the enabled mask, the two levels and the current rate.
HRESULT WritePowerSettings(OperationContext& context, PowerSettingsRecord& record) {
  auto& power = context.machine().power;
  const auto it = power.find(record.power_source);
  if (it == power.end()) return Refuse(record.header, kDriverErrorInvalidParameter);
  PowerSourceSettings& p = it->second;
  // A full copy taken before any change, which the lambda below restores when saving fails.
  const PowerSourceSettings before = p;
  // What is written is kept across restarts; a change that cannot be kept is undone.
  const auto keep = [&] {
    if (context.PersistSettings()) return S_OK;
    // p refers to the entry in the machine's map, so this assignment restores the machine itself.
    p = before;
    return Refuse(record.header, kDriverErrorStorageFailed);
  };
  if (record.request_kind == kPowerRequestPlan) {
    const ULONG plan = record.power_plan;
    if (plan == 0) return S_OK;  // "get current": nothing to change
    // Plans run from 1 to 3; 0 has already been answered above without a change or a save.
    if (plan > 3) return Refuse(record.header, kDriverErrorInvalidParameter);
    p.power_plan = plan;
    return keep();
  }
  if (record.request_kind != kPowerRequestFeatures)
    return Refuse(record.header, kDriverErrorNotSupported);
  const ULONG enabled = record.enabled_features;
  // Any enabled bit outside the supported mask refuses the call. With 72 supported (8 + 64), a
  // request for 9 (8 + 1) leaves bit 1 over and is refused.
  if (enabled & ~p.supported_features) return Refuse(record.header, kDriverErrorNotSupported);
  const ULONG dpst = record.dpst_level, pstate = record.pstate_level,
              rate = record.current_refresh_rate;
  if (dpst > p.dpst_max_level || pstate > p.pstate_max_level)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // The level's lower limit applies only while the feature is on; with it off, a level of 0 is
  // stored.
  if ((enabled & kFeatureDisplayPowerSaving) && dpst == 0)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // An unlisted rate is an error only when rate switching is being enabled. Otherwise the call
  // succeeds and the current rate simply stays as it is.
  const bool rate_listed =
      std::find(p.refresh_rates.begin(), p.refresh_rates.end(), rate) != p.refresh_rates.end();
  if ((enabled & kFeatureRefreshRateSwitching) && !rate_listed)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // Nothing is assigned until every check has passed, so the refusals above have nothing to undo.
  p.enabled_features = enabled;
  p.dpst_level = dpst;
  p.pstate_level = pstate;
  if (rate_listed) p.current_refresh_rate = rate;
  return keep();
}

// A plan request and a feature request for the same source are different calls, so the request
// kind is part of the key.
kit::CallKeys PowerSettingsKeys(const PowerSettingsRecord& record) {
  return {.power_source = record.power_source.Get(), .request_kind = record.request_kind.Get()};
}

}  // namespace

namespace {

// Power sources by the names the profile gives them.
constexpr std::pair<ULONG, const char*> kPowerSourceNames[] = {{kPowerSourceDC, "dc"},
                                                               {kPowerSourceAC, "ac"}};

// Gives the key under which a source is saved. A source outside the table is written as its
// decimal number, so it still has a key that LoadPowerSettings can find again through this same
// function.
std::string PowerSourceName(ULONG source) {
  for (const auto& [value, name] : kPowerSourceNames)
    if (value == source) return name;
  return std::to_string(source);
}

}  // namespace

// Each display's monitor power, as {"id", "power": "on" | "off"}. A display
// the profile no longer has is skipped: its monitor is gone.
kit::JsonValue SaveMonitorPower(const Machine& machine) {
  kit::JsonValue saved = kit::JsonValue::MakeArray();
  for (const Display& display : machine.displays) {
    kit::JsonValue entry = kit::JsonValue::MakeObject();
    entry.Add("id", kit::JsonValue::Integer(display.id));
    // Only the off state is saved as "off"; any other value counts as on, which keeps the text
    // within the two words that LoadMonitorPower accepts.
    entry.Add("power",
              kit::JsonValue::String(display.power_state == kMonitorPowerOff ? "off" : "on"));
    saved.AsArray().push_back(std::move(entry));
  }
  return saved;
}

// Works in two passes, first checking every entry and then applying them, so one bad entry leaves
// all displays unchanged. On failure it returns false with the reason in problem.
bool LoadMonitorPower(const kit::JsonValue& saved, Machine& machine, std::string& problem) {
  if (!saved.IsArray()) {
    problem = "not an array";
    return false;
  }
  // Collects the checked states by display ID; if an ID appears twice, the later entry wins.
  std::map<ULONG, LONG> states;
  for (const kit::JsonValue& entry : saved.AsArray()) {
    const kit::JsonValue* id = entry.IsObject() ? entry.Find("id") : nullptr;
    const kit::JsonValue* power = entry.IsObject() ? entry.Find("power") : nullptr;
    const auto number = id ? id->AsInteger() : std::nullopt;
    // The range is checked before the cast to 32 bits, which would otherwise turn 0x100000000 into
    // display 0. The order of the conditions also keeps a missing id or power from being
    // dereferenced.
    if (!number || *number < 0 || *number > 0xFFFFFFFFll || !power || !power->IsString() ||
        (power->AsString() != "on" && power->AsString() != "off")) {
      problem = "an entry is not {\"id\": number, \"power\": \"on\" or \"off\"}";
      return false;
    }
    states[static_cast<ULONG>(*number)] =
        power->AsString() == "off" ? kMonitorPowerOff : kMonitorPowerOn;
  }
  for (const auto& [id, state] : states)
    if (Display* display = machine.FindDisplay(id)) display->power_state = state;
  return true;
}

// What a power write changes, per power source; the profile keeps the rest.
kit::JsonValue SavePowerSettings(const Machine& machine) {
  // Writes the five fields that LoadPowerSettings requires; a field added here or there needs its
  // counterpart in the other function.
  kit::JsonValue saved = kit::JsonValue::MakeObject();
  for (const auto& [source, p] : machine.power) {
    kit::JsonValue entry = kit::JsonValue::MakeObject();
    entry.Add("enabledFeatures", kit::JsonValue::Integer(p.enabled_features));
    entry.Add("displayPowerSavingLevel", kit::JsonValue::Integer(p.dpst_level));
    entry.Add("graphicsPStateLevel", kit::JsonValue::Integer(p.pstate_level));
    entry.Add("currentRefreshRate", kit::JsonValue::Integer(p.current_refresh_rate));
    entry.Add("powerPlan", kit::JsonValue::Integer(p.power_plan));
    saved.Add(PowerSourceName(source), std::move(entry));
  }
  return saved;
}

// Saved values must still fit the profile's machine (its supported features,
// maximum levels and rates); otherwise the section is refused as a whole.
bool LoadPowerSettings(const kit::JsonValue& saved, Machine& machine, std::string& problem) {
  if (!saved.IsObject()) {
    problem = "not an object";
    return false;
  }
  // All changes go to a copy that replaces the machine's map only at the end, so a failure at the
  // second source also discards the first. Sources that are not in the saved section keep the
  // profile's values.
  std::map<ULONG, PowerSourceSettings> power = machine.power;
  for (const auto& member : saved.AsObject()) {
    // Named, not bound: lambdas below use them.
    const std::string& key = member.first;
    const kit::JsonValue& entry = member.second;
    // Finds the source by naming each one the machine has and comparing, so numbers never need to
    // be parsed back from the key.
    const auto it = std::find_if(power.begin(), power.end(), [&](const auto& source) {
      return PowerSourceName(source.first) == key;
    });
    if (it == power.end()) {
      problem = "power source " + key + " is not in the profile";
      return false;
    }
    PowerSourceSettings& p = it->second;
    // Reads one integer that must fit 32 bits without a sign. A missing or unfit value returns
    // false and leaves the target untouched.
    const auto field = [&](const char* name, ULONG& out) {
      const kit::JsonValue* value = entry.Find(name);
      const auto number = value ? value->AsInteger() : std::nullopt;
      if (!number || *number < 0 || *number > 0xFFFFFFFFll) return false;
      out = static_cast<ULONG>(*number);
      return true;
    };
    // Starts as a copy of the profile's entry, so the limits and the rate list carry over, while p
    // still holds the profile's values for the checks below.
    PowerSourceSettings loaded = p;
    if (!field("enabledFeatures", loaded.enabled_features) ||
        !field("displayPowerSavingLevel", loaded.dpst_level) ||
        !field("graphicsPStateLevel", loaded.pstate_level) ||
        !field("currentRefreshRate", loaded.current_refresh_rate) ||
        !field("powerPlan", loaded.power_plan)) {
      problem = "power source " + key + ": a field is missing or out of range";
      return false;
    }
    // The profile's own current rate is accepted even if its rate list lacks it:
    // WritePowerSettings keeps that rate when a request names an unlisted one, so it can appear in
    // a saved section.
    const bool rate_known = loaded.current_refresh_rate == p.current_refresh_rate ||
                            std::find(p.refresh_rates.begin(), p.refresh_rates.end(),
                                      loaded.current_refresh_rate) != p.refresh_rates.end();
    // The profile may have changed since the values were saved, so they are held to its present
    // limits: with a maximum level of 3, a saved level of 5 is refused.
    if ((loaded.enabled_features & ~p.supported_features) != 0 ||
        loaded.dpst_level > p.dpst_max_level || loaded.pstate_level > p.pstate_max_level ||
        loaded.power_plan < 1 || loaded.power_plan > 3 || !rate_known) {
      problem = "power source " + key + " does not fit the profile's power settings";
      return false;
    }
    p = loaded;
  }
  // Reached only when every source has passed.
  machine.power = std::move(power);
  return true;
}

namespace {

// ---- Operations 119, 123, 112: fixed facts -----------------------------------

HRESULT ReadColorDefaults(OperationContext& context, ColorDefaultsRecord& record) {
  const ColorDefaults& c = context.machine().color_defaults;
  record.brightness = c.brightness;
  record.contrast = c.contrast;
  record.gamma = c.gamma;
  return S_OK;
}

// The version numbers are copied as they are; the flag is stored as 1 or 0.
HRESULT ReadFirmwareInfo(OperationContext& context, FirmwareInfoRecord& record) {
  const FirmwareFacts& f = context.machine().firmware;
  record.major_version = f.major_version;
  record.minor_version = f.minor_version;
  record.build_number = f.build_number;
  record.gop_active = f.gop_active ? 1 : 0;
  return S_OK;
}

// Plain copies of the machine's facts, with no input to check and no error to report.
HRESULT ReadSwitchableGraphics(OperationContext& context, SwitchableGraphicsRecord& record) {
  const SwitchableGraphicsFacts& s = context.machine().switchable_graphics;
  record.switch_in_progress = s.switch_in_progress;
  record.configuration_type = s.configuration_type;
  record.discrete_vendor = s.discrete_vendor;
  record.muxless_scheme = s.muxless_scheme;
  record.display = s.display;
  record.render = s.render;
  return S_OK;
}

// ---- Operation 149: collage on/off -------------------------------------------

HRESULT ReadCollageState(OperationContext& context, CollageStateRecord& record) {
  record.enabled = context.machine().collage_enabled ? 1 : 0;
  return S_OK;
}

// Only sets the switch that WriteDisplayConfig consults for collage types; it does not touch the
// active desktop and raises no broadcast.
HRESULT WriteCollageState(OperationContext& context, CollageStateRecord& record) {
  if (record.enabled != 0 && record.enabled != 1)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // Collage comes on only where the driver has the feature: bit 0 of
  // "CollageModeFeature" (a driver without the setting does not restrict it).
  const auto& settings = context.machine().driver_settings;
  // A missing setting and one with bit 0 set both allow collage: 3 passes, 2 is refused. Turning
  // collage off is never blocked by it.
  const auto feature = settings.find({kSettingSelectorGeneral, u"CollageModeFeature"});
  if (record.enabled == 1 && feature != settings.end() && (feature->second & 1) == 0)
    return Refuse(record.header, kDriverErrorNotSupported);
  // A reference into the machine, so setting it is already the change, and the copy below is what
  // undoes it.
  bool& enabled = context.machine().collage_enabled;
  const bool before = enabled;
  enabled = record.enabled == 1;
  if (!context.PersistSettings()) {
    enabled = before;
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

// The core area's rows. A nullptr in the write place makes an operation read-only, and a row
// without a key reader has no input that tells one call from another. The two settings operations
// use the kit's handlers, which reach the machine through the SettingsOwner side of the context.
const OperationRow kOperations[] = {
    Row<PlatformInfoRecord, ReadPlatformInfo, nullptr>(kPlatformInfoOperation),
    Row<ConnectorInfoRecord, ReadConnectorInfo, nullptr, ConnectorInfoKeys>(
        kConnectorInfoOperation),
    Row<AdapterRecord, ReadAdapter, nullptr>(kAdapterRecordOperation),
    Row<PowerSettingsRecord, ReadPowerSettings, WritePowerSettings, PowerSettingsKeys>(
        kPowerSettingsOperation),
    Row<MonitorPowerRecord, ReadMonitorPower, WriteMonitorPower, MonitorPowerKeys>(
        kMonitorPowerOperation),
    Row<DriverConfigurationRecord, ReadDisplayConfig, WriteDisplayConfig, DisplayConfigKeys>(
        kDisplayConfigOperation),
    Row<EdidRecord, ReadEdid, nullptr, EdidKeys>(kEdidOperation),
    Row<SupportedConfigReply, ReadSupportedConfigs, nullptr>(kSupportedConfigListOperation),
    Row<SwitchableGraphicsRecord, ReadSwitchableGraphics, nullptr>(kSwitchableGraphicsOperation),
    Row<ConnectedDisplayListRecord, ReadConnectedDisplays, nullptr>(kConnectedDisplayListOperation),
    Row<ColorDefaultsRecord, ReadColorDefaults, nullptr>(kColorDefaultsOperation),
    Row<DataSettingRecord, kit::ReadDataSetting, kit::WriteDataSetting, kit::DataSettingKeys>(
        kDataSettingOperation),
    Row<DriverSettingRecord, kit::ReadDriverSetting, kit::WriteDriverSetting,
        kit::DriverSettingKeys>(kDriverSettingOperation),
    Row<FirmwareInfoRecord, ReadFirmwareInfo, nullptr>(kFirmwareInfoOperation),
    Row<CollageStateRecord, ReadCollageState, WriteCollageState>(kCollageStateOperation),
};

}  // namespace

// The span points at a table with static lifetime, so callers may keep it and the rows it leads
// to.
std::span<const OperationRow> CoreOperations() { return kOperations; }

// Every area's table has to be in this list; an operation in a table that is left out would count
// as unknown.
const OperationRow* FindOperation(ULONG code) {
  return kit::FindRow({CoreOperations(), ModeOperations(), ColorOperations(), LinkOperations()},
                      code);
}

}  // namespace ovra::sim
