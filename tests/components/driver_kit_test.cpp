// The driver component kit: the dispatcher's checks and header rules on a
// small table of its own, and both driver components answering by them alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "components/kit/dispatcher.h"
#include "driver_abi/connected_display_list.h"
#include "driver_abi/mode_records.h"
#include "driver_abi/platform_info.h"
#include "driver_abi/virtual_display_record.h"
#include "linux_test_support.h"

namespace ovra::kit {
namespace {

// Checks the layer between a driver's entry points and its handlers. A small table of operations
// runs through CheckCall, which may answer a call itself, and RunHandler, which runs the handler
// and fills in the header; the counter shows whether a handler was reached. Records are filled
// with byte patterns beforehand, so any write outside the permitted bytes is visible. The last
// tests send the same requests to the simulated and the Linux driver and compare the header bytes.
struct Counter {
  int calls = 0;
};

HRESULT Succeed(Counter& counter, ConnectedDisplayListRecord& record) {
  ++counter.calls;
  // Only the payload is set; the header is left to the dispatcher.
  record.count = 2;
  return S_OK;
}

// Fails without touching the header: the dispatcher marks it failed.
HRESULT FailQuietly(Counter& counter, ConnectedDisplayListRecord&) {
  ++counter.calls;
  return E_UNEXPECTED;
}

// kUnknown is deliberately given no row in the table, so looking it up finds nothing.
constexpr ULONG kSucceeds = 1000, kFails = 1001, kHeaderless = 1002, kUnknown = 1003;
constexpr char kWhy[] = "no writes here";

// The template arguments after the record type are the read and the write handler. The first row
// has no write handler but gives a reason, the second lacks both write handler and reason, and the
// third has no handler at all.
const OperationRow<Counter> kRows[] = {
    RowOf<Counter, ConnectedDisplayListRecord, Succeed, nullptr>(kSucceeds, nullptr, kWhy),
    RowOf<Counter, ConnectedDisplayListRecord, FailQuietly, nullptr>(kFails),
    RowOf<Counter, PlatformInfoRecord, nullptr, nullptr>(kHeaderless),
};

class DispatcherTest : public ::testing::Test {
 protected:
  HRESULT Call(CallKind kind, ULONG operation, ULONG size, BYTE* record) {
    const auto call =
        CheckCall(FindRow<Counter>({kRows}, operation), kind, operation, size, record);
    // Stored before the early return, because the refusals the tests look at belong to calls that
    // never reach a handler.
    refusal_ = call.refusal;
    // An answered call is finished: running a handler after it would act on a record that failed
    // its checks or has no handler.
    if (call.answered()) return call.answer;
    return RunHandler(call, counter_);
  }
  template <class R>
  HRESULT Call(CallKind kind, ULONG operation, R& record) {
    return Call(kind, operation, sizeof(R), AsBytes(record).data());
  }

