// Saving and loading the desktop configuration and the custom modes; a damaged
// or foreign section (a display the profile does not have) is refused whole.
#include "components/driver/saved_state_modes.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "driver_abi/display_config_driver.h"

namespace ovra::sim {
namespace {

kit::JsonValue U(std::int64_t value) { return kit::JsonValue::Integer(value); }

// Reads integer members by name; the first missing or out-of-range one is
// remembered and every later read is skipped.
class SavedFields {
 public:
  SavedFields(const kit::JsonValue& object, std::string& problem)
      : object_(object), problem_(problem) {
    if (!object.IsObject()) Fail("expected an object");
  }
  bool ok() const { return problem_.empty(); }

  template <class T>
  void Read(const char* key, T& out, std::int64_t min, std::int64_t max) {
    if (!ok()) return;
    const kit::JsonValue* v = object_.Find(key);
    const auto n = v ? v->AsInteger() : std::nullopt;
    if (!n || *n < min || *n > max) {
      Fail(std::string("field ") + key + " is missing or out of range");
      return;
    }
    out = static_cast<T>(*n);
  }
  void Read(const char* key, bool& out) {
    if (!ok()) return;
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsBool()) return Fail(std::string("field ") + key + " is not true or false");
    out = v->AsBool();
  }
  void Read(const char* key, double& out) {
    if (!ok()) return;
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsNumber()) return Fail(std::string("field ") + key + " is not a number");
    out = v->AsDouble();
  }
  const kit::JsonValue::Array* List(const char* key) {
    if (!ok()) return nullptr;
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsArray()) {
      Fail(std::string("field ") + key + " is not an array");
      return nullptr;
    }
    return &v->AsArray();
  }
  const kit::JsonValue* Object(const char* key) {
    if (!ok()) return nullptr;
    const kit::JsonValue* v = object_.Find(key);
    if (!v || !v->IsObject()) Fail(std::string("field ") + key + " is not an object");
    return ok() ? v : nullptr;
  }
  void Fail(std::string what) {
    if (ok()) problem_ = std::move(what);
  }

 private:
  const kit::JsonValue& object_;
  std::string& problem_;
};

// These bounds are 64-bit like the parsed number, so it can be compared before it is narrowed.
constexpr std::int64_t kU32 = 0xFFFFFFFFll;
constexpr std::int64_t kU16 = 0xFFFF;
constexpr std::int64_t kI32Min = INT32_MIN, kI32Max = INT32_MAX;

kit::JsonValue SaveTiming(const CustomTiming& t) {
  kit::JsonValue v = kit::JsonValue::MakeObject();
  v.Add("horizontalActive", U(t.horizontal_active));
  v.Add("horizontalFrontPorch", U(t.horizontal_front_porch));
  v.Add("horizontalBackPorch", U(t.horizontal_back_porch));
  v.Add("horizontalSyncWidth", U(t.horizontal_sync_width));
  v.Add("horizontalSyncPositive", kit::JsonValue::Bool(t.horizontal_sync_positive));
  v.Add("verticalActive", U(t.vertical_active));
  v.Add("verticalFrontPorch", U(t.vertical_front_porch));
  v.Add("verticalBackPorch", U(t.vertical_back_porch));
  v.Add("verticalSyncWidth", U(t.vertical_sync_width));
  v.Add("verticalSyncPositive", kit::JsonValue::Bool(t.vertical_sync_positive));
  v.Add("verticalRefresh", kit::JsonValue::Number(t.vertical_refresh));
  return v;
}

// Porches and sync widths as a detailed timing write takes them: any 32-bit value.
void LoadTiming(const kit::JsonValue& v, CustomTiming& t, std::string& problem) {
  SavedFields f(v, problem);
  f.Read("horizontalActive", t.horizontal_active, 1, 16384);
  f.Read("horizontalFrontPorch", t.horizontal_front_porch, 0, kU32);
  f.Read("horizontalBackPorch", t.horizontal_back_porch, 0, kU32);
  f.Read("horizontalSyncWidth", t.horizontal_sync_width, 0, kU32);
  f.Read("horizontalSyncPositive", t.horizontal_sync_positive);
  f.Read("verticalActive", t.vertical_active, 1, 16384);
  f.Read("verticalFrontPorch", t.vertical_front_porch, 0, kU32);
  f.Read("verticalBackPorch", t.vertical_back_porch, 0, kU32);
  f.Read("verticalSyncWidth", t.vertical_sync_width, 0, kU32);
  f.Read("verticalSyncPositive", t.vertical_sync_positive);
  f.Read("verticalRefresh", t.vertical_refresh);
}

// The record codes a configuration write accepts.
bool ValuesAWriteTakes(const DesktopEntry& e) {
  const auto one_of = [](ULONG value, std::initializer_list<ULONG> codes) {
    return std::find(codes.begin(), codes.end(), value) != codes.end();
  };
  return one_of(e.color_depth, {8, 16, 32}) && one_of(e.rotation, {1, 2, 4, 8}) &&
         one_of(e.scaling, {1, 2, 4, 8, 64});
}

