// Saved driver settings; see settings_store.h.
#include "components/kit/settings_store.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "components/kit/hex_text.h"
#include "components/kit/json.h"

namespace ovra::kit {
namespace {

constexpr int kStateVersion = 1;
constexpr const char* kTempInfix = ".tmp.";
constexpr const char* kDamagedInfix = ".bad.";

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
    if (!v || *v <= 0 || *v > 0xFFFF) return false;
    name.push_back(static_cast<char16_t>(*v));
  }
  return !name.empty();
}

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
  if (!parsed.value) {
    problem = parsed.error;
    return false;
  }
  const JsonValue& root = *parsed.value;
  if (!root.IsObject()) {
    problem = "not an object";
    return false;
  }
  auto version = U32(root, "version");
  if (!version || *version != kStateVersion) {
    problem = "unknown version";
    return false;
  }
  StoredSettings decoded;
  if (const JsonValue* list = root.Find("driverSettings")) {
    if (!list->IsArray()) {
      problem = "driverSettings is not an array";
      return false;
    }
    for (const auto& entry : list->AsArray()) {
      std::u16string name;
      auto selector = U32(entry, "selector");
      auto value = U32(entry, "value");
      if (!selector || !value || !NameFromJson(entry, name)) {
        problem = "bad driverSettings entry";
        return false;
      }
      decoded.driver_settings[{*selector, name}] = *value;
    }
  }
  if (const JsonValue* list = root.Find("dataSettings")) {
    if (!list->IsArray()) {
      problem = "dataSettings is not an array";
      return false;
    }
    for (const auto& entry : list->AsArray()) {
      std::u16string name;
      std::vector<BYTE> data;
      auto selector = U32(entry, "selector");
      const JsonValue* hex = entry.Find("data");
      if (!selector || !NameFromJson(entry, name) || !hex || !hex->IsString() ||
          !FromHex(hex->AsString(), data) || data.size() > 2048) {
        problem = "bad dataSettings entry";
        return false;
      }
      decoded.data_settings[{*selector, name}] = std::move(data);
    }
  }
  for (const auto& [key, value] : root.AsObject()) {
    if (key != "version" && key != "driverSettings" && key != "dataSettings")
      decoded.sections[key] = value;
  }
  out = std::move(decoded);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Removes the temporary files that writers which died mid-save left beside
// the state file ("state.json.tmp.<pid>" of a process that is gone).
void RemoveStaleTemporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + kTempInfix;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    const bool alive = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    if (pid != ::getpid() && alive) continue;  // still writing
    std::filesystem::remove(entry.path(), ec);
  }
}

namespace {

// Moves (or copies) a damaged state file aside under a name of its own
// ("state.json.bad.20261220T231317Z", then "-002" and so on within one second,
// so the names sort by age) and keeps only the newest kKeptDamagedFiles of
// them. The name it got, or empty.
std::filesystem::path KeepAside(const std::filesystem::path& file, bool copy) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string prefix = file.filename().string() + kDamagedInfix;
  const std::string base = prefix + stamp;
  std::error_code ec;
  std::vector<std::filesystem::path> kept;
  int last = 0;  // the highest number given within this second so far
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    kept.push_back(entry.path());
    if (name == base) last = std::max(last, 1);
    if (name.rfind(base + "-", 0) == 0)
      last = std::max(last, std::atoi(name.c_str() + base.size() + 1));
  }
  std::filesystem::path aside = file.parent_path() / base;
  if (last > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", last + 1);
    aside = file.parent_path() / (base + suffix);
  }
  if (copy) {
    std::filesystem::copy_file(file, aside, ec);
    // A copy cut short is no copy.
    if (ec) std::filesystem::remove(aside, ec);
  } else {
    std::filesystem::rename(file, aside, ec);
  }
  if (ec || !std::filesystem::exists(aside, ec)) return {};
  kept.push_back(aside);

  // Time stamps sort as text; the oldest go first.
  std::sort(kept.begin(), kept.end());
  for (std::size_t i = 0; i + kKeptDamagedFiles < kept.size(); ++i)
    std::filesystem::remove(kept[i], ec);
  return aside;
}

}  // namespace

