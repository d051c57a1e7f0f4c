// The display object: connected-display list, EDID blocks, monitor power and
// the folding of its children's Error masks.
#include "display/display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "display_fakes.h"

namespace ovra::testing {
namespace {

// Tests the display object against fakes that stand in for the driver. A test fills accessor_ and
// internal_ with ids, types, statuses or failures, calls display_, and checks the output, the
// error mask and what the fakes recorded. Driver failures come back as S_OK with a bit in the
// mask. The list and EDID calls clear their own bits when they start, while the monitor power
// calls leave old bits standing, so tests of the latter depend on what ran before on the same
// object. The last tests cover how get_Error folds in the errors of child objects that already
// exist.
class DisplayTest : public DisplayObjectTest {
 protected:
  void SetUp() override {
    DisplayObjectTest::SetUp();
    display_ = Create<IDisplay>(ClassIdOf("Display"));
    ASSERT_TRUE(display_);
  }
  ULONG Error() {
    // Reading must overwrite this value, so a getter that returns S_OK without writing is noticed.
    ULONG error = 0xDEAD;
    EXPECT_EQ(display_->get_Error(&error), S_OK);
    return error;
  }

  ComPtr<IDisplay> display_;
};

// The objects of a connected-display array, in order.
std::vector<ComPtr<IConnectedDisplays>> Entries(SAFEARRAY* array) {
  std::vector<ComPtr<IConnectedDisplays>> entries;
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
  EXPECT_EQ(vt, VT_DISPATCH);
  // -1 is not the expected bound, so a call that writes nothing cannot pass the check for 0.
  LONG lower = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(lower, 0);
  void* data = nullptr;
  // Access locks the array, and SafeArrayDestroy fails on a locked one. The matching
  // SafeArrayUnaccessData below is what lets the tests destroy it with S_OK.
  EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
  for (ULONG i = 0; i < SafeArrayElementCount(array); ++i) {
    ComPtr<IConnectedDisplays> entry;
    IDispatch* element = static_cast<IDispatch**>(data)[i];
    // The elements are stored as IDispatch. Asking for IConnectedDisplays gives a typed pointer
    // with its own reference, so an entry stays valid after the array is destroyed.
    EXPECT_EQ(QueryInterfaceOf(element, entry.Put()), S_OK);
    entries.push_back(entry);
  }
  SafeArrayUnaccessData(array);
  return entries;
}

TEST_F(DisplayTest, ConnectedDisplaysListEveryDisplayInDriverOrder) {
  // The ids are not in ascending order, so a list sorted that way would fail the comparison by
  // position.
  accessor_->connected_ids = {0x40f04, 0x30200, 0x10100};
  internal_->types = {{0x40f04, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT},
                      {0x30200, OVRA_DISPLAYTYPE_HDMI},
                      {0x10100, OVRA_DISPLAYTYPE_CRT}};
  // 0x10100 is left out on purpose: a display without a status entry is expected as NOT_ACTIVE.
  internal_->statuses = {{0x40f04, ACTIVE_PRIMARY}, {0x30200, ACTIVE_NON_PRIMARY}};
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(display_->GetConnectedDisplays(&array), S_OK);
  ASSERT_NE(array, nullptr);
  auto entries = Entries(array);
  ASSERT_EQ(entries.size(), 3u);

  struct Expected {
    ULONG id;
    OVRA_DISPLAYTYPE type;
    OVRA_DISPLAY_STATUS status;
  };
  const Expected expected[] = {{0x40f04, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT, ACTIVE_PRIMARY},
                               {0x30200, OVRA_DISPLAYTYPE_HDMI, ACTIVE_NON_PRIMARY},
                               {0x10100, OVRA_DISPLAYTYPE_CRT, NOT_ACTIVE}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The starting values differ from what any entry expects, so a getter that writes nothing is
    // caught.
    ULONG id = 0;
    OVRA_DISPLAYTYPE type = INVALID_TYPE;
    OVRA_DISPLAY_STATUS status = ACTIVE;
    entries[i]->get_DisplayID(&id);
    entries[i]->get_DisplayType(&type);
    entries[i]->get_Status(&status);
    EXPECT_EQ(id, expected[i].id) << "entry " << i;
    EXPECT_EQ(type, expected[i].type) << "entry " << i;
    EXPECT_EQ(status, expected[i].status) << "entry " << i;
  }
  // Snapshots: a second call makes new objects.
  SAFEARRAY* again = nullptr;
  ASSERT_EQ(display_->GetConnectedDisplays(&again), S_OK);
  // Both arrays are still alive here. Were the first one and its entries already freed, a new
  // object could land on an old address and the pointers would prove nothing.
  EXPECT_NE(Entries(again)[0].Get(), entries[0].Get());
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(again), S_OK);
  EXPECT_EQ(Error(), 0u);
}

TEST_F(DisplayTest, UnreadableListSetsItsBitAndGivesNoArray) {
  struct Row {
    const char* name;
    HRESULT result;
    BYTE status;
  };
  // A read can fail in two ways: the call itself returns a failing HRESULT, or it succeeds and the
  // reply carries a non-zero driver status. Both must give the same result.
  const Row rows[] = {{"call fails", E_FAIL, 0}, {"driver status", S_OK, 1}};
  for (const auto& row : rows) {
    accessor_->connected_ids = {0x1000};
    accessor_->list_result = row.result;
    accessor_->list_status = row.status;
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(display_->GetConnectedDisplays(&array), S_OK) << row.name;
    EXPECT_EQ(array, nullptr) << row.name;
    EXPECT_EQ(Error(), ULONG{DISPLAY_GET_CONNECTED_DISPLAYS_FAILED}) << row.name;
    // Without a list there are no ids, so no type or status may be asked for.
    EXPECT_EQ(internal_->calls, 0) << row.name;
  }
  // A good read clears the bit again.
  accessor_->list_result = S_OK;
  accessor_->list_status = 0;
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(display_->GetConnectedDisplays(&array), S_OK);
  EXPECT_EQ(Error(), 0u);
  SafeArrayDestroy(array);
}

// No connected displays is a valid answer: an array with zero elements and not null, which is kept
// for a list that could not be read.
TEST_F(DisplayTest, EmptyListGivesAnEmptyArray) {
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(display_->GetConnectedDisplays(&array), S_OK);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayElementCount(array), 0u);
  SafeArrayDestroy(array);
}

