// Process-wide stale flags of the driver records the driver accessor keeps, and
// the record-caching setting. The status window marks records stale on system
// broadcasts; the accessor reads and clears the flags.
#pragma once

namespace ovra {

enum class CachedRecord {
  kConnectedDisplays,
  kAdapter,
  kConfiguration,
  kSupportedConfigurations,
  kConnectedStandby,
  kPowerSecondary,  // power settings read with selector 2
  kPowerOther,      // power settings read with any other selector
};

inline constexpr int kCachedRecordCount = 7;

// Every flag starts stale.
void MarkRecordStale(CachedRecord record);
bool IsRecordStale(CachedRecord record);
void ClearRecordStale(CachedRecord record);
// Back to the start state: every record stale.
void MarkAllRecordsStale();

// Off unless a test turns it on; nothing in the server does. While it is off the
// accessor never clears a flag, so every read reaches the driver.
bool IsRecordCachingEnabled();
void SetRecordCachingEnabled(bool enabled);

}  // namespace ovra
