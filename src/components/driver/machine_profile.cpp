// Reading and checking machine profiles; see machine_profile.h and
// docs/machine-profile.md. The first problem found ends the check.
#include "components/driver/machine_profile.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "components/driver/edid_builder.h"
#include "components/kit/ddc_monitor_entry.h"
#include "components/kit/json.h"
#include "components/kit/json_fields.h"
#include "driver_abi/ddc_ci.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/hdmi_infoframe.h"
#include "driver_abi/output_format.h"
#include "driver_abi/power_settings.h"
#include "driver_abi/s3d_records.h"

namespace ovra::sim {
namespace {

using kit::Checker;
using kit::Fields;
using kit::Index;
using kit::Join;
using kit::kU16Max;
using kit::kU32Max;

// Returns nothing when any size or rate is missing or out of range. It also does so when the
// checker had already failed, so a caller can stop on nullopt alone.
std::optional<DisplayMode> ReadMode(Checker& checker, const kit::JsonValue& value,
                                    const std::string& path) {
  Fields f(checker, value, path);
  DisplayMode mode;
  auto w = f.Require<std::uint16_t>("width", 1, 16384);
  auto h = f.Require<std::uint16_t>("height", 1, 16384);
  auto r = f.Require<std::uint16_t>("refreshRate", 1, 1000);
  if (auto i = f.Bool("interlaced")) mode.interlaced = *i;
  f.Finish();
  if (checker.failed() || !w || !h || !r) return std::nullopt;
  mode.width = *w;
  mode.height = *h;
  mode.refresh_rate = *r;
  return mode;
}

// Separators are removed before the digits are paired, so "12 14:84" and "121484" give the same
// three bytes. Empty text succeeds with no bytes, and callers that need data must check the size.
bool ParseHex(const std::string& text, std::vector<BYTE>& out, std::string& problem) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != ':') digits.push_back(c);
  if (digits.size() % 2) {
    problem = "odd number of hexadecimal digits";
    return false;
  }
  // From here on `out` is overwritten. After a bad digit it holds the bytes read up to that point,
  // so callers must not use it when the result is false.
  out.clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
    if (hi < 0 || lo < 0) {
      // The position counts bytes with separators left out: in "12 1G" the bad digit is at byte 1.
      problem = "invalid hexadecimal digit at byte " + std::to_string(i / 2);
      return false;
    }
    out.push_back(static_cast<BYTE>(hi << 4 | lo));
  }
  return true;
}

// Built-in panels and wireless displays have no interface of their own here and are described as
// DisplayPort.
EdidInterface InterfaceFor(Connector c) {
  switch (c) {
    case Connector::kHdmi:
      return EdidInterface::kHdmi;
    case Connector::kDvi:
      return EdidInterface::kDvi;
    case Connector::kVga:
      return EdidInterface::kAnalog;
    default:
      return EdidInterface::kDisplayPort;
  }
}