TEST_F(DisplayTest, EntryThatCannotBeCreatedEndsWithEPointer) {
  accessor_->connected_ids = {0x1000, 0x2000};
  // With its class gone, an entry cannot be created. The whole call then fails and hands out no
  // partly filled array.
  UnregisterClass(ClassIdOf("ConnectedDisplays"));
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(display_->GetConnectedDisplays(&array), E_POINTER);
  EXPECT_EQ(array, nullptr);
}

TEST_F(DisplayTest, EdidBlockIsReturnedOnlyOnSuccess) {
  accessor_->connected_ids = {0x30200};
  std::array<BYTE, 128> block{};
  // Steps of 3 wrapped to a byte give 128 different values, for example 100 * 3 = 300 becomes 44.
  // A shifted or repeated copy therefore cannot compare equal.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 3);
  accessor_->edid_blocks[0x30200] = block;

  SAFEARRAY* edid = nullptr;
  ASSERT_EQ(display_->GetEDID(0x30200, 0, &edid), S_OK);
  ASSERT_NE(edid, nullptr);
  ASSERT_EQ(SafeArrayElementCount(edid), 128u);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(edid, &data), S_OK);
  EXPECT_EQ(std::memcmp(data, block.data(), 128), 0);
  SafeArrayUnaccessData(edid);
  SafeArrayDestroy(edid);
  EXPECT_EQ(Error(), 0u);

  // The old array has been destroyed, so the pointer is cleared before it is used for the next
  // output.
  edid = nullptr;
  ASSERT_EQ(display_->GetEDID(0x30200, 1, &edid), S_OK);  // the fake has no block 1
  EXPECT_EQ(edid, nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_GET_EDID_FAILED});

  // Each call clears both of its bits first.
  ASSERT_EQ(display_->GetEDID(0x1, 0, &edid), S_OK);
  // Equality shows that the failed EDID read of the previous call no longer counts and just the
  // unknown id is reported.
  EXPECT_EQ(Error(), ULONG{DISPLAY_INVALID_DISPLAY_ID});
  ASSERT_EQ(display_->GetEDID(0x30200, 0, &edid), S_OK);
  EXPECT_EQ(Error(), 0u);
  SafeArrayDestroy(edid);
}

TEST_F(DisplayTest, MonitorPowerAnswersMapToStates) {
  accessor_->connected_ids = {0x30200};
  struct Row {
    LONG driver_answer;
    MONITOR_POWER_STATE expected;
  };
  // 0 and 1 are the answers with a meaning and the rest become UNKNOWN. That includes -1, the
  // value the read itself sends, so a field left as it was sent is not mistaken for a state.
  const Row rows[] = {{0, MONITOR_OFF}, {1, MONITOR_ON}, {5, UNKNOWN}, {-1, UNKNOWN}, {2, UNKNOWN}};
  for (const auto& row : rows) {
    accessor_->monitor_power_answer = row.driver_answer;
    accessor_->monitor_power_sent.clear();
    // 42 is none of the expected states, so the method has to write one even when the answer is
    // UNKNOWN.
    MONITOR_POWER_STATE state = static_cast<MONITOR_POWER_STATE>(42);
    ASSERT_EQ(display_->GetMonitorPowerState(0x30200, &state), S_OK);
    EXPECT_EQ(state, row.expected) << "driver answer " << row.driver_answer;
    ASSERT_EQ(accessor_->monitor_power_sent.size(), 1u);
    EXPECT_EQ(accessor_->monitor_power_sent[0].display_id.Get(), 0x30200u);
    EXPECT_EQ(accessor_->monitor_power_sent[0].power_state.Get(), -1) << "a read asks with -1";
  }
  EXPECT_EQ(Error(), 0u);
}

