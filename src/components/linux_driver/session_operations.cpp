// The session backend's operations; see session_operations.h. Every call
// reads the display server again: what it reports is what is in force, and a
// write is answered from what the display server did with it.
#include "components/linux_driver/session_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "components/kit/custom_modes.h"
#include "components/kit/operation_row.h"
#include "components/linux_driver/device_access.h"
#include "components/linux_driver/driver_steps.h"
#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/session_displays.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/mode_records.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"

namespace ovra::linux_driver {
namespace {

using State = LinuxDriver::State;
using session::SessionMode;
using session::SessionOutput;

// ---- The session's displays ------------------------------------------------------

// The session's connected outputs with their display IDs; empty, with the
// reason logged, when the display server cannot be read.
std::vector<SessionDisplay> ReadSessionDisplays(State& state) {
  // An unreadable display server gives an empty list, not an error. Callers then act as for a
  // display the session does not show: several reads go to the kernel, and the writes that look a
  // display up refuse its ID.
  std::vector<SessionOutput> outputs;
  std::string problem;
  if (!state.session->ReadOutputs(outputs, problem)) {
    state.LogOnce("session: " + problem);
    return {};
  }
  const DrmTree tree = ReadDrmTree(state.roots.Drm());
  // An EDID file that cannot be read counts as no EDID, the empty answer MatchSessionOutputs takes
  // for a connector without one.
  return MatchSessionOutputs(tree, std::move(outputs), [](const DrmConnector& c) {
    std::string bytes;
    int error = 0;
    if (!ReadWholeFile(c.folder / "edid", bytes, error)) return std::vector<std::uint8_t>();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  });
}

// The result points into `displays`, so the caller keeps that list in a local for as long as it
// uses the display. Null means no output has the ID, and each caller chooses between asking the
// kernel and refusing.
const SessionDisplay* FindDisplay(const std::vector<SessionDisplay>& displays, ULONG id) {
  for (const SessionDisplay& d : displays)
    if (d.display_id == id) return &d;
  return nullptr;
}

// Most records hold their header directly, while one such as ModeTableRecord has it inside its
// configuration. The choice is made at compile time, so AskKernel can refuse on either kind.
template <class R>
DriverHeader& HeaderOf(R& record) {
  if constexpr (requires { record.header; })
    return record.header;
  else
    return record.configuration.header;
}

// The kernel's answer, for a display the session does not show.
template <class R>
HRESULT AskKernel(State& state, ULONG code, kit::CallKind kind, R& record) {
  // The kernel rows are searched by operation code and then by call kind, so an operation the
  // kernel side can read but not write is refused for a write, with the row's own refusal text
  // when it has one.
  const LinuxDriver::OperationRow* row = KernelOperationRow(code);
  const auto handler = row ? row->HandlerFor(kind) : nullptr;
  if (!handler) {
    const char* refusal = row ? row->RefusalFor(kind) : nullptr;
    return NotSupported(
        state, HeaderOf(record),
        "operation " + std::to_string(code) + " " + kit::CallKindName(kind) +
            ": not supported: " + (refusal ? refusal : "not offered by this component"));
  }
  // Handlers work on raw bytes, so the record is copied out, handled and copied back. The copy
  // back happens on failure too, because the driver error a handler puts in the header has to
  // reach the caller.
  std::vector<BYTE> bytes(sizeof(R));
  RecordToBytes(record, bytes);
  const HRESULT result = handler(state, bytes);
  record = *RecordFromBytes<R>(bytes);
  return result;
}

// A refusal of the display server's, its reason in the log.
HRESULT ServerRefused(State& state, DriverHeader& header, ULONG driver_error,
                      const std::string& what, const std::string& problem) {
  state.LogOnce("session: " + what + ": " + problem);
  return Refuse(header, driver_error);
}

ULONG RoundedRate(const SessionMode& mode) {
  return static_cast<ULONG>(std::lround(mode.refresh_hz));
}

// ---- Rotations and scalings as the records carry them ---------------------------

struct RotationRow {
  ULONG record;  // RecordRotation, also the RotationMaskBit of the same turn
  std::uint32_t bits;
};
// RandR's turns are counter-clockwise: a quarter turn stands the desktop upright.
constexpr RotationRow kRotationRows[] = {
    {kRecordRotationLandscape, session::kRotate0},
    {kRecordRotationPortrait, session::kRotate90},
    {kRecordRotationLandscapeFlipped, session::kRotate180},
    {kRecordRotationPortraitFlipped, session::kRotate270},
};

// A record rotation of 0 means unrotated. A value that equals no row, including several rotations
// combined, gives nullopt, which WriteDisplayConfig refuses as an invalid parameter.
std::optional<std::uint32_t> TransformOfRecord(ULONG rotation) {
  if (rotation == 0) return session::kRotate0;
  for (const RotationRow& row : kRotationRows)
    if (row.record == rotation) return row.bits;
  return std::nullopt;
}

// Bits outside the table are ignored, and a transform with none of the four turns reads as
// landscape, so a read has a valid rotation to report in every case.
ULONG RecordOfTransform(std::uint32_t bits) {
  for (const RotationRow& row : kRotationRows)
    if (bits & row.bits) return row.record;
  return kRecordRotationLandscape;
}

// An output that can stand at 0 and 90 degrees gives landscape | portrait. The record values can
// be combined like this because each doubles as its own mask bit.
ULONG RotationMaskOf(std::uint32_t transforms) {
  ULONG mask = 0;
  for (const RotationRow& row : kRotationRows)
    if (transforms & row.bits) mask |= row.record;
  return mask;
}

// One scaling in both vocabularies: the record's value, which also serves as a mask bit, and the
// display server's name for it.
struct ScalingRow {
  ULONG record;       // RecordScaling
  const char* value;  // of the output's "scaling mode" property
};
// The names are compared exactly, upper and lower case included, both when reading the property
// and when choosing the value to write. The last row is also the default wherever a scaling is
// unset or unknown.
constexpr ScalingRow kScalingRows[] = {
    {kRecordScalingCenter, "Center"},
    {kRecordScalingFullScreen, "Full"},
    {kRecordScalingMaintainAspectRatio, "Full aspect"},
    {kRecordScalingMaintainDisplay, "None"},
};

// Names the output offers that are not in the table add nothing to the mask, so a list made up of
// unknown names alone gives 0.
ULONG ScalingMaskOf(const SessionOutput& output) {
  // Without a scaling property the display shows the mode as it comes.
  if (output.scaling_modes.empty()) return kRecordScalingMaintainDisplay;
  ULONG mask = 0;
  for (const ScalingRow& row : kScalingRows)
    if (std::find(output.scaling_modes.begin(), output.scaling_modes.end(), row.value) !=
        output.scaling_modes.end())
      mask |= row.record;
  return mask;
}

// A value the table does not know reads as kRecordScalingMaintainDisplay, and so does the value of
// an output without the property.
ULONG RecordOfScaling(const SessionOutput& output) {
  for (const ScalingRow& row : kScalingRows)
    if (output.scaling_mode == row.value) return row.record;
  return kRecordScalingMaintainDisplay;
}

// ---- Operation 117: connected displays ---------------------------------------------

HRESULT ReadConnectedDisplays(State& state, ConnectedDisplayListRecord& record) {
  // The kernel's list is the base and the session only appends to it, so a failed kernel read ends
  // the operation with the kernel's error.
  const HRESULT kernel =
      AskKernel(state, kConnectedDisplayListOperation, kit::CallKind::kRead, record);
  if (FAILED(kernel)) return kernel;
  // The outputs the kernel tree does not show follow its displays.
  ULONG count = std::min<ULONG>(record.count, kMaxConnectedDisplays);
  for (const SessionDisplay& d : ReadSessionDisplays(state)) {
    // An output with a connector is left to the kernel's list, which keeps its ID from being added
    // a second time. Once the array is full, further outputs are dropped.
    if (d.connector || count == kMaxConnectedDisplays) continue;
    record.display_ids[count++] = d.display_id;
  }
  record.count = count;
  return S_OK;
}

// ---- Operations 96 and 22: EDID and connector of an output the kernel does not show --

HRESULT ReadEdid(State& state, EdidRecord& record) {
  // Only an output without a kernel connector is answered here. Unknown IDs go to the kernel too,
  // which then decides how to refuse them.
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d || d->connector) return AskKernel(state, kEdidOperation, kit::CallKind::kRead, record);
  const std::vector<std::uint8_t>& edid = d->output.edid;
  // Only whole blocks count: an EDID one and a half blocks long has one, and a shorter one than a
  // block is answered as not found.
  const std::size_t blocks = edid.size() / kEdidBlockSize;
  if (blocks == 0) return Refuse(record.header, kDriverErrorNotFound);
  // The record has room for two blocks, so 0 and 1 are the valid numbers, and the block must exist
  // as well: with one block, number 1 is refused.
  if (record.block_number > 1 || record.block_number >= blocks)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  const std::span<const BYTE> bytes(edid.data(), edid.size());
  // Both blocks are filled whichever number was asked for. With one block in the EDID, the second
  // is assigned an empty span in place of a slice past the end of the data.
  record.block0.Assign(bytes.subspan(0, kEdidBlockSize));
  record.block1.Assign(blocks > 1 ? bytes.subspan(kEdidBlockSize, kEdidBlockSize)
                                  : std::span<const BYTE>());
  return S_OK;
}

// Same split as ReadEdid: a display with a kernel connector, or an unknown one, is the kernel's to
// describe.
HRESULT ReadConnectorInfo(State& state, ConnectorInfoRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d || d->connector)
    return AskKernel(state, kConnectorInfoOperation, kit::CallKind::kRead, record);
  // There is no kernel connector to ask, so the connector type is worked out from the display ID,
  // which was itself made from the output's name. An ID that names no connector leaves both flags
  // 0.
  const auto name = ConnectorOfDisplayId(d->display_id);
  record.hdmi = name && name->type->hdmi ? 1 : 0;
  record.display_port = name && name->type->display_port ? 1 : 0;
  record.wireless = 0;
  const auto& modes = d->output.modes;
  // The mode marked preferred is the native one, else the first in the output's list. With no
  // modes at all, the preferred fields stay as the caller sent them.
  const auto preferred =
      std::find_if(modes.begin(), modes.end(), [](const SessionMode& m) { return m.preferred; });
  const SessionMode* native = preferred != modes.end() ? &*preferred
                              : modes.empty()          ? nullptr
                                                       : &modes.front();
  if (native) {
    record.preferred_width = static_cast<USHORT>(native->width);
    record.preferred_height = static_cast<USHORT>(native->height);
    record.preferred_refresh_rate = static_cast<USHORT>(RoundedRate(*native));
    record.preferred_interlaced = native->interlaced ? 1 : 0;
  }
  return S_OK;
}