// Uses the display's connector and preferred mode, so ReadDisplay must have set both. An empty
// object is enough to get an EDID made wholly of defaults.
void ReadGeneratedEdid(Checker& checker, const kit::JsonValue& value, const std::string& path,
                       Display& display) {
  Fields f(checker, value, path);
  EdidDescription d;
  if (auto s = f.String("manufacturer", false)) {
    if (s->size() != 3 ||
        !std::all_of(s->begin(), s->end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      checker.Fail(f.PathOf("manufacturer"), f.Get("manufacturer"),
                   "expected three capital letters");
      return;
    }
    d.manufacturer = *s;
  }
  f.ReadInto("productCode", d.product_code, 0, kU16Max);
  f.ReadInto("serialNumber", d.serial_number, 0, kU32Max);
  f.ReadInto("year", d.year, 1990, 2245);
  f.ReadInto("week", d.week, 0, 54);
  f.ReadInto("widthCm", d.width_cm, 0, 255);
  f.ReadInto("heightCm", d.height_cm, 0, 255);
  // Both texts have the same limits. BuildEdid would refuse a text over 13 characters with an
  // empty result, so the check here lets the message name the field.
  for (const char* key : {"name", "serial"}) {
    if (auto s = f.String(key, false)) {
      const bool printable =
          std::all_of(s->begin(), s->end(), [](char c) { return c >= 32 && c <= 126; });
      if (s->size() > 13 || !printable) {
        checker.Fail(f.PathOf(key), f.Get(key), "expected at most 13 printable ASCII characters");
        return;
      }
      (std::string(key) == "name" ? d.name : d.serial_text) = *s;
    }
  }
  // An explicit value wins, even false on an HDMI display. Without one, only HDMI displays get the
  // extension.
  if (auto cta = f.Bool("cta"))
    d.cta_extension = *cta;
  else
    d.cta_extension = display.connector == Connector::kHdmi;
  if (const kit::JsonValue* codes = f.Array("videoCodes", false)) {
    for (std::size_t i = 0; i < codes->AsArray().size(); ++i) {
      const kit::JsonValue& c = codes->AsArray()[i];
      const auto code = c.AsInteger();
      // Checked before the cast to eight bits, where 257 would silently turn into 1.
      if (!code || *code < 1 || *code > 255) {
        checker.Fail(Index(f.PathOf("videoCodes"), i), &c, "expected a video code 1..255");
        return;
      }
      d.video_codes.push_back(static_cast<std::uint8_t>(*code));
    }
  }
  f.Finish();
  // Nothing is generated from a description with a failed field; the first error stands.
  if (checker.failed()) return;
  d.interface = InterfaceFor(display.connector);
  d.preferred = {display.preferred.width, display.preferred.height, display.preferred.refresh_rate,
                 display.preferred.interlaced};
  // The manufacturer and texts were checked above, so an empty result is reported against the
  // preferred mode.
  display.edid = BuildEdid(d);
  if (display.edid.empty())
    checker.Fail(path, &value, "the EDID cannot be generated for this preferred mode");
}

// Names of the record rotation and scaling codes as profiles spell them.
struct CodeName {
  const char* name;
  ULONG code;
};
// The names serve both for matching and for the list in the error message, so a row added here
// shows up in both.
constexpr CodeName kRotationNames[] = {{"landscape", kRecordRotationLandscape},
                                       {"portrait", kRecordRotationPortrait},
                                       {"landscapeFlipped", kRecordRotationLandscapeFlipped},
                                       {"portraitFlipped", kRecordRotationPortraitFlipped}};
constexpr CodeName kScalingNames[] = {{"maintainDisplay", kRecordScalingMaintainDisplay},
                                      {"center", kRecordScalingCenter},
                                      {"fullScreen", kRecordScalingFullScreen},
                                      {"maintainAspectRatio", kRecordScalingMaintainAspectRatio},
                                      {"custom", kRecordScalingCustom}};

// A list of code names as a mask; `out` unchanged when the key is absent.
template <std::size_t N>
void ReadCodeNames(Checker& checker, Fields& f, const char* key, const CodeName (&names)[N],
                   ULONG& out) {
  // Each name found adds its code to a mask: "landscape" and "portrait" give 8 | 1 = 9. Repeating
  // a name changes nothing.
  const kit::JsonValue* list = f.Array(key, false);
  if (!list) return;
  ULONG mask = 0;
  for (std::size_t i = 0; i < list->AsArray().size(); ++i) {
    const kit::JsonValue& v = list->AsArray()[i];
    const CodeName* found = nullptr;
    for (const CodeName& row : names)
      if (v.IsString() && v.AsString() == row.name) found = &row;
    if (!found) {
      // Lists the accepted names from the same table, separated by commas.
      std::string expected;
      for (const CodeName& row : names)
        expected += std::string(expected.empty() ? "" : ", ") + row.name;
      checker.Fail(Index(f.PathOf(key), i), &v, "expected one of " + expected);
      return;
    }
    mask |= found->code;
  }
  // Only an empty list gets here with no bits set. It is refused, since a display must offer at
  // least one choice.
  if (mask == 0) {
    checker.Fail(f.PathOf(key), list, "expected at least one entry");
    return;
  }
  // Assigned only after the whole list has passed, so the default mask is either kept or fully
  // replaced.
  out = mask;
}

void ReadModeCapabilities(Checker& checker, Fields& f, ModeCapabilities& caps) {
  if (const kit::JsonValue* depths = f.Array("colorDepths", false)) {
    // The given depths replace the default of 32 bits, they do not add to it. A profile that wants
    // 32 as well must list it.
    caps.color_depths.clear();
    for (std::size_t i = 0; i < depths->AsArray().size(); ++i) {
      const kit::JsonValue& v = depths->AsArray()[i];
      const auto depth = v.AsInteger();
      if (!depth || (*depth != 8 && *depth != 16 && *depth != 32)) {
        checker.Fail(Index(f.PathOf("colorDepths"), i), &v, "expected 8, 16 or 32");
        return;
      }
      caps.color_depths.push_back(static_cast<std::uint16_t>(*depth));
    }
    // An empty array would leave the display's modes without a depth to be listed at.
    if (caps.color_depths.empty()) {
      checker.Fail(f.PathOf("colorDepths"), depths, "expected at least one depth");
      return;
    }
  }
  ReadCodeNames(checker, f, "rotations", kRotationNames, caps.rotations);
  ReadCodeNames(checker, f, "scalings", kScalingNames, caps.scalings);
  f.ReadInto("maxPixelClockKHz", caps.max_pixel_clock_khz, 1000, 10000000);
  f.ReadInto("customModeCapacity", caps.custom_mode_capacity, 0, 1000);
}

// ---- Links: stereo 3D, HDMI infoframes, DPCD, I2C devices, DDC/CI monitor, audio ----

// Stereo formats a mode carries by default: frame packing, top-bottom and
// side-by-side (half), the formats HDMI sinks must offer.
constexpr ULONG kDefaultStereoFormats = 1u << 0 | 1u << 6 | 1u << 7;
// DefaultLinks offers stereo only in those of these modes the display also lists.
constexpr DisplayMode kStereoModes[] = {
    {1920, 1080, 60, false}, {1920, 1080, 50, false}, {1920, 1080, 24, false},
    {1280, 720, 60, false},  {1280, 720, 50, false},  {1920, 1080, 60, true},
};
// Receiver capabilities of a DisplayPort 1.2 sink: 5.4 Gbit/s, four lanes.
constexpr BYTE kDefaultReceiverCapabilities[] = {0x12, 0x14, 0x84, 0x01, 0x01, 0x00, 0x01, 0x80,
                                                 0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr ULONG kSinkCountAddress = 0x200;
// In 8-bit form, as I2CMemoryDevice keeps addresses. A profile device at this address takes the
// place of the default EEPROM.
constexpr BYTE kEdidEepromAddress = 0xA0;

// What a display offers when its profile entry says nothing of its links.
void DefaultLinks(Display& display) {
  // Reads the connector, mode list and EDID, so those must be final before it runs. The profile's
  // own link fields are applied over the result.
  DisplayLinks& links = display.links;
  if (display.connector == Connector::kHdmi) {
    StereoState stereo;
    stereo.lr_frames = true;
    // Modes are compared in full, with rate and interlacing: a display with 1920x1080 at 60 Hz
    // progressive does not get the interlaced entry. If none match, the display still has a stereo
    // state, with no modes.
    for (const DisplayMode& mode : kStereoModes)
      if (std::find(display.modes.begin(), display.modes.end(), mode) != display.modes.end())
        stereo.modes.push_back({mode, kDefaultStereoFormats, kDefaultStereoFormats});
    links.stereo = stereo;
    HdmiInfoFrame frame;
    frame.supported_fields = kHdmiAllFields;
    frame.supported_aspect_ratios = 3;      // 4:3 and 16:9
    frame.supported_it_content_types = 15;  // all four
    frame.aspect_ratio = 2;
    links.hdmi = frame;
  }
  // Decides whether the display has a DPCD at all. ReadDisplayLinks refuses "dpcd" bytes without
  // it, and the saved state leaves them out.
  links.has_aux =
      display.connector == Connector::kDisplayPort || display.connector == Connector::kInternal;
  if (links.has_aux) {
    for (std::size_t i = 0; i < std::size(kDefaultReceiverCapabilities); ++i)
      links.dpcd[static_cast<ULONG>(i)] = kDefaultReceiverCapabilities[i];
    // One sink is reported, at an address outside the capability run written above.
    links.dpcd[kSinkCountAddress] = 1;
  }
  // A built-in panel gets no EEPROM on the I2C bus by default; its profile entry can still list
  // devices.
  if (display.connector != Connector::kInternal) {
    I2CMemoryDevice eeprom;
    eeprom.address = kEdidEepromAddress;
    eeprom.read_only = true;
    // The device holds 256 bytes. A one-block EDID leaves the upper half zero, and of a longer
    // EDID only the first two blocks can be read here.
    std::copy_n(display.edid.begin(), std::min<std::size_t>(display.edid.size(), 256),
                eeprom.memory.begin());
    links.i2c_devices.push_back(std::move(eeprom));
  }
}

void ReadStereo(Checker& checker, const kit::JsonValue& value, const std::string& path,
                Display& display) {
  // The object replaces the connector's default stereo state, it is not merged with it. An HDMI
  // display whose object leaves out "lrFrames" therefore gets false, although the default is true.
  Fields f(checker, value, path);
  StereoState stereo;
  if (auto lr = f.Bool("lrFrames")) stereo.lr_frames = *lr;
  f.ReadInto("activeFormat", stereo.active_format, 0, 63);
  if (const kit::JsonValue* modes = f.Array("modes", true)) {
    // Matches the limit of 20 modes noted at StereoState; a longer list is refused, not cut.
    if (modes->AsArray().size() > kMaxS3DCapabilities) {
      checker.Fail(f.PathOf("modes"), modes, "at most 20 stereo modes");
      return;
    }
    for (std::size_t i = 0; i < modes->AsArray().size() && !checker.failed(); ++i) {
      const std::string at = Index(f.PathOf("modes"), i);
      Fields m(checker, modes->AsArray()[i], at);
      StereoMode mode;
      auto w = m.Require<std::uint16_t>("width", 1, 16384);
      auto h = m.Require<std::uint16_t>("height", 1, 16384);
      auto r = m.Require<std::uint16_t>("refreshRate", 1, 1000);
      if (auto il = m.Bool("interlaced")) mode.mode.interlaced = *il;
      // Ten bits, so formats 0 to 9 can be named. A mask left out stays 0, which offers no format
      // in this mode.
      m.ReadInto("monitorFormats", mode.monitor_formats, 0, 0x3FF);
      m.ReadInto("graphicsFormats", mode.graphics_formats, 0, 0x3FF);
      m.Finish();
      // The checker already holds the error. Returning here keeps a mode without a size or rate
      // out of the list.
      if (!w || !h || !r) return;
      mode.mode.width = *w;
      mode.mode.height = *h;
      mode.mode.refresh_rate = *r;
      stereo.modes.push_back(mode);
    }
  }
  f.Finish();
  // Stored only at the end, so the early returns leave the connector's default in place.
  display.links.stereo = stereo;
}

void ReadHdmiInfoFrame(Checker& checker, const kit::JsonValue& value, const std::string& path,
                       Display& display) {
  // As with stereo, the object replaces the default frame as a whole. Without "supportedFields"
  // the mask is 0, not the full mask an HDMI display gets by default.
  Fields f(checker, value, path);
  HdmiInfoFrame frame;
  f.ReadInto("supportedFields", frame.supported_fields, 0, kHdmiAllFields);
  f.ReadInto("supportedAspectRatios", frame.supported_aspect_ratios, 0, 3);
  f.ReadInto("supportedITContentTypes", frame.supported_it_content_types, 0, 15);
  if (auto it = f.Bool("itContent")) frame.it_content = *it;
  // This range and the three below are the ones LoadHdmi accepts, so values that start here can be
  // saved and loaded again.
  f.ReadInto("itContentType", frame.it_content_type, 0, 3);
  f.ReadInto("aspectRatio", frame.aspect_ratio, 0, 2);
  f.ReadInto("quantizationRange", frame.quantization_range, 0, 2);
  f.ReadInto("scanInformation", frame.scan_information, 0, 2);
  if (auto bar = f.String("barInformation", false)) {
    std::vector<BYTE> bytes;
    std::string problem;
    // The bar field has a fixed size, so both shorter and longer data are refused before the copy.
    if (!ParseHex(*bar, bytes, problem) || bytes.size() != frame.bar_information.size()) {
      checker.Fail(f.PathOf("barInformation"), f.Get("barInformation"),
                   "expected 8 bytes in hexadecimal");
      return;
    }
    std::copy(bytes.begin(), bytes.end(), frame.bar_information.begin());
  }
  f.Finish();
  display.links.hdmi = frame;
}

// Runs of bytes at addresses: [{"address": "0x00000", "data": "12 14 84"}].
template <class Store>
void ReadByteRuns(Checker& checker, const kit::JsonValue& list, const std::string& path,
                  ULONG limit, Store store) {
  // Each run is checked completely before it is handed to `store`. Runs are stored in list order,
  // so where two overlap the later bytes win if `store` overwrites.
  for (std::size_t i = 0; i < list.AsArray().size() && !checker.failed(); ++i) {
    Fields f(checker, list.AsArray()[i], Index(path, i));
    auto address = f.Require<ULONG>("address", 0, limit - 1);
    auto data = f.String("data", true);
    f.Finish();
    if (!address || !data) return;
    std::vector<BYTE> bytes;
    std::string problem;
    if (!ParseHex(*data, bytes, problem)) {
      checker.Fail(f.PathOf("data"), f.Get("data"), problem);
      return;
    }
    // With a limit of 0x100000, two bytes at 0xFFFFE just fit and three are refused.
    if (*address + bytes.size() > limit) {
      checker.Fail(f.PathOf("data"), f.Get("data"), "runs past the end of the address space");
      return;
    }
    store(*address, bytes);
  }
}

void ReadI2CDevices(Checker& checker, const kit::JsonValue& list, const std::string& path,
                    Display& display) {
  for (std::size_t i = 0; i < list.AsArray().size() && !checker.failed(); ++i) {
    Fields f(checker, list.AsArray()[i], Index(path, i));
    I2CMemoryDevice device;
    // The highest even address that fits in a byte; odd ones are refused below.
    auto address = f.Require<BYTE>("address", 0, 0xFE);
    if (auto ro = f.Bool("readOnly")) device.read_only = *ro;
    auto data = f.String("data", false);
    f.Finish();
    if (!address) return;
    // In the 8-bit form the lowest bit tells reads from writes, so a device address is even. 0x6E
    // is left to "ddcMonitor", which has its own model.
    if (*address % 2 || *address == ddc::kMonitorAddress) {
      checker.Fail(f.PathOf("address"), f.Get("address"),
                   "expected an even 8-bit address other than 0x6E (the DDC/CI monitor)");
      return;
    }
    device.address = *address;
    if (data) {
      std::vector<BYTE> bytes;
      std::string problem;
      // Up to 256 bytes are taken, and shorter data leaves the rest of the memory zero. The
      // problem text is empty when only the size was wrong.
      if (!ParseHex(*data, bytes, problem) || bytes.size() > 256) {
        checker.Fail(f.PathOf("data"), f.Get("data"),
                     problem.empty() ? "at most 256 bytes" : problem);
        return;
      }
      std::copy(bytes.begin(), bytes.end(), device.memory.begin());
    }
    // One device per address: an entry at 0xA0 replaces the EDID EEPROM set by DefaultLinks, and a
    // repeated address keeps only the last entry.
    std::erase_if(display.links.i2c_devices,
                  [&](const I2CMemoryDevice& d) { return d.address == device.address; });
    display.links.i2c_devices.push_back(std::move(device));
  }
}

void ReadDdcMonitor(Checker& checker, const kit::JsonValue& value, const std::string& path,
                    Display& display) {
  // On a bad entry there is no state to take, and the monitor stays unset.
  if (auto monitor = kit::ReadDdcMonitorState(checker, value, path))
    display.links.monitor = std::move(*monitor);
}

// The link fields of a display entry, over the connector's defaults.
void ReadDisplayLinks(Checker& checker, Fields& f, Display& display) {
  // Defaults come first so that each field below can override, extend or remove them.
  DefaultLinks(display);
  // Three cases: an absent key keeps the default, null removes stereo, and an object replaces it.
  // "hdmiInfoFrame" works the same way.
  if (const kit::JsonValue* v = f.Get("stereo3d"); v && !checker.failed()) {
    if (v->IsNull())
      display.links.stereo.reset();
    else
      ReadStereo(checker, *v, f.PathOf("stereo3d"), display);
  }
  if (const kit::JsonValue* v = f.Get("hdmiInfoFrame"); v && !checker.failed()) {
    if (v->IsNull())
      display.links.hdmi.reset();
    else
      ReadHdmiInfoFrame(checker, *v, f.PathOf("hdmiInfoFrame"), display);
  }
  if (const kit::JsonValue* list = f.Array("dpcd", false); list && !checker.failed()) {
    // The default links have already set has_aux from the connector, so no key can give an AUX
    // channel to another kind of display.
    if (!display.links.has_aux) {
      checker.Fail(f.PathOf("dpcd"), list,
                   "only DisplayPort displays and built-in panels have an AUX channel");
      return;
    }
    ReadByteRuns(checker, *list, f.PathOf("dpcd"), 0x100000,
                 [&](ULONG address, const std::vector<BYTE>& bytes) {
                   // Written over the default bytes one at a time, so receiver capabilities the
                   // profile does not name keep their defaults.
                   for (std::size_t i = 0; i < bytes.size(); ++i)
                     display.links.dpcd[address + static_cast<ULONG>(i)] = bytes[i];
                 });
  }
  // Adds to the default EEPROM, except where an entry uses the same address.
  if (const kit::JsonValue* list = f.Array("i2cDevices", false); list && !checker.failed())
    ReadI2CDevices(checker, *list, f.PathOf("i2cDevices"), display);
  if (const kit::JsonValue* v = f.Get("ddcMonitor"); v && !checker.failed())
    ReadDdcMonitor(checker, *v, f.PathOf("ddcMonitor"), display);
}

// Audio routing; by default the first three external HDMI and DisplayPort
// displays share one cloned stream.
void ReadAudioRouting(Checker& checker, Fields& top, Machine& m) {
  // Starts from plain defaults, not from the base profile, because the device IDs must belong to
  // this profile's displays. The display list has to be complete by now.
  AudioState audio;
  std::size_t slot = 0;
  // Slots fill in profile order. With displays internal, HDMI and DisplayPort, slot 0 is the HDMI
  // display, slot 1 the DisplayPort one and slot 2 stays 0, an empty slot.
  for (const Display& d : m.displays)
    if (slot < audio.device_ids.size() &&
        (d.connector == Connector::kHdmi || d.connector == Connector::kDisplayPort))
      audio.device_ids[slot++] = d.id;
  if (const kit::JsonValue* v = top.Get("audio"); v && !checker.failed()) {
    Fields f(checker, *v, "audio");
    f.ReadInto("configuration", audio.configuration, 1, 2);
    f.ReadInto("driverValue", audio.driver_value, 0, kU32Max);
    if (auto b = f.Bool("audioWithoutVideo")) audio.audio_without_video = *b;
    if (auto b = f.Bool("defaultAudioWithoutVideo")) audio.default_audio_without_video = *b;
    f.ReadInto("supported", audio.supported, 0, kU16Max);
    f.ReadInto("audioWithoutVideoSupported", audio.audio_without_video_supported, 0, kU16Max);
    if (const kit::JsonValue* devices = f.Array("devices", false)) {
      if (devices->AsArray().size() > audio.device_ids.size()) {
        checker.Fail(f.PathOf("devices"), devices, "at most 3 devices");
        return;
      }
      // A given list replaces the automatic choice entirely. Slots past its end stay empty, so an
      // empty list leaves all three without a device.
      audio.device_ids = {};
      for (std::size_t i = 0; i < devices->AsArray().size(); ++i) {
        const kit::JsonValue& id = devices->AsArray()[i];
        // IDs may be written as numbers or as text such as "0x00030100"; JSON itself has no
        // hexadecimal numbers.
        std::optional<std::int64_t> value =
            id.IsString() ? Fields::ParseIntegerText(id.AsString()) : id.AsInteger();
        // The range is tested before the cast, so a value above 32 bits cannot be cut down to the
        // ID of an existing display.
        if (!value || *value < 0 || *value > kU32Max ||
            !m.FindDisplay(static_cast<ULONG>(*value))) {
          checker.Fail(Index(f.PathOf("devices"), i), &id,
                       "expected the ID of a display of the profile");
          return;
        }
        audio.device_ids[i] = static_cast<ULONG>(*value);
      }
    }
    f.Finish();
  }
  m.audio = audio;
}

// ---- Desktop color of a display --------------------------------------------------

// A display's "color": what its driver offers. YCbCr and xvYCC output (and the
// gamut boundary description that goes with xvYCC) exist on HDMI displays only.
void ReadDisplayColor(Checker& checker, const kit::JsonValue& value, const std::string& path,
                      Display& display) {
  Fields f(checker, value, path);
  // Fields are written straight into the display. That is harmless on an error, because
  // ParseWithBase then drops the whole profile.
  ColorCapabilities& caps = display.color.capabilities;
  ColorState& state = display.color.state;
  if (auto v = f.Bool("hueSaturation")) caps.hue_saturation = *v;
  if (auto v = f.Bool("customMatrix")) caps.custom_matrix = *v;
  if (auto v = f.Bool("wideGamut")) caps.wide_gamut = *v;
  if (auto v = f.Bool("narrowGamut")) caps.narrow_gamut = *v;
  if (auto space = f.String("colorSpace", false)) {
    if (*space == "rgb")
      caps.color_space = 0;
    else if (*space == "yuv")
      caps.color_space = 1;
    else {
      checker.Fail(f.PathOf("colorSpace"), f.Get("colorSpace"), "expected \"rgb\" or \"yuv\"");
      return;
    }
  }
  if (auto format = f.String("outputFormat", false)) {
    if (*format == "none")
      caps.output_format = kOutputFormatNone;
    else if (*format == "ycbcr")
      caps.output_format = kOutputFormatYCbCr;
    else if (*format == "xvycc")
      caps.output_format = kOutputFormatXvYCC;
    else {
      checker.Fail(f.PathOf("outputFormat"), f.Get("outputFormat"),
                   "expected \"none\", \"ycbcr\" or \"xvycc\"");
      return;
    }
    // Needs the connector, which ReadDisplay sets before it comes here.
    if (caps.output_format != kOutputFormatNone && display.connector != Connector::kHdmi) {
      checker.Fail(f.PathOf("outputFormat"), f.Get("outputFormat"),
                   "YCbCr and xvYCC output need an hdmi display");
      return;
    }
  }
  if (auto gbd = f.String("gbd", false)) {
    // Has to follow the output format check. Since xvYCC itself needs an HDMI display, a
    // description is limited to HDMI displays too.
    if (caps.output_format != kOutputFormatXvYCC) {
      checker.Fail(f.PathOf("gbd"), f.Get("gbd"),
                   "a gamut boundary description needs \"outputFormat\": \"xvycc\"");
      return;
    }
    std::string problem;
    if (!ParseHex(*gbd, state.gbd_data, problem)) {
      checker.Fail(f.PathOf("gbd"), f.Get("gbd"), problem);
      return;
    }
    // The same 28-byte limit that ColorState notes for this data.
    if (state.gbd_data.size() > kGbdDataCapacity) {
      checker.Fail(f.PathOf("gbd"), f.Get("gbd"),
                   "at most 28 bytes, found " + std::to_string(state.gbd_data.size()));
      return;
    }
  }
  f.ReadInto("gbdHeader", state.gbd_header, 0, kU32Max);
  f.Finish();
}

void ReadDisplay(Checker& checker, const kit::JsonValue& value, const std::string& path,
                 std::size_t index, Display& display) {
  // The order of the steps matters: the connector decides the ID class, output formats and links,
  // the preferred mode goes into the generated EDID, and the link defaults copy the EDID and look
  // through the modes.
  Fields f(checker, value, path);
  auto connector_name = f.String("connector", true);
  if (!connector_name) return;
  auto connector = ConnectorFromName(*connector_name);
  if (!connector) {
    checker.Fail(f.PathOf("connector"), f.Get("connector"),
                 "unknown connector \"" + *connector_name +
                     "\"; expected internal, hdmi, displayport, wireless, dvi or vga");
    return;
  }
  display.connector = *connector;
  const ULONG wanted_class = DisplayClassFor(*connector);
  if (f.Has("id")) {
    auto id = f.Require<ULONG>("id", 0, kU32Max);
    if (!id) return;
    // The class in the ID must agree with the connector: 0x00030100 suits an HDMI display, while a
    // built-in panel needs class 4, as in 0x00040100.
    if (DisplayClassOf(*id) != wanted_class) {
      char buf[160];
      std::snprintf(buf, sizeof buf,
                    "display ID 0x%08X has class %u in bits 16-23; a %s display needs class %u",
                    *id, DisplayClassOf(*id), connector_name->c_str(), wanted_class);
      checker.Fail(f.PathOf("id"), f.Get("id"), buf);
      return;
    }
    display.id = *id;
  } else {
    // Built from the class and the position in the list: the first display, if HDMI, gets 3 << 16
    // | 1 << 8 = 0x00030100. With at most 35 displays the number stays below bit 16 and cannot
    // change the class.
    display.id = wanted_class << 16 | static_cast<ULONG>((index + 1) << 8);
  }
  const kit::JsonValue* preferred = f.Get("preferredMode");
  if (!preferred) {
    checker.Fail(f.PathOf("preferredMode"), &value, "required field is missing");
    return;
  }
  auto mode = ReadMode(checker, *preferred, f.PathOf("preferredMode"));
  if (!mode) return;
  display.preferred = *mode;
  if (const kit::JsonValue* modes = f.Array("modes", false)) {
    for (std::size_t i = 0; i < modes->AsArray().size(); ++i) {
      auto m = ReadMode(checker, modes->AsArray()[i], Index(f.PathOf("modes"), i));
      if (!m) return;
      // A mode listed twice is kept once, at its first place.
      if (std::find(display.modes.begin(), display.modes.end(), *m) == display.modes.end())
        display.modes.push_back(*m);
    }
  }
  // Keeps the rule that the mode list includes the preferred mode. It goes to the front if it was
  // not listed, and otherwise stays where the profile put it.
  if (std::find(display.modes.begin(), display.modes.end(), display.preferred) ==
      display.modes.end())
    display.modes.insert(display.modes.begin(), display.preferred);

  ReadModeCapabilities(checker, f, display.mode_capabilities);
  if (checker.failed()) return;

  if (const kit::JsonValue* power = f.Get("powerState")) {
    // Without the key the display stays on, the default in Display.
    if (power->IsString() && power->AsString() == "on")
      display.power_state = 1;
    else if (power->IsString() && power->AsString() == "off")
      display.power_state = 0;
    else {
      checker.Fail(f.PathOf("powerState"), power, "expected \"on\" or \"off\"");
      return;
    }
  }

  if (const kit::JsonValue* color = f.Get("color")) {
    ReadDisplayColor(checker, *color, f.PathOf("color"), display);
    if (checker.failed()) return;
  }

  const kit::JsonValue* edid = f.Get("edid");
  // A missing key and an object both generate the EDID, the missing one as if the object were
  // empty.
  if (!edid || edid->IsObject()) {
    ReadGeneratedEdid(checker, edid ? *edid : kit::JsonValue::MakeObject(), f.PathOf("edid"),
                      display);
  } else if (edid->IsString()) {
    std::string problem;
    if (!ParseHex(edid->AsString(), display.edid, problem)) {
      checker.Fail(f.PathOf("edid"), edid, problem);
      return;
    }
    // The empty case needs its own test, because 0 % 128 is 0 and would pass as whole blocks.
    if (display.edid.empty() || display.edid.size() % 128 || display.edid.size() > 512) {
      checker.Fail(f.PathOf("edid"), edid,
                   "expected 1 to 4 blocks of 128 bytes, found " +
                       std::to_string(display.edid.size()) + " bytes");
      return;
    }
  } else {
    checker.Fail(f.PathOf("edid"), edid,
                 "expected a hexadecimal string or an object describing the EDID to generate");
    return;
  }
  // Runs after the EDID is set, because the default EEPROM is filled from it.
  ReadDisplayLinks(checker, f, display);
  f.Finish();
}

// Exactly one code is allowed here, unlike the capability masks, where codes are combined: 9 is a
// valid set of rotations but not a rotation.
bool IsValidRotation(std::int64_t v) { return v == 1 || v == 2 || v == 4 || v == 8; }
bool IsValidScaling(std::int64_t v) { return v == 1 || v == 2 || v == 4 || v == 8 || v == 64; }

void ReadDesktop(Checker& checker, const kit::JsonValue& value, Machine& m) {
  // Runs after all displays are read, since every entry must name one of them.
  Fields f(checker, value, "desktop");
  auto type = f.Require<ULONG>("type", 0, kU32Max);
  const kit::JsonValue* list = f.Array("displays", true);
  if (!type || !list) return;
  const ULONG count = DisplayCountForType(*type);
  // A count of 0 stands for a type that is not known. The upper bound keeps the entries within
  // what a configuration can hold.
  if (count == 0 || count > kMaxConfigDisplays) {
    checker.Fail(f.PathOf("type"), f.Get("type"),
                 "configuration type " + std::to_string(*type) +
                     " is not one of 1, 2, 4, 8, 16, 32, 256, 512, 1024, 2048");
    return;
  }
  // The type fixes the number of displays, so the list must match it exactly.
  if (list->AsArray().size() != count) {
    checker.Fail(f.PathOf("displays"), list,
                 "configuration type " + std::to_string(*type) + " needs " + std::to_string(count) +
                     " displays, found " + std::to_string(list->AsArray().size()));
    return;
  }
  DesktopConfiguration desktop;
  desktop.type = *type;
  // Left edge for the next display when the profile gives none; it moves on by each entry.
  LONG next_left = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string path = Index(f.PathOf("displays"), i);
    Fields e(checker, list->AsArray()[i], path);
    DesktopEntry entry;
    auto id = e.Require<ULONG>("id", 0, kU32Max);
    if (!id) return;
    const Display* display = m.FindDisplay(*id);
    if (!display) {
      checker.Fail(e.PathOf("id"), e.Get("id"), "no display of the profile has this ID");
      return;
    }
    // Compares with the entries accepted so far, so the error is reported at the second mention.
    for (const auto& other : desktop.entries)
      if (other.display_id == *id) {
        checker.Fail(e.PathOf("id"), e.Get("id"), "display is listed twice");
        return;
      }
    entry.display_id = *id;
    // The preferred mode supplies the starting values and the keys below override them one by one.
    // An entry with only an ID runs at its preferred mode.
    entry.width = display->preferred.width;
    entry.height = display->preferred.height;
    entry.refresh_rate = display->preferred.refresh_rate;
    entry.interlaced = display->preferred.interlaced;
    e.ReadInto("width", entry.width, 1, kU16Max);
    e.ReadInto("height", entry.height, 1, kU16Max);
    e.ReadInto("refreshRate", entry.refresh_rate, 1, kU16Max);
    if (auto il = e.Bool("interlaced")) entry.interlaced = *il;
    e.ReadInto("colorDepth", entry.color_depth, 8, 32);
    // Asks whether the second display of this type shows a source of its own. If so, displays line
    // up from left to right: two that are 1920 wide start at 0 and 1920. Otherwise they all start
    // at 0.
    const bool separate_sources = SourceIndexFor(*type, 1) != 0;
    entry.left = separate_sources ? next_left : 0;
    e.ReadInto("left", entry.left, -32768, 32767);
    e.ReadInto("top", entry.top, -32768, 32767);
    // Computed after "left" and "top" have been read, so moving a display moves its far edges too.
    // "right" and "bottom" can still be given outright.
    entry.right = entry.left + entry.width;
    entry.bottom = entry.top + entry.height;
    e.ReadInto("right", entry.right, -32768, 65535);
    e.ReadInto("bottom", entry.bottom, -32768, 65535);
    e.ReadInto("rotation", entry.rotation, 0, kU32Max);
    e.ReadInto("scaling", entry.scaling, 0, kU32Max);
    e.ReadInto("customScalingX", entry.custom_scaling_x, 0, kU16Max);
    e.ReadInto("customScalingY", entry.custom_scaling_y, 0, kU16Max);
    e.ReadInto("passThrough1", entry.pass_through1, 0, kU32Max);
    e.ReadInto("passThrough2", entry.pass_through2, 0, kU32Max);
    e.ReadInto("passThrough3", entry.pass_through3, 0, kU32Max);
    e.Finish();
    // Stops before the value checks, so they never replace an earlier error.
    if (checker.failed()) return;
    // The range above also lets through values such as 24, so the exact depths are tested here.
    // Rotation and scaling follow the same pattern.
    if (entry.color_depth != 8 && entry.color_depth != 16 && entry.color_depth != 32) {
      checker.Fail(e.PathOf("colorDepth"), e.Get("colorDepth"), "expected 8, 16 or 32");
      return;
    }
    if (!IsValidRotation(entry.rotation)) {
      checker.Fail(e.PathOf("rotation"), e.Get("rotation"),
                   "expected a rotation code 1, 2, 4 or 8");
      return;
    }
    if (!IsValidScaling(entry.scaling)) {
      checker.Fail(e.PathOf("scaling"), e.Get("scaling"),
                   "expected a scaling code 1, 2, 4, 8 or 64");
      return;
    }
    // Tests the mode after all overrides. Changing only the width, for example, needs a listed
    // mode with that width and the unchanged height and rate.
    const DisplayMode mode{entry.width, entry.height, entry.refresh_rate, entry.interlaced};
    if (!IsCollageType(*type) &&
        std::find(display->modes.begin(), display->modes.end(), mode) == display->modes.end()) {
      checker.Fail(path, &list->AsArray()[i],
                   "the mode " + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
                       "@" + std::to_string(mode.refresh_rate) +
                       " is not among the display's modes");
      return;
    }
    // Uses the final right edge, so an entry placed by hand also shifts the entries after it that
    // have no "left".
    next_left = entry.right;
    desktop.entries.push_back(entry);
  }
  f.Finish();
  // The machine gets the desktop only as a whole; after an error it keeps the empty one.
  if (!checker.failed()) m.desktop = std::move(desktop);
}

// Every topology the displays allow: each alone, each pair cloned and extended
// (and as a collage when both are external), each triple cloned and extended.
std::vector<SupportedConfiguration> DeriveSupportedConfigurations(
    const std::vector<Display>& displays) {
  // Used when the profile has no list of its own. Two external displays give 2 single entries and
  // 4 for the pair, 6 in all; three give 3 + 3 * 4 + 2 = 17.
  std::vector<SupportedConfiguration> list;
  const std::size_t n = displays.size();
  for (const auto& d : displays) list.push_back({kConfigSingle, {d.id}});
  // The second index starts after the first, so each pair appears once, in profile order, and
  // never in reverse.
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) {
      const std::vector<ULONG> pair{displays[a].id, displays[b].id};
      list.push_back({kConfigClone, pair});
      list.push_back({kConfigExtended, pair});
      // One built-in panel in the pair is enough to leave out both collage layouts.
      if (displays[a].connector != Connector::kInternal &&
          displays[b].connector != Connector::kInternal) {
        list.push_back({kConfigCollageHorizontal, pair});
        list.push_back({kConfigCollageVertical, pair});
      }
    }
  // Triples get no collage entries. With fewer than three displays these loops add nothing.
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c) {
        const std::vector<ULONG> triple{displays[a].id, displays[b].id, displays[c].id};
        list.push_back({kConfigExtendedTriple, triple});
        list.push_back({kConfigCloneTriple, triple});
      }
  return list;
}

