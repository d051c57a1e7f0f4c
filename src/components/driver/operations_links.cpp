// The simulated driver's operations for audio, stereo 3D, HDMI, AUX, I2C and
// virtual displays: each works on the display's link state in the machine.
#include <algorithm>

#include "components/driver/links.h"
#include "components/driver/operation_table.h"
#include "components/kit/i2c_transaction.h"
#include "driver_abi/audio_settings.h"
#include "driver_abi/data_channel_records.h"
#include "driver_abi/ddc_ci.h"
#include "driver_abi/hdmi_infoframe.h"
#include "driver_abi/operations.h"
#include "driver_abi/s3d_records.h"
#include "driver_abi/virtual_display_record.h"

namespace ovra::sim {
namespace {

// The highest S3D_FORMAT a mode request may name (9, page flipping).
constexpr ULONG kLastS3DFormat = 9;
// The DisplayPort AUX address space is 20 bits wide.
constexpr ULONG kAuxAddressSpace = 0x100000;
// Receiver capabilities, read-only to the source.
constexpr ULONG kDpcdReadOnlyEnd = 0x100;

// Builds the call keys from the record's display ID alone. It serves as the key function in the
// operation table for each record type here that has a display_id field.
template <class R>
kit::CallKeys DisplayKeys(const R& record) {
  return {.display_id = record.display_id.Get()};
}

// ---- Operation 115: audio ----------------------------------------------------

bool InDesktop(const Machine& machine, ULONG id) {
  // The desktop entries decide this, not the list of displays, so a display the machine knows but
  // does not show gives false. ReadAudio and RemoveVirtual both rely on that difference.
  const auto& entries = machine.desktop.entries;
  return std::any_of(entries.begin(), entries.end(),
                     [id](const DesktopEntry& e) { return e.display_id == id; });
}

HRESULT ReadAudio(OperationContext& context, AudioSettingsRecord& record) {
  const Machine& machine = context.machine();
  const AudioState& audio = machine.audio;
  record.configuration = audio.configuration;
  // The mask is worked out afresh on each read and is not stored, so it follows desktop changes
  // without anyone updating it.
  ULONG mask = 0;
  for (std::size_t slot = 0; slot < kAudioDeviceSlots; ++slot) {
    const ULONG id = audio.device_ids[slot];
    record.device_ids[slot] = id;
    // An empty slot (ID 0) never plays. Configuration 2 also needs the display on the desktop:
    // with IDs 5 and 7 in slots 0 and 2 and only 7 on the desktop, the mask is 1 << 2 = 4. Under
    // configuration 1 it would be 5.
    const bool plays = id != 0 && (audio.configuration != 2 || InDesktop(machine, id));
    if (plays) mask |= 1u << slot;
  }
  record.active_device_mask = mask;
  record.driver_value = audio.driver_value;
  record.audio_without_video = audio.audio_without_video ? 1 : 0;
  record.supported = audio.supported;
  record.audio_without_video_supported = audio.audio_without_video_supported;
  record.default_audio_without_video = audio.default_audio_without_video ? 1 : 0;
  return S_OK;
}

HRESULT WriteAudio(OperationContext& context, AudioSettingsRecord& record) {
  AudioState& audio = context.machine().audio;
  if (audio.supported == 0) return Refuse(record.header, kDriverErrorNotSupported);
  // A write encodes audio_without_video as 1 for on and 2 for off, while ReadAudio reports 1 and
  // 0. A record that was read with the setting off is therefore refused if it is written back
  // unchanged.
  const ULONG configuration = record.configuration, without_video = record.audio_without_video;
  if (record.request_marker != kAudioRequestMarker || (configuration != 1 && configuration != 2) ||
      (without_video != 1 && without_video != 2))
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // Only switching the setting on needs support for it; a request with 2 (off) passes on every
  // machine that supports audio at all.
  if (without_video == 1 && audio.audio_without_video_supported == 0)
    return Refuse(record.header, kDriverErrorNotSupported);
  // The copy is taken before the first change so that a failed save can put the whole audio state
  // back, leaving memory and storage in agreement.
  const AudioState previous = audio;
  audio.configuration = configuration;
  audio.audio_without_video = without_video == 1;
  if (!context.PersistSettings()) {
    audio = previous;
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

// ---- Operations 110 and 111: stereo 3D -----------------------------------------

HRESULT ReadS3DInfo(OperationContext& context, S3DInfoRecord& record) {
  // The display must exist and have a stereo link. Both failures give the same error, so the
  // caller cannot tell them apart.
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display || !display->links.stereo) return Refuse(record.header, kS3DErrorInvalidMonitor);
  const StereoState& stereo = *display->links.stereo;
  record.lr_frames_supported = stereo.lr_frames ? 1 : 0;
  // Modes beyond the record's capacity are dropped without an error. Entries past capability_count
  // are not written, so a reader must stop at that count.
  const std::size_t count = std::min(stereo.modes.size(), kMaxS3DCapabilities);
  record.capability_count = static_cast<ULONG>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const StereoMode& m = stereo.modes[i];
    S3DCapabilityEntry& entry = record.capabilities[i];
    entry.width = m.mode.width;
    entry.height = m.mode.height;
    entry.refresh_rate = m.mode.refresh_rate;
    entry.interlaced = m.mode.interlaced ? 1 : 0;
    entry.monitor_formats = m.monitor_formats;
    entry.graphics_formats = m.graphics_formats;
  }
  record.active_format = stereo.active_format;
  return S_OK;
}

// A stereo mode belongs to one process at a time and needs the primary display
// in a mode that carries the format on both sides.
HRESULT WriteS3DMode(OperationContext& context, S3DModeRecord& record) {
  Machine& machine = context.machine();
  Display* display = machine.FindDisplay(record.display_id);
  if (!display || !display->links.stereo) return Refuse(record.header, kS3DErrorInvalidMonitor);
  StereoState& stereo = *display->links.stereo;
  const ULONG process = record.process_id;
  // Owner 0 means the stereo mode is free. This test comes before the disable branch, so a process
  // cannot switch off a mode that another one holds. The owner itself may call again to change the
  // format.
  if (stereo.owner_process != 0 && stereo.owner_process != process)
    return Refuse(record.header, kS3DErrorInUse);
  // Disabling needs neither the primary display nor a valid mode in the record. It also clears the
  // owner, which lets another process take the stereo mode.
  if (record.enable == 0) {
    stereo.active_format = kS3DFormatNone;
    stereo.owner_process = 0;
    return S_OK;
  }
  // The first desktop entry counts as the primary display. An empty desktop has none, and testing
  // for that first keeps front() from being called on an empty list.
  if (machine.desktop.entries.empty() || machine.desktop.entries.front().display_id != display->id)
    return Refuse(record.header, kS3DErrorNotPrimary);
  const DisplayMode wanted{static_cast<std::uint16_t>(record.width.Get()),
                           static_cast<std::uint16_t>(record.height.Get()),
                           static_cast<std::uint16_t>(record.refresh_rate.Get()),
                           record.interlaced == 1};
  const auto mode = std::find_if(stereo.modes.begin(), stereo.modes.end(),
                                 [&](const StereoMode& m) { return m.mode == wanted; });
  if (mode == stereo.modes.end()) return Refuse(record.header, kS3DErrorInvalidGraphicsMode);
  const ULONG format = record.format;
  // A format is usable only if the monitor and the graphics side both have its bit. With monitor
  // formats 0x206 and graphics formats 0x204 the result is 0x204, so formats 2 and 9 pass and
  // format 1 is refused.
  const ULONG both = mode->monitor_formats & mode->graphics_formats;
  // The upper bound is tested before the shift, because shifting by the width of the type or more
  // is undefined.
  if (format > kLastS3DFormat || !(both >> format & 1))
    return Refuse(record.header, kS3DErrorInvalidFormat);
  stereo.active_format = format;
  stereo.owner_process = process;
  return S_OK;
}

// ---- Operation 106: HDMI infoframe ---------------------------------------------

HRESULT ReadHdmi(OperationContext& context, HdmiFeaturesRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (!display->links.hdmi) return Refuse(record.header, kDriverErrorNotSupported);
  const HdmiInfoFrame& frame = *display->links.hdmi;
  // On a read this field reports what the display supports. In WriteHdmi the same field selects
  // what to change.
  record.fields = frame.supported_fields;
  record.supported_aspect_ratios = frame.supported_aspect_ratios;
  record.supported_it_content_types = frame.supported_it_content_types;
  // True is reported as -1, not 1. WriteHdmi accepts any nonzero value as true, so a value read
  // here can be written back.
  record.it_content = frame.it_content ? -1 : 0;
  record.it_content_type = frame.it_content_type;
  record.bar_information.Assign(frame.bar_information);
  record.aspect_ratio = frame.aspect_ratio;
  record.quantization_range = frame.quantization_range;
  record.scan_information = frame.scan_information;
  return S_OK;
}

HRESULT WriteHdmi(OperationContext& context, HdmiFeaturesRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (!display->links.hdmi) return Refuse(record.header, kDriverErrorNotSupported);
  HdmiInfoFrame& frame = *display->links.hdmi;
  const ULONG fields = record.fields;
  // One unsupported bit refuses the whole request. With supported fields 0b0011, a request of
  // 0b0101 leaves 0b0100 after the mask and changes nothing, not even the supported field. An
  // empty request is refused too.
  if (fields == 0 || (fields & ~frame.supported_fields))
    return Refuse(record.header, kDriverErrorNotSupported);
  // All changes go into a copy that starts from the current frame. Fields that were not selected
  // keep their values, and a refusal in a later field leaves the live frame untouched.
  HdmiInfoFrame next = frame;
  // The content type is checked and stored even when it_content is zero, so a bad type is refused
  // there as well.
  if (fields & kHdmiFieldITContent) {
    if (record.it_content_type > 3) return Refuse(record.header, kDriverErrorInvalidParameter);
    next.it_content = record.it_content != 0;
    next.it_content_type = record.it_content_type;
  }
  if (fields & kHdmiFieldQuantizationRange) {
    if (record.quantization_range > 2) return Refuse(record.header, kDriverErrorInvalidParameter);
    next.quantization_range = record.quantization_range;
  }
  if (fields & kHdmiFieldAspectRatio) {
    const ULONG ratio = record.aspect_ratio;
    // Ratio 0 needs no support bit. Ratio 1 tests bit 0 and ratio 2 tests bit 1, so supported
    // ratios of 0b10 allow 2 and refuse 1. The test for zero also keeps ratio - 1 from wrapping
    // around in the shift.
    if (ratio > 2 || (ratio != 0 && !(frame.supported_aspect_ratios >> (ratio - 1) & 1)))
      return Refuse(record.header, kDriverErrorInvalidParameter);
    next.aspect_ratio = ratio;
  }
  if (fields & kHdmiFieldScanInformation) {
    if (record.scan_information > 2) return Refuse(record.header, kDriverErrorInvalidParameter);
    next.scan_information = record.scan_information;
  }
  if (fields & kHdmiFieldBarInformation) {
    const auto bar = record.bar_information.Span();
    std::copy(bar.begin(), bar.end(), next.bar_information.begin());
  }
  // Every field has passed by now. The old frame is kept only in case the save fails.
  const HdmiInfoFrame previous = frame;
  frame = next;
  if (!context.PersistSettings()) {
    frame = previous;
    return Refuse(record.header, kDriverErrorStorageFailed);
  }
  return S_OK;
}

// ---- Operations 107 and 108: the I2C bus and AUX ---------------------------------

// A transaction on a display's bus is refused with kI2CErrorNoAcknowledge
// when nothing answers the address.
using kit::I2CTransaction;

// The result of a transaction: a driver error code (0 for none) and whether
// the bus's state changed in a way the driver keeps.
struct I2COutcome {
  // The two fields steer FinishI2C: an error ends the call without a save, and changed decides
  // whether a save happens at all.
  ULONG driver_error = kDriverErrorNone;
  bool changed = false;
};

I2COutcome RunOnMonitor(kit::DdcMonitorState& state, const I2CTransaction& t) {
  kit::DdcMonitor monitor(state);
  I2COutcome outcome;
  if (!t.write.empty()) {
    // With a sub-address the driver frames the message: the sub-address is the
    // source byte and the driver appends the checksum. Without one the bytes
    // go out as given.
    std::vector<BYTE> wire;
    // The sub-address goes in first and the checksum last, because the checksum is computed over
    // everything already in the buffer. Sub-address 0x51 with data 82 01 10 goes out as 51 82 01
    // 10 and then the checksum byte.
    if (t.sub_address) wire.push_back(*t.sub_address);
    wire.insert(wire.end(), t.write.begin(), t.write.end());
    if (t.sub_address) wire.push_back(ddc::Checksum(ddc::kMonitorAddress, wire));
    monitor.Write(wire);
    outcome.changed = monitor.changed();
  }
  // The read comes after the write, so one transaction can send a request and fetch its reply. A
  // read does not set changed.
  if (!t.read.empty()) monitor.Read(t.read);
  return outcome;
}

I2COutcome RunOnMemory(I2CMemoryDevice& device, const I2CTransaction& t) {
  I2COutcome outcome;
  std::span<const BYTE> data = t.write;
  if (t.sub_address) {
    // The pointer lives in the device, not in the transaction. A later read with neither a
    // sub-address nor written bytes carries on where the last one stopped.
    device.pointer = *t.sub_address;
  } else if (!data.empty()) {
    // Without indexing the first byte written is the word address.
    device.pointer = data.front();
    data = data.subspan(1);
  }
  if (!data.empty()) {
    // Only data bytes are refused on a read-only device. Setting the word address has already been
    // accepted above, so the usual pattern of writing an address and then reading still works.
    if (device.read_only) return {kI2CErrorNoAcknowledge, false};
    // Writing 10 AA BB (hex) without a sub-address sets the pointer to 0x10, stores AA at 0x10 and
    // BB at 0x11, and leaves the pointer at 0x12. A read in the same transaction starts from
    // there.
    for (BYTE b : data) device.memory[device.pointer++] = b;
    outcome.changed = true;
  }
  for (BYTE& b : t.read) b = device.memory[device.pointer++];
  return outcome;
}

I2COutcome RunI2C(Display& display, const I2CTransaction& t) {
  // The monitor takes its address before the memory devices are searched. On a display without a
  // monitor state, a memory device with that address can still answer.
  if (t.address == ddc::kMonitorAddress && display.links.monitor)
    return RunOnMonitor(*display.links.monitor, t);
  for (I2CMemoryDevice& device : display.links.i2c_devices)
    if (device.address == t.address) return RunOnMemory(device, t);
  return {kI2CErrorNoAcknowledge, false};
}

HRESULT FinishI2C(OperationContext& context, DriverHeader& header, const I2COutcome& outcome) {
  if (outcome.driver_error != kDriverErrorNone) return Refuse(header, outcome.driver_error);
  // Transactions that changed nothing, such as plain reads, skip the save and so cannot fail
  // because of storage.
  if (outcome.changed && !context.PersistSettings())
    return Refuse(header, kDriverErrorStorageFailed);
  return S_OK;
}

HRESULT TransferI2C(OperationContext& context, I2CTransferRecord& record, kit::CallKind kind) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // The buffer is declared here so that it outlives the transaction built with it, which RunI2C
  // uses below.
  std::vector<BYTE> written;
  const auto transaction = kit::I2CTransactionOf(record, kind, written);
  if (!transaction) return Refuse(record.header, kDriverErrorInvalidParameter);
  return FinishI2C(context, record.header, RunI2C(*display, *transaction));
}

HRESULT ReadI2C(OperationContext& context, I2CTransferRecord& record) {
  return TransferI2C(context, record, kit::CallKind::kRead);
}

HRESULT WriteI2C(OperationContext& context, I2CTransferRecord& record) {
  return TransferI2C(context, record, kit::CallKind::kWrite);
}

bool IsAuxRead(ULONG operation) {
  return operation == kAuxNativeRead || operation == kAuxI2CRead || operation == kAuxI2CReadMot;
}
// Any even code up to and including kAuxNativeWrite counts as a write. Together with IsAuxRead
// this makes a read code sent through the write entry, or the reverse, an invalid parameter.
bool IsAuxWrite(ULONG operation) { return operation % 2 == 0 && operation <= kAuxNativeWrite; }

HRESULT TransferAux(OperationContext& context, AuxTransferRecord& record, bool write) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ULONG operation = record.operation, size = record.size, address = record.address;
  // The size limit must hold before the span is cut below, since first() with more bytes than the
  // record's buffer has is undefined.
  if (!(write ? IsAuxWrite(operation) : IsAuxRead(operation)) || size > kAuxDataCapacity)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // A display without an AUX channel never answers.
  if (!display->links.has_aux) return Refuse(record.header, kAuxErrorTimeout);
  // The span points into the record itself, so bytes read from the display land directly in the
  // caller's buffer.
  const std::span<BYTE> data = record.data.Span().first(size);

