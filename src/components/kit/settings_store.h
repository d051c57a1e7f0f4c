// Keeps the driver's named settings and data settings (stored color records
// included) in a JSON file, replaced atomically on every change so a crash
// leaves either the old or the new file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com/types.h"
#include "components/kit/json.h"

namespace ovra::kit {

// A named setting: its selector and its name.
using SettingKey = std::pair<ULONG, std::u16string>;

struct StoredSettings {
  std::map<SettingKey, ULONG> driver_settings;
  std::map<SettingKey, std::vector<BYTE>> data_settings;
  // The other saved parts of the machine (saved_state.h), by section name.
  std::map<std::string, JsonValue> sections;
};

inline constexpr std::size_t kKeptDamagedFiles = 8;

// A section of a state file that its component refused on loading, and why.
struct DamagedSection {
  std::string name;
  std::string problem;
};

class SettingsStore {
 public:
  // An empty path keeps everything in memory only.
  explicit SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // Adds the saved settings to `settings` (saved values win). A missing file is
  // not an error. A damaged file, or a regular file that cannot be read (larger
  // than 16 MiB, unreadable), is moved aside to "<file>.bad.<UTC time>", so
  // that it is kept for inspection and never overwritten by a later one (the
  // newest kKeptDamagedFiles are kept); a path that is no regular file is left
  // as it is. `warning` then says what was wrong. Temporary files that a
  // writer which died mid-save left are removed first.
  void Load(StoredSettings& settings, std::string* warning) const;

  // For sections a component refused after a Load: keeps a copy of the file as
  // a damaged one is kept (the sound parts stay in use, and the next save
  // writes the refused sections anew) and says so in one line naming every
  // section and why.
  std::string KeepDamagedSections(const std::vector<DamagedSection>& damaged) const;

  // Writes a temporary file beside the real one, flushes it to disk and renames
  // it over the real one. False (the old file untouched) when any step fails,
  // and when the file would be one Load refuses (larger than 16 MiB, say): a
  // change is never kept in a file the next start would not read.
  bool Save(const StoredSettings& settings, std::string* error) const;

 private:
  std::filesystem::path file_;
};

// The state file helpers, for every component's state file.
//
// Writes `text` to a temporary file beside `file` ("<file>.tmp.<pid>"), flushes
// it to disk and renames it over `file` (creating the directory when missing),
// so a crash leaves either the old or the new file. False, with `error` set,
// on failure.
bool ReplaceFileAtomically(const std::filesystem::path& file, const std::string& text,
                           std::string* error);
// Removes the temporary files that writers which died mid-save left beside `file`.
void RemoveStaleTemporaries(const std::filesystem::path& file);
// The text of a component's state file, read as SettingsStore::Load reads it:
// the temporaries of dead writers removed first; nothing for a missing file;
// a path that is no regular file is left as it is, and a regular file that
// cannot be read (larger than 16 MiB, unreadable) is set aside, `warning`
// saying so in both cases.
std::optional<std::string> ReadStateFile(const std::filesystem::path& file, std::string* warning);
// Sets aside a state file its component refused for `problem`, and says so in `warning`.
void SetAsideRefused(const std::filesystem::path& file, const std::string& problem,
                     std::string* warning);
// Moves a damaged `file` aside to "<file>.bad.<UTC time>", keeping the newest
// kKeptDamagedFiles of them. The name it got, or empty.
std::filesystem::path SetAside(const std::filesystem::path& file);
// The same with a copy: `file` stays where it is.
std::filesystem::path CopyAside(const std::filesystem::path& file);

// The name of a setting record: non-empty and terminated inside its field.
template <class SettingRecord>
std::optional<std::u16string> SettingNameOf(const SettingRecord& record) {
  if (!record.name.IsTerminated()) return std::nullopt;
  std::u16string name = record.name.Get();
  if (name.empty()) return std::nullopt;
  return name;
}

// $OVRA_HOME, else $XDG_STATE_HOME/ovra, else ~/.local/state/ovra.
std::filesystem::path ResolveOvraHome();

}  // namespace ovra::kit