void ReadSupported(Checker& checker, const kit::JsonValue& list, Machine& m) {
  // A list in the profile is taken as it stands, with no derived entries added, so an empty one
  // means no supported configurations.
  m.supported_configurations.clear();
  for (std::size_t i = 0; i < list.AsArray().size(); ++i) {
    Fields f(checker, list.AsArray()[i], Index("supportedConfigurations", i));
    SupportedConfiguration config;
    auto type = f.Require<ULONG>("type", 0, kU32Max);
    const kit::JsonValue* ids = f.Array("displays", true);
    if (!type || !ids) return;
    const ULONG count = DisplayCountForType(*type);
    if (count == 0 || count > kMaxConfigDisplays) {
      checker.Fail(f.PathOf("type"), f.Get("type"),
                   "unknown configuration type " + std::to_string(*type));
      return;
    }
    // As on the desktop, the type decides how many IDs are needed.
    if (ids->AsArray().size() != count) {
      checker.Fail(f.PathOf("displays"), ids,
                   "configuration type " + std::to_string(*type) + " needs " +
                       std::to_string(count) + " display IDs");
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const kit::JsonValue& v = ids->AsArray()[k];
      std::optional<std::int64_t> id =
          v.IsString() ? Fields::ParseIntegerText(v.AsString()) : v.AsInteger();
      // As with audio devices, the range test comes before the cast and the ID must belong to a
      // display already read.
      if (!id || *id < 0 || *id > kU32Max || !m.FindDisplay(static_cast<ULONG>(*id))) {
        checker.Fail(Index(f.PathOf("displays"), k), &v,
                     "expected the ID of a display of the profile");
        return;
      }
      config.display_ids.push_back(static_cast<ULONG>(*id));
    }
    config.type = *type;
    f.Finish();
    m.supported_configurations.push_back(std::move(config));
  }
}