  if (operation == kAuxNativeRead || operation == kAuxNativeWrite) {
    // The last byte must also lie inside the address space. At address 0xFFFFF a size of 1 passes
    // and 2 is refused. Subtracting from the limit avoids the overflow that address + size could
    // have.
    if (address >= kAuxAddressSpace || size > kAuxAddressSpace - address)
      return Refuse(record.header, kDriverErrorInvalidParameter);
    auto& dpcd = display->links.dpcd;
    if (!write) {
      for (ULONG i = 0; i < size; ++i) {
        // Looking the address up with find keeps a read from adding entries to the map. Addresses
        // that were never set read as 0.
        const auto it = dpcd.find(address + i);
        data[i] = it == dpcd.end() ? 0 : it->second;
      }
      return S_OK;
    }
    // The sink refuses bytes of its receiver capabilities: the write stops there.
    ULONG done = 0;
    // Addresses only rise, so the first byte settles the matter. A write of 4 bytes at 0xFE stores
    // nothing and stops with done = 0, although its last two bytes lie beyond the read-only range;
    // at 0x100 all 4 are stored.
    for (; done < size && address + done >= kDpcdReadOnlyEnd; ++done)
      dpcd[address + done] = data[done];
    if (done > 0 && !context.PersistSettings())
      return Refuse(record.header, kDriverErrorStorageFailed);
    if (done < size) {
      // The caller learns from size how many bytes were taken, along with the error.
      record.size = done;
      return Refuse(record.header, kAuxErrorIncompleteWrite);
    }
    return S_OK;
  }
  // I2C over AUX leaves the sub-address unset. A monitor therefore gets the bytes as given, with
  // no checksum added, and a memory device takes the first written byte as its word address.
  I2CTransaction t;
  t.address = address;
  if (write)
    t.write = data;
  else
    t.read = data;
  return FinishI2C(context, record.header, RunI2C(*display, t));
}

