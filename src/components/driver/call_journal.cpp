// Call journal; see call_journal.h.
#include "components/driver/call_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "components/kit/json.h"

namespace ovra::sim {
namespace {

// Encodes each UTF-16 unit by its range, as one, two or three bytes. For example, 0x00E9 takes the
// middle branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    const unsigned cp = c;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Surrogates are written one by one; journal names are ASCII in practice.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Writes the whole line with one append, so lines of several processes do not mix.
void AppendLine(const std::filesystem::path& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Journalling to the file is best effort: when it cannot be opened the line is dropped and the
  // caller is not told, but the entry is still in memory.
  if (fd < 0) return;
  std::size_t done = 0;
  // write may accept only part of the line, so the loop goes on from done; an error or a zero
  // result gives up on the rest.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void CallJournal::SetFile(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  file_ = path;
}

void CallJournal::Record(JournalEntry entry) {
  std::filesystem::path file;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    entry.sequence = next_sequence_++;
    file = file_;
    if (!file.empty()) line = ToJsonLine(entry) + "\n";
    if (entries_.size() < kMaxEntries) {
      entries_.push_back(std::move(entry));
    } else {
      entries_[oldest_] = std::move(entry);
      oldest_ = (oldest_ + 1) % kMaxEntries;
    }
  }
  if (!line.empty()) AppendLine(file, line);
}

std::vector<JournalEntry> CallJournal::Entries() const {
  std::lock_guard lock(mutex_);
  std::vector<JournalEntry> ordered;
  ordered.reserve(entries_.size());
  ordered.insert(ordered.end(), entries_.begin() + static_cast<std::ptrdiff_t>(oldest_),
                 entries_.end());
  ordered.insert(ordered.end(), entries_.begin(),
                 entries_.begin() + static_cast<std::ptrdiff_t>(oldest_));
  return ordered;
}

void CallJournal::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  oldest_ = 0;
}

std::string CallJournal::ToJsonLine(const JournalEntry& entry) {
  kit::JsonValue line = kit::JsonValue::MakeObject();
  line.Add("seq", kit::JsonValue::Integer(static_cast<std::int64_t>(entry.sequence)));
  line.Add("op", kit::JsonValue::Integer(entry.operation));
  line.Add("call", kit::JsonValue::String(kit::CallKindName(entry.call)));
  line.Add("size", kit::JsonValue::Integer(entry.size));
  const kit::CallKeys& k = entry.keys;
  if (k.display_id) line.Add("displayId", kit::JsonValue::Integer(*k.display_id));
  if (k.selector) line.Add("selector", kit::JsonValue::Integer(*k.selector));
  if (k.name) line.Add("name", kit::JsonValue::String(Utf8(*k.name)));
  if (k.power_source) line.Add("powerSource", kit::JsonValue::Integer(*k.power_source));
  if (k.request_kind) line.Add("requestKind", kit::JsonValue::Integer(*k.request_kind));
  if (k.block) line.Add("block", kit::JsonValue::Integer(*k.block));
  char hr[16];
  std::snprintf(hr, sizeof hr, "0x%08X", static_cast<unsigned>(entry.result));
  line.Add("result", kit::JsonValue::String(hr));
  if (entry.status) line.Add("status", kit::JsonValue::Integer(*entry.status));
  if (entry.injected) line.Add("injected", kit::JsonValue::Bool(true));
  return kit::SerializeJson(line);
}

}  // namespace ovra::sim
