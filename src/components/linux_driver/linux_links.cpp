// I2C and AUX on the kernel's devices; see linux_links.h. A connector leads
// to its devices only through numbers parsed from sysfs names (`ddc` ->
// .../i2c-N gives /dev/i2c-N, a drm_dp_auxN child gives /dev/drm_dp_auxN),
// and only through links that stay inside the root.
#include "components/linux_driver/linux_links.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "components/kit/ddc_monitor_entry.h"
#include "components/kit/i2c_transaction.h"
#include "components/kit/json.h"
#include "components/kit/vcp_values.h"
#include "components/linux_driver/aux_channel.h"
#include "components/linux_driver/device_access.h"
#include "components/linux_driver/driver_steps.h"
#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/kernel_files.h"
#include "driver_abi/ddc_ci.h"

namespace ovra::linux_driver {
namespace {

using State = LinuxDriver::State;
using kit::JsonValue;

// The DisplayPort AUX address space is 20 bits wide.
constexpr ULONG kAuxAddressSpace = 0x100000;
// The monitor's EDID memory (8-bit form).
constexpr ULONG kEdidAddress = 0xA0;
constexpr char kPeersSection[] = "ddcPeers";

// `path` with its links followed, a dangling last one included (the links
// of a fake tree lead to folders it does not hold).
std::filesystem::path Resolved(std::filesystem::path path) {
  std::error_code error;
  for (int hops = 0; hops < 16 && std::filesystem::is_symlink(path, error); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return {};
    path = std::filesystem::weakly_canonical(
        target.is_absolute() ? target : path.parent_path() / target, error);
    if (error) return {};
  }
  return std::filesystem::weakly_canonical(path, error);
}

// Whether `path`, its links followed, stays inside the root.
bool InsideRoot(const State& state, const std::filesystem::path& path) {
  const std::filesystem::path root = Resolved(state.roots.root), resolved = Resolved(path);
  if (root.empty() || resolved.empty()) return false;
  return std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end()).first ==
         root.end();
}

// A tree under OVRA_LINUX_ROOT rather than the machine's own: only there may
// regular files stand in for devices.
bool FakeTree(const State& state) {
  return Resolved(state.roots.root) != std::filesystem::path("/");
}

// N of a name "<prefix>N".
std::optional<unsigned> NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  unsigned value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

std::string ConnectorOf(const std::filesystem::path& folder) { return folder.filename().string(); }

// The number of the connector's DDC bus, from its `ddc` link.
std::optional<unsigned> DdcBusOf(const State& state, const std::filesystem::path& folder,
                                 std::string& problem) {
  const std::filesystem::path link = folder / "ddc";
  std::error_code error;
  if (!std::filesystem::is_symlink(link, error)) {
    problem = ConnectorOf(folder) + " has no DDC bus (the kernel lists no ddc link)";
    return std::nullopt;
  }
  if (!InsideRoot(state, link)) {
    problem = link.string() + " leads out of " + state.roots.root.string();
    return std::nullopt;
  }
  const std::string target = std::filesystem::read_symlink(link, error).filename().string();
  const auto number = NumberAfter(target, "i2c-");
  if (!number) problem = link.string() + " names no I2C bus (\"" + target + "\")";
  return number;
}

// The number of the connector's AUX channel, from its drm_dp_auxN child.
std::optional<unsigned> AuxChannelOf(const State& state, const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto number = NumberAfter(entry.path().filename().string(), "drm_dp_aux");
    if (number && InsideRoot(state, entry.path())) return number;
  }
  return std::nullopt;
}

// ---- A fake tree's DDC/CI peers --------------------------------------------

// The VCP values a peer's monitor was left with, as a real monitor keeps them.
void SavePeer(State& state, const std::string& key, const kit::DdcMonitorState& monitor) {
  kit::JsonValue features = kit::SaveVcpValues(monitor);
  kit::JsonValue& section = state.settings.sections[kPeersSection];
  if (!section.IsObject()) section = kit::JsonValue::MakeObject();
  for (auto& [name, value] : section.AsObject())
    if (name == key) {
      value = std::move(features);
      return;
    }
  section.Add(key, std::move(features));
}