void ReadPowerSource(Checker& checker, const kit::JsonValue& value, const std::string& path,
                     PowerSourceSettings& p) {
  // The settings passed in may already hold the base profile's values. Keys left out keep them,
  // and the checks at the end apply to the combined result.
  Fields f(checker, value, path);
  f.ReadInto("supportedFeatures", p.supported_features, 0, kU32Max);
  f.ReadInto("enabledFeatures", p.enabled_features, 0, kU32Max);
  f.ReadInto("displayPowerSavingLevel", p.dpst_level, 0, kU32Max);
  f.ReadInto("displayPowerSavingMaxLevel", p.dpst_max_level, 0, kU32Max);
  f.ReadInto("graphicsPStateLevel", p.pstate_level, 0, kU32Max);
  f.ReadInto("graphicsPStateMaxLevel", p.pstate_max_level, 0, kU32Max);
  f.ReadInto("refreshRateConditionA", p.rrs_condition_a, 0, kU32Max);
  f.ReadInto("refreshRateConditionB", p.rrs_condition_b, 0, kU32Max);
  f.ReadInto("currentRefreshRate", p.current_refresh_rate, 0, kU32Max);
  f.ReadInto("powerPlan", p.power_plan, 1, 3);
  if (const kit::JsonValue* rates = f.Array("refreshRates", false)) {
    if (rates->AsArray().size() > kMaxPowerRefreshRates) {
      checker.Fail(f.PathOf("refreshRates"), rates, "at most 20 refresh rates");
      return;
    }
    // A given list replaces the base profile's rates instead of extending them.
    p.refresh_rates.clear();
    for (std::size_t i = 0; i < rates->AsArray().size(); ++i) {
      const auto r = rates->AsArray()[i].AsInteger();
      if (!r || *r < 1 || *r > 1000) {
        checker.Fail(Index(f.PathOf("refreshRates"), i), &rates->AsArray()[i],
                     "expected a refresh rate 1..1000");
        return;
      }
      p.refresh_rates.push_back(static_cast<ULONG>(*r));
    }
  }
  f.Finish();
  if (checker.failed()) return;
  // Any enabled bit outside the supported mask is an error: supported 5 and enabled 6 leave bit 2
  // over. A profile that changes only one of the masks is checked against the other as inherited.
  if ((p.enabled_features & ~p.supported_features) != 0) {
    checker.Fail(f.PathOf("enabledFeatures"), f.Get("enabledFeatures"),
                 "enables features that are not supported");
    return;
  }
  // Can also fail when the profile sets only the level, if that is above the inherited maximum.
  if (p.dpst_level > p.dpst_max_level) {
    checker.Fail(f.PathOf("displayPowerSavingLevel"), f.Get("displayPowerSavingLevel"),
                 "level above the maximum level");
    return;
  }
  if (p.pstate_level > p.pstate_max_level) {
    checker.Fail(f.PathOf("graphicsPStateLevel"), f.Get("graphicsPStateLevel"),
                 "level above the maximum level");
    return;
  }
}