// ---- Operation 95: the desktop -------------------------------------------------------

bool SwapsSides(std::uint32_t transform) {
  // A quarter turn either way exchanges width and height on the desktop; a half turn does not.
  return (transform & (session::kRotate90 | session::kRotate270)) != 0;
}

HRESULT ReadDisplayConfig(State& state, DriverConfigurationRecord& record) {
  // These pointers refer to elements of `displays`, which must stay unchanged while they are in
  // use. An output without a current mode is off and takes no part in the desktop.
  std::vector<const SessionDisplay*> lit;
  const auto displays = ReadSessionDisplays(state);
  for (const SessionDisplay& d : displays)
    if (d.output.CurrentMode()) lit.push_back(&d);
  if (lit.empty())
    return NotSupported(state, record.header,
                        "display configuration read: the display server lights no output");
  // The primary output first (else the one at the origin), the others left to right.
  std::stable_sort(lit.begin(), lit.end(), [](const SessionDisplay* a, const SessionDisplay* b) {
    // False sorts before true, hence the negations. With B primary at (1920,0), A at (0,0) and C
    // at (-1280,0), the order is B, A, C: primary, then origin, then by x and y.
    const auto rank = [](const SessionDisplay* d) {
      return std::tuple(!d->output.primary, !(d->output.x == 0 && d->output.y == 0), d->output.x,
                        d->output.y);
    };
    return rank(a) < rank(b);
  });
  // The cut comes after the sort, so the primary output is kept and the outputs sorted last are
  // the ones left out.
  if (lit.size() > kMaxConfigDisplays) {
    state.LogOnce("display configuration read: " + std::to_string(lit.size()) +
                  " outputs are lit; the record describes the first " +
                  std::to_string(kMaxConfigDisplays));
    lit.resize(kMaxConfigDisplays);
  }
  // Clones share both origin and mode size with the first output. Two 1920x1080 outputs at (0,0)
  // are a clone; if one of them runs 1280x720 there, the pair is reported as extended.
  const auto same_place = [&](const SessionDisplay* d) {
    const SessionMode& m = *d->output.CurrentMode();
    const SessionMode& f = *lit.front()->output.CurrentMode();
    return d->output.x == lit.front()->output.x && d->output.y == lit.front()->output.y &&
           m.width == f.width && m.height == f.height;
  };
  const bool clone = std::all_of(lit.begin(), lit.end(), same_place);
  // More than two outputs take one of the triple types, which rests on the list having been cut to
  // kMaxConfigDisplays above.
  record.configuration_type =
      lit.size() == 1   ? ULONG{kConfigSingle}
      : lit.size() == 2 ? (clone ? ULONG{kConfigClone} : ULONG{kConfigExtended})
                        : (clone ? ULONG{kConfigCloneTriple} : ULONG{kConfigExtendedTriple});
  for (std::size_t i = 0; i < lit.size(); ++i) {
    const SessionOutput& o = lit[i]->output;
    const SessionMode& mode = *o.CurrentMode();
    DriverConfigurationEntry& out = record.entries[i];
    out.display_id = lit[i]->display_id;
    out.width = static_cast<USHORT>(mode.width);
    out.height = static_cast<USHORT>(mode.height);
    out.refresh_rate = static_cast<USHORT>(RoundedRate(mode));
    out.color_depth = 32;
    out.interlaced = mode.interlaced ? 1 : 0;
    // The entry's width and height stay those of the unturned mode, while the rectangle has the
    // turned size. A 1920x1080 mode at (1920,0) with a quarter turn gives right 1920 + 1080 = 3000
    // and bottom 1920.
    const LONG w = static_cast<LONG>(SwapsSides(o.transform) ? mode.height : mode.width);
    const LONG h = static_cast<LONG>(SwapsSides(o.transform) ? mode.width : mode.height);
    out.left = o.x;
    out.top = o.y;
    out.right = o.x + w;
    out.bottom = o.y + h;
    record.rotation[i] = RecordOfTransform(o.transform);
    record.scaling[i] = RecordOfScaling(o);
  }
  return S_OK;
}