TEST_F(DisplayTest, FailedMonitorPowerReadLeavesTheStateAndSetsItsBit) {
  accessor_->connected_ids = {0x30200};
  struct Row {
    const char* name;
    HRESULT result;
    BYTE status;
  };
  const Row rows[] = {{"call fails", E_FAIL, 0}, {"driver status", S_OK, 1}};
  for (const auto& row : rows) {
    accessor_->monitor_power_get_result = row.result;
    accessor_->monitor_power_status = row.status;
    // The caller's value must survive a failed read, unlike a driver answer that makes no sense,
    // which is turned into UNKNOWN.
    MONITOR_POWER_STATE state = MONITOR_ON;
    ASSERT_EQ(display_->GetMonitorPowerState(0x30200, &state), S_OK) << row.name;
    EXPECT_EQ(state, MONITOR_ON) << row.name;
    EXPECT_EQ(Error(), ULONG{DISPLAY_MONITOR_POWER_GET_FAILED}) << row.name;
  }
}

TEST_F(DisplayTest, SetMonitorPowerChecksDisplayThenState) {
  accessor_->connected_ids = {0x30200};
  struct Row {
    const char* name;
    ULONG display_id;
    LONG state;
    ULONG expected_error;
    int expected_writes;
  };
  // The last row breaks both rules and expects just the display bit, which fixes the order: the id
  // is checked first and ends the call.
  const Row rows[] = {
      {"off", 0x30200, 0, 0, 1},
      {"on", 0x30200, 1, 0, 1},
      {"-1 is no state", 0x30200, -1, DISPLAY_MONITOR_POWER_INVALID_STATE, 0},
      {"2 is no state", 0x30200, 2, DISPLAY_MONITOR_POWER_INVALID_STATE, 0},
      {"not connected", 0x30201, 1, DISPLAY_INVALID_DISPLAY_ID, 0},
      {"not connected and no state", 0x30201, -1, DISPLAY_INVALID_DISPLAY_ID, 0},
  };
  for (const auto& row : rows) {
    // A new display for each row, because the monitor power methods clear no bits and an error
    // from one row would show up in the next.
    auto display = Create<IDisplay>(ClassIdOf("Display"));
    accessor_->monitor_power_sent.clear();
    // The fake counts calls over the whole test, so the row is judged by the difference.
    const int writes_before = accessor_->CallsOf("SetMonitorPowerState");
    ASSERT_EQ(
        display->SetMonitorPowerState(row.display_id, static_cast<MONITOR_POWER_STATE>(row.state)),
        S_OK)
        << row.name;
    ULONG error = 0;
    display->get_Error(&error);
    EXPECT_EQ(error, row.expected_error) << row.name;
    EXPECT_EQ(accessor_->CallsOf("SetMonitorPowerState") - writes_before, row.expected_writes)
        << row.name;
    if (row.expected_writes == 1) {
      EXPECT_EQ(accessor_->monitor_power_sent.back().display_id.Get(), row.display_id);
      EXPECT_EQ(accessor_->monitor_power_sent.back().power_state.Get(), row.state);
    }
  }
}

// Reads and writes differ here: a status of 1 makes GetMonitorPowerState set its bit, but
// SetMonitorPowerState goes by the HRESULT alone.
TEST_F(DisplayTest, SetMonitorPowerLooksOnlyAtTheCallsResult) {
  accessor_->connected_ids = {0x30200};
  accessor_->monitor_power_status = 1;  // ignored on a write
  ASSERT_EQ(display_->SetMonitorPowerState(0x30200, MONITOR_OFF), S_OK);
  EXPECT_EQ(Error(), 0u);
  accessor_->monitor_power_set_result = E_FAIL;
  ASSERT_EQ(display_->SetMonitorPowerState(0x30200, MONITOR_OFF), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MONITOR_POWER_SET_FAILED});
}

