// The operations of the Linux driver and the table that lists them; see
// linux_driver.h. Every read goes to the kernel's files again, so a hot-plug
// shows up in the next call.
#include "components/linux_driver/linux_driver.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <vector>

#include "com/status_log.h"
#include "components/kit/dispatcher.h"
#include "components/linux_driver/device_access.h"
#include "components/linux_driver/driver_steps.h"
#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/edid_timing.h"
#include "components/linux_driver/kernel_files.h"
#include "components/linux_driver/linux_links.h"
#include "components/linux_driver/linux_modes.h"
#include "components/linux_driver/session_operations.h"
#include "driver_abi/adapter_record.h"
#include "driver_abi/audio_settings.h"
#include "driver_abi/collage_record.h"
#include "driver_abi/color_control.h"
#include "driver_abi/color_defaults.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/connector_info.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/firmware_info.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/gamut.h"
#include "driver_abi/hdmi_infoframe.h"
#include "driver_abi/mode_records.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"
#include "driver_abi/output_format.h"
#include "driver_abi/platform_info.h"
#include "driver_abi/power_settings.h"
#include "driver_abi/s3d_records.h"
#include "driver_abi/switchable_graphics.h"
#include "driver_abi/virtual_display_record.h"

namespace ovra::linux_driver {
namespace {

using State = LinuxDriver::State;
constexpr char kLogPrefix[] = "linux driver: ";
// More connectors than a machine has, fewer than a client asking for every
// possible ID could make the table hold.
constexpr std::size_t kMaxKeptEdidFiles = 64;

// ---- Operation 117: connected displays ---------------------------------------

HRESULT ReadConnectedDisplays(State& state, ConnectedDisplayListRecord& record) {
  // The entries of displays point into tree, so tree has to stay in scope for as long as they are
  // used.
  const DrmTree tree = ReadDrmTree(state.roots.Drm());
  const auto displays = ConnectedDisplays(tree);
  // An empty list is not an error: the reason goes to the log and the call still answers S_OK with
  // a count of 0. A tree that could not be read and one without a connected connector get
  // different messages.
  if (!tree.problem.empty())
    state.LogOnce("no displays: " + tree.problem);
  else if (displays.empty())
    state.LogOnce("no displays: none of the " + std::to_string(tree.connectors.size()) +
                  " connectors under " + state.roots.Drm().string() + " is connected");
  if (displays.size() > kMaxConnectedDisplays)
    state.LogOnce(std::to_string(displays.size()) +
                  " displays are connected; the list holds the first " +
                  std::to_string(kMaxConnectedDisplays));
  // The count is clamped before it bounds the loop, so the writes to display_ids stay within
  // kMaxConnectedDisplays. Entries past the count keep what the caller put there; a reader has to
  // go by count.
  const std::size_t count = std::min<std::size_t>(displays.size(), kMaxConnectedDisplays);
  record.count = static_cast<ULONG>(count);
  for (std::size_t i = 0; i < count; ++i) record.display_ids[i] = displays[i]->display_id;
  return S_OK;
}

// ---- Operation 96: EDID ------------------------------------------------------

HRESULT ReadEdid(State& state, EdidRecord& record) {
  // The path comes from the table of kept paths, but the file is opened again on each call. A null
  // result means that no connector can have this ID.
  const std::filesystem::path* file = state.EdidFileOf(record.display_id);
  if (!file) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // The bytes go into the state's buffer and not into a local, so the storage behind the spans
  // built below outlives this handler. The next EDID read overwrites it.
  std::string& edid = state.edid;
  int error = 0;
  if (!ReadKernelFile(*file, KernelFile::kEdid, edid, error)) {
    // A missing file or folder means the connector itself is gone, for instance after a kept path
    // went stale, and counts as an invalid display. Other errors, such as a denied permission, are
    // logged and answered as "not found".
    if (error == ENOENT || error == ENOTDIR)
      return Refuse(record.header, kDriverErrorInvalidDisplay);
    state.LogOnce(AccessProblem(DeviceKind::kSysfsFile, *file, error));
    return Refuse(record.header, kDriverErrorNotFound);
  }
  // The kernel empties the file of a disconnected connector.
  if (edid.empty()) {
    // An empty file alone does not tell a disconnected connector from a connected monitor without
    // an EDID, so the status is read as well: the first is an invalid display, the second has no
    // EDID to find.
    if (ReadAttribute(file->parent_path() / "status") != "connected")
      return Refuse(record.header, kDriverErrorInvalidDisplay);
    return Refuse(record.header, kDriverErrorNotFound);
  }
  const std::size_t blocks = edid.size() / kEdidBlockSize;
  // Whole blocks only are counted. A file of two blocks accepts block numbers 0 and 1, a file of
  // one block accepts 0 alone, and one shorter than a block accepts none. Passing this check also
  // guarantees that the first subspan below is in range.
  if (record.block_number > 1 || record.block_number >= blocks)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(edid.data()), edid.size());
  // Both blocks are assigned whichever of them was asked for; block1 becomes an empty span when
  // the file holds a single block. Blocks after the second are not handed out.
  record.block0.Assign(bytes.subspan(0, kEdidBlockSize));
  record.block1.Assign(blocks > 1 ? bytes.subspan(kEdidBlockSize, kEdidBlockSize)
                                  : std::span<const BYTE>());
  return S_OK;
}

// ---- Operation 22: connector information -------------------------------------

// The native mode: KMS's preferred mode, else the EDID's preferred timing,
// else the first of the modes sysfs lists (without a refresh rate).
std::optional<EdidTiming> PreferredModeOf(State& state, const ConnectorName& name,
                                          const std::filesystem::path& folder) {
  // Filled by the KMS read but not reported: a failure there just moves on to the next source, as
  // does a connector whose mode list marks none as preferred.
  std::string problem;
  if (auto kms = ReadKmsConnector(state, name, problem)) {
    for (const KmsMode& m : kms->modes)
      if (m.preferred) return EdidTiming{m.width, m.height, m.refresh_rate, m.interlaced};
  }
  // A local buffer, so that this lookup does not overwrite state.edid, which belongs to the EDID
  // operation.
  std::string edid;
  int error = 0;
  if (ReadWholeFile(folder / "edid", edid, error)) {
    const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(edid.data()), edid.size());
    if (auto timing = ReadPreferredTiming(bytes)) return timing;
  }
  // Kept in a named string because the view parsed on the next line points into it. With a single
  // line and no newline, find gives npos and substr takes the whole text.
  const std::string modes = ReadAttribute(folder / "modes");
  const auto first = ParseModeLine(std::string_view(modes).substr(0, modes.find('\n')));
  if (!first) return std::nullopt;
  // The refresh rate of 0 stands for "unknown" here; the size and the interlace flag are all this
  // source provides.
  return EdidTiming{first->width, first->height, 0, first->interlaced};
}