HRESULT ReadAux(OperationContext& context, AuxTransferRecord& record) {
  return TransferAux(context, record, false);
}
HRESULT WriteAux(OperationContext& context, AuxTransferRecord& record) {
  return TransferAux(context, record, true);
}

// ---- Operation 173: virtual displays (no header: status at +528) -----------------

HRESULT Failed(VirtualDisplayRecord& record) {
  // The record has no driver header, so failures cannot go through Refuse. This status and E_FAIL
  // carry no reason, which makes all failures of the operation look alike.
  record.status = 1;
  return E_FAIL;
}

HRESULT AddVirtual(OperationContext& context, VirtualDisplayRecord& record) {
  Machine& machine = context.machine();
  // This is checked before the EDID is cut from the record, and it applies even when edid_present
  // is not 1.
  if (record.edid_size > kVirtualDisplayEdidCapacity) return Failed(record);
  std::vector<BYTE> edid;
  if (record.edid_present == 1) {
    const auto bytes = record.edid.Span().first(record.edid_size);
    edid.assign(bytes.begin(), bytes.end());
  }
  const ULONG id = NextVirtualDisplayId(machine);
  // ID 0 means that no virtual display ID is available.
  if (id == 0) return Failed(record);
  auto display = MakeVirtualDisplay(id, std::move(edid));
  if (!display) return Failed(record);
  // The whole machine is copied, not just the display list, so a failed save undoes everything
  // that attaching the display changed.
  const Machine previous = machine;
  AttachVirtualDisplay(machine, std::move(*display));
  if (!context.PersistSettings()) {
    machine = previous;
    return Failed(record);
  }
  // The new ID is handed out and the broadcast raised only after the save succeeded, so nobody
  // hears of a display that was rolled back.
  record.display_id = id;
  context.Raise(Broadcast::kDeviceChange);
  return S_OK;
}