void ApplySavedPeer(const State& state, const std::string& key, kit::DdcMonitorState& monitor) {
  const auto section = state.settings.sections.find(kPeersSection);
  if (section == state.settings.sections.end()) return;
  // A damaged entry is skipped; the others still apply.
  if (const kit::JsonValue* saved = section->second.Find(key)) kit::LoadVcpValues(*saved, monitor);
}

// The monitor a regular file at /dev/i2c-N describes (a profile's
// "ddcMonitor" entry); its capability file must lie in the tree.
kit::DdcMonitorState* PeerOf(State& state, unsigned bus, const std::filesystem::path& description,
                             std::string& problem) {
  if (auto it = state.links.peers.find(bus); it != state.links.peers.end()) return &it->second;
  std::string text;
  int error = 0;
  if (!ReadKernelFile(description, KernelFile::kDeviceDescription, text, error)) {
    problem = AccessProblem(DeviceKind::kI2cBus, description, error);
    return nullptr;
  }
  const kit::JsonParseResult parsed = kit::ParseJson(text);
  const kit::JsonValue* named = parsed.value ? parsed.value->Find("capabilitiesFile") : nullptr;
  if (named && named->IsString() &&
      !InsideRoot(state, description.parent_path() / named->AsString())) {
    problem = description.string() + ": the capability file \"" + named->AsString() +
              "\" is outside " + state.roots.root.string();
    return nullptr;
  }
  std::string why;
  auto monitor = kit::ParseDdcMonitor(text, description.parent_path(), why);
  if (!monitor) {
    problem = description.string() + ": " + why;
    return nullptr;
  }
  ApplySavedPeer(state, description.string(), *monitor);
  return &state.links.peers.emplace(bus, std::move(*monitor)).first->second;
}

// ---- I2C ----------------------------------------------------------------------

using BusRequest = kit::I2CTransaction;

bool WritesEdidMemory(const BusRequest& r) {
  // Without a sub-address the first byte sets the word address only.
  return r.address == kEdidAddress && r.write.size() > (r.sub_address ? 0u : 1u);
}

HRESULT BusError(State& state, DriverHeader& header, const std::filesystem::path& device,
                 int error) {
  switch (error) {
    case ENXIO:
    case EREMOTEIO:
    case EIO:
      return Refuse(header, kI2CErrorNoAcknowledge);
    case ETIMEDOUT:
    case EAGAIN:
      return Refuse(header, kAuxErrorTimeout);
    default:
      return NotSupported(state, header, "I2C on " + device.string() + ": " + std::strerror(error));
  }
}

HRESULT DdcFailure(State& state, DriverHeader& header, const std::filesystem::path& device,
                   const DdcResult& r) {
  switch (r.status) {
    case DdcStatus::kDone:
      return S_OK;
    case DdcStatus::kBusError:
      return BusError(state, header, device, r.error);
    case DdcStatus::kTimeout:
      return Refuse(header, kAuxErrorTimeout);
    case DdcStatus::kBadReply:
      return Refuse(header, kI2CErrorBadReply);
  }
  return E_FAIL;
}

// DDC/CI at 0x6E: with a sub-address the driver frames the message (the
// sub-address is the source byte, the checksum is appended); without one the
// bytes go out as given. Reads take no sub-address.
DdcResult RunDdc(State& state, I2cBus& bus, unsigned number, const BusRequest& r) {
  LinkClock& clock = *state.links.seams.clock;
  DdcExchange exchange(bus, clock, state.links.pace[number], clock.Now() + kTransferBudget);
  if (!r.write.empty()) {
    std::vector<BYTE> wire;
    if (r.sub_address) wire.push_back(*r.sub_address);
    wire.insert(wire.end(), r.write.begin(), r.write.end());
    if (r.sub_address) wire.push_back(ddc::Checksum(ddc::kMonitorAddress, wire));
    if (const DdcResult written = exchange.Write(wire); written.status != DdcStatus::kDone)
      return written;
  }
  return r.read.empty() ? DdcResult{} : exchange.Read(r.read);
}