HRESULT ReadConnectorInfo(State& state, ConnectorInfoRecord& record) {
  const auto folder = ConnectedFolder(state, record.display_id);
  if (!folder) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // Dereferenced without a check: this relies on ConnectedFolder having found a folder for the
  // same ID just above. Keep the two in this order.
  const ConnectorName name = *ConnectorOfDisplayId(record.display_id);
  record.hdmi = name.type->hdmi ? 1 : 0;
  record.display_port = name.type->display_port ? 1 : 0;
  record.wireless = 0;
  // When none of the three sources gives a mode, the preferred fields stay as the caller sent them
  // and the call still succeeds with the connector type filled in.
  if (auto preferred = PreferredModeOf(state, name, *folder)) {
    record.preferred_width = preferred->width;
    record.preferred_height = preferred->height;
    record.preferred_refresh_rate = preferred->refresh_rate;
    record.preferred_interlaced = preferred->interlaced ? 1 : 0;
  }
  return S_OK;
}

// ---- Operation 60: adapter ---------------------------------------------------

// The firmware's console adapter, else the first card driving a display, else the first card.
HRESULT ReadAdapter(State& state, AdapterRecord& record) {
  const DrmTree tree = ReadDrmTree(state.roots.Drm());
  // Returning here for an empty card list is what makes the front() fallback further down valid.
  if (tree.cards.empty()) return NotSupported(state, record.header, "no adapter: " + tree.problem);
  const DrmCard* chosen = nullptr;
  // The test on chosen keeps the first boot_vga card should several carry the flag.
  for (const DrmCard& card : tree.cards)
    if (card.boot_vga && !chosen) chosen = &card;
  // Runs its body only while no boot card was found. A display whose card number is not among the
  // tree's cards leaves chosen null, and the next display gets its turn.
  for (const DrmConnector* display : ConnectedDisplays(tree)) {
    if (chosen) break;
    for (const DrmCard& card : tree.cards)
      if (card.index == display->name.card) chosen = &card;
  }
  if (!chosen) chosen = &tree.cards.front();
  record.vendor_id = chosen->vendor_id;
  record.device_id = chosen->device_id;
  record.revision_id = chosen->revision_id;
  record.adapter_index = static_cast<std::uint16_t>(chosen->index);
  return S_OK;
}