// The output's mode for an entry: the same size, scan and whole-Hz rate; a
// rate of 0 takes the first of that size; no size takes the preferred mode.
const SessionMode* ModeForEntry(const SessionOutput& output,
                                const DriverConfigurationEntry& entry) {
  // One missing dimension is enough to count as no size, and the entry's rate and scan are then
  // ignored. Without a preferred mode the first one is taken, and null is returned when the output
  // has no modes.
  if (entry.width == 0 || entry.height == 0) {
    for (const SessionMode& m : output.modes)
      if (m.preferred) return &m;
    return output.modes.empty() ? nullptr : &output.modes.front();
  }
  // The first match wins: for 1920x1080 at 60, a 59.94 Hz mode listed ahead of the 60.00 Hz one is
  // chosen. ReadModeTable lists such a pair as one row, so a caller cannot tell them apart either.
  for (const SessionMode& m : output.modes)
    if (m.width == entry.width && m.height == entry.height &&
        m.interlaced == (entry.interlaced == 1) &&
        (entry.refresh_rate == 0 || RoundedRate(m) == entry.refresh_rate))
      return &m;
  return nullptr;
}

// Checks every entry and gathers the placements into one layout, which goes to the display server
// in a single ApplyLayout call at the end. A refusal inside the loop therefore leaves the desktop
// untouched.
HRESULT WriteDisplayConfig(State& state, DriverConfigurationRecord& record) {
  const ULONG type = record.configuration_type;
  const ULONG count = DisplayCountForType(type);
  if (count == 0 || count > kMaxConfigDisplays)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  if (IsCollageType(type))
    return NotSupported(
        state, record.header,
        "display configuration write: collage is not offered by the display server");
  const auto displays = ReadSessionDisplays(state);
  // When the second display's source index is 0, it shows the first display's source, so this is a
  // clone type. That decides the size check and the default placement below.
  const bool one_source = SourceIndexFor(type, 1) == 0;
  session::SessionLayout layout;
  LONG next_left = 0;
  // Entries without a rectangle are placed to the right of the ones that have one. If the furthest
  // right edge given is 1920, the first unplaced output starts at x = 1920, and a 1280-wide one
  // moves the next start to 3200.
  for (ULONG i = 0; i < count; ++i) next_left = std::max<LONG>(next_left, record.entries[i].right);
  std::optional<std::pair<ULONG, ULONG>> shared_size;
  for (ULONG i = 0; i < count; ++i) {
    const DriverConfigurationEntry& in = record.entries[i];
    const SessionDisplay* d = FindDisplay(displays, in.display_id);
    if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
    // One output cannot be placed twice in a layout, so a repeated display ID is refused.
    for (const auto& placed : layout.outputs)
      if (placed.name == d->output.name) return Refuse(record.header, kDriverErrorInvalidParameter);
    const SessionMode* mode = ModeForEntry(d->output, in);
    if (!mode) return Refuse(record.header, kDriverErrorInvalidParameter);
    // The depth is checked but not passed on, since a placement has no field set from it. An unset
    // depth counts as 32.
    const ULONG depth = in.color_depth == 0 ? 32 : in.color_depth.Get();
    if (depth != 8 && depth != 16 && depth != 32)
      return Refuse(record.header, kDriverErrorInvalidParameter);
    const auto transform = TransformOfRecord(record.rotation[i]);
    if (!transform) return Refuse(record.header, kDriverErrorInvalidParameter);
    // A rotation the table does not know was refused above as an invalid parameter. One that is
    // valid but beyond this output is answered as not supported, with the reason in the log.
    if ((*transform & d->output.transforms) != *transform)
      return ServerRefused(state, record.header, kDriverErrorNotSupported,
                           "display configuration write",
                           d->output.name + " cannot take that rotation");
    session::OutputPlacement placement;
    placement.name = d->output.name;
    placement.mode_id = mode->id;
    placement.transform = *transform;
    // The first entry becomes the primary output, matching ReadDisplayConfig, which puts the
    // primary first. A configuration that was read and is written back keeps its primary.
    placement.primary = i == 0;
    const ULONG scaling =
        record.scaling[i] == 0 ? ULONG{kRecordScalingMaintainDisplay} : record.scaling[i].Get();
    // The two refusals differ: a value outside the accepted ones is an invalid parameter, while a
    // valid scaling this output lacks is not supported and is logged.
    if (!(ScalingMaskOf(d->output) & scaling)) {
      if (scaling != 1 && scaling != 2 && scaling != 4 && scaling != 8 && scaling != 64)
        return Refuse(record.header, kDriverErrorInvalidParameter);
      return ServerRefused(state, record.header, kDriverErrorNotSupported,
                           "display configuration write",
                           d->output.name + " offers no such scaling");
    }
    // An output without the scaling property has nothing to set, so its placement keeps the
    // default scaling value.
    if (!d->output.scaling_modes.empty())
      for (const ScalingRow& row : kScalingRows)
        if (row.record == scaling) placement.scaling_mode = row.value;
    if (one_source) {
      // Displays that share a source must run modes of the same size: 1920x1080 beside 1280x720 is
      // refused. Their refresh rates may differ.
      if (shared_size && *shared_size != std::pair<ULONG, ULONG>(mode->width, mode->height))
        return Refuse(record.header, kDriverErrorInvalidParameter);
      shared_size = std::pair<ULONG, ULONG>(mode->width, mode->height);
    }
    // An entry without a rectangle: side by side for separate sources, at the origin for a clone.
    if (in.right == 0 && in.bottom == 0) {
      placement.x = one_source ? 0 : next_left;
      placement.y = 0;
      // The step is the width on the desktop, so a 1920x1080 output with a quarter turn moves the
      // next one by 1080.
      if (!one_source)
        next_left += static_cast<LONG>(SwapsSides(*transform) ? mode->height : mode->width);
    } else {
      // Only the corner is taken from the rectangle; the size on the desktop follows from the mode
      // and the rotation.
      placement.x = in.left;
      placement.y = in.top;
    }
    layout.outputs.push_back(placement);
  }
  std::string problem;
  if (!state.session->ApplyLayout(layout, problem))
    return ServerRefused(state, record.header, kDriverErrorNotSupported,
                         "display configuration write", problem);
  return S_OK;
}