HRESULT RemoveVirtual(OperationContext& context, VirtualDisplayRecord& record) {
  Machine& machine = context.machine();
  const ULONG id = record.display_id;
  const Display* display = machine.FindDisplay(id);
  // Only virtual displays can be removed here; naming a physical one fails and changes nothing.
  // The pointer must not be used after the erase below, which is why the ID was copied.
  if (!display || !display->links.is_virtual) return Failed(record);
  const Machine previous = machine;
  std::erase_if(machine.displays, [id](const Display& d) { return d.id == id; });
  // A configuration that names the removed display anywhere in its list is dropped whole, not
  // shortened.
  std::erase_if(machine.supported_configurations, [id](const SupportedConfiguration& c) {
    return std::find(c.display_ids.begin(), c.display_ids.end(), id) != c.display_ids.end();
  });
  // The slot is cleared in place, so the other audio devices keep their slot numbers and thus
  // their bits in the mask ReadAudio builds.
  for (ULONG& slot : machine.audio.device_ids)
    if (slot == id) slot = 0;
  // A desktop that showed the display falls back to its first remaining display alone.
  const bool on_desktop = InDesktop(machine, id);
  if (on_desktop) {
    std::erase_if(machine.desktop.entries,
                  [id](const DesktopEntry& e) { return e.display_id == id; });
    // This happens when the removed display was the only one shown. The first display left in the
    // machine then gets a desktop of its own at its preferred mode, with right and bottom equal to
    // its width and height.
    if (machine.desktop.entries.empty()) {
      const Display& first = machine.displays.front();
      DesktopEntry entry;
      entry.display_id = first.id;
      entry.width = first.preferred.width;
      entry.height = first.preferred.height;
      entry.refresh_rate = first.preferred.refresh_rate;
      entry.right = entry.width;
      entry.bottom = entry.height;
      machine.desktop.entries.push_back(entry);
    }
    // Of several remaining entries only the first survives: a desktop of A, V and B becomes A
    // alone when V is removed.
    machine.desktop.entries.resize(1);
    machine.desktop.type = 1;
  }
  if (!context.PersistSettings()) {
    machine = previous;
    return Failed(record);
  }
  context.Raise(Broadcast::kDeviceChange);
  if (on_desktop) context.Raise(Broadcast::kDisplayChange);
  return S_OK;
}