// ---- Operation 1: platform (no header) ---------------------------------------

struct ChassisRow {
  // A row maps a set of chassis numbers to the one platform type reported for them.
  ULONG platform_type;                            // _PLATFORM_TYPE_INFO
  std::initializer_list<unsigned> chassis_types;  // SMBIOS chassis types
};

// The chassis lists do not overlap, so at most one row matches and the order of the rows does not
// matter. Chassis 10, for example, is found in the second row and gives platform type 2. Keep new
// numbers unique across the rows, as the lookup does not stop at the first match.
const ChassisRow kChassisRows[] = {
    {1, {3, 4, 5, 6, 7, 13, 15, 16, 24, 35, 36}},  // desktops, towers, all-in-ones, mini PCs
    {2, {8, 9, 10, 14, 31}},                       // portables, laptops, notebooks, convertibles
    {3, {11, 30, 32}},                             // hand-helds, tablets, detachables
};

HRESULT ReadPlatformInfo(State& state, PlatformInfoRecord& record) {
  // The caller states the layout it expects in the record itself. This record has no header to
  // carry a driver error, hence the plain E_INVALIDARG.
  if (record.request_version != kPlatformInfoRequestVersion) return E_INVALIDARG;
  const std::string text = ReadAttribute(state.roots.Dmi() / "chassis_type");
  // from_chars leaves this at 0 when the text has no leading number. No row lists 0, so an
  // unreadable or odd chassis_type ends as platform type 0 with S_OK.
  unsigned chassis = 0;
  std::from_chars(text.data(), text.data() + text.size(), chassis);
  record.platform_type = 0;
  for (const ChassisRow& row : kChassisRows)
    if (std::find(row.chassis_types.begin(), row.chassis_types.end(), chassis) !=
        row.chassis_types.end())
      record.platform_type = row.platform_type;
  // The kernel does not name the chipset family or the processor class.
  record.chipset_family = 0;
  record.processor_type = 0;
  return S_OK;
}

// ---- Operation 123: firmware -------------------------------------------------

// A UEFI boot drove the displays through the GOP driver; a legacy boot through
// the video BIOS. Neither version is readable without root.
HRESULT ReadFirmwareInfo(State& state, FirmwareInfoRecord& record) {
  // Selects the overload that does not throw: an error while looking for the folder counts as no
  // UEFI boot.
  std::error_code ignored;
  record.gop_active = std::filesystem::is_directory(state.roots.Efi(), ignored) ? 1 : 0;
  return S_OK;
}

// ---- Operation 95: display configuration -------------------------------------

struct ActiveDisplay {
  // Points into the DrmTree local to ReadDisplayConfig, so an ActiveDisplay must not outlive that
  // tree. The KMS data next to it is a copy, because the card it came from goes out of scope
  // sooner.
  const DrmConnector* connector;
  KmsConnector kms;
};

// Expects at least one display, each with a current mode; ReadDisplayConfig ensures both. Displays
// are clones when they share position and size with the first: two of 1920x1080 at (0,0) give
// kConfigClone, but with the second at (1920,0) they give kConfigExtended. Three or more use the
// triple types, and a mix in which only some coincide counts as extended.
ULONG ConfigurationTypeOf(const std::vector<ActiveDisplay>& active) {
  const auto same_place = [&](const ActiveDisplay& a) {
    const KmsConnector& f = active.front().kms;
    return a.kms.x == f.x && a.kms.y == f.y && a.kms.current->width == f.current->width &&
           a.kms.current->height == f.current->height;
  };
  const bool clone = std::all_of(active.begin(), active.end(), same_place);
  switch (active.size()) {
    case 1:
      return kConfigSingle;
    case 2:
      return clone ? kConfigClone : kConfigExtended;
    default:
      return clone ? kConfigCloneTriple : kConfigExtendedTriple;
  }
}