// The same codes as the profile's desktop gives the display (a profile may
// give codes no write does; its own desktop, saved, must read back).
bool ProfileCodes(const DesktopConfiguration& profile, const DesktopEntry& e) {
  return std::any_of(profile.entries.begin(), profile.entries.end(), [&](const DesktopEntry& p) {
    return p.display_id == e.display_id && p.color_depth == e.color_depth &&
           p.rotation == e.rotation && p.scaling == e.scaling;
  });
}

}  // namespace

kit::JsonValue SaveDesktop(const Machine& machine) {
  const DesktopConfiguration& d = machine.desktop;
  kit::JsonValue v = kit::JsonValue::MakeObject();
  v.Add("type", U(d.type));
  v.Add("collageEnabled", kit::JsonValue::Bool(machine.collage_enabled));
  kit::JsonValue collage = kit::JsonValue::MakeObject();
  collage.Add("orientation", U(d.collage.orientation));
  collage.Add("enabled", U(d.collage.enabled));
  collage.Add("bezelCorrection", U(d.collage.bezel_correction));
  kit::JsonValue bezels = kit::JsonValue::MakeArray();
  for (const CollageBezelEntry& b : d.collage.bezels) {
    kit::JsonValue bezel = kit::JsonValue::MakeObject();
    bezel.Add("right", U(b.right_correction));
    bezel.Add("bottom", U(b.bottom_correction));
    bezel.Add("maxX", U(b.max_bezel_x));
    bezel.Add("maxY", U(b.max_bezel_y));
    bezels.AsArray().push_back(std::move(bezel));
  }
  collage.Add("bezels", std::move(bezels));
  v.Add("collage", std::move(collage));
  kit::JsonValue displays = kit::JsonValue::MakeArray();
  for (const DesktopEntry& e : d.entries) {
    kit::JsonValue entry = kit::JsonValue::MakeObject();
    entry.Add("id", U(e.display_id));
    entry.Add("width", U(e.width));
    entry.Add("height", U(e.height));
    entry.Add("refreshRate", U(e.refresh_rate));
    entry.Add("colorDepth", U(e.color_depth));
    entry.Add("interlaced", kit::JsonValue::Bool(e.interlaced));
    entry.Add("left", U(e.left));
    entry.Add("right", U(e.right));
    entry.Add("top", U(e.top));
    entry.Add("bottom", U(e.bottom));
    entry.Add("rotation", U(e.rotation));
    entry.Add("scaling", U(e.scaling));
    entry.Add("customScalingX", U(e.custom_scaling_x));
    entry.Add("customScalingY", U(e.custom_scaling_y));
    entry.Add("passThrough1", U(e.pass_through1));
    entry.Add("passThrough2", U(e.pass_through2));
    entry.Add("passThrough3", U(e.pass_through3));
    displays.AsArray().push_back(std::move(entry));
  }
  v.Add("displays", std::move(displays));
  return v;
}

bool LoadDesktop(const kit::JsonValue& saved, Machine& machine, std::string& problem) {
  DesktopConfiguration desktop;
  bool collage_enabled = false;
  SavedFields f(saved, problem);
  f.Read("type", desktop.type, 1, kU32);
  f.Read("collageEnabled", collage_enabled);
  if (const kit::JsonValue* collage = f.Object("collage")) {
    SavedFields c(*collage, problem);
    CollageRecord& r = desktop.collage;
    // A configuration write keeps the collage record as it came.
    c.Read("orientation", r.orientation, 0, kU32);
    c.Read("enabled", r.enabled, 0, kU32);
    c.Read("bezelCorrection", r.bezel_correction, 0, kU32);
    const kit::JsonValue::Array* bezels = c.List("bezels");
    if (bezels && bezels->size() != r.bezels.size()) c.Fail("collage.bezels needs two entries");
    for (std::size_t j = 0; c.ok() && bezels && j < bezels->size(); ++j) {
      SavedFields b((*bezels)[j], problem);
      b.Read("right", r.bezels[j].right_correction, 0, kU32);
      b.Read("bottom", r.bezels[j].bottom_correction, 0, kU32);
      b.Read("maxX", r.bezels[j].max_bezel_x, 0, kU32);
      b.Read("maxY", r.bezels[j].max_bezel_y, 0, kU32);
    }
  }
  const kit::JsonValue::Array* displays = f.List("displays");
  if (displays && displays->size() != DisplayCountForType(desktop.type)) {
    f.Fail("the displays do not match configuration type " + std::to_string(desktop.type));
  }
  for (std::size_t i = 0; f.ok() && displays && i < displays->size(); ++i) {
    SavedFields e((*displays)[i], problem);
    DesktopEntry entry;
    e.Read("id", entry.display_id, 0, kU32);
    e.Read("width", entry.width, 0, kU16);
    e.Read("height", entry.height, 0, kU16);
    e.Read("refreshRate", entry.refresh_rate, 0, kU16);
    e.Read("colorDepth", entry.color_depth, 0, kU16);
    e.Read("interlaced", entry.interlaced);
    e.Read("left", entry.left, kI32Min, kI32Max);
    e.Read("right", entry.right, kI32Min, kI32Max);
    e.Read("top", entry.top, kI32Min, kI32Max);
    e.Read("bottom", entry.bottom, kI32Min, kI32Max);
    e.Read("rotation", entry.rotation, 0, kU32);
    e.Read("scaling", entry.scaling, 0, kU32);
    e.Read("customScalingX", entry.custom_scaling_x, 0, kU32);
    e.Read("customScalingY", entry.custom_scaling_y, 0, kU32);
    e.Read("passThrough1", entry.pass_through1, 0, kU32);
    e.Read("passThrough2", entry.pass_through2, 0, kU32);
    e.Read("passThrough3", entry.pass_through3, 0, kU32);
    if (e.ok() && !machine.FindDisplay(entry.display_id))
      e.Fail("a display the machine does not have");
    if (e.ok() && !ValuesAWriteTakes(entry) && !ProfileCodes(machine.desktop, entry))
      e.Fail("a color depth, rotation or scaling a write refuses");
    for (const DesktopEntry& other : desktop.entries)
      if (e.ok() && other.display_id == entry.display_id) e.Fail("a display listed twice");
    desktop.entries.push_back(entry);
  }
  if (!problem.empty()) return false;
  machine.desktop = std::move(desktop);
  machine.collage_enabled = collage_enabled;
  return true;
}

