// Saved driver settings; see settings_store.h.
#include "components/driver/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "components/driver/json.h"

namespace ovra::sim {
namespace {

constexpr int kStateVersion = 1;

// Returns the name as a JSON string, or null after adding "nameUnits" to the entry itself, so the
// caller adds "name" only for a non-null result. The one-character name U+00E9, for example, gives
// null and "nameUnits": [233].
JsonValue NameToJson(const std::u16string& name, JsonValue& entry) {
  bool ascii = true;
  for (char16_t c : name) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) return JsonValue::String(std::string(name.begin(), name.end()));
  // Names outside printable ASCII are kept unit by unit so nothing is lost.
  JsonValue units = JsonValue::MakeArray();
  for (char16_t c : name) units.AsArray().push_back(JsonValue::Integer(c));
  entry.Add("nameUnits", std::move(units));
  return JsonValue::Null();
}

// Reverses NameToJson. A string under "name" wins, and "nameUnits" is looked at only without one.
// An empty name fails in both forms, which makes Decode refuse the whole file.
bool NameFromJson(const JsonValue& entry, std::u16string& name) {
  if (const JsonValue* text = entry.Find("name"); text && text->IsString()) {
    name.assign(text->AsString().begin(), text->AsString().end());
    return !name.empty();
  }
  const JsonValue* units = entry.Find("nameUnits");
  if (!units || !units->IsArray()) return false;
  name.clear();
  for (const auto& u : units->AsArray()) {
    auto v = u.AsInteger();
    // Checked before the cast, because 65536 would otherwise be cut to 0.
    if (!v || *v <= 0 || *v > 0xFFFF) return false;
    name.push_back(static_cast<char16_t>(*v));
  }
  return !name.empty();
}

std::string ToHex(const std::vector<BYTE>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

bool FromHex(const std::string& text, std::vector<BYTE>& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi << 4 | lo));
  }
  return true;
}

// Gives nullopt alike for an absent key, a value that is no integer and one outside 0..4294967295,
// so callers need a single test for all three.
std::optional<ULONG> U32(const JsonValue& entry, const char* key) {
  const JsonValue* v = entry.Find(key);
  if (!v) return std::nullopt;
  auto n = v->AsInteger();
  if (!n || *n < 0 || *n > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<ULONG>(*n);
}

// Parses the whole file first, so a damaged file changes nothing.
bool Decode(const std::string& text, StoredSettings& out, std::string& problem) {
  JsonParseResult parsed = ParseJson(text);
  if (!parsed.value) { problem = parsed.error; return false; }
  const JsonValue& root = *parsed.value;
  if (!root.IsObject()) { problem = "not an object"; return false; }
  auto version = U32(root, "version");
  // Another version is an error like any other here, so Load moves such a file aside as well.
  if (!version || *version != kStateVersion) { problem = "unknown version"; return false; }
  // Filled separately and moved to `out` only at the end, so a failure halfway leaves `out` as it
  // was.
  StoredSettings decoded;
  if (const JsonValue* list = root.Find("driverSettings")) {
    if (!list->IsArray()) { problem = "driverSettings is not an array"; return false; }
    for (const auto& entry : list->AsArray()) {
      std::u16string name;
      auto selector = U32(entry, "selector");
      auto value = U32(entry, "value");
      if (!selector || !value || !NameFromJson(entry, name)) { problem = "bad driverSettings entry"; return false; }
      // When a selector and name pair occurs twice, the later entry wins.
      decoded.driver_settings[{*selector, name}] = *value;
    }
  }
  if (const JsonValue* list = root.Find("dataSettings")) {
    if (!list->IsArray()) { problem = "dataSettings is not an array"; return false; }
    for (const auto& entry : list->AsArray()) {
      std::u16string name;
      std::vector<BYTE> data;
      auto selector = U32(entry, "selector");
      const JsonValue* hex = entry.Find("data");
      // The order of the tests matters: `hex` is checked for null and type before it is read, and
      // FromHex must have filled `data` before its size is compared. One bad entry refuses the
      // whole file.
      if (!selector || !NameFromJson(entry, name) || !hex || !hex->IsString() || !FromHex(hex->AsString(), data) ||
          data.size() > 2048) {
        problem = "bad dataSettings entry";
        return false;
      }
      decoded.data_settings[{*selector, name}] = std::move(data);
    }
  }
  // Every other top-level key is taken as a section with its content unchecked; the driver's
  // constructor passes each section it knows to that section's own loader. A section therefore
  // cannot use one of these three names.
  for (const auto& [key, value] : root.AsObject()) {
    if (key != "version" && key != "driverSettings" && key != "dataSettings") decoded.sections[key] = value;
  }
  out = std::move(decoded);
  return true;
}

// write() may take only part of the text, so the loop goes on from where it stopped: if 4 of 10
// bytes were taken, the next call offers the 6 bytes from offset 4.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; otherwise the loop could spin without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void SettingsStore::Load(StoredSettings& settings, std::string* warning) const {
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  StoredSettings saved;
  std::string problem;
  if (!Decode(text.str(), saved, problem)) {
    std::error_code ec;
    std::filesystem::path aside = file_;
    aside += ".bad";
    std::filesystem::rename(file_, aside, ec);
    if (warning) *warning = file_.string() + ": " + problem + "; kept as " + aside.string() + ", starting from the profile";
    return;
  }
  for (auto& [key, value] : saved.driver_settings) settings.driver_settings[key] = value;
  for (auto& [key, value] : saved.data_settings) settings.data_settings[key] = std::move(value);
  for (auto& [key, value] : saved.sections) settings.sections[key] = std::move(value);
}