HRESULT ReadDisplayConfig(State& state, DriverConfigurationRecord& record) {
  const DrmTree tree = ReadDrmTree(state.roots.Drm());
  std::vector<ActiveDisplay> active;
  std::set<unsigned> cards;
  // The set holds each card number once, so a card with several enabled connectors is read through
  // KMS a single time, and cards are visited in ascending order.
  for (const DrmConnector* c : ConnectedDisplays(tree))
    if (c->enabled) cards.insert(c->name.card);
  for (unsigned card_index : cards) {
    KmsCard card;
    std::string problem;
    // One unreadable card refuses the whole operation, even when other cards were read already: a
    // partial layout would pass for the complete desktop.
    if (!state.kms->ReadCard(DeviceNodeOf(state, card_index), card, problem))
      return NotSupported(state, record.header, "display configuration read: " + problem);
    for (const DrmConnector* c : ConnectedDisplays(tree)) {
      if (c->name.card != card_index) continue;
      // sysfs and KMS describe the same connector separately; the label joins the two. A connector
      // without a current mode is not lit and is left out.
      for (const KmsConnector& k : card.connectors)
        if (k.label == ConnectorLabel(c->name) && k.current) active.push_back({c, k});
    }
  }
  if (active.empty())
    return NotSupported(state, record.header, "display configuration read: no display is lit");
  // The primary display is the one at the desktop's origin (a built-in panel
  // first on a tie); the others follow left to right.
  std::stable_sort(
      active.begin(), active.end(), [](const ActiveDisplay& a, const ActiveDisplay& b) {
        // Displays at (1920,0), (-1920,0) and (0,0) end up as (0,0), (-1920,0), (1920,0): the
        // origin wins first, then x and y decide. Displays at the same place keep the order they
        // were collected in, which is why the sort has to be stable.
        const bool a_origin = a.kms.x == 0 && a.kms.y == 0, b_origin = b.kms.x == 0 && b.kms.y == 0;
        if (a_origin != b_origin) return a_origin;
        return std::pair(a.kms.x, a.kms.y) < std::pair(b.kms.x, b.kms.y);
      });
  if (active.size() > kMaxConfigDisplays) {
    state.LogOnce("display configuration read: " + std::to_string(active.size()) +
                  " displays are lit; the record describes the first " +
                  std::to_string(kMaxConfigDisplays));
    // Cut only after sorting, so the primary display is among those kept, and before the type is
    // worked out, so that the type describes the entries written. The loop below relies on this
    // size to stay inside the record's arrays.
    active.resize(kMaxConfigDisplays);
  }
  record.configuration_type = ConfigurationTypeOf(active);
  for (std::size_t i = 0; i < active.size(); ++i) {
    const KmsMode& mode = *active[i].kms.current;
    DriverConfigurationEntry& out = record.entries[i];
    out.display_id = active[i].connector->display_id;
    out.width = mode.width;
    out.height = mode.height;
    out.refresh_rate = mode.refresh_rate;
    // A fixed value, not a reading from the kernel; the same goes for the rotation and scaling set
    // at the end of the loop.
    out.color_depth = 32;
    out.interlaced = mode.interlaced ? 1 : 0;
    out.left = active[i].kms.x;
    out.top = active[i].kms.y;
    // Right and bottom are exclusive edges: a display 1920 wide at x = 1920 gets left 1920 and
    // right 3840, the left edge of a neighbour beside it.
    out.right = active[i].kms.x + mode.width;
    out.bottom = active[i].kms.y + mode.height;
    // Rotation and scaling live in arrays beside the entries, tied to them by the same index.
    record.rotation[i] = kRecordRotationLandscape;
    record.scaling[i] = kRecordScalingMaintainDisplay;
  }
  return S_OK;
}

// ---- Operation 68: monitor power ---------------------------------------------

HRESULT ReadMonitorPower(State& state, MonitorPowerRecord& record) {
  const auto folder = ConnectedFolder(state, record.display_id);
  if (!folder) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const std::string dpms = ReadAttribute(*folder / "dpms");
  // The record knows on and off only, so the intermediate states Standby and Suspend are folded
  // into off. Other text, an empty string included, is refused and quoted in the reason instead of
  // being guessed at.
  if (dpms == "On")
    record.power_state = kMonitorPowerOn;
  else if (dpms == "Off" || dpms == "Standby" || dpms == "Suspend")
    record.power_state = kMonitorPowerOff;
  else
    return NotSupported(
        state, record.header,
        "monitor power read: " + (*folder / "dpms").string() + " says \"" + dpms + "\"");
  return S_OK;
}