// ---- Operations 98, 116, 129: modes, scalings, rotations --------------------------------

// Lists the session's modes of the entry asking for them; in a configuration
// whose displays share one source only the fixed entries' size.
HRESULT ReadModeTable(State& state, ModeTableRecord& record) {
  const ConfigurationRecord& config = record.configuration;
  // The caller's count is limited to the entries the record can hold before it is used as an index
  // bound.
  const ULONG count = std::min<ULONG>(config.display_count, kMaxConfigDisplays);
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* listed = nullptr;
  std::optional<std::pair<ULONG, ULONG>> shared_size;
  bool kernel = false;
  for (ULONG j = 0; j < count; ++j) {
    const ConfigurationEntry& entry = config.entries[j];
    // Entries that do not ask for a list matter only in a clone type, where a fixed entry with a
    // size limits which modes may be listed. If several fix a size, the last one counts.
    if (entry.mode_request != kModeRequestListModes) {
      if (entry.mode_request == kModeRequestFixed && entry.width != 0 &&
          SourceIndexFor(config.configuration_type, 1) == 0)
        shared_size = std::pair<ULONG, ULONG>(entry.width.Get(), entry.height.Get());
      continue;
    }
    // One entry at most may ask for its modes, as the record has a single table. The test covers
    // both outcomes of an earlier request, found in the session or left to the kernel.
    if (listed || kernel) return Refuse(record.configuration.header, kDriverErrorInvalidParameter);
    listed = FindDisplay(displays, entry.display_id);
    kernel = !listed;
  }
  // The kernel also answers when no entry asks for a list.
  if (kernel || !listed) return AskKernel(state, kModeTableOperation, kit::CallKind::kRead, record);
  ULONG n = 0;
  std::vector<std::tuple<ULONG, ULONG, ULONG, bool>> seen;
  for (const SessionMode& m : listed->output.modes) {
    if (shared_size && (m.width != shared_size->first || m.height != shared_size->second)) continue;
    // The key holds just what a table row can show, so modes that differ only in the fraction of
    // their rate, such as 59.94 and 60.00 Hz, take one row. When the table is full, the remaining
    // modes are skipped.
    const auto key = std::tuple(ULONG{m.width}, ULONG{m.height}, RoundedRate(m), m.interlaced);
    if (std::find(seen.begin(), seen.end(), key) != seen.end() || n == kMaxModeTableEntries)
      continue;
    seen.push_back(key);
    record.modes[n++] = ModeTableEntryOf(m.width, m.height, 32, RoundedRate(m), m.interlaced);
  }
  record.mode_count = n;
  return S_OK;
}

// A rate of 0 accepts any rate, as in ModeForEntry, but here the size has to be given: a zero
// width or height is compared like any other value.
bool Offers(const SessionOutput& output, ULONG width, ULONG height, ULONG rate, bool interlaced) {
  return std::any_of(output.modes.begin(), output.modes.end(), [&](const SessionMode& m) {
    return m.width == width && m.height == height && m.interlaced == interlaced &&
           (rate == 0 || RoundedRate(m) == rate);
  });
}