std::optional<std::u16string> SettingName(Checker& checker, Fields& f) {
  auto name = f.String("name", true);
  if (!name) return std::nullopt;
  // The character limit matters for the conversion below as well as for the message.
  if (name->empty() || name->size() >= kSettingNameCapacity ||
      !std::all_of(name->begin(), name->end(), [](char c) { return c >= 32 && c <= 126; })) {
    checker.Fail(f.PathOf("name"), f.Get("name"), "expected 1 to 259 printable ASCII characters");
    return std::nullopt;
  }
  // Widening each char by itself is right only because the check above admits nothing but ASCII.
  return std::u16string(name->begin(), name->end());
}

// A fault rule's "hresult" (default E_FAIL) and "times" (default always).
bool ReadFaultAnswer(Checker& checker, Fields& f, FaultRule& rule) {
  // Shared by the driver's fault rules and those of the 3D settings. It changes only the result
  // and the count, and a key left out keeps the rule's default.
  if (const kit::JsonValue* hr = f.Get("hresult")) {
    // A number may be the signed or the unsigned form of the code: -2147467259 and 2147500037 both
    // become 0x80004005.
    std::optional<HRESULT> value;
    if (hr->IsString())
      value = HResultFromText(hr->AsString());
    else if (auto n = hr->AsInteger(); n && *n >= INT32_MIN && *n <= kU32Max)
      value = static_cast<HRESULT>(static_cast<std::uint32_t>(*n));
    if (!value) {
      checker.Fail(f.PathOf("hresult"), hr,
                   "expected an HRESULT name such as \"E_FAIL\" or a code such as \"0x80004005\"");
      return false;
    }
    rule.result = *value;
  }
  if (const kit::JsonValue* times = f.Get("times")) {
    // "always" is an empty count, which Take never counts down. A count of 0 is refused here, as
    // FaultInjector::Add would drop such a rule.
    if (times->IsString() && times->AsString() == "always") {
      rule.times.reset();
    } else if (auto n = times->AsInteger(); n && *n >= 1 && *n <= kU32Max) {
      rule.times = static_cast<unsigned>(*n);
    } else {
      checker.Fail(f.PathOf("times"), times, "expected a count of at least 1 or \"always\"");
      return false;
    }
  }
  return true;
}