std::filesystem::path SetAside(const std::filesystem::path& file) { return KeepAside(file, false); }
std::filesystem::path CopyAside(const std::filesystem::path& file) { return KeepAside(file, true); }

std::string SettingsStore::KeepDamagedSections(const std::vector<DamagedSection>& damaged) const {
  if (damaged.empty()) return {};
  std::string line = file_.string() + ":";
  for (const DamagedSection& section : damaged)
    line += " section " + section.name + ": " + section.problem + ";";
  const std::filesystem::path copy = file_.empty() ? std::filesystem::path() : CopyAside(file_);
  line += copy.empty() ? " no copy could be kept" : " a copy is kept as " + copy.string();
  return line + (damaged.size() == 1 ? "; it starts" : "; they start") + " from the profile";
}

std::optional<std::string> ReadStateFile(const std::filesystem::path& file, std::string* warning) {
  RemoveStaleTemporaries(file);
  JsonFileText read = ReadJsonFile(file);
  if (read.missing || read.text) return std::move(read.text);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // Not ours to move: a folder or a device someone put there.
    if (warning) *warning = file.string() + " " + read.error + "; starting from the profile";
    return std::nullopt;
  }
  // Set aside as a damaged file is, or the next save would overwrite what it holds.
  SetAsideRefused(file, read.error, warning);
  return std::nullopt;
}

void SetAsideRefused(const std::filesystem::path& file, const std::string& problem,
                     std::string* warning) {
  const std::filesystem::path aside = SetAside(file);
  if (warning) {
    *warning = file.string() + ": " + problem + "; " +
               (aside.empty() ? "it could not be moved aside" : "kept as " + aside.string()) +
               ", starting from the profile";
  }
}

void SettingsStore::Load(StoredSettings& settings, std::string* warning) const {
  if (file_.empty()) return;
  const std::optional<std::string> text = ReadStateFile(file_, warning);
  if (!text) return;
  StoredSettings saved;
  if (std::string problem; !Decode(*text, saved, problem)) {
    SetAsideRefused(file_, problem, warning);
    return;
  }
  for (auto& [key, value] : saved.driver_settings) settings.driver_settings[key] = value;
  for (auto& [key, value] : saved.data_settings) settings.data_settings[key] = std::move(value);
  for (auto& [key, value] : saved.sections) settings.sections[key] = std::move(value);
}

bool SettingsStore::Save(const StoredSettings& settings, std::string* error) const {
  if (file_.empty()) return true;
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
  // A file the next start would refuse is never written: the change is refused instead.
  if (text.size() > kMaxJsonText) {
    if (error)
      *error = file_.string() + ": the settings would take " + std::to_string(text.size()) +
               " bytes, more than the 16 MiB a state file may hold";
    return false;
  }
  StoredSettings read_back;
  if (std::string problem; !Decode(text, read_back, problem)) {
    if (error) *error = file_.string() + ": the settings would not read back: " + problem;
    return false;
  }
  return ReplaceFileAtomically(file_, text, error);
}

bool ReplaceFileAtomically(const std::filesystem::path& file, const std::string& text,
                           std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = file.string() + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    if (error) *error = file.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::filesystem::path temp = file;
  temp += kTempInfix + std::to_string(::getpid());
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
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(temp.c_str());
    errno = rename_errno;
    return fail("cannot replace the file");
  }
  // Make the rename itself durable.
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::filesystem::path ResolveOvraHome() {
  if (const char* home = std::getenv("OVRA_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "ovra";
  if (const char* user = std::getenv("HOME"); user && *user)
    return std::filesystem::path(user) / ".local/state/ovra";
  return {};
}

}  // namespace ovra::kit