  Counter counter_;
  const char* refusal_ = nullptr;
};

TEST_F(DispatcherTest, ChecksTheRecordBeforeAnyHandlerRuns) {
  EXPECT_EQ(Call(CallKind::kRead, kSucceeds, sizeof(ConnectedDisplayListRecord), nullptr),
            E_POINTER);
  // One byte too long: the size must match exactly, and a larger buffer is refused as well. The
  // pattern proves that not even a header is written into a record of the wrong size.
  std::vector<BYTE> wrong(sizeof(ConnectedDisplayListRecord) + 1, 0xAB);
  EXPECT_EQ(Call(CallKind::kRead, kSucceeds, static_cast<ULONG>(wrong.size()), wrong.data()),
            E_INVALIDARG);
  EXPECT_TRUE(std::all_of(wrong.begin(), wrong.end(), [](BYTE b) { return b == 0xAB; }));
  EXPECT_EQ(counter_.calls, 0);
}

TEST_F(DispatcherTest, AHandlersReplyHeaderStartsCleanAndCarriesItsResult) {
  ConnectedDisplayListRecord record{};
  std::fill_n(AsBytes(record).data(), kDriverHeaderSize, BYTE{0x77});  // a stale header
  EXPECT_EQ(Call(CallKind::kRead, kSucceeds, record), S_OK);
  EXPECT_EQ(record.count, 2u);
  const auto header = AsBytes(record).first(kDriverHeaderSize);
  EXPECT_TRUE(std::all_of(header.begin(), header.end(), [](BYTE b) { return b == 0; }));

  // The same record is used again, its header zeroed by the call before. FailQuietly writes
  // nothing, so the status and the result code must come from the dispatcher.
  EXPECT_EQ(Call(CallKind::kRead, kFails, record), E_UNEXPECTED);
  EXPECT_EQ(record.header.status, 1);
  EXPECT_EQ(record.header.result_code, E_UNEXPECTED);
}

// Whatever says an operation is not supported, its header reads as a
// refusing handler's would: status 1, E_NOTIMPL, not supported, the rest zero.
TEST_F(DispatcherTest, AnUnsupportedOperationAnswersWithAWholeHeader) {
  struct Row {
    const char* name;
    CallKind kind;
    ULONG operation;
    const char* refusal;
  } rows[] = {
      {"no write handler", CallKind::kWrite, kSucceeds, kWhy},
      {"no reason given", CallKind::kWrite, kFails, nullptr},
      {"unknown operation", CallKind::kRead, kUnknown, nullptr},
  };
  for (const Row& row : rows) {
    ConnectedDisplayListRecord record{};
    // The whole record is filled, not just the header, so one pattern shows both that every header
    // byte is replaced and that nothing after it is.
    std::fill_n(AsBytes(record).data(), sizeof record, BYTE{0x55});
    EXPECT_EQ(Call(row.kind, row.operation, record), E_NOTIMPL) << row.name;
    // These are const char pointers, so the comparison is by address: the dispatcher has to pass
    // on the row's own kWhy, not a copy of the text.
    EXPECT_EQ(refusal_, row.refusal) << row.name;
    // Zero-initialised and compared byte for byte, so header fields not named here must be zero as
    // well.
    DriverHeader expected{};
    expected.status = 1;
    expected.result_code = E_NOTIMPL;
    expected.driver_error_code = kDriverErrorNotSupported;
    const auto bytes = AsBytes(record);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.begin() + kDriverHeaderSize, AsBytes(expected).begin()))
        << row.name;
    EXPECT_TRUE(std::all_of(bytes.begin() + kDriverHeaderSize, bytes.end(),
                            [](BYTE b) { return b == 0x55; }))
        << row.name << ": only the header is written";
  }
  EXPECT_EQ(counter_.calls, 0);
}

TEST_F(DispatcherTest, RecordsWithoutAHeaderAreNeverTouched) {
  PlatformInfoRecord platform{};
  std::fill_n(AsBytes(platform).data(), sizeof platform, BYTE{0x33});
  // The operation has a row, and that row says its record begins without a header, so the refusal
  // is given by the return value alone.
  EXPECT_EQ(Call(CallKind::kRead, kHeaderless, platform), E_NOTIMPL);
  EXPECT_TRUE(std::all_of(AsBytes(platform).begin(), AsBytes(platform).end(),
                          [](BYTE b) { return b == 0x33; }));
  // An unknown operation's record smaller than a header has none.
  std::vector<BYTE> tiny(kDriverHeaderSize - 1, 0x33);
  // Without a row, only the size can tell whether a header fits. One byte short of it, the record
  // must stay untouched, whereas the larger record of an unknown operation did get a header.
  EXPECT_EQ(Call(CallKind::kRead, kUnknown, static_cast<ULONG>(tiny.size()), tiny.data()),
            E_NOTIMPL);
  EXPECT_EQ(tiny, std::vector<BYTE>(kDriverHeaderSize - 1, 0x33));
}