// ---- The table -----------------------------------------------------------------

using OperationRow = LinuxDriver::OperationRow;

// An operation read from the kernel; a write without a handler says why it is not supported.
template <class R, auto Read, auto Write = nullptr>
constexpr OperationRow Row(ULONG code, const char* write_refusal = nullptr) {
  // The handlers are template arguments, so each row is tied to its record type at compile time.
  // The nullptr sits where RefusedRowOf takes its read refusal: these rows can read and need none.
  return kit::RowOf<State, R, Read, Write>(code, nullptr, write_refusal);
}

// An operation the kernel offers an ordinary user no way to answer.
template <class R>
constexpr OperationRow Refused(ULONG code, const char* read_refusal, const char* write_refusal) {
  return kit::RefusedRowOf<State, R>(code, read_refusal, write_refusal);
}

// These texts finish the line that Call logs after "not supported: ", hence the lower case and the
// missing full stop. They are arrays of static lifetime because the rows refer to them by pointer.
constexpr char kNeedsMaster[] =
    "needs DRM master, which the compositor holds; use the desktop's display settings";
constexpr char kNextVersion[] = "not answered yet by this component (see docs/linux.md)";
constexpr char kNoKernelInterface[] = "the kernel has no interface for it";
// Without a compositor the component could take DRM master, but the kernel
// turns the console back on as soon as it lets the device go again.
constexpr char kMonitorPowerWrite[] =
    "DPMS through KMS needs DRM master, which the compositor holds, and is undone when the device "
    "is let go; "
    "a monitor that offers DDC/CI power control (VCP 0xD6) is switched through MCCS";