// The mode in the query must be one the output offers, yet it does not affect the answer: the mask
// is the same for every mode of the output.
HRESULT ReadScalings(State& state, ScalingQueryRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return AskKernel(state, kSupportedScalingsOperation, kit::CallKind::kRead, record);
  if (!Offers(d->output, record.width, record.height, record.refresh_rate, record.interlaced == 1))
    return Refuse(record.header, kDriverErrorInvalidParameter);
  record.supported_scalings = ScalingMaskOf(d->output);
  return S_OK;
}

HRESULT ReadRotations(State& state, RotationQueryRecord& record) {
  if (record.request != kRotationQueryRequest)
    return Refuse(record.header, kDriverErrorNotSupported);
  const auto displays = ReadSessionDisplays(state);
  // All IDs are looked up before anything is filled in. One display unknown to the session sends
  // the whole query to the kernel, so the answer does not mix the two sources.
  for (const auto& entry : record.displays)
    if (entry.display_id != 0 && !FindDisplay(displays, entry.display_id))
      return AskKernel(state, kSupportedRotationsOperation, kit::CallKind::kRead, record);
  // The lookup cannot fail here, since the loop above has found each nonzero ID in the same list.
  // Entries with ID 0 are unused and stay as they are.
  for (auto& entry : record.displays)
    if (entry.display_id != 0)
      entry.supported_rotations =
          RotationMaskOf(FindDisplay(displays, entry.display_id)->output.transforms);
  return S_OK;
}

// ---- Operations 124-127: custom modes ----------------------------------------------------

struct CustomModeParts {
  ULONG width = 0, height = 0, refresh_rate = 0;
  bool interlaced = false, detailed = false;
};

// A custom mode is recognised by its name alone, in the form CustomModeName writes.
// "1920x1080i@60-timing" gives 1920, 1080, interlaced, 60 and detailed; a name in any other form
// belongs to an ordinary mode.
std::optional<CustomModeParts> ParseCustomModeName(const std::string& name) {
  CustomModeParts parts;
  char scan[2] = {}, kind[8] = {};
  unsigned w = 0, h = 0, r = 0;
  int used = 0;
  // Two patterns are needed because %1[i] must match a character, so a progressive name stops the
  // first one at the "@". The counts 5 and 4 leave out %n, which sscanf does not count as a
  // conversion.
  if (std::sscanf(name.c_str(), "%ux%u%1[i]@%u-%7[a-z]%n", &w, &h, scan, &r, kind, &used) == 5 ||
      std::sscanf(name.c_str(), "%ux%u@%u-%7[a-z]%n", &w, &h, &r, kind, &used) == 4) {
    // The whole name must have been read: "1920x1080@60-custom2" stops before the "2" and is not a
    // custom mode.
    if (static_cast<std::size_t>(used) != name.size()) return std::nullopt;
    const std::string k = kind;
    if (k != "custom" && k != "timing") return std::nullopt;
    parts = {w, h, r, scan[0] == 'i', k == "timing"};
    return parts;
  }
  return std::nullopt;
}

// Modes have no depth on a display server: a custom mode is listed at 32 bits.
BasicModeBlock BlockOf(const CustomModeParts& parts) {
  return kit::CustomModeBlock(parts.width, parts.height, parts.refresh_rate, parts.interlaced, 32);
}

// A custom mode with the parts read from its name. `mode` points into the output's mode list, so
// it is valid only while that output is.
struct CustomOnOutput {
  CustomModeParts parts;
  const SessionMode* mode;
};

std::vector<CustomOnOutput> CustomModesOf(const SessionOutput& output) {
  std::vector<CustomOnOutput> found;
  for (const SessionMode& m : output.modes)
    if (auto parts = ParseCustomModeName(m.name)) found.push_back({*parts, &m});
  return found;
}

HRESULT ReadCustomModes(State& state, CustomModeListRecord& record) {
  const ULONG selector = record.selector;
  if (selector > kCustomModeSelectAll) return Refuse(record.header, kDriverErrorInvalidParameter);
  const auto displays = ReadSessionDisplays(state);
  std::vector<const SessionDisplay*> asked;
  // ID 0 asks for the custom modes of every output in the session. An unknown ID is refused, not
  // passed to the kernel as the reads above do.
  if (record.display_id == 0) {
    for (const SessionDisplay& d : displays) asked.push_back(&d);
  } else if (const SessionDisplay* d = FindDisplay(displays, record.display_id)) {
    asked.push_back(d);
  } else {
    return Refuse(record.header, kDriverErrorInvalidDisplay);
  }
  ULONG n = 0;
  for (const SessionDisplay* d : asked)
    for (const CustomOnOutput& c : CustomModesOf(d->output)) {
      // The selector chooses between basic and detailed modes. Once the list is full the rest are
      // skipped, and entry_count tells how many were written.
      if (!kit::CustomModeSelected(selector, c.parts.detailed) || n == kMaxCustomModeEntries)
        continue;
      record.entries[n] = CustomModeListEntry{};
      record.entries[n++].mode = BlockOf(c.parts);
    }
  // Clears the unused tail, so whatever the caller sent there does not come back as modes.
  for (ULONG i = n; i < kMaxCustomModeEntries; ++i) record.entries[i] = CustomModeListEntry{};
  record.entry_count = n;
  return S_OK;
}

