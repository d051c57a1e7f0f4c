// The simulated driver's operations for gamma ramps, color settings, gamut and
// YCbCr. Each display keeps its own color state (saved across restarts with
// the driver's state); a refused write changes nothing.
#include <cmath>
#include <cstdio>
#include <limits>

#include "components/driver/operation_table.h"
#include "components/driver/saved_state.h"
#include "driver_abi/color_control.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/gamut.h"
#include "driver_abi/operations.h"
#include "driver_abi/output_format.h"

namespace ovra::sim {
namespace {

// The value "NumGammaBits" must have for 1024-point tables to be read or written; any other value
// counts as the 10-bit pipeline being off.
constexpr LONG kAbsoluteGammaBits = 10;

// Commits a changed color state: saved with the driver's state, or undone and
// refused when it cannot be saved.
HRESULT Commit(OperationContext& context, Display& display, const ColorState& before,
               DriverHeader& header) {
  // The callers have already changed the display's state when they get here. Since `before` is a
  // full copy taken ahead of the first assignment, putting it back undoes a change of several
  // fields at once, for example a matrix together with its target.
  if (context.PersistSettings()) return S_OK;
  display.color.state = before;
  return Refuse(header, kDriverErrorStorageFailed);
}

// The keys for records that are told apart by their display alone; color settings need the request
// kind as well and use ColorSettingsKeys.
template <class R>
kit::CallKeys DisplayKeys(const R& record) {
  return {.display_id = record.display_id.Get()};
}

// ---- Operations 122 and 163: gamma tables -------------------------------------

bool AbsoluteGammaEnabled(const Machine& machine) {
  // A setting that was never stored is not in the map, which gives the same answer as a stored
  // value other than 10.
  const auto it = machine.driver_settings.find({kSettingSelectorGeneral, u"NumGammaBits"});
  return it != machine.driver_settings.end() && it->second == kAbsoluteGammaBits;
}

// A record's channel or a saved table's.
template <class Channel>
bool Monotonic(const Channel& channel, std::size_t points) {
  // Equal neighbors pass, so a flat stretch or a wholly constant channel is accepted; only a fall
  // such as 500, 499 is refused. The caller must pass no more points than the channel holds.
  for (std::size_t i = 1; i < points; ++i)
    if (channel[i] < channel[i - 1]) return false;
  return true;
}

// Why a table cannot be run (a driver error code), or kDriverErrorNone. 1024
// points need the 10-bit gamma pipeline ("NumGammaBits" 10).
ULONG GammaTableProblem(const Machine& machine, const GammaRampRecord& record) {
  // The type is settled before the channels are looked at because it decides how many entries
  // belong to the table. An absolute table without the 10-bit setting is therefore reported as not
  // supported even when its points also fall.
  std::size_t points = 0;
  if (record.table_type == kGammaTableRelative) {
    points = kRelativeGammaPoints;
  } else if (record.table_type == kGammaTableAbsolute) {
    if (!AbsoluteGammaEnabled(machine)) return kDriverErrorNotSupported;
    points = kAbsoluteGammaPoints;
  } else {
    return kDriverErrorInvalidParameter;
  }
  if (!Monotonic(record.red, points) || !Monotonic(record.green, points) ||
      !Monotonic(record.blue, points))
    return kDriverErrorInvalidParameter;
  return kDriverErrorNone;
}

// Any type other than absolute counts as relative here, so the type has to be checked before this
// is called, as GammaTableProblem and LoadGamma do.
std::size_t PointsOf(ULONG type) {
  return type == kGammaTableAbsolute ? kAbsoluteGammaPoints : kRelativeGammaPoints;
}

// Answers in the table type asked for at +28: the table the display runs,
// converted when it has the other type. Relative point j and absolute point
// 4j stand for the same input level; the absolute points between are
// interpolated, and the last three continue the final slope.
HRESULT ReadGammaRamp(OperationContext& context, GammaRampRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ULONG wanted = record.table_type;
  if (wanted != kGammaTableRelative && wanted != kGammaTableAbsolute)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // The setting matters for the type asked for, not for the type the display runs: a display
  // holding an absolute table can still be read as relative after the setting is gone.
  if (wanted == kGammaTableAbsolute && !AbsoluteGammaEnabled(context.machine()))
    return Refuse(record.header, kDriverErrorNotSupported);
  const GammaTable& table = display->color.state.gamma;
  // With 1024 absolute points and four of them to one relative point, the step is 4.
  constexpr std::size_t kStep = kAbsoluteGammaPoints / kRelativeGammaPoints;
  const auto convert = [&](const std::array<std::uint16_t, kGammaTableEntries>& from,
                           GammaChannel& to) {
    // Clears the whole channel first, so that the caller's old values do not remain behind a table
    // shorter than the record's capacity.
    for (std::size_t i = 0; i < kGammaRampCapacity; ++i) to[i] = 0;
    if (wanted == table.type) {
      for (std::size_t i = 0; i < PointsOf(wanted); ++i) to[i] = from[i];
    } else if (wanted == kGammaTableRelative) {
      // Takes absolute points 0, 4, 8 and so on. The three between are dropped, so reading an
      // absolute table as relative loses detail while the stored table stays as it was.
      for (std::size_t j = 0; j < kRelativeGammaPoints; ++j) to[j] = from[j * kStep];
    } else {
      for (std::size_t j = 0; j < kRelativeGammaPoints; ++j) {
        // Each relative point opens a stretch of four absolute ones that runs towards the next
        // point. The last point has no successor, so one is made by repeating the step before it:
        // 65000 then 65280 gives 65560.
        const long low = from[j];
        const long high =
            j + 1 < kRelativeGammaPoints ? from[j + 1] : low + (low - (j > 0 ? from[j - 1] : low));
        for (std::size_t r = 0; r < kStep; ++r) {
          // Multiplies before dividing so that small steps survive integer division: from 100 to
          // 110 the four points are 100, 102, 105 and 107. The signed type lets the result leave
          // the 16-bit range before it is clamped.
          const long value = low + (high - low) * static_cast<long>(r) / static_cast<long>(kStep);
          // The continued slope can pass the top of the range. With 64000 and 65535 as the last
          // two points the target is 67070, and without the clamp the narrowing cast would wrap
          // the brightest entries round to dark ones.
          to[j * kStep + r] = static_cast<std::uint16_t>(value < 0       ? 0
                                                         : value > 65535 ? 65535
                                                                         : value);
        }
      }
    }
  };
  record.table_type = wanted;
  convert(table.red, record.red);
  convert(table.green, record.green);
  convert(table.blue, record.blue);
  return S_OK;
}

HRESULT WriteGammaRamp(OperationContext& context, GammaRampRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  // The error codes double as the condition, which relies on kDriverErrorNone being zero. Nothing
  // has been changed at this point, so a refusal needs no undo.
  if (ULONG problem = GammaTableProblem(context.machine(), record))
    return Refuse(record.header, problem);
  const ColorState before = display->color.state;
  GammaTable table;
  table.type = record.table_type;
  // Entries past the table's points are not part of it.
  for (std::size_t i = 0; i < PointsOf(table.type); ++i) {
    table.red[i] = record.red[i];
    table.green[i] = record.green[i];
    table.blue[i] = record.blue[i];
  }
  // The new table replaces the old one in a single assignment, so no mix of two types or lengths
  // can be left in the state.
  display->color.state.gamma = table;
  return Commit(context, *display, before, record.header);
}

// The check before a write: refuses what a write would refuse, and clears the
// entries past the table's points, which the write ignores.
HRESULT CheckGammaRamp(OperationContext& context, GammaRampRecord& record) {
  // Needs the display only to exist; its state is neither read nor changed. The table rules are
  // shared with WriteGammaRamp through GammaTableProblem, so a new rule belongs there to keep the
  // check and the write in agreement.
  if (!context.machine().FindDisplay(record.display_id))
    return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (ULONG problem = GammaTableProblem(context.machine(), record))
    return Refuse(record.header, problem);
  for (std::size_t i = PointsOf(record.table_type); i < kGammaRampCapacity; ++i) {
    record.red[i] = 0;
    record.green[i] = 0;
    record.blue[i] = 0;
  }
  return S_OK;
}

// ---- Operation 102: hue, saturation and the custom matrix ---------------------

// The hue a record carries: above 255 encoded as 0xFF00 | low byte.
double DecodeRecordHue(float value) {
  // Written as a negation so that NaN is refused too. The upper bound keeps the cast below within
  // range, and -1 is the mark for an invalid hue that callers test with `hue < 0`.
  if (!(value >= 0) || value > 65535) return -1;
  const auto stored = static_cast<std::uint32_t>(value);
  // A hue of 300 arrives as 0xFF2C, or 65324: the low byte 44 plus 256 gives 300. Values without
  // 0xFF in the second byte pass through with their fraction, and it is left to the callers to
  // refuse results above 360, such as 511 from 0xFFFF.
  if (((stored >> 8) & 0xFF) == 0xFF) return static_cast<double>((stored & 0xFF) + 256);
  return value;
}

// Infinity and NaN must not reach the state: the reader of the saved state refuses them, so a
// matrix holding one could not be loaded again.
bool AllFinite(const ColorMatrix& matrix) {
  for (const auto& value : matrix)
    if (!std::isfinite(value.Get())) return false;
  return true;
}

void CopyMatrix(const ColorMatrix& from, std::array<float, 9>& to) {
  for (std::size_t i = 0; i < 9; ++i) to[i] = from[i];
}
void CopyMatrix(const std::array<float, 9>& from, ColorMatrix& to) {
  for (std::size_t i = 0; i < 9; ++i) to[i] = from[i];
}

HRESULT ReadColorSettings(OperationContext& context, ColorControlRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ColorCapabilities& caps = display->color.capabilities;
  const ColorState& state = display->color.state;
  // The request kind selects which part of the record is answered; the fields of the other kind
  // are left as the caller sent them.
  if (record.request_kind == kColorRequestCustomMatrix) {
    if (!caps.custom_matrix) return Refuse(record.header, kDriverErrorNotSupported);
    record.matrix_enable = state.matrix_enable;
    record.matrix_target = state.matrix_target;
    CopyMatrix(state.matrix601, record.matrix601);
    CopyMatrix(state.matrix709, record.matrix709);
    return S_OK;
  }
  if (record.request_kind != kColorRequestHueSaturation)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // Unlike the matrix request, a display without hue and saturation is not refused here. The
  // caller learns of it from this flag and still gets the stored values.
  record.hue_saturation_supported = caps.hue_saturation ? 1 : 0;
  record.color_space = caps.color_space;
  record.hue = state.hue;
  record.saturation = state.saturation;
  return S_OK;
}

HRESULT WriteColorSettings(OperationContext& context, ColorControlRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ColorCapabilities& caps = display->color.capabilities;
  // `before` is a copy while `state` refers to the live state. Every refusal below comes ahead of
  // the first assignment through `state`, so only a failed save has something to undo.
  const ColorState before = display->color.state;
  ColorState& state = display->color.state;
  if (record.request_kind == kColorRequestCustomMatrix) {
    if (!caps.custom_matrix) return Refuse(record.header, kDriverErrorNotSupported);
    const ULONG target = record.matrix_target;
    if (target != kMatrixTargetOverlay && target != kMatrixTargetDisplay)
      return Refuse(record.header, kDriverErrorInvalidParameter);
    if (!AllFinite(record.matrix601) || !AllFinite(record.matrix709))
      return Refuse(record.header, kDriverErrorInvalidParameter);
    // The enable value is stored without a range check, and the load accepts the full 32-bit range
    // for it to match.
    state.matrix_enable = record.matrix_enable;
    state.matrix_target = target;
    CopyMatrix(record.matrix601, state.matrix601);
    CopyMatrix(record.matrix709, state.matrix709);
    return Commit(context, *display, before, record.header);
  }
  if (record.request_kind != kColorRequestHueSaturation)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  if (!caps.hue_saturation) return Refuse(record.header, kDriverErrorNotSupported);
  const double hue = DecodeRecordHue(record.hue);
  const float saturation = record.saturation;
  // The saturation test is negated so that NaN, which fails both comparisons, is refused. The hue
  // is compared in decoded form, so 0xFF68 counts as 360 and passes while 0xFF69 counts as 361 and
  // does not.
  if (hue < 0 || hue > 360 || !(saturation >= -100 && saturation <= 100))
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // Keeps the hue in the record's encoding, not the decoded degrees. A later read then returns
  // exactly what was written, and the load has to decode it again before checking its range.
  state.hue = record.hue;
  state.saturation = saturation;
  return Commit(context, *display, before, record.header);
}

// The same display can be asked for its hue and for its matrix through one operation, so the
// request kind is part of the keys.
kit::CallKeys ColorSettingsKeys(const ColorControlRecord& record) {
  return {.display_id = record.display_id.Get(), .request_kind = record.request_kind.Get()};
}

// ---- Operation 103: wide gamut ------------------------------------------------

HRESULT ReadWideGamut(OperationContext& context, WideGamutRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ColorState& state = display->color.state;
  record.supported = display->color.capabilities.wide_gamut ? 1 : 0;
  record.level = state.wide_gamut_level;
  // Derived from the level and not stored separately. A write ignores this field in the record and
  // looks at the level alone.
  record.expansion_on = state.wide_gamut_level != kWideGamutLevelOff ? 1 : 0;
  record.use_custom_matrix = state.wide_gamut_custom_matrix ? 1 : 0;
  for (std::size_t i = 0; i < 9; ++i) record.custom_matrix[i] = state.wide_gamut_matrix[i];
  return S_OK;
}

HRESULT WriteWideGamut(OperationContext& context, WideGamutRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (!display->color.capabilities.wide_gamut)
    return Refuse(record.header, kDriverErrorNotSupported);
  const ULONG level = record.level;
  // These limits must stay in step with the range 1 to 5 that LoadDisplayColor accepts, or a level
  // that was written could be refused at the next start.
  if (level < kWideGamutLevelMin || level > kWideGamutLevelMax || record.use_custom_matrix > 1)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  // The matrix is checked and stored even when use_custom_matrix is 0, so its coefficients must be
  // finite in either case.
  for (const auto& value : record.custom_matrix)
    if (!std::isfinite(value.Get())) return Refuse(record.header, kDriverErrorInvalidParameter);
  const ColorState before = display->color.state;
  ColorState& state = display->color.state;
  state.wide_gamut_level = level;
  state.wide_gamut_custom_matrix = record.use_custom_matrix == 1;
  for (std::size_t i = 0; i < 9; ++i) state.wide_gamut_matrix[i] = record.custom_matrix[i];
  return Commit(context, *display, before, record.header);
}

// ---- Operation 140: narrow gamut ----------------------------------------------

HRESULT ReadNarrowGamut(OperationContext& context, NarrowGamutRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  record.supported = display->color.capabilities.narrow_gamut ? 1 : 0;
  record.enable = display->color.state.narrow_gamut_enable;
  return S_OK;
}

HRESULT WriteNarrowGamut(OperationContext& context, NarrowGamutRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  if (!display->color.capabilities.narrow_gamut)
    return Refuse(record.header, kDriverErrorNotSupported);
  const LONG enable = record.enable;
  // The value is signed and has three legal settings, -1, 0 and 1, so it cannot be reduced to a
  // flag.
  if (enable != 0 && enable != -1 && enable != 1)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  const ColorState before = display->color.state;
  display->color.state.narrow_gamut_enable = enable;
  return Commit(context, *display, before, record.header);
}

// ---- Operation 100: YCbCr and xvYCC output of HDMI displays -------------------

HRESULT ReadOutputFormat(OperationContext& context, OutputFormatRecord& record) {
  const Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ColorState& state = display->color.state;
  record.supported_format = display->color.capabilities.output_format;
  record.enable = state.output_format_enabled ? 1 : 0;
  record.gbd.header = state.gbd_header;
  // The length tells the caller how many bytes of the fixed-size data field are meaningful; it is
  // 0 when nothing was stored.
  record.gbd.length = static_cast<ULONG>(state.gbd_data.size());
  record.gbd.data.Assign(state.gbd_data);
  return S_OK;
}

HRESULT WriteOutputFormat(OperationContext& context, OutputFormatRecord& record) {
  Display* display = context.machine().FindDisplay(record.display_id);
  if (!display) return Refuse(record.header, kDriverErrorInvalidDisplay);
  const ULONG format = display->color.capabilities.output_format;
  if (format == kOutputFormatNone) return Refuse(record.header, kDriverErrorNotSupported);
  // The length is checked for every format, even one whose data is ignored below. This also keeps
  // the stored data within the size the load accepts.
  if (record.enable > 1 || record.gbd.length > kGbdDataCapacity)
    return Refuse(record.header, kDriverErrorInvalidParameter);
  const ColorState before = display->color.state;
  ColorState& state = display->color.state;
  state.output_format_enabled = record.enable == 1;
  // For other formats only the enable flag changes, and data stored earlier stays in place.
  if (format == kOutputFormatXvYCC) {
    state.gbd_header = record.gbd.header;
    // Takes just the stated number of bytes. The capacity check above has to come first, since
    // first() must not be asked for more than the field holds. A length of 0 stores an empty list.
    const auto data = record.gbd.data.Span().first(record.gbd.length);
    state.gbd_data.assign(data.begin(), data.end());
  }
  return Commit(context, *display, before, record.header);
}

// Ties each operation to its record type, its read and write handlers and its keys. The gamma
// check sits in the read position with no write handler, as it leaves the display's state alone.
const OperationRow kOperations[] = {
    Row<OutputFormatRecord, ReadOutputFormat, WriteOutputFormat, DisplayKeys<OutputFormatRecord>>(
        kYCbCrOperation),
    Row<ColorControlRecord, ReadColorSettings, WriteColorSettings, ColorSettingsKeys>(
        kColorSettingsOperation),
    Row<WideGamutRecord, ReadWideGamut, WriteWideGamut, DisplayKeys<WideGamutRecord>>(
        kWideGamutOperation),
    Row<GammaRampRecord, ReadGammaRamp, WriteGammaRamp, DisplayKeys<GammaRampRecord>>(
        kGammaRampOperation),
    Row<NarrowGamutRecord, ReadNarrowGamut, WriteNarrowGamut, DisplayKeys<NarrowGamutRecord>>(
        kNarrowGamutOperation),
    Row<GammaRampRecord, CheckGammaRamp, nullptr, DisplayKeys<GammaRampRecord>>(
        kGammaRampExtendedOperation),
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it for as long as the
// program runs.
std::span<const OperationRow> ColorOperations() { return kOperations; }

// ---- Saved state: "color" -------------------------------------------------------
//
// {"displays": [{"id": "0x00030200", "gamma": {"type": 0, "red": [...], ...},
//                "hue": 0, "saturation": 0, ...}]}; a gamma channel holds the
// table's points only.

namespace {

// Ten characters and the terminator fit the buffer for a 32-bit id. LoadColorState parses this
// form, so prefix and base must change in both places.
std::string HexId(ULONG id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

// The count is passed separately because a gamma channel's array can be longer than the part in
// use.
template <class Values>
kit::JsonValue NumberArray(const Values& values, std::size_t count) {
  kit::JsonValue array = kit::JsonValue::MakeArray();
  for (std::size_t i = 0; i < count; ++i)
    array.AsArray().push_back(kit::JsonValue::Number(values[i]));
  return array;
}

// The load requires every key written here, with the same spelling. Adding or renaming one makes
// state saved earlier fail to load unless LoadDisplayColor is taught to accept its absence.
// Capabilities are not saved, as they do not belong to the color state.
kit::JsonValue SaveDisplayColor(const Display& display) {
  const ColorState& state = display.color.state;
  const std::size_t points = PointsOf(state.gamma.type);
  kit::JsonValue gamma = kit::JsonValue::MakeObject();
  gamma.Add("type", kit::JsonValue::Integer(state.gamma.type));
  gamma.Add("red", NumberArray(state.gamma.red, points));
  gamma.Add("green", NumberArray(state.gamma.green, points));
  gamma.Add("blue", NumberArray(state.gamma.blue, points));
  kit::JsonValue saved = kit::JsonValue::MakeObject();
  saved.Add("id", kit::JsonValue::String(HexId(display.id)));
  saved.Add("gamma", std::move(gamma));
  saved.Add("hue", kit::JsonValue::Number(state.hue));
  saved.Add("saturation", kit::JsonValue::Number(state.saturation));
  saved.Add("matrixEnable", kit::JsonValue::Integer(state.matrix_enable));
  saved.Add("matrixTarget", kit::JsonValue::Integer(state.matrix_target));
  saved.Add("matrix601", NumberArray(state.matrix601, 9));
  saved.Add("matrix709", NumberArray(state.matrix709, 9));
  saved.Add("wideGamutLevel", kit::JsonValue::Integer(state.wide_gamut_level));
  saved.Add("wideGamutCustomMatrix", kit::JsonValue::Bool(state.wide_gamut_custom_matrix));
  saved.Add("wideGamutMatrix", NumberArray(state.wide_gamut_matrix, 9));
  saved.Add("narrowGamutEnable", kit::JsonValue::Integer(state.narrow_gamut_enable));
  saved.Add("outputFormatEnabled", kit::JsonValue::Bool(state.output_format_enabled));
  saved.Add("gbdHeader", kit::JsonValue::Integer(state.gbd_header));
  saved.Add("gbd", NumberArray(state.gbd_data, state.gbd_data.size()));
  return saved;
}

// Reads one saved display into `state`; false with `problem` set when damaged.
class SavedReader {
 public:
  // Keeps references only, so the object and the message string must outlive the reader.
  SavedReader(const kit::JsonValue& object, std::string& problem)
      : object_(object), problem_(problem) {}

  // A missing key, a value of another type and a number out of range all fail alike. `out` is
  // written only on success, and being 64 bits wide it lets the range be checked before the caller
  // narrows the value.
  bool Integer(const char* key, std::int64_t min, std::int64_t max, std::int64_t& out) {
    const kit::JsonValue* v = object_.Find(key);
    const auto value = v && v->IsNumber() ? v->AsInteger() : std::nullopt;
    if (!value || *value < min || *value > max) return Fail(key);
    out = *value;
    return true;
  }
  bool Float(const char* key, float& out) {
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsNumber() || !std::isfinite(v->AsDouble())) return Fail(key);
    out = static_cast<float>(v->AsDouble());
    return true;
  }
  bool Bool(const char* key, bool& out) {
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsBool()) return Fail(key);
    out = v->AsBool();
    return true;
  }
  // Exactly `count` numbers (any count up to `count` when `exact` is false).
  template <class T>
  bool Numbers(const char* key, std::size_t count, double min, double max, std::vector<T>& out,
               bool exact = true) {
    // On failure `out` may already hold the items before the bad one, so callers must not use it
    // then.
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsArray()) return Fail(key);
    const auto& items = v->AsArray();
    if (exact ? items.size() != count : items.size() > count) return Fail(key);
    out.clear();
    for (const auto& item : items) {
      // The range check comes before the cast, so callers choose min and max to fit T: 0 to 65535
      // for gamma points, 0 to 255 for bytes. The negated form also refuses NaN.
      if (!item.IsNumber() || !(item.AsDouble() >= min && item.AsDouble() <= max)) return Fail(key);
      out.push_back(static_cast<T>(item.AsDouble()));
    }
    return true;
  }
  // Returns false so that a failed check can report and leave in one statement.
  bool Fail(const char* key) {
    problem_ = std::string("\"") + key + "\" is missing or out of range";
    return false;
  }

 private:
  const kit::JsonValue& object_;
  std::string& problem_;
};

bool LoadGamma(const kit::JsonValue* saved, GammaTable& table, std::string& problem) {
  if (!saved || !saved->IsObject()) {
    problem = "\"gamma\" is missing";
    return false;
  }
  SavedReader read(*saved, problem);
  std::int64_t type = 0;
  if (!read.Integer("type", 0, 1, type)) return false;
  // Starts from an empty table, so that no points of the display's current table remain in the one
  // being loaded.
  table = GammaTable{};
  table.type = static_cast<ULONG>(type);
  const std::size_t points = PointsOf(table.type);
  // The pairs point into `table`, so each channel is filled in place under its own key. The exact
  // count means a relative table saved with 1024 points is refused, and so is an absolute one with
  // 256.
  for (auto [key, channel] : {std::pair{"red", &table.red}, std::pair{"green", &table.green},
                              std::pair{"blue", &table.blue}}) {
    std::vector<std::uint16_t> values;
    if (!read.Numbers(key, points, 0, 65535, values)) return false;
    std::copy(values.begin(), values.end(), channel->begin());
    // As a write would refuse it.
    if (!Monotonic(*channel, points)) {
      problem = std::string("\"") + key + "\" falls";
      return false;
    }
  }
  return true;
}

bool LoadDisplayColor(const kit::JsonValue& saved, ColorState& state, std::string& problem) {
  SavedReader read(saved, problem);
  // The integers and arrays go into locals first: their types are wider than or different from the
  // state's fields, and they are moved over only once all of them have passed.
  std::int64_t enable = 0, target = 0, level = 0, narrow = 0, gbd_header = 0;
  std::vector<float> m601, m709, wide;
  std::vector<BYTE> gbd;
  // What the writes accept: any finite float in a matrix, hue and saturation in range.
  constexpr double kFloat = std::numeric_limits<float>::max();
  // The chain stops at the first failure, so `problem` names the first bad key. Some fields are
  // read straight into `state`, which can therefore be half filled when this returns false; the
  // caller passes a copy and throws it away.
  const bool ok = LoadGamma(saved.Find("gamma"), state.gamma, problem) &&
                  read.Float("hue", state.hue) && read.Float("saturation", state.saturation) &&
                  read.Integer("matrixEnable", INT32_MIN, INT32_MAX, enable) &&
                  read.Integer("matrixTarget", 1, 2, target) &&
                  read.Numbers("matrix601", 9, -kFloat, kFloat, m601) &&
                  read.Numbers("matrix709", 9, -kFloat, kFloat, m709) &&
                  read.Integer("wideGamutLevel", 1, 5, level) &&
                  read.Bool("wideGamutCustomMatrix", state.wide_gamut_custom_matrix) &&
                  read.Numbers("wideGamutMatrix", 9, -kFloat, kFloat, wide) &&
                  read.Integer("narrowGamutEnable", -1, 1, narrow) &&
                  read.Bool("outputFormatEnabled", state.output_format_enabled) &&
                  read.Integer("gbdHeader", 0, UINT32_MAX, gbd_header) &&
                  read.Numbers("gbd", kGbdDataCapacity, 0, 255, gbd, false);
  if (!ok) return false;
  // The saved hue is still in the record's encoding, so 65384 is valid here and means 360.
  // Comparing the raw number with 360 would refuse it.
  const double hue = DecodeRecordHue(state.hue);
  if (hue < 0 || hue > 360 || !(state.saturation >= -100 && state.saturation <= 100)) {
    problem = "hue or saturation out of range";
    return false;
  }
  // The narrowing casts lose nothing, because the ranges given above lie within the target types.
  state.matrix_enable = static_cast<LONG>(enable);
  state.matrix_target = static_cast<ULONG>(target);
  std::copy(m601.begin(), m601.end(), state.matrix601.begin());
  std::copy(m709.begin(), m709.end(), state.matrix709.begin());
  state.wide_gamut_level = static_cast<ULONG>(level);
  std::copy(wide.begin(), wide.end(), state.wide_gamut_matrix.begin());
  state.narrow_gamut_enable = static_cast<LONG>(narrow);
  state.gbd_header = static_cast<ULONG>(gbd_header);
  state.gbd_data = std::move(gbd);
  return true;
}

}  // namespace

// A machine without displays gives an empty array, which LoadColorState accepts.
kit::JsonValue SaveColorState(const Machine& machine) {
  kit::JsonValue displays = kit::JsonValue::MakeArray();
  for (const Display& display : machine.displays)
    displays.AsArray().push_back(SaveDisplayColor(display));
  kit::JsonValue section = kit::JsonValue::MakeObject();
  section.Add("displays", std::move(displays));
  return section;
}

// Displays that the saved state does not mention keep their current color state. On failure the
// machine is unchanged and `problem` says which entry was at fault.
bool LoadColorState(const kit::JsonValue& saved, Machine& machine, std::string& problem) {
  const kit::JsonValue* displays = saved.IsObject() ? saved.Find("displays") : nullptr;
  if (!displays || !displays->IsArray()) {
    problem = "\"displays\" is missing";
    return false;
  }
  // Everything is checked before anything is applied.
  std::vector<std::pair<Display*, ColorState>> loaded;
  for (const kit::JsonValue& entry : displays->AsArray()) {
    const kit::JsonValue* id = entry.IsObject() ? entry.Find("id") : nullptr;
    const auto value =
        id && id->IsString() ? std::optional<std::string>(id->AsString()) : std::nullopt;
    unsigned long parsed = 0;
    char tail = 0;
    // The extra %c detects trailing characters: "0x00030200" converts one item and passes,
    // "0x00030200z" converts two and is refused, and text without the prefix converts none.
    if (!value || std::sscanf(value->c_str(), "0x%lx%c", &parsed, &tail) != 1) {
      problem = "a display without a valid \"id\"";
      return false;
    }
    Display* display = machine.FindDisplay(static_cast<ULONG>(parsed));
    // Skipped before its contents are read, so damaged data of an absent display does not stop the
    // others from loading.
    if (!display) continue;  // no longer in the profile
    // Works on a copy, so the live display is untouched if this entry or a later one turns out to
    // be damaged.
    ColorState state = display->color.state;
    if (!LoadDisplayColor(entry, state, problem)) {
      // Puts the display's id in front, giving for example: 0x00030200: "hue" is missing or out of
      // range.
      problem = value->c_str() + std::string(": ") + problem;
      return false;
    }
    loaded.emplace_back(display, std::move(state));
  }
  // Reached only when every entry has passed. The display pointers are still valid because nothing
  // above adds or removes displays. If an id was listed twice, the later entry wins.
  for (auto& [display, state] : loaded) display->color.state = std::move(state);
  return true;
}

}  // namespace ovra::sim