struct OpenedBus {
  std::unique_ptr<I2cBus> bus;  // nullptr: it could not be opened
  DdcPeerBus* peer = nullptr;   // set for a fake tree's DDC/CI peer
  kit::DdcMonitorState* peer_state = nullptr;
};

// The bus of /dev/i2c-N: a fake tree's peer where a regular file describes
// one, else the device.
OpenedBus OpenBus(State& state, unsigned number, const std::filesystem::path& device,
                  std::string& problem) {
  OpenedBus opened;
  if (FakeTree(state) && IsRegularFile(device)) {
    opened.peer_state = PeerOf(state, number, device, problem);
    if (!opened.peer_state) return opened;
    auto peer = std::make_unique<DdcPeerBus>(*opened.peer_state);
    opened.peer = peer.get();
    opened.bus = std::move(peer);
    return opened;
  }
  int error = 0;
  opened.bus = state.links.seams.buses->Open(device, error);
  if (!opened.bus) problem = AccessProblem(DeviceKind::kI2cBus, device, error);
  return opened;
}

HRESULT RunOnBus(State& state, const std::filesystem::path& folder, DriverHeader& header,
                 const BusRequest& r) {
  // A DDC/CI message carries its sub-address as its source byte: without
  // bytes there is nothing to send.
  const bool moves =
      !r.write.empty() || !r.read.empty() || (r.sub_address && r.address != ddc::kMonitorAddress);
  if (r.address > 0xFF || (r.address & 1) || !moves)
    return Refuse(header, kDriverErrorInvalidParameter);
  std::string problem;
  const auto number = DdcBusOf(state, folder, problem);
  if (!number) return NotSupported(state, header, "I2C: " + problem);
  if (WritesEdidMemory(r))
    return NotSupported(
        state, header,
        "I2C: the EDID memory at 0xA0 is not written: a wrong byte leaves the monitor without its "
        "identity");
  const std::filesystem::path device = state.roots.Dev() / ("i2c-" + std::to_string(*number));

  const OpenedBus opened = OpenBus(state, *number, device, problem);
  if (!opened.bus) return NotSupported(state, header, "I2C: " + problem);

  HRESULT result = S_OK;
  if (r.address == ddc::kMonitorAddress) {
    result = DdcFailure(state, header, device, RunDdc(state, *opened.bus, *number, r));
  } else {
    std::vector<BYTE> wire;
    if (r.sub_address) wire.push_back(*r.sub_address);
    wire.insert(wire.end(), r.write.begin(), r.write.end());
    if (const int error =
            opened.bus->Transfer(static_cast<std::uint8_t>(r.address >> 1), wire, r.read);
        error != 0)
      result = BusError(state, header, device, error);
  }
  if (opened.peer && opened.peer->changed()) {
    SavePeer(state, device.string(), *opened.peer_state);
    if (!state.Persist()) return Refuse(header, kDriverErrorStorageFailed);
  }
  return result;
}

HRESULT TransferI2C(State& state, I2CTransferRecord& record, kit::CallKind kind) {
  const auto folder = ConnectedFolder(state, record.display_id);
  if (!folder) return Refuse(record.header, kDriverErrorInvalidDisplay);
  std::vector<BYTE> written;
  const auto request = kit::I2CTransactionOf(record, kind, written);
  if (!request) return Refuse(record.header, kDriverErrorInvalidParameter);
  return RunOnBus(state, *folder, record.header, *request);
}

// ---- AUX ----------------------------------------------------------------------

