// The stale flags and the record-caching setting. Atomics, so a test thread may
// look at them while the main thread changes them.
#include "api/internal/record_cache_flags.h"

#include <atomic>

namespace ovra {
namespace {

std::atomic<bool> g_stale[kCachedRecordCount] = {true, true, true, true, true, true, true};
static_assert(static_cast<int>(CachedRecord::kPowerOther) + 1 == kCachedRecordCount);

std::atomic<bool> g_record_caching{false};

std::atomic<bool>& Flag(CachedRecord record) { return g_stale[static_cast<int>(record)]; }

}  // namespace

void MarkRecordStale(CachedRecord record) { Flag(record).store(true); }
bool IsRecordStale(CachedRecord record) { return Flag(record).load(); }
void ClearRecordStale(CachedRecord record) { Flag(record).store(false); }

void MarkAllRecordsStale() {
  for (auto& flag : g_stale) flag.store(true);
}

bool IsRecordCachingEnabled() { return g_record_caching.load(); }
void SetRecordCachingEnabled(bool enabled) { g_record_caching.store(enabled); }

}  // namespace ovra