bool SettingsStore::Save(const StoredSettings& settings, std::string* error) const {
  if (file_.empty()) return true;
  auto fail = [&](const std::string& what) {
    if (error) *error = file_.string() + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) {
    if (error) *error = file_.parent_path().string() + ": " + ec.message();
    return false;
  }

  JsonValue root = JsonValue::MakeObject();
  root.Add("version", JsonValue::Integer(kStateVersion));
  JsonValue driver = JsonValue::MakeArray();
  for (const auto& [key, value] : settings.driver_settings) {
    JsonValue entry = JsonValue::MakeObject();
    entry.Add("selector", JsonValue::Integer(key.first));
    JsonValue name = NameToJson(key.second, entry);
    if (!name.IsNull()) entry.Add("name", std::move(name));
    entry.Add("value", JsonValue::Integer(value));
    driver.AsArray().push_back(std::move(entry));
  }
  root.Add("driverSettings", std::move(driver));
  JsonValue data = JsonValue::MakeArray();
  for (const auto& [key, bytes] : settings.data_settings) {
    JsonValue entry = JsonValue::MakeObject();
    entry.Add("selector", JsonValue::Integer(key.first));
    JsonValue name = NameToJson(key.second, entry);
    if (!name.IsNull()) entry.Add("name", std::move(name));
    entry.Add("data", JsonValue::String(ToHex(bytes)));
    data.AsArray().push_back(std::move(entry));
  }
  root.Add("dataSettings", std::move(data));
  for (const auto& [key, value] : settings.sections) root.Add(key, value);
  const std::string text = SerializeJsonPretty(root);

  std::filesystem::path temp = file_;
  temp += ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + temp.string());
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int saved_errno = errno;
  ::close(fd);
  if (!written) {
    errno = saved_errno;
    ::unlink(temp.c_str());
    return fail("cannot write " + temp.string());
  }
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(temp.c_str());
    errno = rename_errno;
    return fail("cannot replace the file");
  }
  // Make the rename itself durable.
  const int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// A variable that is set but empty counts as unset. With none usable the result is empty, which
// DriverStateFile passes on and SettingsStore takes as memory only.
std::filesystem::path ResolveOvraHome() {
  if (const char* home = std::getenv("OVRA_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "ovra";
  if (const char* user = std::getenv("HOME"); user && *user) return std::filesystem::path(user) / ".local/state/ovra";
  return {};
}

std::filesystem::path DriverStateFile(const std::filesystem::path& home) {
  // Without this test an empty home would give a path relative to the working directory.
  if (home.empty()) return {};
  return home / "sim-driver" / "state.json";
}

}  // namespace ovra::sim
