// The call journal's memory: the newest entries, oldest first, however many calls were made.
#include "components/driver/call_journal.h"

#include <gtest/gtest.h>

namespace ovra::sim {
namespace {

// Records entries whose operation number is their own call index, so each surviving entry tells
// which call made it. The first test varies the number of calls around kMaxEntries and derives
// from it what Entries must return. The second clears a journal that has wrapped and goes on
// recording into it.
JournalEntry EntryFor(ULONG operation) {
  JournalEntry entry;
  entry.operation = operation;
  return entry;
}

TEST(CallJournalTest, KeepsTheNewestEntriesInCallOrderOnceFull) {
  struct Case {
    // Zero, a single call, one either side of the limit, the limit itself and several wraps that
    // end partway through the ring.
    std::size_t calls;
  };
  const Case cases[] = {{0},
                        {1},
                        {CallJournal::kMaxEntries - 1},
                        {CallJournal::kMaxEntries},
                        {CallJournal::kMaxEntries + 1},
                        {3 * CallJournal::kMaxEntries + 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    CallJournal journal;
    for (std::size_t i = 0; i < c.calls; ++i) journal.Record(EntryFor(static_cast<ULONG>(i)));
    const auto entries = journal.Entries();
    const std::size_t kept = std::min(c.calls, CallJournal::kMaxEntries);
    ASSERT_EQ(entries.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) {
      // The oldest kept call comes first. With kMaxEntries + 1 calls, entry 0 is call 1, because
      // call 0 was dropped, and its sequence is 2, as sequences start at 1.
      const std::size_t call = c.calls - kept + i;
      EXPECT_EQ(entries[i].operation, call) << "entry " << i;
      EXPECT_EQ(entries[i].sequence, call + 1) << "entry " << i;
    }
  }
}

TEST(CallJournalTest, ClearEmptiesAWrappedRingAndRecordingGoesOn) {
  CallJournal journal;
  // Five calls past the limit leave the ring wrapped, so Clear has to work from a state where the
  // oldest entry is no longer the first one recorded.
  for (ULONG i = 0; i < CallJournal::kMaxEntries + 5; ++i) journal.Record(EntryFor(i));
  journal.Clear();
  EXPECT_TRUE(journal.Entries().empty());
  journal.Record(EntryFor(7));
  journal.Record(EntryFor(8));
  const auto entries = journal.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].operation, 7u);
  EXPECT_EQ(entries[1].operation, 8u);
  // Sequence numbers count every call of the instance, cleared or not.
  EXPECT_EQ(entries[1].sequence, CallJournal::kMaxEntries + 7);
}

}  // namespace
}  // namespace ovra::sim