void ReadFaults(Checker& checker, const kit::JsonValue& list, std::vector<FaultRule>& faults) {
  for (std::size_t i = 0; i < list.AsArray().size(); ++i) {
    Fields f(checker, list.AsArray()[i], Index("faults", i));
    FaultRule rule;
    auto op = f.Require<ULONG>("operation", 0, kU32Max);
    if (!op) return;
    rule.operation = *op;
    // Leaving out the key and writing "any" both leave the call empty, which matches reads and
    // writes.
    if (auto call = f.String("call", false)) {
      if (*call == "read")
        rule.call = kit::CallKind::kRead;
      else if (*call == "write")
        rule.call = kit::CallKind::kWrite;
      else if (*call != "any") {
        checker.Fail(f.PathOf("call"), f.Get("call"), "expected \"read\", \"write\" or \"any\"");
        return;
      }
    }
    // Asked first because the field is optional, while Require would report it as missing.
    if (f.Has("displayId")) {
      auto id = f.Require<ULONG>("displayId", 0, kU32Max);
      if (!id) return;
      rule.display_id = *id;
    }
    if (!ReadFaultAnswer(checker, f, rule)) return;
    f.ReadInto("status", rule.status, 0, 255);
    f.ReadInto("driverError", rule.driver_error, 0, kU32Max);
    f.Finish();
    // Order is kept: FaultInjector uses the first matching rule, so a narrow rule has to stand
    // before a general one for the same operation.
    faults.push_back(rule);
  }
}

