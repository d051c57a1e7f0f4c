// The call journal: one entry per driver call, kept in memory (the most recent
// kMaxEntries, in a ring, so a call costs the same at any count) and, when a
// file is set, appended to it as one JSON line each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "com/hresult.h"
#include "components/kit/call_keys.h"

namespace ovra::sim {

struct JournalEntry {
  std::uint64_t sequence = 0;  // 1 for the first call of this driver instance
  ULONG operation = 0;
  kit::CallKind call = kit::CallKind::kRead;
  ULONG size = 0;
  kit::CallKeys keys;
  HRESULT result = S_OK;
  std::optional<BYTE> status;  // the header's status byte after the call
  bool injected = false;       // answered by a fault rule
};

class CallJournal {
 public:
  static constexpr std::size_t kMaxEntries = 4096;

  // Lines are appended to `path` from now on; an empty path stops that.
  void SetFile(const std::filesystem::path& path);
  void Record(JournalEntry entry);
  // The kept entries, oldest first.
  std::vector<JournalEntry> Entries() const;
  void Clear();

  // The JSON line written for an entry (no newline).
  static std::string ToJsonLine(const JournalEntry& entry);

 private:
  mutable std::mutex mutex_;
  std::vector<JournalEntry> entries_;  // a ring once it holds kMaxEntries
  std::size_t oldest_ = 0;             // where the ring starts
  std::uint64_t next_sequence_ = 1;
  std::filesystem::path file_;
};

}  // namespace ovra::sim