// The kernel's side of the dispatch, searched by operation code; a record type may serve several
// codes, as GammaRampRecord does. The two settings operations use the kit's shared handlers, which
// reach the stored values through State's SettingsOwner interface. A session row for the same code
// takes precedence if it has a handler for the direction of the call.
const OperationRow kOperations[] = {
    Row<PlatformInfoRecord, ReadPlatformInfo>(kPlatformInfoOperation, kNoKernelInterface),
    Row<ConnectorInfoRecord, ReadConnectorInfo>(kConnectorInfoOperation, kNoKernelInterface),
    Row<AdapterRecord, ReadAdapter>(kAdapterRecordOperation, kNoKernelInterface),
    Row<MonitorPowerRecord, ReadMonitorPower>(kMonitorPowerOperation, kMonitorPowerWrite),
    Row<DriverConfigurationRecord, ReadDisplayConfig>(kDisplayConfigOperation, kNeedsMaster),
    Row<EdidRecord, ReadEdid>(kEdidOperation, kNoKernelInterface),
    Row<ConnectedDisplayListRecord, ReadConnectedDisplays>(kConnectedDisplayListOperation,
                                                           kNoKernelInterface),
    Row<DataSettingRecord, kit::ReadDataSetting, kit::WriteDataSetting>(kDataSettingOperation),
    Row<DriverSettingRecord, kit::ReadDriverSetting, kit::WriteDriverSetting>(
        kDriverSettingOperation),
    Row<FirmwareInfoRecord, ReadFirmwareInfo>(kFirmwareInfoOperation, kNoKernelInterface),
    Row<I2CTransferRecord, ReadI2C, WriteI2C>(kI2COperation),
    Row<AuxTransferRecord, ReadAux, WriteAux>(kAuxOperation),
    Row<ModeTableRecord, ReadModeTable>(kModeTableOperation),
    Row<ScalingQueryRecord, ReadScalings>(kSupportedScalingsOperation),
    Row<RotationQueryRecord, ReadRotations>(kSupportedRotationsOperation),
    // Color: read next, written only by DRM master.
    Refused<AudioSettingsRecord>(kAudioOperation, kNextVersion, kNoKernelInterface),
    Refused<GammaRampRecord>(kGammaRampOperation, kNextVersion, kNeedsMaster),
    Refused<GammaRampRecord>(kGammaRampExtendedOperation, kNextVersion, kNeedsMaster),
    Refused<ColorControlRecord>(kColorSettingsOperation, kNextVersion, kNeedsMaster),
    Refused<OutputFormatRecord>(kYCbCrOperation, kNextVersion, kNeedsMaster),
    Refused<WideGamutRecord>(kWideGamutOperation, kNextVersion, kNeedsMaster),
    Refused<NarrowGamutRecord>(kNarrowGamutOperation, kNextVersion, kNeedsMaster),
    // Driver features the kernel does not expose to users.
    Refused<PowerSettingsRecord>(kPowerSettingsOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<SupportedConfigReply>(kSupportedConfigListOperation, kNoKernelInterface,
                                  kNoKernelInterface),
    Refused<HdmiFeaturesRecord>(kHdmiFeaturesOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<S3DInfoRecord>(kS3DInfoOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<S3DModeRecord>(kS3DModeOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<SwitchableGraphicsRecord>(kSwitchableGraphicsOperation, kNoKernelInterface,
                                      kNoKernelInterface),
    Refused<ColorDefaultsRecord>(kColorDefaultsOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<CustomModeListRecord>(kCustomModeListOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<CustomTimingRecord>(kCustomTimingOperation, kNoKernelInterface, kNeedsMaster),
    Refused<CustomModeRecord>(kAddCustomModeOperation, kNoKernelInterface, kNeedsMaster),
    Refused<CustomModeListRecord>(kRemoveCustomModesOperation, kNoKernelInterface, kNeedsMaster),
    Refused<CollageStateRecord>(kCollageStateOperation, kNoKernelInterface, kNoKernelInterface),
    Refused<VirtualDisplayRecord>(kVirtualDisplayOperation, kNoKernelInterface, kNoKernelInterface),
};

}  // namespace

// The full text is the key, so a message with a changed number or path is logged again: "5
// displays are connected" does not silence the line for 6. The prefix is added only for output.
void LinuxDriver::State::LogOnce(const std::string& line) {
  if (logged.insert(line).second) LogStatus(kLogPrefix + line);
}

// A failed save does not roll anything back: the changed settings stay in effect in memory, and
// the caller decides what to answer. RunOnBus, for one, turns false into a storage error.
bool LinuxDriver::State::Persist() {
  std::string error;
  if (store.Save(settings, &error)) return true;
  LogOnce("settings not saved: " + error);
  return false;
}

// An empty home yields an empty path and not a relative one, which LinuxDriverOptions defines as
// settings kept in memory only.
std::filesystem::path LinuxDriverStateFile(const std::filesystem::path& home) {
  if (home.empty()) return {};
  return home / "linux-driver" / "state.json";
}

// Seams that the caller left null are replaced by the real KMS, I2C buses and clock, while those
// it supplied are kept. The I2C code dereferences buses and clock without checking, so they have
// to be set before the first call.
LinuxDriver::LinuxDriver(LinuxDriverOptions options, std::string* warning)
    : state_(options.roots, std::move(options.kms), kit::SettingsStore(options.state_file),
             LinkState{std::move(options.links), {}, {}}) {
  if (!state_.kms) state_.kms = MakeLibdrmKmsSource();
  if (!state_.links.seams.buses) state_.links.seams.buses = MakeDeviceI2cBuses();
  if (!state_.links.seams.clock) state_.links.seams.clock = MakeSteadyClock();
  state_.store.Load(state_.settings, warning);
}

// Sets only the roots and the state file; the KMS source and the links stay null, and the
// constructor fills them in.
std::unique_ptr<LinuxDriver> LinuxDriver::CreateFromEnvironment(std::string* warning) {
  LinuxDriverOptions options;
  options.roots = LinuxRootsFromEnvironment();
  options.state_file = LinuxDriverStateFile(kit::ResolveOvraHome());
  return std::make_unique<LinuxDriver>(std::move(options), warning);
}

const std::filesystem::path* LinuxDriver::State::EdidFileOf(ULONG display_id) {
  // The returned pointer leads into the map. Adding another entry leaves it valid, but clearing
  // the table, on reaching the cap or in Hotplugged, does not. Use it within the same call and do
  // not store it.
  if (const auto kept = edid_files.find(display_id); kept != edid_files.end()) return &kept->second;
  const auto name = ConnectorOfDisplayId(display_id);
  // An impossible ID is turned away before the insertion and takes no place in the table.
  if (!name) return nullptr;
  // A client may ask for any ID a connector could have: the table stays small.
  if (edid_files.size() >= kMaxKeptEdidFiles) edid_files.clear();
  // The path is kept without checking that the file exists; ReadEdid finds that out when it opens
  // it.
  return &edid_files.emplace(display_id, ConnectorFolder(roots.Drm(), *name) / "edid")
              .first->second;
}

// Asks the kernel first and turns to the session's own list only for a display that sysfs does not
// show as connected.
bool LinuxDriver::State::DisplayConnected(ULONG display_id) {
  if (ConnectedFolder(*this, display_id)) return true;
  if (!session) return false;
  ConnectedDisplayListRecord list{};
  // The row is looked up and run directly, not through Read: from inside a handler Call already
  // holds mutex_, and locking a std::mutex twice on one thread is not allowed. The session's table
  // must have a row for this operation with a read handler, as the result is used unchecked.
  const OperationRow* row =
      kit::FindRow<State>({SessionOperationRows()}, kConnectedDisplayListOperation);
  std::vector<BYTE> bytes(sizeof list);
  if (FAILED(row->read(*this, bytes))) return false;
  list = *RecordFromBytes<ConnectedDisplayListRecord>(bytes);
  // The count comes from the backend's reply and is clamped so that the loop cannot run past the
  // array.
  const ULONG count = std::min<ULONG>(list.count, kMaxConnectedDisplays);
  for (ULONG i = 0; i < count; ++i)
    if (list.display_ids[i] == display_id) return true;
  return false;
}

// Searches the kernel's table alone, so a session row that hands a call on cannot be given itself
// again. It takes no lock, which lets a handler use it while a call is running.
const LinuxDriver::OperationRow* KernelOperationRow(ULONG code) {
  return kit::FindRow<State>({kOperations}, code);
}

// The backend and its rows change under one lock, so no call sees the rows without the backend
// behind them. Passing null removes both. This also replaces rows installed with
// SetSessionOperations.
void LinuxDriver::SetSession(std::unique_ptr<session::SessionBackend> backend) {
  std::lock_guard lock(mutex_);
  state_.session = std::move(backend);
  session_operations_ = state_.session ? SessionOperationRows() : std::span<const OperationRow>();
}

HRESULT LinuxDriver::Read(ULONG operation, ULONG size, BYTE* record) {
  return Call(kit::CallKind::kRead, operation, size, record);
}

HRESULT LinuxDriver::Write(ULONG operation, ULONG size, BYTE* record) {
  return Call(kit::CallKind::kWrite, operation, size, record);
}

// Only the view is stored, and state_.session stays as it is; a later SetSession overrides these
// rows.
void LinuxDriver::SetSessionOperations(std::span<const OperationRow> rows) {
  std::lock_guard lock(mutex_);
  session_operations_ = rows;
}

// Taking the lock waits for a running call to finish, so a path that ReadEdid is using cannot
// vanish under it. Of the state kept for each bus only the capability replies are dropped; the
// rest of its pacing remains.
void LinuxDriver::Hotplugged() {
  RecheckKernelRoots();
  std::lock_guard lock(mutex_);
  for (auto& [bus, pace] : state_.links.pace) pace.capabilities.Forget();
  state_.edid_files.clear();
}

// The lock covers the whole call, so handlers use state_ without locking of their own, and a slow
// I2C transfer holds up other callers. A handler must not call Read, Write or another method that
// locks mutex_.
HRESULT LinuxDriver::Call(kit::CallKind kind, ULONG operation, ULONG size, BYTE* record) {
  std::lock_guard lock(mutex_);
  const KernelRootScope beneath(state_.roots);  // every path of the call resolves beneath the root
  const OperationRow* row = kit::FindRow<State>({session_operations_}, operation);
  // The choice is made for each direction: a session row that can only read an operation leaves
  // the write to the kernel's row. Without a row in either table the pointer is null, and
  // CheckCall settles the answer.
  if (!row || !row->HandlerFor(kind)) row = kit::FindRow<State>({kOperations}, operation);
  const auto call = kit::CheckCall(row, kind, operation, size, record);
  if (call.answer == E_NOTIMPL) {
    state_.LogOnce(
        "operation " + std::to_string(operation) + " " + kit::CallKindName(kind) +
        ": not supported: " + (call.refusal ? call.refusal : "not offered by this component"));
  }
  // A call the check has already settled ends here, whether as unsupported or as a wrong size, and
  // its handler does not run.
  if (call.answered()) return call.answer;
  return kit::RunHandler(call, state_);
}

}  // namespace ovra::linux_driver