kit::JsonValue SaveCustomModes(const Machine& machine) {
  kit::JsonValue list = kit::JsonValue::MakeArray();
  for (const Display& display : machine.displays) {
    if (display.custom_modes.empty()) continue;
    kit::JsonValue modes = kit::JsonValue::MakeArray();
    for (const CustomMode& m : display.custom_modes) {
      kit::JsonValue mode = kit::JsonValue::MakeObject();
      mode.Add("detailed", kit::JsonValue::Bool(m.detailed));
      mode.Add("colorDepth", U(m.color_depth));
      mode.Add("interlaced", kit::JsonValue::Bool(m.interlaced));
      mode.Add("refreshRate", U(m.refresh_rate));
      mode.Add("width", U(m.width));
      mode.Add("height", U(m.height));
      mode.Add("timingStandard", U(m.timing_standard));
      mode.Add("underscan", U(m.underscan));
      mode.Add("timing", SaveTiming(m.timing));
      modes.AsArray().push_back(std::move(mode));
    }
    kit::JsonValue entry = kit::JsonValue::MakeObject();
    entry.Add("display", U(display.id));
    entry.Add("modes", std::move(modes));
    list.AsArray().push_back(std::move(entry));
  }
  return list;
}

bool LoadCustomModes(const kit::JsonValue& saved, Machine& machine, std::string& problem) {
  if (!saved.IsArray()) {
    problem = "expected an array";
    return false;
  }
  std::vector<std::pair<ULONG, std::vector<CustomMode>>> loaded;
  for (const kit::JsonValue& entry : saved.AsArray()) {
    SavedFields f(entry, problem);
    ULONG id = 0;
    f.Read("display", id, 0, kU32);
    const Display* display = f.ok() ? machine.FindDisplay(id) : nullptr;
    if (f.ok() && !display) f.Fail("a display the machine does not have");
    const kit::JsonValue::Array* modes = f.List("modes");
    std::vector<CustomMode> list;
    for (std::size_t i = 0; f.ok() && modes && i < modes->size(); ++i) {
      SavedFields m((*modes)[i], problem);
      CustomMode mode;
      m.Read("detailed", mode.detailed);
      m.Read("colorDepth", mode.color_depth, 8, 32);
      if (m.ok() && mode.color_depth % 8 != 0) m.Fail("a color depth a write refuses");
      m.Read("interlaced", mode.interlaced);
      m.Read("refreshRate", mode.refresh_rate, 1, 1000);
      m.Read("width", mode.width, 1, 16384);
      m.Read("height", mode.height, 1, 16384);
      m.Read("timingStandard", mode.timing_standard, 0, 3);
      m.Read("underscan", mode.underscan, 0, 150);
      if (const kit::JsonValue* timing = m.Object("timing"))
        LoadTiming(*timing, mode.timing, problem);
      list.push_back(mode);
    }
    if (display && list.size() > display->mode_capabilities.custom_mode_capacity) {
      f.Fail("more custom modes than the display can hold");
    }
    if (!problem.empty()) return false;
    loaded.emplace_back(id, std::move(list));
  }
  for (Display& display : machine.displays) display.custom_modes.clear();
  for (auto& [id, list] : loaded) machine.FindDisplay(id)->custom_modes = std::move(list);
  return true;
}

}  // namespace ovra::sim