HRESULT ReadCustomTiming(State& state, CustomTimingRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
  for (const CustomOnOutput& c : CustomModesOf(d->output)) {
    // A custom mode for which the session reports no timing is passed over, so the search can end
    // in the not-found answer even though the mode is listed.
    if (!kit::SameCustomMode(BlockOf(c.parts), record.mode) || !c.mode->timing) continue;
    const session::ModeTiming& t = *c.mode->timing;
    TimingBlock& out = record.timing;
    out = TimingBlock{};
    out.color_depth = 32;
    out.interlaced = t.interlaced ? 1u : 0u;
    out.horizontal_active = t.h_active;
    // The session gives positions along the line, the record wants lengths, so neighbouring
    // positions are subtracted. Active 1920, sync from 1968 to 2000 and a total of 2080 give 48,
    // 32 and 80. TimingOf does the reverse.
    out.horizontal_front_porch = t.h_sync_start - t.h_active;
    out.horizontal_sync_width = t.h_sync_end - t.h_sync_start;
    out.horizontal_back_porch = t.h_total - t.h_sync_end;
    out.horizontal_sync_polarity = t.h_sync_positive ? 1u : 0u;
    out.vertical_active = t.v_active;
    out.vertical_front_porch = t.v_sync_start - t.v_active;
    out.vertical_sync_width = t.v_sync_end - t.v_sync_start;
    out.vertical_back_porch = t.v_total - t.v_sync_end;
    out.vertical_sync_polarity = t.v_sync_positive ? 1u : 0u;
    // The record counts in hundredths of a hertz: 60 becomes 6000. The rate is the whole number
    // from the mode's name, not one computed from the pixel clock.
    out.vertical_refresh = c.parts.refresh_rate * 100.0;
    return S_OK;
  }
  return Refuse(record.header, kDriverErrorNotFound);
}

// A timing from its parts; the pixel clock gives the wanted rate.
session::ModeTiming TimingOf(ULONG h_active, ULONG h_front, ULONG h_sync, ULONG h_back,
                             bool h_positive, ULONG v_active, ULONG v_front, ULONG v_sync,
                             ULONG v_back, bool v_positive, double refresh_hz, bool interlaced) {
  // Adds the lengths up into positions, each from the one before, so the order of these
  // assignments matters: the totals need the sync ends, which need the sync starts.
  session::ModeTiming t;
  t.h_active = h_active;
  t.h_sync_start = h_active + h_front;
  t.h_sync_end = t.h_sync_start + h_sync;
  t.h_total = t.h_sync_end + h_back;
  t.v_active = v_active;
  t.v_sync_start = v_active + v_front;
  t.v_sync_end = t.v_sync_start + v_sync;
  t.v_total = t.v_sync_end + v_back;
  t.h_sync_positive = h_positive;
  t.v_sync_positive = v_positive;
  t.interlaced = interlaced;
  // An interlaced rate counts fields, two to a frame, while the totals describe a full frame. At
  // 60 Hz interlaced the clock is worked out for 30 frames, half that of the progressive mode.
  const double frames = interlaced ? refresh_hz / 2 : refresh_hz;
  t.pixel_clock_khz =
      static_cast<std::uint32_t>(std::lround(double(t.h_total) * t.v_total * frames / 1000.0));
  return t;
}

// The timing of a basic custom mode, as the simulated driver derives it:
// reduced blanking for CVT-RB, a wider blank (about 28% of the line) for the others.
session::ModeTiming TimingForBasicMode(ULONG width, ULONG height, ULONG refresh, ULONG standard,
                                       bool interlaced) {
  // For 1920x1080 at 60 the line is 1920 + 48 + 32 + 80 = 2080 and the frame 1080 + 3 + 5 + 27 =
  // 1115 lines, 27 being 1080 / 40. The clock is 2080 * 1115 * 60 / 1000 = 139152 kHz. The minimum
  // of 6 lines keeps a back porch on low modes.
  if (standard == 2)
    return TimingOf(width, 48, 32, 80, true, height, 3, 5, std::max<ULONG>(6, height / 40), false,
                    refresh, interlaced);
  // The blank is rounded down to a multiple of 8: 1920 * 7 / 25 is 537, which becomes 536. It
  // splits into 134 front, 134 sync and 268 back, the back porch taking what the division leaves
  // over, so the line is 2456 long.
  const ULONG blank = (width * 7 / 25) & ~7u;
  return TimingOf(width, blank / 4, blank / 4, blank - 2 * (blank / 4), false, height, 3, 5,
                  std::max<ULONG>(6, height / 30), true, refresh, interlaced);
}

// Both kinds of request are reduced to the same two things, the parts that make the name and the
// full timing. The conflict checks come next, and the display server is changed only after they
// pass.
HRESULT WriteCustomMode(State& state, CustomModeRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (!kit::ValidCustomModeRequest(record))
    return Refuse(record.header, kCustomModeErrorInvalidParameter);
  CustomModeParts parts;
  session::ModeTiming timing;
  if (record.kind == kCustomModeBasic) {
    const BasicModeBlock& b = record.mode;
    parts = {b.width, b.height, b.refresh_rate, b.interlaced == 1, false};
    timing = TimingForBasicMode(b.width, b.height, b.refresh_rate, record.timing_standard,
                                parts.interlaced);
  } else if (record.kind == kCustomModeDetailedTiming) {
    const TimingBlock& t = record.timing;
    // The rate arrives in hundredths of a hertz. For 5994 the name and the comparisons use 60,
    // while the pixel clock is worked out from the exact 59.94.
    const double refresh = t.vertical_refresh.Get();
    parts = {t.horizontal_active, t.vertical_active,
             static_cast<ULONG>(std::lround(refresh / 100.0)), t.interlaced == 1, true};
    timing = TimingOf(t.horizontal_active, t.horizontal_front_porch, t.horizontal_sync_width,
                      t.horizontal_back_porch, t.horizontal_sync_polarity == 1, t.vertical_active,
                      t.vertical_front_porch, t.vertical_sync_width, t.vertical_back_porch,
                      t.vertical_sync_polarity == 1, refresh / 100.0, parts.interlaced);
  } else {
    return Refuse(record.header, kCustomModeErrorInvalidParameter);
  }
  const BasicModeBlock block = BlockOf(parts);
  const auto customs = CustomModesOf(d->output);
  // Looks for a custom mode with the same block as the new one. It serves twice: to refuse an
  // unforced request and to find the mode a forced one replaces.
  const auto existing = std::find_if(customs.begin(), customs.end(), [&](const CustomOnOutput& c) {
    return kit::SameCustomMode(BlockOf(c.parts), block);
  });
  // Without force, a clash is refused with an error that tells what is in the way. Custom modes
  // are left out of the first test so that they get their own errors below, basic or detailed.
  // With force, an ordinary mode of the same size and rate does not stop the new one.
  if (record.force == 0) {
    const bool listed =
        std::any_of(d->output.modes.begin(), d->output.modes.end(), [&](const SessionMode& m) {
          return !ParseCustomModeName(m.name) && m.width == parts.width &&
                 m.height == parts.height && m.interlaced == parts.interlaced &&
                 RoundedRate(m) == parts.refresh_rate;
        });
    if (listed) return Refuse(record.header, kCustomModeErrorExistingBasicModeListed);
    if (existing != customs.end())
      return Refuse(record.header, existing->parts.detailed ? kCustomModeErrorExistingDetailedMode
                                                            : kCustomModeErrorExistingBasicMode);
  }
  std::string problem;
  // Forced over one of the same size and rate, the old one goes first.
  if (existing != customs.end() &&
      !state.session->RemoveUserMode(d->output.name, existing->mode->id, problem))
    return ServerRefused(state, record.header, kDriverErrorNotSupported, "custom mode", problem);
  // The name is the record of what was asked: ParseCustomModeName reads size, rate, scan and kind
  // back from it when modes are listed, compared or removed.
  const std::string name = CustomModeName(parts.width, parts.height, parts.refresh_rate,
                                          parts.interlaced, parts.detailed);
  if (!state.session->AddUserMode(d->output.name, name, timing, problem))
    return ServerRefused(state, record.header, kCustomModeErrorInvalidParameter,
                         "custom mode " + name, problem);
  return S_OK;
}