// The 3D Settings Component's facts; its faults name a component call.
void ReadD3DSettings(Checker& checker, const kit::JsonValue& value, D3DSettingsFacts& d3d) {
  // Changes the facts inherited from the base profile in place; keys that are absent leave them
  // alone.
  Fields f(checker, value, "d3dSettings");
  if (auto supported = f.Bool("supported")) d3d.supported = *supported;
  f.ReadInto("enable", d3d.enable, 0, 1);
  f.ReadInto("default", d3d.enable_default, 0, 1);
  if (const kit::JsonValue* list = f.Array("faults", false); list && !checker.failed()) {
    // Maps the profile's call names to the enum. The accepted names are also spelled out in the
    // error message below and have to be kept in step.
    static constexpr std::pair<const char*, D3DSettingsCall> kCalls[] = {
        {"refresh", D3DSettingsCall::kRefresh},
        {"apply", D3DSettingsCall::kApply},
        {"getEnable", D3DSettingsCall::kGetEnable},
        {"putEnable", D3DSettingsCall::kPutEnable},
        {"getEnableDefault", D3DSettingsCall::kGetEnableDefault},
        {"getSupported", D3DSettingsCall::kGetSupported},
    };
    // A list given here replaces inherited rules, and an empty list removes them.
    d3d.faults.clear();
    for (std::size_t i = 0; i < list->AsArray().size() && !checker.failed(); ++i) {
      Fields rule_fields(checker, list->AsArray()[i], Index(f.PathOf("faults"), i));
      FaultRule rule;
      auto call = rule_fields.String("call", true);
      if (!call) return;
      const auto* known = std::find_if(std::begin(kCalls), std::end(kCalls),
                                       [&](const auto& row) { return *call == row.first; });
      if (known == std::end(kCalls)) {
        checker.Fail(
            rule_fields.PathOf("call"), rule_fields.Get("call"),
            "expected refresh, apply, getEnable, putEnable, getEnableDefault or getSupported");
        return;
      }
      // The component has its own numbering, so the same number in a driver fault rule means
      // something else.
      rule.operation = static_cast<ULONG>(known->second);
      if (!ReadFaultAnswer(checker, rule_fields, rule)) return;
      rule_fields.Finish();
      d3d.faults.push_back(rule);
    }
  }
  f.Finish();
}