HRESULT WriteVirtualDisplay(OperationContext& context, VirtualDisplayRecord& record) {
  // The status starts as success, and Failed overwrites it on each error path, including an
  // unknown operation code.
  record.status = 0;
  if (record.operation == kVirtualDisplayAdd) return AddVirtual(context, record);
  if (record.operation == kVirtualDisplayRemove) return RemoveVirtual(context, record);
  return Failed(record);
}

// A nullptr in place of a handler means the operation has no read or no write side. The audio row
// has no key function because its settings belong to the machine, not to one display.
const OperationRow kOperations[] = {
    Row<HdmiFeaturesRecord, ReadHdmi, WriteHdmi, DisplayKeys<HdmiFeaturesRecord>>(
        kHdmiFeaturesOperation),
    Row<I2CTransferRecord, ReadI2C, WriteI2C, DisplayKeys<I2CTransferRecord>>(kI2COperation),
    Row<AuxTransferRecord, ReadAux, WriteAux, DisplayKeys<AuxTransferRecord>>(kAuxOperation),
    Row<S3DInfoRecord, ReadS3DInfo, nullptr, DisplayKeys<S3DInfoRecord>>(kS3DInfoOperation),
    Row<S3DModeRecord, nullptr, WriteS3DMode, DisplayKeys<S3DModeRecord>>(kS3DModeOperation),
    Row<AudioSettingsRecord, ReadAudio, WriteAudio>(kAudioOperation),
    Row<VirtualDisplayRecord, nullptr, WriteVirtualDisplay, DisplayKeys<VirtualDisplayRecord>>(
        kVirtualDisplayOperation),
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run of the program.
std::span<const OperationRow> LinkOperations() { return kOperations; }

}  // namespace ovra::sim