// Removes every listed mode, or none when one of them is not a custom mode.
HRESULT WriteRemoveCustomModes(State& state, CustomModeListRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // The count is checked before the loop below uses it to index the entries.
  if (record.selector != kCustomModeSelectRemove || record.entry_count > kMaxCustomModeEntries)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // All entries are matched before anything is removed, which is what lets a bad entry leave every
  // mode in place. A matched mode leaves `kept`, so an entry repeated in the record needs a second
  // such mode or is answered as not found.
  std::vector<CustomOnOutput> kept = CustomModesOf(d->output);
  std::vector<CustomOnOutput> going;
  for (ULONG i = 0; i < record.entry_count; ++i) {
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const CustomOnOutput& c) {
      return kit::SameCustomMode(BlockOf(c.parts), record.entries[i].mode);
    });
    if (found == kept.end()) return Refuse(record.header, kDriverErrorNotFound);
    going.push_back(*found);
    kept.erase(found);
  }
  // A refusal by the display server ends the loop; modes removed before it stay removed.
  for (const CustomOnOutput& c : going) {
    std::string problem;
    if (!state.session->RemoveUserMode(d->output.name, c.mode->id, problem))
      return ServerRefused(state, record.header, kDriverErrorNotSupported,
                           "custom mode " + c.mode->name, problem);
  }
  return S_OK;
}

// ---- Operations 122 and 163: gamma ---------------------------------------------------------

bool AbsoluteGammaEnabled(const State& state) {
  // Absolute tables are accepted only while this setting is stored as 10. A missing setting counts
  // as off.
  const auto it = state.settings.driver_settings.find({kSettingSelectorGeneral, u"NumGammaBits"});
  return it != state.settings.driver_settings.end() && it->second == 10;
}

// Why a table cannot be run (a driver error code), or kDriverErrorNone.
ULONG GammaTableProblem(const State& state, const GammaRampRecord& record, std::size_t& points) {
  // `points` is set along with the type check and tells the callers how many entries of each
  // channel are in use. It has meaning only when the result is kDriverErrorNone.
  if (record.table_type == kGammaTableRelative) {
    points = kRelativeGammaPoints;
  } else if (record.table_type == kGammaTableAbsolute) {
    if (!AbsoluteGammaEnabled(state)) return kDriverErrorNotSupported;
    points = kAbsoluteGammaPoints;
  } else {
    return kDriverErrorInvalidParameter;
  }
  // No channel may fall from one point to the next, though it may stay level: 0, 5, 5, 9 passes
  // and 0, 5, 4 is refused. Entries past the table's points are not looked at.
  for (const GammaChannel* channel : {&record.red, &record.green, &record.blue})
    for (std::size_t i = 1; i < points; ++i)
      if ((*channel)[i] < (*channel)[i - 1]) return kDriverErrorInvalidParameter;
  return kDriverErrorNone;
}

// Null stands for both an unknown display and one that is off, so a caller that needs to tell them
// apart calls FindDisplay first, as WriteGammaRamp does.
const SessionDisplay* LitDisplay(const std::vector<SessionDisplay>& displays, ULONG id) {
  const SessionDisplay* d = FindDisplay(displays, id);
  return d && d->output.CurrentMode() ? d : nullptr;
}

// The ramp the display server holds, at the record's points (256 for a
// relative table, 1024 for an absolute one), resampled from its own size.
HRESULT ReadGammaRamp(State& state, GammaRampRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // A request for an absolute table while the setting is off is answered with a relative one.
  // table_type is rewritten below, so the caller must read it to know which it got.
  const std::size_t points = record.table_type == kGammaTableAbsolute && AbsoluteGammaEnabled(state)
                                 ? kAbsoluteGammaPoints
                                 : kRelativeGammaPoints;
  session::GammaRamp ramp;
  std::string problem;
  if (!state.session->ReadGamma(d->output.name, ramp, problem))
    return ServerRefused(state, record.header, kDriverErrorNotSupported, "gamma read", problem);
  const session::GammaRamp sized = session::ResampleLinear(ramp, points);
  record.table_type = points == kAbsoluteGammaPoints ? kGammaTableAbsolute : kGammaTableRelative;
  // Runs over the whole capacity, not just the points, so the entries past a relative table's end
  // come back as 0.
  for (std::size_t i = 0; i < kGammaRampCapacity; ++i) {
    record.red[i] = i < points ? sized.red[i] : 0;
    record.green[i] = i < points ? sized.green[i] : 0;
    record.blue[i] = i < points ? sized.blue[i] : 0;
  }
  return S_OK;
}