// Displays are read first, then whatever refers to them by ID (audio, desktop, supported
// configurations), then the independent sections. `base` supplies the values a profile leaves out
// and is null only for the built-in profile.
ProfileResult ParseWithBase(std::string_view text, const MachineProfile* base,
                            const std::filesystem::path& directory = {}) {
  ProfileResult result;
  kit::JsonParseResult parsed = kit::ParseJson(text);
  if (!parsed.value) {
    result.error = parsed.error;
    return result;
  }
  Checker checker(directory);
  const kit::JsonValue& root = *parsed.value;
  MachineProfile profile;
  // Only the machine is inherited. The base profile's driver fault rules are not copied, so they
  // act only if the text lists them.
  if (base) profile.machine = base->machine;
  Machine& m = profile.machine;
  // These parts belong together, since the desktop and the configurations name displays by ID.
  // Keeping any of them from the base could leave IDs that no display has.
  m.displays.clear();
  m.desktop = {};
  m.supported_configurations.clear();
  m.driver_settings.clear();
  m.data_settings.clear();
  // Named settings start from the base profile. Entries in the text add to them or overwrite the
  // one with the same selector and name.
  if (base) {
    m.driver_settings = base->machine.driver_settings;
    m.data_settings = base->machine.data_settings;
  }

  Fields top(checker, root, "");
  top.String("description", false);
  if (const kit::JsonValue* displays = top.Array("displays", true)) {
    // The upper limit also keeps the IDs made from the list position within their bits.
    if (displays->AsArray().empty() || displays->AsArray().size() > 35) {
      checker.Fail("displays", displays, "expected 1 to 35 displays");
    }
    for (std::size_t i = 0; i < displays->AsArray().size() && !checker.failed(); ++i) {
      Display display;
      ReadDisplay(checker, displays->AsArray()[i], Index("displays", i), i, display);
      if (checker.failed()) break;
      // Compares final IDs, so it also catches a written ID that equals one generated from a list
      // position.
      if (m.FindDisplay(display.id)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "display ID 0x%08X is used twice", display.id);
        checker.Fail(Index("displays", i), &displays->AsArray()[i], buf);
        break;
      }
      m.displays.push_back(std::move(display));
    }
  }
  // From here on the display list is complete and is not changed again, which the lookups by ID
  // rely on.
  if (!checker.failed()) ReadAudioRouting(checker, top, m);
  if (!checker.failed()) {
    if (const kit::JsonValue* desktop = top.Get("desktop")) {
      ReadDesktop(checker, *desktop, m);
    } else if (!m.displays.empty()) {
      // Without a "desktop" key the first display is active alone, at its preferred mode with its
      // corner at 0,0. Depth, rotation and scaling keep the defaults of DesktopEntry.
      const Display& first = m.displays.front();
      DesktopEntry entry;
      entry.display_id = first.id;
      entry.width = first.preferred.width;
      entry.height = first.preferred.height;
      entry.refresh_rate = first.preferred.refresh_rate;
      entry.interlaced = first.preferred.interlaced;
      entry.right = entry.width;
      entry.bottom = entry.height;
      m.desktop.type = kConfigSingle;
      m.desktop.entries = {entry};
    }
  }
  if (!checker.failed()) {
    // An absent key derives the list from the displays. An empty array is not the same thing: it
    // is read as a list with no entries.
    if (const kit::JsonValue* list = top.Array("supportedConfigurations", false))
      ReadSupported(checker, *list, m);
    else
      m.supported_configurations = DeriveSupportedConfigurations(m.displays);
  }
  // This section and those below adjust inherited values: a field that is not given keeps what the
  // base profile has.
  if (const kit::JsonValue* v = top.Get("adapter"); v && !checker.failed()) {
    Fields f(checker, *v, "adapter");
    f.ReadInto("vendorId", m.adapter.vendor_id, 0, kU16Max);
    f.ReadInto("deviceId", m.adapter.device_id, 0, kU16Max);
    f.ReadInto("revisionId", m.adapter.revision_id, 0, kU16Max);
    f.Finish();
  }
  if (const kit::JsonValue* v = top.Get("platform"); v && !checker.failed()) {
    Fields f(checker, *v, "platform");
    f.ReadInto("chipsetFamily", m.platform.chipset_family, 0, 58);
    f.ReadInto("platformType", m.platform.platform_type, 0, 4);
    f.ReadInto("processorType", m.platform.processor_type, 0, 23);
    f.Finish();
  }
  if (const kit::JsonValue* v = top.Get("firmware"); v && !checker.failed()) {
    Fields f(checker, *v, "firmware");
    f.ReadInto("majorVersion", m.firmware.major_version, 0, kU32Max);
    f.ReadInto("minorVersion", m.firmware.minor_version, 0, kU32Max);
    f.ReadInto("buildNumber", m.firmware.build_number, 0, kU32Max);
    if (auto gop = f.Bool("gopActive")) m.firmware.gop_active = *gop;
    f.Finish();
  }
  if (const kit::JsonValue* v = top.Get("switchableGraphics"); v && !checker.failed()) {
    Fields f(checker, *v, "switchableGraphics");
    SwitchableGraphicsFacts& s = m.switchable_graphics;
    f.ReadInto("switchInProgress", s.switch_in_progress, 0, kU16Max);
    f.ReadInto("configurationType", s.configuration_type, 1, 4);
    f.ReadInto("discreteVendor", s.discrete_vendor, 1, 2);
    f.ReadInto("muxlessScheme", s.muxless_scheme, 1, 2);
    f.ReadInto("display", s.display, 0, 1);
    f.ReadInto("render", s.render, 0, 1);
    f.Finish();
  }
  if (const kit::JsonValue* v = top.Get("power"); v && !checker.failed()) {
    Fields f(checker, *v, "power");
    // The map entry for a source is created only when its key is present, so a source named by
    // neither profile stays absent.
    for (const auto& [key, source] :
         {std::pair{"dc", kPowerSourceDC}, std::pair{"ac", kPowerSourceAC}}) {
      if (const kit::JsonValue* s = f.Get(key))
        ReadPowerSource(checker, *s, f.PathOf(key), m.power[source]);
    }
    f.Finish();
  }
  if (const kit::JsonValue* v = top.Get("colorDefaults"); v && !checker.failed()) {
    Fields f(checker, *v, "colorDefaults");
    f.ReadInto("brightness", m.color_defaults.brightness, -60, 100);
    f.ReadInto("contrast", m.color_defaults.contrast, 40, 100);
    f.ReadInto("gamma", m.color_defaults.gamma, 40, 500);
    f.Finish();
  }
  if (const kit::JsonValue* v = top.Get("d3dSettings"); v && !checker.failed())
    ReadD3DSettings(checker, *v, m.d3d);
  if (auto collage = top.Bool("collageEnabled")) m.collage_enabled = *collage;
  top.Get("video");  // read and checked by the simulated video settings components
  if (const kit::JsonValue* list = top.Array("driverSettings", false); list && !checker.failed()) {
    for (std::size_t i = 0; i < list->AsArray().size() && !checker.failed(); ++i) {
      Fields f(checker, list->AsArray()[i], Index("driverSettings", i));
      auto selector = f.Require<ULONG>("selector", 0, kU32Max);
      auto name = SettingName(checker, f);
      // The range covers signed and unsigned 32-bit values: -1 is stored as 0xFFFFFFFF. A setting
      // listed twice keeps the last value.
      auto value = f.Integer("value", INT32_MIN, kU32Max, true);
      f.Finish();
      if (selector && name && value)
        m.driver_settings[{*selector, *name}] =
            static_cast<ULONG>(static_cast<std::uint32_t>(*value));
    }
  }
  if (const kit::JsonValue* list = top.Array("dataSettings", false); list && !checker.failed()) {
    for (std::size_t i = 0; i < list->AsArray().size() && !checker.failed(); ++i) {
      Fields f(checker, list->AsArray()[i], Index("dataSettings", i));
      auto selector = f.Require<ULONG>("selector", 0, kU32Max);
      auto name = SettingName(checker, f);
      auto data = f.String("data", true);
      f.Finish();
      // Leaves the loop, not the function, so the error goes through the common check at the end.
      if (!selector || !name || !data) break;
      std::vector<BYTE> bytes;
      std::string problem;
      if (!ParseHex(*data, bytes, problem)) {
        checker.Fail(f.PathOf("data"), f.Get("data"), problem);
        break;
      }
      // Larger data is refused, not cut to fit.
      if (bytes.size() > 2048) {
        checker.Fail(f.PathOf("data"), f.Get("data"), "at most 2048 bytes");
        break;
      }
      // Replaces an inherited setting with the same selector and name as a whole, so shorter data
      // leaves no old bytes behind.
      m.data_settings[{*selector, *name}] = std::move(bytes);
    }
  }
  if (const kit::JsonValue* list = top.Array("faults", false); list && !checker.failed())
    ReadFaults(checker, *list, profile.faults);
  top.Finish();

  // The one place where a failed check becomes the result. The half-filled profile is dropped, so
  // callers get either a complete profile or an error.
  if (checker.failed()) {
    result.error = checker.error();
    return result;
  }
  result.profile = std::move(profile);
  return result;
}

}  // namespace

// Names must match exactly, with capitals. Other text has to be hexadecimal with a 0x prefix, so
// "5" is refused although 0x5 is accepted.
std::optional<HRESULT> HResultFromText(std::string_view text) {
  struct Row {
    const char* name;
    HRESULT value;
  };
  static constexpr Row kNames[] = {
      {"S_OK", S_OK},
      {"S_FALSE", S_FALSE},
      {"E_FAIL", E_FAIL},
      {"E_NOTIMPL", E_NOTIMPL},
      {"E_INVALIDARG", E_INVALIDARG},
      {"E_POINTER", E_POINTER},
      {"E_OUTOFMEMORY", E_OUTOFMEMORY},
      {"E_ACCESSDENIED", E_ACCESSDENIED},
      {"E_UNEXPECTED", E_UNEXPECTED},
      {"E_ABORT", E_ABORT},
      {"E_HANDLE", E_HANDLE},
  };
  for (const auto& row : kNames)
    if (text == row.name) return row.value;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    auto v = Fields::ParseIntegerText(std::string(text));
    // Goes through the unsigned 32-bit type so that codes with the top bit set, such as
    // 0x80004005, become the negative HRESULT with the same bits.
    if (v && *v >= 0 && *v <= kU32Max) return static_cast<HRESULT>(static_cast<std::uint32_t>(*v));
  }
  return std::nullopt;
}

// For text that does not come from a file, so the checker gets an empty directory.
ProfileResult ParseMachineProfile(std::string_view text) {
  return ParseWithBase(text, &DefaultMachineProfile());
}

ProfileResult LoadMachineProfileOrDefault(const std::optional<std::filesystem::path>& path) {
  // A path that was given but cannot be loaded gives its error; it does not fall back to the
  // default.
  if (path) return LoadMachineProfile(*path);
  return ProfileResult{DefaultMachineProfile(), {}};
}

ProfileResult LoadMachineProfile(const std::filesystem::path& path) {
  // Failure to read the file and failure of its contents are both reported with the path in front.
  kit::JsonFileText file = kit::ReadJsonFile(path);
  if (!file.text)
    return {std::nullopt, path.string() + ": cannot read the machine profile: " + file.error};
  // The file's own directory goes to the checker, which is the difference from
  // ParseMachineProfile.
  ProfileResult result = ParseWithBase(*file.text, &DefaultMachineProfile(), path.parent_path());
  if (!result.profile) result.error = path.string() + ": " + result.error;
  return result;
}

const MachineProfile& DefaultMachineProfile() {
  // Parsed once, on first use, and shared from then on; C++ makes this initialization safe between
  // threads. The base must be null here, because asking for the default profile would enter its
  // own initialization again.
  static const MachineProfile profile = [] {
    ProfileResult result = ParseWithBase(DefaultMachineProfileText(), nullptr);
    if (!result.profile) {
      // The built-in text is checked by the tests; reaching this is a build defect.
      std::fprintf(stderr, "built-in machine profile: %s\n", result.error.c_str());
      // The function returns a reference and has no way to report an error, so it ends the
      // program.
      std::abort();
    }
    return std::move(*result.profile);
  }();
  // The reference stays valid until the program ends; callers that want to change the profile work
  // on a copy.
  return profile;
}

}  // namespace ovra::sim
