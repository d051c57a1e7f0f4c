// Reading displays, desktop and modes through statements.
#include "tools/script/desktop_reader.h"

#include <charconv>
#include <cmath>

#include "com/safearray.h"

namespace ovra::script {

// The colour depth is not part of the text. The rate always is, so ParseModeSpec() can read this
// form back.
std::string ModeSpec::Text() const {
  return std::to_string(width) + "x" + std::to_string(height) + (interlaced ? "i" : "") + "@" +
         std::to_string(rate);
}

// Takes WIDTHxHEIGHT, then an optional lower-case i, then an optional @RATE: "1920x1080i@60" gives
// 1920, 1080, interlaced, 60. Without @RATE the rate keeps ModeSpec's default. *mode is written
// only on success, so a caller's value survives bad text.
bool ParseModeSpec(const std::string& text, ModeSpec* mode) {
  const char* p = text.data();
  const char* end = p + text.size();
  // Reads digits at p and moves p past them. from_chars skips no spaces and takes no plus sign,
  // and a number too large for ULONG fails through ec.
  auto number = [&](ULONG* value) {
    auto [next, ec] = std::from_chars(p, end, *value);
    if (ec != std::errc() || next == p) return false;
    p = next;
    return true;
  };
  ModeSpec parsed;
  if (!number(&parsed.width) || p == end || (*p != 'x' && *p != 'X')) return false;
  ++p;
  if (!number(&parsed.height)) return false;
  if (p != end && *p == 'i') {
    parsed.interlaced = true;
    ++p;
  }
  if (p != end) {
    if (*p != '@') return false;
    ++p;
    if (!number(&parsed.rate)) return false;
  }
  // Anything left over, as in "1920x1080@60Hz", rejects the whole text, and so does a zero width
  // or height.
  if (p != end || parsed.width == 0 || parsed.height == 0) return false;
  *mode = parsed;
  return true;
}

// The pointer leads into entries, so it holds only until that vector changes. Null means no entry
// has this ID.
const DesktopEntry* Desktop::Find(ULONG id) const {
  for (const DesktopEntry& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::string Desktop::Kind() const {
  if (collage) return "collage";
  // An empty desktop counts as single too, which also makes front() below valid.
  if (entries.size() <= 1) return "single";
  for (const DesktopEntry& entry : entries) {
    // One differing source is enough: sources 0, 0, 1 give extended, while 0, 0, 0 give clone.
    if (entry.source != entries.front().source) return "extended";
  }
  return "clone";
}

namespace {

// A read value as a whole number, a boolean or text, as the statements' Run*() take it.
bool ToULong(const Value& value, ULONG* number) {
  Variant converted;
  if (SUCCEEDED(VariantChangeType(converted.Get(), value.variant.Get(), 0, VT_UI4))) {
    *number = converted->ulVal;
    return true;
  }
  // A negative number does not fit VT_UI4, so it is converted as signed and its bits are kept:
  // -1920 becomes 4294965376. Current() casts positions back to LONG to recover the sign.
  if (FAILED(VariantChangeType(converted.Get(), value.variant.Get(), 0, VT_I4))) return false;
  *number = static_cast<ULONG>(converted->lVal);
  return true;
}

bool ToBool(const Value& value, bool* flag) {
  Variant converted;
  if (FAILED(VariantChangeType(converted.Get(), value.variant.Get(), 0, VT_BOOL))) return false;
  *flag = converted->boolVal != 0;
  return true;
}

// A value that is not a string, such as an empty variant, gives empty text instead of a formatted
// placeholder.
std::string ToText(const Value& value) {
  return value.variant->vt == VT_BSTR ? FormatValue(value, OutputFormat::kText) : std::string();
}

// The fields of a mode object, in the order they are read.
constexpr std::string_view kModeFields[] = {"ResolutionSourceX", "ResolutionSourceY", "RefreshRate",
                                            "IsInterlaced", "ColorBPP"};

// Reads of every mode field of the object `object` (or of read `from`'s result).
void AddModeReads(const Value* object, std::size_t from, std::vector<MemberRead>* reads) {
  for (std::string_view field : kModeFields) reads->push_back({object, from, std::string(field)});
}

// Takes the five values starting at first, in the order of kModeFields; changing that list means
// changing the offsets here. Conversion stops at the first failure, so *mode may then be partly
// filled and callers drop it.
bool ModeOf(const std::vector<Value>& values, std::size_t first, ModeSpec* mode, EvalError* error) {
  const bool converted =
      ToULong(values[first], &mode->width) && ToULong(values[first + 1], &mode->height) &&
      ToULong(values[first + 2], &mode->rate) && ToBool(values[first + 3], &mode->interlaced) &&
      ToULong(values[first + 4], &mode->bpp);
  if (!converted)
    *error = CommandContext::Plain("a mode field is not a number", DISP_E_TYPEMISMATCH);
  return converted;
}

}  // namespace

// The fields of every display go in one batch: they do not depend on one another.
bool DesktopReader::Connected(std::vector<ConnectedDisplay>* displays, EvalError* error) {
  Value list;
  if (!context_.Run("Display.GetConnectedDisplays()", &list, error)) return false;
  if (!(list.variant->vt & VT_ARRAY) || !list.variant->parray) {
    // The list came back without an array, so the error member is read for the message. If that
    // read fails too, detail stays empty and its error is replaced by the one below.
    Value mask;
    std::string detail;
    if (context_.Run("Display.Error", &mask, error))
      detail = " (Display.Error = " + FormatValue(mask, OutputFormat::kText) + ")";
    *error = CommandContext::Plain(
        "the connected displays could not be read" + detail + context_.ServerProblems(), E_FAIL);
    return false;
  }
  // The reads hold pointers to these elements, so the vector must stay alive and unchanged until
  // ReadMembers() returns.
  const std::vector<Value> elements = CommandContext::Elements(list);
  constexpr std::string_view kFields[] = {"DisplayID", "DisplayType", "Status", "DisplayModel",
                                          "DisplaySerialNumber"};
  std::vector<MemberRead> reads;
  for (const Value& element : elements) {
    for (std::string_view field : kFields) reads.push_back({&element, 0, std::string(field)});
  }
  std::vector<Value> values;
  if (!context_.session().ReadMembers(reads, &values, error)) return false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Values come in the order of the reads, five to a display: those of the third display start
    // at index 10.
    const Value* fields = &values[i * std::size(kFields)];
    ConnectedDisplay display;
    if (!ToULong(fields[0], &display.id)) {
      *error = CommandContext::Plain("a display ID is not a number", DISP_E_TYPEMISMATCH);
      return false;
    }
    display.type = FormatValue(fields[1], OutputFormat::kText);
    display.status = FormatValue(fields[2], OutputFormat::kText);
    display.model = ToText(fields[3]);
    display.serial = ToText(fields[4]);
    // Displays are appended as they are converted, so a false return can leave earlier ones in the
    // vector.
    displays->push_back(std::move(display));
  }
  return true;
}

bool DesktopReader::Current(Desktop* desktop, EvalError* error) {
  // The order matters: the first statement sets the variable the later ones name, and Error is
  // read after Get() to learn how that call went.
  if (!context_.Run("configuration = Display.Configuration", error) ||
      !context_.Run("configuration.Get()", error)) {
    return false;
  }
  ULONG mask = 0;
  if (!context_.RunULong("configuration.Error", &mask, error)) return false;
  // Only this bit stops the read: a mask of 4 goes on, a mask of 6 fails.
  if (mask & 2) {
    *error = CommandContext::Plain(
        "the desktop configuration could not be read (Display.Configuration.Error = " +
            std::to_string(mask) + " DISPLAY_CONFIG_GET_FAILED)" + context_.ServerProblems(),
        E_FAIL);
    return false;
  }
  // Once the mask allows: the configuration's fields in one batch, then every
  // entry's fields and its mode's in another.
  Value configuration;
  if (!context_.Run("configuration", &configuration, error)) return false;
  const MemberRead fields[] = {{&configuration, 0, "Displays"},
                               {&configuration, 0, "PrimaryDisplayID"},
                               {&configuration, 0, "IsCollage"}};
  std::vector<Value> values;
  if (!context_.session().ReadMembers(fields, &values, error)) return false;
  if (!ToULong(values[1], &desktop->primary) || !ToBool(values[2], &desktop->collage)) {
    *error = CommandContext::Plain("the desktop configuration's fields are not numbers",
                                   DISP_E_TYPEMISMATCH);
    return false;
  }
  const std::vector<Value> elements = CommandContext::Elements(values[0]);
  constexpr std::string_view kEntryFields[] = {"DisplayID", "SourceID", "PositionX",
                                               "PositionY", "Rotation", "Mode"};
  // 6 entry fields and 5 mode fields make 11 values an entry, so the second entry starts at index
  // 11.
  constexpr std::size_t kPerEntry = std::size(kEntryFields) + std::size(kModeFields);
  std::vector<MemberRead> reads;
  for (const Value& element : elements) {
    for (std::string_view field : kEntryFields) reads.push_back({&element, 0, std::string(field)});
    // The read just added is Mode, and the mode fields are taken from its result by index: 5 for
    // the first entry, 16 for the second. Mode must therefore stay last in kEntryFields.
    AddModeReads(nullptr, reads.size() - 1, &reads);
  }
  // values is reused for the second batch. The reads point into elements, a separate vector, and
  // the loop below relies on values holding this batch alone.
  if (!context_.session().ReadMembers(reads, &values, error)) return false;
  for (std::size_t first = 0; first < values.size(); first += kPerEntry) {
    DesktopEntry entry;
    ULONG x = 0;
    ULONG y = 0;
    if (!ToULong(values[first], &entry.id) || !ToULong(values[first + 1], &entry.source) ||
        !ToULong(values[first + 2], &x) || !ToULong(values[first + 3], &y)) {
      *error =
          CommandContext::Plain("a desktop entry's fields are not numbers", DISP_E_TYPEMISMATCH);
      return false;
    }
    // Skips the six entry fields, the Mode object itself among them, to reach the first mode
    // field.
    if (!ModeOf(values, first + std::size(kEntryFields), &entry.mode, error)) return false;
    // Displays left of or above the origin have negative positions; the cast turns 4294965376 back
    // into -1920.
    entry.x = static_cast<LONG>(x);
    entry.y = static_cast<LONG>(y);
    entry.rotation = FormatValue(values[first + 4], OutputFormat::kText);
    desktop->entries.push_back(std::move(entry));
  }
  return true;
}

bool DesktopReader::Modes(ULONG id, std::vector<ModeSpec>* modes, EvalError* error) {
  Value list;
  if (!context_.Run("Display.ModeList.GetSupportedModesFor(" + std::to_string(id) + ")", &list,
                    error))
    return false;
  if (!(list.variant->vt & VT_ARRAY) || !list.variant->parray) {
    Value mask;
    std::string detail;
    if (context_.Run("Display.ModeList.Error", &mask, error)) {
      detail = " (Display.ModeList.Error = " + FormatValue(mask, OutputFormat::kText) + ")";
    }
    *error = CommandContext::Plain(
        "the modes of " + HexId(id) + " could not be read" + detail + context_.ServerProblems(),
        E_FAIL);
    return false;
  }
  // Every field of every mode in one batch: each entry's BasicModeDetails, then its fields.
  const std::vector<Value> elements = CommandContext::Elements(list);
  std::vector<MemberRead> reads;
  for (const Value& element : elements) {
    // The index of the BasicModeDetails read about to be added, which the mode field reads after
    // it refer to.
    const std::size_t details = reads.size();
    reads.push_back({&element, 0, "BasicModeDetails"});
    AddModeReads(nullptr, details, &reads);
  }
  std::vector<Value> values;
  if (!context_.session().ReadMembers(reads, &values, error)) return false;
  // Each mode takes six values, the first being the BasicModeDetails object, so the fields start
  // at 1, 7, 13 and so on.
  for (std::size_t first = 1; first < values.size(); first += std::size(kModeFields) + 1) {
    ModeSpec mode;
    if (!ModeOf(values, first, &mode, error)) return false;
    modes->push_back(mode);
  }
  return true;
}

bool DesktopReader::CustomModes(ULONG id, std::vector<ModeSpec>* modes, EvalError* error) {
  Value list;
  if (!context_.Run("Display.ModeList.GetCustomModes(" + std::to_string(id) + ", ALL_MODES)", &list,
                    error)) {
    return false;
  }
  const std::vector<Value> elements = CommandContext::Elements(list);
  std::vector<MemberRead> reads;
  // The fields are read straight from each element with no object in between, so the values run
  // five to a mode, starting at 0.
  for (const Value& element : elements) AddModeReads(&element, 0, &reads);
  std::vector<Value> values;
  if (!context_.session().ReadMembers(reads, &values, error)) return false;
  for (std::size_t first = 0; first < values.size(); first += std::size(kModeFields)) {
    ModeSpec mode;
    if (!ModeOf(values, first, &mode, error)) return false;
    modes->push_back(mode);
  }
  return true;
}

// No preferred mode is an ordinary answer here: a failed statement, a short EDID or a missing
// timing all give nullopt, and the error text is dropped.
std::optional<ModeSpec> DesktopReader::Preferred(ULONG id) {
  Value edid;
  EvalError error;
  if (!context_.Run("Display.GetEDID(" + std::to_string(id) + ", 0)", &edid, &error))
    return std::nullopt;
  const VARIANT& v = *edid.variant.Get();
  // The EDID base block is 128 bytes; a longer array is accepted and the rest ignored.
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray || SafeArrayElementCount(v.parray) < 128)
    return std::nullopt;
  BYTE bytes[128];
  for (LONG i = 0; i < 128; ++i) SafeArrayGetElement(v.parray, &i, &bytes[i]);
  // The first detailed timing descriptor is the preferred timing.
  const BYTE* d = bytes + 54;
  // The pixel clock is stored low byte first in units of 10 kHz: bytes 02 3A give 0x3A02 = 14850,
  // or 148.5 MHz.
  const unsigned clock_10khz = d[0] | (d[1] << 8);
  // A zero clock marks a descriptor that holds something other than a timing.
  if (clock_10khz == 0) return std::nullopt;
  // Each size has 12 bits: the low eight in a byte of their own, the high four in a shared byte
  // whose upper half belongs to the active size and lower half to the blanking. With d[2] = 0x80
  // and d[4] = 0x71, the active width is 0x780 = 1920.
  const unsigned h_active = d[2] | ((d[4] & 0xF0) << 4);
  const unsigned h_blank = d[3] | ((d[4] & 0x0F) << 8);
  const unsigned v_active = d[5] | ((d[7] & 0xF0) << 4);
  const unsigned v_blank = d[6] | ((d[7] & 0x0F) << 8);
  const unsigned total = (h_active + h_blank) * (v_active + v_blank);
  // Guards the division below when all sizes are zero.
  if (total == 0) return std::nullopt;
  ModeSpec mode;
  mode.interlaced = (d[17] & 0x80) != 0;
  // An interlaced timing describes one field; its rate is the field rate.
  mode.width = h_active;
  // Two fields make a frame, so 540 active lines in an interlaced timing are reported as 1080.
  mode.height = mode.interlaced ? v_active * 2 : v_active;
  // 148.5 MHz over 2200 x 1125 pixels gives 60. Dividing as double and rounding turns 59.94 into
  // 60, where integer division would give 59. The colour depth keeps its default.
  mode.rate = static_cast<ULONG>(std::lround(clock_10khz * 10000.0 / total));
  return mode;
}

}  // namespace ovra::script