HRESULT WriteGammaRamp(State& state, GammaRampRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
  std::size_t points = 0;
  if (ULONG problem = GammaTableProblem(state, record, points))
    return Refuse(record.header, problem);
  // The display is known by now, so null can only mean that it has no current mode. The table is
  // checked first, so a bad table is reported as such even when the output is off.
  if (!LitDisplay(displays, record.display_id))
    return ServerRefused(state, record.header, kDriverErrorNotSupported, "gamma write",
                         d->output.name + " is off");
  session::GammaRamp ramp;
  // Only the points in use are passed on, so the ramp's length tells the session which kind of
  // table it holds. It is not resampled here, unlike on a read.
  for (std::size_t i = 0; i < points; ++i) {
    ramp.red.push_back(record.red[i]);
    ramp.green.push_back(record.green[i]);
    ramp.blue.push_back(record.blue[i]);
  }
  std::string problem;
  if (!state.session->WriteGamma(d->output.name, ramp, problem))
    return ServerRefused(state, record.header, kDriverErrorNotSupported, "gamma write", problem);
  return S_OK;
}

// The check before a write: refuses what a write would refuse, and clears the
// entries past the table's points, which the write ignores.
HRESULT CheckGammaRamp(State& state, GammaRampRecord& record) {
  // Answers the read call of its operation and sends no ramp to the display server. It shares
  // GammaTableProblem with WriteGammaRamp, so both apply the same rules to a table.
  const auto displays = ReadSessionDisplays(state);
  if (!FindDisplay(displays, record.display_id))
    return Refuse(record.header, kDriverErrorInvalidDisplay);
  std::size_t points = 0;
  if (ULONG problem = GammaTableProblem(state, record, points))
    return Refuse(record.header, problem);
  for (std::size_t i = points; i < kGammaRampCapacity; ++i) {
    record.red[i] = 0;
    record.green[i] = 0;
    record.blue[i] = 0;
  }
  return S_OK;
}

// ---- Operation 68: monitor power ---------------------------------------------------------

HRESULT ReadMonitorPower(State& state, MonitorPowerRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return AskKernel(state, kMonitorPowerOperation, kit::CallKind::kRead, record);
  bool on = false;
  std::string problem;
  // Three sources are tried in order: the session's power state, the kernel for an output with a
  // connector, and last whether the output has a current mode. A failure here is not logged,
  // because the next source takes over.
  if (state.session->ReadPower(d->output.name, on, problem)) {
    record.power_state = on ? kMonitorPowerOn : kMonitorPowerOff;
    return S_OK;
  }
  if (d->connector) return AskKernel(state, kMonitorPowerOperation, kit::CallKind::kRead, record);
  // Without power control a lit output's monitor is on.
  record.power_state = d->output.CurrentMode() ? kMonitorPowerOn : kMonitorPowerOff;
  return S_OK;
}

// A write goes to the session alone, with no turn to the kernel. Values other than on and off are
// refused before the display server is asked.
HRESULT WriteMonitorPower(State& state, MonitorPowerRecord& record) {
  const auto displays = ReadSessionDisplays(state);
  const SessionDisplay* d = FindDisplay(displays, record.display_id);
  if (!d) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const LONG wanted = record.power_state;
  if (wanted != kMonitorPowerOff && wanted != kMonitorPowerOn)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  std::string problem;
  if (!state.session->WritePower(d->output.name, wanted == kMonitorPowerOn, problem))
    return NotSupported(state, record.header, "operation 68 write: not supported: " + problem);
  return S_OK;
}

using Row = LinuxDriver::OperationRow;

// Each row ties an operation code to its record type, its read handler and its write handler, in
// that order; nullptr marks a direction that is not offered. The record type must be the one the
// handlers take.
const Row kSessionRows[] = {
    kit::RowOf<State, ConnectedDisplayListRecord, ReadConnectedDisplays, nullptr>(
        kConnectedDisplayListOperation),
    kit::RowOf<State, EdidRecord, ReadEdid, nullptr>(kEdidOperation),
    kit::RowOf<State, ConnectorInfoRecord, ReadConnectorInfo, nullptr>(kConnectorInfoOperation),
    kit::RowOf<State, DriverConfigurationRecord, ReadDisplayConfig, WriteDisplayConfig>(
        kDisplayConfigOperation),
    kit::RowOf<State, ModeTableRecord, ReadModeTable, nullptr>(kModeTableOperation),
    kit::RowOf<State, ScalingQueryRecord, ReadScalings, nullptr>(kSupportedScalingsOperation),
    kit::RowOf<State, RotationQueryRecord, ReadRotations, nullptr>(kSupportedRotationsOperation),
    kit::RowOf<State, CustomModeListRecord, ReadCustomModes, nullptr>(kCustomModeListOperation),
    kit::RowOf<State, CustomTimingRecord, ReadCustomTiming, nullptr>(kCustomTimingOperation),
    kit::RowOf<State, CustomModeRecord, nullptr, WriteCustomMode>(kAddCustomModeOperation),
    kit::RowOf<State, CustomModeListRecord, nullptr, WriteRemoveCustomModes>(
        kRemoveCustomModesOperation),
    kit::RowOf<State, GammaRampRecord, ReadGammaRamp, WriteGammaRamp>(kGammaRampOperation),
    kit::RowOf<State, GammaRampRecord, CheckGammaRamp, nullptr>(kGammaRampExtendedOperation),
    kit::RowOf<State, MonitorPowerRecord, ReadMonitorPower, WriteMonitorPower>(
        kMonitorPowerOperation),
};

}  // namespace

// The span refers to a table with static lifetime, so callers may keep it.
std::span<const LinuxDriver::OperationRow> SessionOperationRows() { return kSessionRows; }

// Gives "1280x720@50-custom" for a basic mode and "1920x1080i@60-timing" for an interlaced
// detailed one. ParseCustomModeName must accept exactly this form, so the two have to change
// together, or modes already added are no longer seen as custom.
std::string CustomModeName(ULONG width, ULONG height, ULONG refresh_rate, bool interlaced,
                           bool detailed) {
  return std::to_string(width) + "x" + std::to_string(height) + (interlaced ? "i" : "") + "@" +
         std::to_string(refresh_rate) + (detailed ? "-timing" : "-custom");
}

}  // namespace ovra::linux_driver