TEST_F(DisplayTest, MonitorPowerMethodsClearNoBits) {
  accessor_->connected_ids = {0x30200};
  // Three failures in a row set three different bits. The good read and write that follow must
  // leave them standing, unlike GetEDID, which starts by clearing its own.
  display_->SetMonitorPowerState(0x30200, static_cast<MONITOR_POWER_STATE>(-1));
  display_->SetMonitorPowerState(0x5, MONITOR_ON);
  accessor_->monitor_power_get_result = E_FAIL;
  MONITOR_POWER_STATE state = MONITOR_OFF;
  display_->GetMonitorPowerState(0x30200, &state);
  accessor_->monitor_power_get_result = S_OK;
  display_->GetMonitorPowerState(0x30200, &state);
  display_->SetMonitorPowerState(0x30200, MONITOR_ON);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MONITOR_POWER_INVALID_STATE | DISPLAY_INVALID_DISPLAY_ID |
                           DISPLAY_MONITOR_POWER_GET_FAILED});
}

TEST_F(DisplayTest, RestoreDefaultSucceeds) { EXPECT_EQ(display_->RestoreDefault(), S_OK); }

// Makes the display create one child and returns its error holder.
struct ChildRow {
  const char* name;
  // Gets the same object under both types, because the post-processing row calls
  // GetDisplayPostProcessing on CDisplay while the others go through IDisplay getters. The
  // returned pointer is not counted; it stays valid because the display holds the child.
  std::function<FakeChildBase*(IDisplay*, CDisplay*)> create;
  ULONG bit;
};

template <class I>
ChildRow Child(const char* name, HRESULT (IDisplay::*getter)(I**), ULONG bit) {
  return {name,
          [getter](IDisplay* display, CDisplay*) {
            ComPtr<I> child;
            EXPECT_EQ((display->*getter)(child.Put()), S_OK);
            return AsFakeChild(child.Get());
          },
          bit};
}

TEST_F(DisplayTest, ErrorFoldsEachExistingChildsBitAndKeepsIt) {
  // VirtualDisplay has the bit 0: its errors are expected to leave the display's mask untouched.
  const ChildRow rows[] = {
      Child("Color", &IDisplay::get_Color, DISPLAY_COLOR_ERROR),
      Child("Configuration", &IDisplay::get_Configuration, DISPLAY_CONFIGURATION_ERROR),
      Child("Audio", &IDisplay::get_Audio, DISPLAY_AUDIO_ERROR),
      Child("Stereoscopic3D", &IDisplay::get_Stereoscopic3D, DISPLAY_STEREOSCOPIC_3D_ERROR),
      {"DisplayPostProcessing",
       [](IDisplay*, CDisplay* display) {
         ComPtr<IDisplayPostProcessing> child;
         EXPECT_EQ(display->GetDisplayPostProcessing(child.Put()), S_OK);
         return AsFakeChild(child.Get());
       },
       DISPLAY_DISPLAY_POST_PROCESSING_ERROR},
      Child("HDMIFeatures", &IDisplay::get_HDMIFeatures, DISPLAY_HDMI_FEATURES_ERROR),
      Child("ModeList", &IDisplay::get_ModeList, DISPLAY_MODELIST_ERROR),
      Child("DataChannel", &IDisplay::get_DataChannel, DISPLAY_DATA_CHANNEL_ERROR),
      Child("VirtualDisplay", &IDisplay::get_VirtualDisplay, 0),
  };
  for (const auto& row : rows) {
    // Folded bits stay set, so every row needs a display of its own.
    auto display = MakeComObject<CDisplay>();
    FakeChildBase* child = row.create(display.Get(), display.Get());
    ULONG error = 0xDEAD;
    ASSERT_EQ(display->get_Error(&error), S_OK);
    EXPECT_EQ(error, 0u) << row.name << ": a child without errors adds nothing";
    // The child's value is not passed on. Its being non-zero sets the one bit that belongs to that
    // child.
    child->error = 0x10;
    display->get_Error(&error);
    EXPECT_EQ(error, row.bit) << row.name;
    child->error = 0;
    display->get_Error(&error);
    EXPECT_EQ(error, row.bit) << row.name << ": the bit stays after the child recovers";
  }
}

TEST_F(DisplayTest, ErrorNeitherCreatesChildrenNorAsksEmptySlots) {
  int created = 0;
  // Replaces the factory with one that counts, so a child created merely by reading the mask would
  // be noticed.
  RegisterClass(ClassIdOf("DisplayColor"), [&created](IUnknown* outer, REFIID iid, void** out) {
    ++created;
    return CreateComInstance<FakeChild<IDisplayColor>>(outer, iid, out);
  });
  EXPECT_EQ(Error(), 0u);
  EXPECT_EQ(created, 0);

  // A child put to null no longer counts.
  ComPtr<IDisplayColor> color;
  ASSERT_EQ(display_->get_Color(color.Put()), S_OK);
  AsFakeChild(color.Get())->error = 1;
  // The mask is not read between setting the child's error and this call, since a read would fold
  // the bit in for good. color still keeps the child alive with its error, so the 0 below shows
  // that the emptied slot is what counts.
  ASSERT_EQ(display_->put_Color(nullptr), S_OK);
  EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ovra::testing