bool IsAuxRead(ULONG operation) {
  return operation == kAuxNativeRead || operation == kAuxI2CRead || operation == kAuxI2CReadMot;
}
bool IsAuxWrite(ULONG operation) { return operation % 2 == 0 && operation <= kAuxNativeWrite; }

// A native transfer that moved fewer bytes than asked.
HRESULT AuxShortfall(AuxTransferRecord& record, bool write, const DpcdTransfer& t) {
  if (write && t.done > 0) {
    record.size = static_cast<ULONG>(t.done);
    return Refuse(record.header, kAuxErrorIncompleteWrite);
  }
  const bool deferred = t.error == EAGAIN || t.error == EBUSY;
  return Refuse(record.header, deferred ? kAuxErrorDefer : kAuxErrorTimeout);
}

HRESULT NativeAux(State& state, const std::filesystem::path& folder, AuxTransferRecord& record,
                  bool write) {
  const ULONG size = record.size, address = record.address;
  if (address >= kAuxAddressSpace || size > kAuxAddressSpace - address)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  const auto channel = AuxChannelOf(state, folder);
  if (!channel) {
    // A link without AUX never answers; a DisplayPort link without the device
    // is the kernel's choice.
    if (!ConnectorOfDisplayId(record.display_id)->type->display_port)
      return Refuse(record.header, kAuxErrorTimeout);
    return NotSupported(state, record.header,
                        "AUX: " + ConnectorOf(folder) +
                            " lists no drm_dp_aux channel: the kernel offers the device only with "
                            "CONFIG_DRM_DP_AUX_CHARDEV");
  }
  const std::filesystem::path device =
      state.roots.Dev() / ("drm_dp_aux" + std::to_string(*channel));
  const std::span<BYTE> data = record.data.Span().first(size);
  const DpcdTransfer t = write ? WriteDpcd(device, FakeTree(state), address, data)
                               : ReadDpcd(device, FakeTree(state), address, data);
  if (t.open_error != 0)
    return NotSupported(state, record.header,
                        "AUX: " + AccessProblem(DeviceKind::kAuxChannel, device, t.open_error));
  if (t.done < size) return AuxShortfall(record, write, t);
  return S_OK;
}

HRESULT TransferAux(State& state, AuxTransferRecord& record, bool write) {
  const auto folder = ConnectedFolder(state, record.display_id);
  if (!folder) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ULONG operation = record.operation, size = record.size;
  if (!(write ? IsAuxWrite(operation) : IsAuxRead(operation)) || size > kAuxDataCapacity)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  if (operation == kAuxNativeRead || operation == kAuxNativeWrite)
    return NativeAux(state, *folder, record, write);
  // I2C-over-AUX goes to the connector's DDC bus, which for DisplayPort the
  // kernel carries over AUX itself; its I2C interface has no status request.
  if (operation == kAuxI2CWriteStatusRequest || operation == kAuxI2CWriteStatusRequestMot)
    return NotSupported(
        state, record.header,
        "AUX: I2C-over-AUX status requests: the kernel's I2C interface has no such request");
  const std::span<BYTE> data = record.data.Span().first(size);
  BusRequest request;
  request.address = record.address;
  if (write)
    request.write = data;
  else
    request.read = data;
  return RunOnBus(state, *folder, record.header, request);
}

}  // namespace

HRESULT ReadI2C(State& state, I2CTransferRecord& record) {
  return TransferI2C(state, record, kit::CallKind::kRead);
}
HRESULT WriteI2C(State& state, I2CTransferRecord& record) {
  return TransferI2C(state, record, kit::CallKind::kWrite);
}
HRESULT ReadAux(State& state, AuxTransferRecord& record) {
  return TransferAux(state, record, false);
}
HRESULT WriteAux(State& state, AuxTransferRecord& record) {
  return TransferAux(state, record, true);
}

}  // namespace ovra::linux_driver
