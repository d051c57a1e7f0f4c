// Virtual displays and the saved "links" section; see links.h.
#include "components/driver/links.h"

#include <algorithm>

#include "components/driver/edid_builder.h"
#include "components/kit/hex_text.h"
#include "components/kit/vcp_values.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/edid_record.h"

namespace ovra::sim {
namespace {

// The bytes a supplied EDID must start with; MakeVirtualDisplay compares the first eight with
// these.
constexpr BYTE kEdidHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Preferred mode of a generated EDID, and the fallback when a supplied EDID gives no usable
// timing.
constexpr DisplayMode kVirtualDefaultMode{1920, 1080, 60, false};
constexpr DisplayMode kVirtualExtraModes[] = {{1280, 720, 60, false}, {1024, 768, 60, false}};
// Virtual displays are external digital displays 0x0003F100, 0x0003F200, ...
constexpr ULONG kVirtualIdBase = kDisplayClassExternalDigital << 16 | 0xF000;
// NextVirtualDisplayId puts 1 to 15 in bits 8-11. With 16 the shifted value would be 0x1000, a bit
// the base already has set, and IDs would start to repeat.
constexpr ULONG kMaxVirtualDisplays = 15;

// The mode of the first detailed timing descriptor; nothing when it is absent.
std::optional<DisplayMode> PreferredModeOf(std::span<const BYTE> edid) {
  // The caller must pass at least 72 bytes. MakeVirtualDisplay has already refused anything that
  // is not whole blocks.
  const std::span<const BYTE> d = edid.subspan(54, 18);
  // The pixel clock is little-endian in units of 10 kHz. Zero means the slot holds no timing.
  const ULONG clock_10khz = d[0] | d[1] << 8;
  if (clock_10khz == 0) return std::nullopt;
  // Each size has 12 bits: a low byte, plus four high bits in a byte shared by active and blank.
  // With d[2] = 0x80 and d[4] = 0x72, the active width is 0x780 = 1920 and the blanking gets 0x200
  // from its nibble.
  const ULONG h_active = d[2] | (d[4] & 0xF0) << 4, h_blank = d[3] | (d[4] & 0x0F) << 8;
  const ULONG v_active = d[5] | (d[7] & 0xF0) << 4, v_blank = d[6] | (d[7] & 0x0F) << 8;
  const ULONG total = (h_active + h_blank) * (v_active + v_blank);
  if (h_active == 0 || v_active == 0 || total == 0) return std::nullopt;
  // Half the total is added to round to the nearest Hz. A clock of 14850 with 2200 x 1125 total
  // pixels gives 148500000 / 2475000 = 60. The largest clock gives 655350000, which still fits 32
  // bits.
  const ULONG refresh = (clock_10khz * 10000 + total / 2) / total;
  if (refresh == 0 || refresh > 1000) return std::nullopt;
  return DisplayMode{static_cast<std::uint16_t>(h_active), static_cast<std::uint16_t>(v_active),
                     static_cast<std::uint16_t>(refresh), false};
}

kit::JsonValue U32Value(ULONG value) { return kit::JsonValue::Integer(value); }

// A missing key, a value that is not an integer and one outside 32 bits all give nullopt, so
// callers cannot tell them apart and treat each as damage.
std::optional<ULONG> U32Of(const kit::JsonValue& object, const char* key) {
  const kit::JsonValue* v = object.Find(key);
  if (!v) return std::nullopt;
  const auto n = v->AsInteger();
  if (!n || *n < 0 || *n > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<ULONG>(*n);
}

bool BytesOf(const kit::JsonValue& object, const char* key, std::vector<BYTE>& out) {
  const kit::JsonValue* v = object.Find(key);
  return v && v->IsString() && kit::FromHex(v->AsString(), out);
}

// The supported_* masks are not saved. They describe the machine, and LoadHdmi leaves them as the
// machine has them.
kit::JsonValue SaveHdmi(const HdmiInfoFrame& frame) {
  kit::JsonValue v = kit::JsonValue::MakeObject();
  v.Add("itContent", kit::JsonValue::Bool(frame.it_content));
  v.Add("itContentType", U32Value(frame.it_content_type));
  v.Add("barInformation", kit::JsonValue::String(kit::ToHex(frame.bar_information)));
  v.Add("aspectRatio", U32Value(frame.aspect_ratio));
  v.Add("quantizationRange", U32Value(frame.quantization_range));
  v.Add("scanInformation", U32Value(frame.scan_information));
  return v;
}

// All fields are required and checked before the first one is assigned, so a refused object leaves
// the frame unchanged.
bool LoadHdmi(const kit::JsonValue& v, HdmiInfoFrame& frame) {
  const kit::JsonValue* it = v.Find("itContent");
  std::vector<BYTE> bar;
  const auto type = U32Of(v, "itContentType"), ratio = U32Of(v, "aspectRatio");
  const auto range = U32Of(v, "quantizationRange"), scan = U32Of(v, "scanInformation");
  // The ranges a write (and the profile) takes.
  if (!it || !it->IsBool() || !type || *type > 3 || !ratio || *ratio > 2 || !range || *range > 2 ||
      !scan || *scan > 2 || !BytesOf(v, "barInformation", bar) ||
      bar.size() != frame.bar_information.size())
    return false;
  frame.it_content = it->AsBool();
  frame.it_content_type = *type;
  frame.aspect_ratio = *ratio;
  frame.quantization_range = *range;
  frame.scan_information = *scan;
  std::copy(bar.begin(), bar.end(), frame.bar_information.begin());
  return true;
}

// Contiguous runs of the DPCD bytes.
kit::JsonValue SaveDpcd(const std::map<ULONG, BYTE>& dpcd) {
  // Bytes at 0, 1 and 0x200 become two runs: address 0 with two bytes and address 0x200 with one.
  kit::JsonValue runs = kit::JsonValue::MakeArray();
  // The header has no increment because the inner loop advances the iterator. It always takes at
  // least one byte, since `next` starts at the current address.
  for (auto it = dpcd.begin(); it != dpcd.end();) {
    const ULONG start = it->first;
    std::vector<BYTE> bytes;
    for (ULONG next = start; it != dpcd.end() && it->first == next; ++it, ++next)
      bytes.push_back(it->second);
    kit::JsonValue run = kit::JsonValue::MakeObject();
    run.Add("address", U32Value(start));
    run.Add("data", kit::JsonValue::String(kit::ToHex(bytes)));
    runs.AsArray().push_back(std::move(run));
  }
  return runs;
}

bool LoadDpcd(const kit::JsonValue& runs, std::map<ULONG, BYTE>& dpcd) {
  if (!runs.IsArray()) return false;
  // Filled apart from the display's map and moved in at the end. The saved runs replace the whole
  // map, so an address they do not name goes back to unset.
  std::map<ULONG, BYTE> loaded;
  for (const kit::JsonValue& run : runs.AsArray()) {
    const auto address = U32Of(run, "address");
    std::vector<BYTE> bytes;
    // A run may end exactly at 0x100000 but not pass it, the same limit the profile reader
    // applies.
    if (!address || !BytesOf(run, "data", bytes) || *address + bytes.size() > 0x100000)
      return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      loaded[*address + static_cast<ULONG>(i)] = bytes[i];
  }
  dpcd = std::move(loaded);
  return true;
}

kit::JsonValue SaveDisplay(const Display& display) {
  const DisplayLinks& links = display.links;
  kit::JsonValue v = kit::JsonValue::MakeObject();
  // LoadLinks finds the display again by this ID, not by its place in the array.
  v.Add("id", U32Value(display.id));
  if (links.hdmi) v.Add("hdmi", SaveHdmi(*links.hdmi));
  if (links.has_aux) v.Add("dpcd", SaveDpcd(links.dpcd));
  kit::JsonValue memories = kit::JsonValue::MakeArray();
  for (const I2CMemoryDevice& device : links.i2c_devices) {
    // Read-only memory is left out here, and LoadDisplay does not write to such a device either.
    if (device.read_only) continue;
    kit::JsonValue m = kit::JsonValue::MakeObject();
    m.Add("address", U32Value(device.address));
    m.Add("data", kit::JsonValue::String(kit::ToHex(device.memory)));
    memories.AsArray().push_back(std::move(m));
  }
  v.Add("i2cMemory", std::move(memories));
  if (links.monitor) v.Add("vcp", kit::SaveVcpValues(*links.monitor));
  return v;
}

// Applies what was saved for a display of this machine; parts the machine no
// longer has (a device, a VCP code) are skipped.
bool LoadDisplay(const kit::JsonValue& v, Display& display, std::string& problem) {
  DisplayLinks& links = display.links;
  // The HDMI fields are checked only when this display has an infoframe; otherwise they are
  // skipped unread.
  if (const kit::JsonValue* hdmi = v.Find("hdmi");
      hdmi && links.hdmi && !LoadHdmi(*hdmi, *links.hdmi)) {
    problem = "damaged HDMI fields";
    return false;
  }
  if (const kit::JsonValue* dpcd = v.Find("dpcd");
      dpcd && links.has_aux && !LoadDpcd(*dpcd, links.dpcd)) {
    problem = "damaged DPCD bytes";
    return false;
  }
  if (const kit::JsonValue* memories = v.Find("i2cMemory")) {
    if (!memories->IsArray()) {
      problem = "damaged I2C memory";
      return false;
    }
    for (const kit::JsonValue& m : memories->AsArray()) {
      const auto address = U32Of(m, "address");
      std::vector<BYTE> bytes;
      // A saved memory is always the full 256 bytes. A shorter one would shrink the device's
      // memory when it is assigned below.
      if (!address || !BytesOf(m, "data", bytes) || bytes.size() != 256) {
        problem = "damaged I2C memory";
        return false;
      }
      for (I2CMemoryDevice& device : links.i2c_devices)
        if (device.address == *address && !device.read_only) device.memory = bytes;
    }
  }
  // Loaded into a copy of the machine: a damaged value discards the section.
  if (const kit::JsonValue* features = v.Find("vcp");
      features &&
      (!features->IsArray() || (links.monitor && !kit::LoadVcpValues(*features, *links.monitor)))) {
    problem = "damaged VCP value";
    return false;
  }
  return true;
}

}  // namespace

std::optional<Display> MakeVirtualDisplay(ULONG id, std::vector<BYTE> edid) {
  Display display;
  display.id = id;
  display.connector = Connector::kDisplayPort;
  display.links.is_virtual = true;
  if (edid.empty()) {
    EdidDescription description;
    description.name = "Virtual";
    // Gives each virtual display its own product code: ID 0x0003F100 becomes 0x03F1 and 0x0003F200
    // becomes 0x03F2.
    description.product_code = static_cast<std::uint16_t>(id >> 8);
    description.preferred = {kVirtualDefaultMode.width, kVirtualDefaultMode.height,
                             kVirtualDefaultMode.refresh_rate, false};
    edid = BuildEdid(description);
    display.preferred = kVirtualDefaultMode;
  } else {
    // The size test comes first. The EDID is not empty here, so passing it guarantees enough bytes
    // for the header comparison.
    if (edid.size() % kEdidBlockSize != 0 ||
        !std::equal(std::begin(kEdidHeader), std::end(kEdidHeader), edid.begin()))
      return std::nullopt;
    display.preferred = PreferredModeOf(edid).value_or(kVirtualDefaultMode);
  }
  display.edid = std::move(edid);
  // The preferred mode goes first and must be in the list; an extra mode equal to it is skipped so
  // that no mode appears twice.
  display.modes.push_back(display.preferred);
  for (const DisplayMode& mode : kVirtualExtraModes)
    if (!(mode == display.preferred)) display.modes.push_back(mode);
  return display;
}

void AttachVirtualDisplay(Machine& machine, Display display) {
  const ULONG id = display.id;
  // An empty list of supported configurations is left empty, not started with entries for the new
  // display alone.
  if (!machine.supported_configurations.empty()) {
    machine.supported_configurations.push_back({kConfigSingle, {id}});
    // Runs before the new display joins the list, otherwise it would be paired with itself.
    for (const Display& other : machine.displays) {
      machine.supported_configurations.push_back({kConfigClone, {other.id, id}});
      machine.supported_configurations.push_back({kConfigExtended, {other.id, id}});
    }
  }
  // Growing the vector can move its elements, so Display pointers taken earlier from FindDisplay
  // must not be used after this call.
  machine.displays.push_back(std::move(display));
}

ULONG NextVirtualDisplayId(const Machine& machine) {
  if (machine.displays.size() >= kMaxConnectedDisplays) return 0;
  // Takes the lowest free number, so the ID of a removed virtual display can be given out again.
  for (ULONG k = 1; k <= kMaxVirtualDisplays; ++k) {
    const ULONG id = kVirtualIdBase | k << 8;
    if (!machine.FindDisplay(id)) return id;
  }
  return 0;
}

kit::JsonValue SaveLinks(const Machine& machine) {
  kit::JsonValue v = kit::JsonValue::MakeObject();
  kit::JsonValue audio = kit::JsonValue::MakeObject();
  audio.Add("configuration", U32Value(machine.audio.configuration));
  audio.Add("audioWithoutVideo", kit::JsonValue::Bool(machine.audio.audio_without_video));
  v.Add("audio", std::move(audio));
  kit::JsonValue virtuals = kit::JsonValue::MakeArray();
  kit::JsonValue displays = kit::JsonValue::MakeArray();
  // A virtual display is written to both arrays: its EDID, from which it is rebuilt, and its link
  // state like any other display.
  for (const Display& display : machine.displays) {
    if (display.links.is_virtual) {
      kit::JsonValue d = kit::JsonValue::MakeObject();
      d.Add("id", U32Value(display.id));
      d.Add("edid", kit::JsonValue::String(kit::ToHex(display.edid)));
      virtuals.AsArray().push_back(std::move(d));
    }
    displays.AsArray().push_back(SaveDisplay(display));
  }
  v.Add("virtualDisplays", std::move(virtuals));
  v.Add("displays", std::move(displays));
  return v;
}

bool LoadLinks(const kit::JsonValue& saved, Machine& machine, std::string& problem) {
  // The parts are optional; one that is there must be what it should be.
  const auto wrong = [&](const char* key, bool is_array) {
    const kit::JsonValue* v = saved.Find(key);
    return v && (is_array ? !v->IsArray() : !v->IsObject());
  };
  if (!saved.IsObject() || wrong("audio", false) || wrong("virtualDisplays", true) ||
      wrong("displays", true)) {
    problem = saved.IsObject() ? "audio, virtualDisplays or displays is of the wrong kind"
                               : "not an object";
    return false;
  }
  // All changes go into this copy. A problem found halfway leaves the caller's machine as it was.
  Machine next = machine;
  if (const kit::JsonValue* audio = saved.Find("audio")) {
    const auto configuration = U32Of(*audio, "configuration");
    const kit::JsonValue* without_video = audio->Find("audioWithoutVideo");
    if (!configuration || (*configuration != 1 && *configuration != 2) || !without_video ||
        !without_video->IsBool()) {
      problem = "damaged audio settings";
      return false;
    }
    next.audio.configuration = *configuration;
    next.audio.audio_without_video = without_video->AsBool();
  }
  // Virtual displays are attached before the "displays" part is read, because that part looks them
  // up by ID to restore their memory and monitor values.
  if (const kit::JsonValue* virtuals = saved.Find("virtualDisplays")) {
    for (const kit::JsonValue& d : virtuals->AsArray()) {
      const auto id = U32Of(d, "id");
      std::vector<BYTE> edid;
      std::optional<Display> display;
      // An ID already in the machine is refused, which also catches the same virtual display saved
      // twice.
      if (id && BytesOf(d, "edid", edid) && !next.FindDisplay(*id))
        display = MakeVirtualDisplay(*id, edid);
      if (!display || next.displays.size() >= kMaxConnectedDisplays) {
        problem = "damaged virtual display";
        return false;
      }
      AttachVirtualDisplay(next, std::move(*display));
    }
  }
  if (const kit::JsonValue* displays = saved.Find("displays")) {
    for (const kit::JsonValue& d : displays->AsArray()) {
      const auto id = U32Of(d, "id");
      if (!id) {
        problem = "display without an ID";
        return false;
      }
      // An entry for a display this machine does not have is skipped, but an entry without a
      // usable ID is damage.
      Display* display = next.FindDisplay(*id);
      if (display && !LoadDisplay(d, *display, problem)) return false;
    }
  }
  machine = std::move(next);
  return true;
}

}  // namespace ovra::sim