TEST(RecordHeaders, TheRecordTypeSaysWhetherAHeaderBeginsIt) {
  static_assert(kRecordHasHeader<ConnectedDisplayListRecord>);
  static_assert(kRecordHasHeader<ModeTableRecord>,
                "the configuration it begins with has the header");
  static_assert(!kRecordHasHeader<PlatformInfoRecord>);
  static_assert(!kRecordHasHeader<SupportedConfigReply>);
  static_assert(!kRecordHasHeader<VirtualDisplayRecord>);
  // Both handlers are null, so has_header can only come from the record type.
  constexpr auto row = RowOf<Counter, ModeTableRecord, nullptr, nullptr>(kModeTableOperation);
  EXPECT_TRUE(row.has_header);
}

// ---- Both driver components ---------------------------------------------------

class BothComponentsTest : public linux_driver::test_support::LinuxDriverTest {
 protected:
  // The simulated driver runs on the default profile and the Linux one on the laptop tree. They
  // describe different machines, so only requests whose answer does not depend on the displays can
  // be compared.
  BothComponentsTest() : simulated_(sim::DefaultMachineProfile()) { UseTree("laptop"); }

  // The header bytes each component answers the same request with.
  template <class R>
  std::pair<std::vector<BYTE>, std::vector<BYTE>> Headers(CallKind kind, ULONG operation,
                                                          const R& request, HRESULT expected) {
    // Each driver gets its own copy, so neither sees a header the other has written.
    R a = request, b = request;
    const auto call = [&](auto& driver, R& record) {
      return kind == CallKind::kRead ? driver.Read(operation, sizeof(R), AsBytes(record).data())
                                     : driver.Write(operation, sizeof(R), AsBytes(record).data());
    };
    EXPECT_EQ(call(simulated_, a), expected) << "simulated, operation " << operation;
    EXPECT_EQ(call(*driver_, b), expected) << "linux, operation " << operation;
    const auto first = [](R& r) {
      const auto bytes = AsBytes(r).first(kDriverHeaderSize);
      // Copied into a vector, because the records are locals of Headers and a span into them would
      // dangle after the return.
      return std::vector<BYTE>(bytes.begin(), bytes.end());
    };
    return {first(a), first(b)};
  }

  sim::SimulatedDriver simulated_;
};

TEST_F(BothComponentsTest, AnswerAnUnsupportedOperationAlike) {
  const auto [simulated, linux] = Headers(CallKind::kWrite, kConnectedDisplayListOperation,
                                          ConnectedDisplayListRecord{}, E_NOTIMPL);
  EXPECT_EQ(simulated, linux);
  // Guards against both drivers agreeing on an untouched header: the request was all zero, so a 1
  // in the first byte means the failed status was written.
  EXPECT_EQ(simulated[0], 1);
}

TEST_F(BothComponentsTest, GiveTheModeTableAHeader) {
  ModeTableRecord request{};
  request.configuration.header.status = 9;  // stale: both clear it
  request.configuration.display_count = 1;
  request.configuration.configuration_type = kConfigSingle;
  // Present on neither machine, so both drivers must fail for the same reason in spite of their
  // different displays.
  request.configuration.entries[0].display_id = 0x00FFFFFF;  // no such display
  request.configuration.entries[0].mode_request = kModeRequestListModes;
  const auto [simulated, linux] = Headers(CallKind::kRead, kModeTableOperation, request, E_FAIL);
  EXPECT_EQ(simulated, linux);
  const DriverHeader header = *RecordFromBytes<DriverHeader>(simulated);
  EXPECT_EQ(header.status, 1);
  EXPECT_EQ(header.result_code, E_FAIL);
  // The driver error code names the cause, which the general E_FAIL does not.
  EXPECT_EQ(header.driver_error_code, kDriverErrorInvalidDisplay);
}

}  // namespace
}  // namespace ovra::kit
