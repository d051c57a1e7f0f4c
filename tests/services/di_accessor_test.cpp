// The driver accessor: operation table, component creation, kept copies and
// stale flags, and the per-method rules.
#include "services/di_accessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "api/internal/record_cache_flags.h"
#include "com/safearray.h"
#include "service_fakes.h"

namespace ovra::testing {
namespace {

// Drives the accessor through IDIAccessor against a scripted driver that answers by operation
// number and logs the calls it gets. A test sets an answer, calls a method, then checks the
// result, the caller's record and the logged calls. The driver must be registered before the first
// accessor call, because the accessor creates its component then and keeps it. Caching is off
// unless a test turns it on; with it on, the shared stale flags decide whether a read reaches the
// driver or returns the kept copy.
class DIAccessorTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    RegisterDriver();
    ASSERT_EQ(CreateComInstance<CDIAccessor>(nullptr, IDIAccessor::kIid, accessor_.PutVoid()),
              S_OK);
  }
  void TearDown() override {
    // Releases the accessor before the base class takes down the set-up it was created on.
    accessor_.Reset();
    ServicesTest::TearDown();
  }

  ConnectedDisplayListRecord DisplayList(std::initializer_list<ULONG> ids) {
    ConnectedDisplayListRecord list{};
    // The count is taken from the list, and ids not given stay zero. The caller must not pass more
    // ids than display_ids can hold.
    list.count = static_cast<ULONG>(ids.size());
    std::size_t i = 0;
    for (ULONG id : ids) list.display_ids[i++] = id;
    return list;
  }

  ComPtr<IDIAccessor> accessor_;
};

// --- operation table -----------------------------------------------------------

struct OperationRow {
  // Printed when a check fails and also used as the name of the test instance.
  const char* method;
  ULONG operation;
  // Size in bytes of the record the method takes. It is both the length of the buffer the test
  // builds and the size the driver must see.
  std::size_t size;
  CallKind kind;
  // Hides the record type, so that methods taking different records fit into one table.
  std::function<HRESULT(IDIAccessor*, std::span<const BYTE>)> call;
};

// Calls the method with a record made of `bytes`; E_UNEXPECTED (no call) when
// the row's size is not the size of the method's record.
template <DriverRecord T>
std::function<HRESULT(IDIAccessor*, std::span<const BYTE>)> Typed(
    HRESULT (IDIAccessor::*method)(T*)) {
  return [method](IDIAccessor* accessor, std::span<const BYTE> bytes) {
    // The bytes are copied into a local record, so what the driver writes back goes there and not
    // into the caller's span.
    std::optional<T> record = RecordFromBytes<T>(bytes);
    return record ? (accessor->*method)(&*record) : E_UNEXPECTED;
  };
}

// DIAccessorTest is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class OperationTableTest : public DIAccessorTest,
                           public ::testing::WithParamInterface<OperationRow> {};

TEST_P(OperationTableTest, SendsOneCallWithItsCodeSizeAndKind) {
  const OperationRow& row = GetParam();
  // A code that differs from S_OK and from the E_UNEXPECTED of a size mismatch, so getting it back
  // proves that the driver's own result was returned.
  driver_->AnswerResult(row.operation, MakeHResult(0x80070001));
  std::vector<BYTE> record(row.size, 0);
  // The mark sits in the last byte, at index 23 of a 24-byte record for example, so it arrives
  // only if the record is sent to its end.
  record[row.size - 1] = 0x5A;  // the caller's bytes reach the driver
  EXPECT_EQ(row.call(accessor_.Get(), record), MakeHResult(0x80070001)) << row.method;
  // Fatal, because the next line takes the first call and there must be one.
  ASSERT_EQ(driver_->Calls().size(), 1u) << row.method;
  const DriverCall& call = driver_->Calls()[0];
  EXPECT_EQ(call.operation, row.operation) << row.method;
  EXPECT_EQ(call.size, row.size) << row.method;
  EXPECT_EQ(call.kind, row.kind) << row.method;
  EXPECT_EQ(call.sent.back(), 0x5A) << row.method;
}

// The printed name and the member pointer come from the same token, so a row cannot report one
// method and call another.
#define ROW(name, op, size, kind) \
  OperationRow { #name, op, size, CallKind::kind, Typed(&IDIAccessor::name) }

// Several methods share an operation. 115 is read by GetAudioSettings and written by
// SetAudioSettings, so only the kind tells them apart, and 66 serves four power methods. These
// rows hold with caching off, when each read goes to the driver. Methods whose argument is not a
// plain record pointer have tests of their own below.
INSTANTIATE_TEST_SUITE_P(
    EveryPlainMethod, OperationTableTest,
    ::testing::Values(
        ROW(GetConnectedDisplayList, 117, 176, kRead), ROW(GetAdapterRecord, 60, 32, kRead),
        ROW(GetPlatformInfo, 1, 24, kRead), ROW(GetDisplayConnectorInfo, 22, 96, kRead),
        ROW(GetDriverSetting, 121, 552, kRead), ROW(GetAudioSettings, 115, 80, kRead),
        ROW(SetAudioSettings, 115, 80, kWrite), ROW(GetPowerSettingsSecondary, 66, 240, kRead),
        ROW(SetPowerSettings, 66, 240, kWrite), ROW(GetPowerSettings, 66, 240, kRead),
        ROW(GetS3DInfo, 110, 600, kRead), ROW(SetS3DMode, 111, 64, kWrite),
        ROW(ReadPowerSettings, 66, 240, kRead), ROW(GetHdmiFeatures, 106, 120, kRead),
        ROW(SetHdmiFeatures, 106, 120, kWrite), ROW(GetModeTable, 98, 56432, kRead),
        ROW(GetSupportedRotations, 129, 120, kRead), ROW(GetSupportedScalings, 116, 144, kRead),
        ROW(GetFirmwareInfo, 123, 104, kRead), ROW(GetSwitchableGraphicsInfo, 112, 40, kRead),
        ROW(GetAuxData, 108, 176, kRead), ROW(SetAuxData, 108, 176, kWrite),
        ROW(GetI2CData, 107, 184, kRead), ROW(SetI2CData, 107, 184, kWrite),
        ROW(GetNarrowGamut, 140, 40, kRead), ROW(SetNarrowGamut, 140, 40, kWrite),
        ROW(AddCustomMode, 126, 176, kWrite), ROW(RemoveCustomModes, 127, 40040, kWrite),
        ROW(GetCustomModeList, 124, 40040, kRead), ROW(GetCustomModeTiming, 125, 168, kRead),
        ROW(GetColorSettings, 102, 240, kRead), ROW(SetColorSettings, 102, 240, kWrite),
        ROW(GetDriverDataSetting, 120, 2600, kRead), ROW(GetYCbCrSettings, 100, 80, kRead),
        ROW(SetYCbCrSettings, 100, 80, kWrite), ROW(GetGammaRamp, 122, 6176, kRead),
        ROW(SetGammaRamp, 122, 6176, kWrite), ROW(GetWideGamut, 103, 88, kRead),
        ROW(SetWideGamut, 103, 88, kWrite), ROW(GetColorDefaults, 119, 40, kRead),
        ROW(GetCustomModes, 124, 40040, kRead), ROW(GetCustomTiming, 125, 168, kRead),
        ROW(GetMonitorPowerState, 68, 40, kRead), ROW(SetMonitorPowerState, 68, 40, kWrite),
        ROW(GetGammaRampExtended, 163, 6176, kRead), ROW(SetVirtualDisplay, 173, 552, kWrite)),
    [](const ::testing::TestParamInfo<OperationRow>& row_info) {
      // GoogleTest needs instance names that are unique and made of letters, digits or
      // underscores, so a method can have only one row here.
      return std::string(row_info.param.method);
    });

#undef ROW

TEST_F(DIAccessorTest, ReadsFillTheCallersRecord) {
  driver_->AnswerWith(117, DisplayList({0x30100, 0x40200}));
  ConnectedDisplayListRecord list{};
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&list), S_OK);
  EXPECT_EQ(list.count.Get(), 2u);
  EXPECT_EQ(list.display_ids[1].Get(), 0x40200u);
}

TEST_F(DIAccessorTest, SettingWritesSendACopyAndLeaveTheCallersRecord) {
  // SetDriverSetting and SetDriverDataSetting take the record itself and not a pointer to it. They
  // therefore do not fit Typed and are tested here.
  driver_->Answer(121, [](CallKind, std::span<BYTE> record) {
    record[0] = 1;  // the driver writes a status into the record
    return S_OK;
  });
  driver_->Answer(120, [](CallKind, std::span<BYTE> record) {
    record[0] = 1;
    return S_OK;
  });
  DriverSettingRecord setting{};
  setting.value = 7;
  ASSERT_EQ(accessor_->SetDriverSetting(setting), S_OK);
  DataSettingRecord data{};
  ASSERT_EQ(accessor_->SetDriverDataSetting(data), S_OK);
  EXPECT_EQ(driver_->LastSent<DriverSettingRecord>(121).value.Get(), 7u);
  // The log is in call order: index 0 is the driver setting and index 1 the data setting.
  EXPECT_EQ(driver_->Calls()[0].kind, CallKind::kWrite);
  EXPECT_EQ(driver_->Calls()[1].kind, CallKind::kWrite);
  EXPECT_EQ(driver_->Calls()[1].size, 2600u);
}

// --- the driver component ---------------------------------------------------------

TEST_F(DIAccessorTest, CreatesTheComponentOnceAndKeepsIt) {
  driver_->AnswerWith(117, DisplayList({1}));
  ConnectedDisplayListRecord list{};
  // Creating the accessor does not create the component. The first method call does.
  EXPECT_EQ(driver_registration_->Factory().requests, 0);
  accessor_->GetConnectedDisplayList(&list);
  accessor_->GetConnectedDisplayList(&list);
  accessor_->GetConnectedDisplayList(&list);
  EXPECT_EQ(driver_registration_->Factory().requests, 1);
}

TEST_F(DIAccessorTest, FailedComponentCreationIsRetriedOnTheNextCall) {
  // The scripted factory refuses one request and then works. The refusal reaches the caller as
  // E_POINTER, and it is not remembered: the second call asks again, which makes two requests.
  driver_registration_->Factory().failures = 1;
  driver_->AnswerWith(117, DisplayList({1}));
  ConnectedDisplayListRecord list{};
  list.count = 99;
  EXPECT_EQ(accessor_->GetConnectedDisplayList(&list), E_POINTER);
  EXPECT_EQ(list.count.Get(), 99u) << "no record is changed without a component";
  EXPECT_EQ(accessor_->GetConnectedDisplayList(&list), S_OK);
  EXPECT_EQ(list.count.Get(), 1u);
  EXPECT_EQ(driver_registration_->Factory().requests, 2);
}

TEST_F(DIAccessorTest, WithoutAComponentEveryCallEndsWithEPointer) {
  // The accessor already exists but has made no call yet, so it has no component and will now fail
  // to create one.
  registrations_.clear();  // nothing registered for the component's class
  ConfigurationRecord configuration{};
  configuration.display_count = 5;
  EXPECT_EQ(accessor_->GetDisplayConfig(&configuration), E_POINTER);
  EXPECT_EQ(configuration.display_count.Get(), 5u);
  EXPECT_EQ(accessor_->SetDisplayConfig(&configuration), E_POINTER);
  AudioSettingsRecord audio{};
  EXPECT_EQ(accessor_->GetAudioSettings(&audio), E_POINTER);
  SAFEARRAY* edid = nullptr;
  EXPECT_EQ(accessor_->GetEdidBlock(0x30100, 0, &edid), E_POINTER);
  EXPECT_EQ(edid, nullptr);
  // Starts as true to show that this method sets its output to false even when there is no
  // component, whereas the records above keep their content.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(accessor_->GetConnectedStandbyPlatform(&flag), E_POINTER);
  EXPECT_EQ(flag, VARIANT_FALSE);
  ColorDefaultsRecord defaults{};
  // This method ignores the driver's result, but a missing component is still reported.
  EXPECT_EQ(accessor_->GetColorDefaultsNoStatus(&defaults), E_POINTER);
}

// --- kept copies --------------------------------------------------------------------

TEST_F(DIAccessorTest, WithCachingOffEveryReadReachesTheDriver) {
  driver_->AnswerWith(117, DisplayList({0x30100}));
  ConnectedDisplayListRecord list{};
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&list), S_OK);
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&list), S_OK);
  EXPECT_EQ(driver_->CountOf(117), 2u);
  // With caching off, a successful read does not clear the flag, so no kept copy is taken for
  // current.
  EXPECT_TRUE(IsRecordStale(CachedRecord::kConnectedDisplays));
}

TEST_F(DIAccessorTest, WithCachingOnTheKeptListIsReturnedUntilMarkedStale) {
  SetRecordCachingEnabled(true);
  driver_->AnswerWith(117, DisplayList({0x30100}));
  ConnectedDisplayListRecord list{};
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&list), S_OK);
  // The answer is changed so that the count tells the two sources apart: 1 is the kept list and 2
  // a new read.
  driver_->AnswerWith(117, DisplayList({0x30100, 0x30200}));
  ConnectedDisplayListRecord second{};
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&second), S_OK);
  EXPECT_EQ(driver_->CountOf(117), 1u);
  EXPECT_EQ(second.count.Get(), 1u) << "the kept copy";

  MarkRecordStale(CachedRecord::kConnectedDisplays);  // a device-change notification
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&second), S_OK);
  // The first read and the one after the mark. The read between them made no call.
  EXPECT_EQ(driver_->CountOf(117), 2u);
  EXPECT_EQ(second.count.Get(), 2u);
}

TEST_F(DIAccessorTest, WithCachingOnAFailedReadKeepsTheFlagStale) {
  SetRecordCachingEnabled(true);
  // The driver fills in a list and fails all the same. That list must not become the kept copy.
  driver_->AnswerWith(117, DisplayList({1}), E_FAIL);
  ConnectedDisplayListRecord list{};
  EXPECT_EQ(accessor_->GetConnectedDisplayList(&list), E_FAIL);
  EXPECT_TRUE(IsRecordStale(CachedRecord::kConnectedDisplays));
  driver_->AnswerWith(117, DisplayList({2}));
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&list), S_OK);
  ConnectedDisplayListRecord kept{};
  ASSERT_EQ(accessor_->GetConnectedDisplayList(&kept), S_OK);
  EXPECT_EQ(kept.display_ids[0].Get(), 2u);
  // The failed read and the successful one. The third read is served from the copy, which holds id
  // 2 and not the 1 of the failed read.
  EXPECT_EQ(driver_->CountOf(117), 2u);
}

TEST_F(DIAccessorTest, WithCachingOnTheKeptConfigurationIsReturnedUntilADisplayChange) {
  SetRecordCachingEnabled(true);
  DriverConfigurationRecord reply{};
  reply.configuration_type = kConfigSingle;
  reply.entries[0].display_id = 0x40100;
  driver_->AnswerWith(95, reply);
  ConfigurationRecord first{};
  ASSERT_EQ(accessor_->GetDisplayConfig(&first), S_OK);

  // From here on the driver would report another display, so seeing 0x40100 again proves that the
  // copy was used.
  reply.entries[0].display_id = 0x30100;
  driver_->AnswerWith(95, reply);
  ConfigurationRecord second{};
  ASSERT_EQ(accessor_->GetDisplayConfig(&second), S_OK);
  EXPECT_EQ(second.entries[0].display_id.Get(), 0x40100u);
  // The kept copy must give back the whole record as the first read did, and not just the ids.
  EXPECT_EQ(std::memcmp(&first, &second, sizeof(first)), 0);

  MarkRecordStale(CachedRecord::kConfiguration);  // a display-change notification
  ASSERT_EQ(accessor_->GetDisplayConfig(&second), S_OK);
  EXPECT_EQ(second.entries[0].display_id.Get(), 0x30100u);
  EXPECT_EQ(driver_->CountOf(95), 2u);
}

TEST_F(DIAccessorTest, AFailedConfigurationReadLeavesTheKeptCopy) {
  SetRecordCachingEnabled(true);
  DriverConfigurationRecord reply{};
  reply.configuration_type = kConfigSingle;
  reply.entries[0].display_id = 0x40100;
  driver_->AnswerWith(95, reply);
  ConfigurationRecord record{};
  ASSERT_EQ(accessor_->GetDisplayConfig(&record), S_OK);
  // Without the mark the next read would be served from the copy and would never meet the failure.
  MarkRecordStale(CachedRecord::kConfiguration);

  DriverConfigurationRecord failure{};
  failure.header.result_code = 42;
  driver_->AnswerWith(95, failure, E_FAIL);
  ConfigurationRecord failed{};
  EXPECT_EQ(accessor_->GetDisplayConfig(&failed), E_FAIL);
  // The reply's own status is 0. The 1 is set because the call failed, and the driver's result
  // code 42 is passed on with it.
  EXPECT_EQ(failed.header.status.Get(), 1);
  EXPECT_EQ(failed.result_code.Get(), 42);
  EXPECT_TRUE(IsRecordStale(CachedRecord::kConfiguration));

  // The next success replaces the copy; until then the stale flag forces reads.
  driver_->AnswerWith(95, reply);
  ASSERT_EQ(accessor_->GetDisplayConfig(&record), S_OK);
  EXPECT_EQ(record.entries[0].display_id.Get(), 0x40100u);
}

TEST_F(DIAccessorTest, PowerWritesMakeTheNextPowerReadReachTheDriver) {
  SetRecordCachingEnabled(true);
  PowerSettingsRecord reply{};
  reply.enabled_features = 3;
  driver_->AnswerWith(66, reply);
  PowerSettingsRecord record{};
  record.power_source = kPowerSourceDC;
  ASSERT_EQ(accessor_->GetPowerSettings(&record), S_OK);
  ASSERT_EQ(accessor_->GetPowerSettings(&record), S_OK);
  EXPECT_EQ(driver_->CountOf(66), 1u);

  ASSERT_EQ(accessor_->SetPowerSettings(&record), S_OK);
  ASSERT_EQ(accessor_->GetPowerSettings(&record), S_OK);
  // Three calls: the first read, the write, and the read after it. The write made the copy stale,
  // so that last read could not use it.
  EXPECT_EQ(driver_->CountOf(66), 3u);

  ASSERT_EQ(accessor_->ReadPowerSettings(&record), S_OK);
  ASSERT_EQ(accessor_->GetPowerSettings(&record), S_OK);
  // ReadPowerSettings goes to the driver even when a copy is kept, which makes four calls. It also
  // leaves the copy stale, so the next GetPowerSettings is the fifth.
  EXPECT_EQ(driver_->CountOf(66), 5u);
}

TEST_F(DIAccessorTest, ThePowerSourcesKeepSeparateCopies) {
  SetRecordCachingEnabled(true);
  PowerSettingsRecord mains{};
  mains.power_source = kPowerSourceAC;
  mains.dpst_level = 2;
  driver_->AnswerWith(66, mains);
  PowerSettingsRecord record{};
  record.power_source = kPowerSourceAC;
  ASSERT_EQ(accessor_->GetPowerSettingsSecondary(&record), S_OK);

  PowerSettingsRecord battery = mains;
  battery.power_source = kPowerSourceDC;
  battery.dpst_level = 5;
  driver_->AnswerWith(66, battery);
  record.power_source = kPowerSourceDC;
  ASSERT_EQ(accessor_->GetPowerSettings(&record), S_OK);
  EXPECT_EQ(record.dpst_level.Get(), 5u);

  // The record still says DC from the read before, yet the mains level 2 comes back without a
  // driver call. So the method, and not power_source, picks the copy.
  ASSERT_EQ(accessor_->GetPowerSettingsSecondary(&record), S_OK);
  EXPECT_EQ(record.dpst_level.Get(), 2u);
  EXPECT_EQ(driver_->CountOf(66), 2u);
}

// --- supported configurations --------------------------------------------------------

SAFEARRAY* ConfigArray(std::initializer_list<ULONG> values) {
  // Makes a zero-based vector of 32-bit values. SafeArrayPutElement copies each value, and whoever
  // receives the array has to destroy it.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI4, 0, static_cast<ULONG>(values.size()));
  LONG i = 0;
  for (ULONG value : values) {
    SafeArrayPutElement(array, &i, &value);
    ++i;
  }
  return array;
}

void SetReplyArray(SupportedConfigReply* reply, SAFEARRAY* array) {
  // The record holds the pointer as a 64-bit number whatever the pointer size. Going through
  // uintptr_t keeps a 32-bit pointer from being sign-extended.
  reply->array_handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(array));
}
SAFEARRAY* ReplyArray(const SupportedConfigReply& reply) {
  return reinterpret_cast<SAFEARRAY*>(static_cast<std::uintptr_t>(reply.array_handle.Get()));
}

TEST_F(DIAccessorTest, SupportedConfigurationsAreCopiedForTheCaller) {
  SetRecordCachingEnabled(true);
  // Builds a new array on each driver call, because the accessor takes over the one it is given
  // and frees it on a refresh. An array shared between calls would be used again after it was
  // freed.
  driver_->Answer(97, [](CallKind, std::span<BYTE> bytes) {
    SupportedConfigReply reply{};
    SetReplyArray(&reply, ConfigArray({kConfigSingle, 0x30100, 0, 0}));
    reply.unused = 9;
    reply.entry_count = 1;
    std::memcpy(bytes.data(), &reply, sizeof(reply));
    return S_OK;
  });
  SupportedConfigReply first{};
  ASSERT_EQ(accessor_->GetSupportedConfigList(&first), S_OK);
  SupportedConfigReply second{};
  ASSERT_EQ(accessor_->GetSupportedConfigList(&second), S_OK);
  EXPECT_EQ(driver_->CountOf(97), 1u);
  EXPECT_EQ(second.entry_count.Get(), 1u);
  EXPECT_EQ(second.unused.Get(), 9u);
  ASSERT_NE(ReplyArray(first), nullptr);
  ASSERT_NE(ReplyArray(second), nullptr);
  EXPECT_NE(ReplyArray(first), ReplyArray(second)) << "each caller owns its own copy";
  // Element 0 is the configuration type and element 1 the first display id.
  LONG index = 1;
  ULONG id = 0;
  ASSERT_EQ(SafeArrayGetElement(ReplyArray(second), &index, &id), S_OK);
  EXPECT_EQ(id, 0x30100u);
  // The caller frees its arrays here, before the refresh below. The accessor's own copy is a
  // separate array and is not affected.
  SafeArrayDestroy(ReplyArray(first));
  SafeArrayDestroy(ReplyArray(second));

  // A refresh replaces (and frees) the kept array.
  MarkRecordStale(CachedRecord::kSupportedConfigurations);
  SupportedConfigReply third{};
  ASSERT_EQ(accessor_->GetSupportedConfigList(&third), S_OK);
  EXPECT_EQ(driver_->CountOf(97), 2u);
  SafeArrayDestroy(ReplyArray(third));
}

TEST_F(DIAccessorTest, AFailedSupportedConfigurationReadCopiesNothing) {
  driver_->AnswerResult(97, E_FAIL);
  SupportedConfigReply record{};
  // A value the driver does not send, so that a record left alone can be recognised after the
  // failure.
  record.entry_count = 77;
  EXPECT_EQ(accessor_->GetSupportedConfigList(&record), E_FAIL);
  EXPECT_EQ(record.entry_count.Get(), 77u);
  EXPECT_EQ(ReplyArray(record), nullptr);
}

// --- method rules ---------------------------------------------------------------------

EdidRecord TwoBlocks() {
  EdidRecord reply{};
  for (std::size_t i = 0; i < kEdidBlockSize; ++i) {
    // Block 0 holds 0x00 to 0x7F and block 1 holds 0x80 to 0xFF. No value occurs twice, so a block
    // read from a wrong offset shows up in its first byte.
    reply.block0.bytes[i] = static_cast<BYTE>(i);
    reply.block1.bytes[i] = static_cast<BYTE>(0x80 + i);
  }
  return reply;
}

std::vector<BYTE> ArrayBytes(SAFEARRAY* array) {
  LONG lower = -1, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  std::vector<BYTE> bytes;
  // The upper bound is inclusive: bounds 0 and 127 give 128 bytes. An empty array has the upper
  // bound -1, and the loop does not run.
  for (LONG i = lower; i <= upper; ++i) {
    BYTE b = 0;
    SafeArrayGetElement(array, &i, &b);
    bytes.push_back(b);
  }
  return bytes;
}

TEST_F(DIAccessorTest, EdidBlocksComeFromTheirOffsets) {
  driver_->AnswerWith(96, TwoBlocks());
  for (LONG block : {0, 1}) {
    SAFEARRAY* edid = nullptr;
    ASSERT_EQ(accessor_->GetEdidBlock(0x30100, block, &edid), S_OK);
    const std::vector<BYTE> bytes = ArrayBytes(edid);
    ASSERT_EQ(bytes.size(), kEdidBlockSize);
    // One reply carries both blocks, so the block number has to choose the half that is copied:
    // the first byte is 0x00 for block 0 and 0x80 for block 1.
    EXPECT_EQ(bytes[0], block == 0 ? 0x00 : 0x80) << "block " << block;
    EXPECT_EQ(bytes[127], block == 0 ? 0x7F : 0xFF) << "block " << block;
    SafeArrayDestroy(edid);
    const EdidRecord sent = driver_->LastSent<EdidRecord>(96);
    // The display and the block number must also reach the driver, in the request part of the same
    // record.
    EXPECT_EQ(sent.display_id.Get(), 0x30100u);
    EXPECT_EQ(sent.block_number.Get(), static_cast<ULONG>(block));
  }
}

TEST_F(DIAccessorTest, EdidFailuresGiveEFailAndNoArray) {
  EdidRecord refused = TwoBlocks();
  // The call itself succeeds here and only the status byte in the reply reports a failure. It has
  // to be examined apart from the result.
  refused.header.status = 1;
  driver_->AnswerWith(96, refused);
  SAFEARRAY* edid = nullptr;
  EXPECT_EQ(accessor_->GetEdidBlock(0x30100, 0, &edid), E_FAIL);
  EXPECT_EQ(edid, nullptr);
  driver_->AnswerWith(96, TwoBlocks(), MakeHResult(0x80070015));
  // The driver's own code 0x80070015 is not passed on. Both kinds of failure become E_FAIL.
  EXPECT_EQ(accessor_->GetEdidBlock(0x30100, 0, &edid), E_FAIL);
  EXPECT_EQ(edid, nullptr);
}

TEST_F(DIAccessorTest, EdidBlocksOtherThanZeroAndOneAreRefused) {
  driver_->AnswerWith(96, TwoBlocks());
  for (LONG block : {2, -1, 255}) {
    SAFEARRAY* edid = nullptr;
    EXPECT_EQ(accessor_->GetEdidBlock(0x30100, block, &edid), E_INVALIDARG) << block;
    EXPECT_EQ(edid, nullptr);
  }
  // The block number is checked before the driver is asked, so a bad one costs no call.
  EXPECT_EQ(driver_->CountOf(96), 0u);
}

TEST_F(DIAccessorTest, ColorExNamesTheSettingAfterTheDisplayId) {
  struct Row {
    ULONG display_id;
    const char16_t* name;
  };
  // The id is written in decimal as a signed number: 0x30100 gives 196864 and 0xFFFFFFFF gives -1.
  // The name is the key of the stored setting, so a change to the format would miss settings saved
  // under the old names.
  for (const Row& row :
       {Row{4097, u"4097ColorEx"}, Row{0x30100, u"196864ColorEx"}, Row{0xFFFFFFFF, u"-1ColorEx"}}) {
    driver_->AnswerResult(120, S_OK);
    ColorCurvesRecord color{};
    ASSERT_EQ(accessor_->GetColorEx(row.display_id, &color), S_OK);
    const DataSettingRecord sent = driver_->LastSent<DataSettingRecord>(120);
    EXPECT_EQ(sent.name.Get(), std::u16string(row.name));
    EXPECT_EQ(sent.selector.Get(), kDataSettingSelectorColor);
    EXPECT_EQ(sent.data_length.Get(), 96u);
    EXPECT_EQ(driver_->Calls().back().kind, CallKind::kRead);
  }
}

TEST_F(DIAccessorTest, ColorExDataIsCopiedOutOnlyOnSuccess) {
  DataSettingRecord reply{};
  reply.data.bytes[0] = 0x11;
  reply.data.bytes[95] = 0x22;
  // Index 96 is the first byte after the 96 bytes of colour data, which end at index 95.
  reply.data.bytes[96] = 0x33;
  driver_->AnswerWith(120, reply, E_FAIL);
  ColorCurvesRecord color{};
  EXPECT_EQ(accessor_->GetColorEx(4097, &color), E_FAIL);
  // The driver filled in the data but failed, so nothing may be copied and the zero from the
  // initialisation remains.
  EXPECT_EQ(AsBytes(color)[0], 0);

  driver_->AnswerWith(120, reply);
  ASSERT_EQ(accessor_->GetColorEx(4097, &color), S_OK);
  EXPECT_EQ(AsBytes(color)[0], 0x11);
  EXPECT_EQ(AsBytes(color)[95], 0x22);
}

TEST_F(DIAccessorTest, SetColorExSendsTheCallersBytes) {
  driver_->AnswerResult(120, S_OK);
  ColorCurvesRecord color{};
  color.gamma.red = 220;
  color.wide_gamut = 3;
  ASSERT_EQ(accessor_->SetColorEx(4097, &color), S_OK);
  const DataSettingRecord sent = driver_->LastSent<DataSettingRecord>(120);
  EXPECT_EQ(driver_->Calls().back().kind, CallKind::kWrite);
  EXPECT_EQ(sent.name.Get(), u"4097ColorEx");
  EXPECT_EQ(sent.data_length.Get(), 96u);
  // The record is sent byte for byte at the start of the data area, with no translation of its
  // fields.
  EXPECT_EQ(std::memcmp(sent.data.bytes, &color, sizeof(color)), 0);
}

TEST_F(DIAccessorTest, ConnectedStandbyIsTrueOnlyForTheValueOne) {
  struct Row {
    HRESULT result;
    ULONG value;
    VARIANT_BOOL expected;
  };
  // 0xFFFFFFFF has the bits of VARIANT_TRUE widened to 32 bits, yet it counts as false, because
  // only the value 1 means true. A failed read gives false even with the value 1.
  for (const Row& row : {Row{S_OK, 1, VARIANT_TRUE}, Row{S_OK, 0xFFFFFFFF, VARIANT_FALSE},
                         Row{S_OK, 0, VARIANT_FALSE}, Row{E_FAIL, 1, VARIANT_FALSE}}) {
    DriverSettingRecord reply{};
    reply.value = row.value;
    driver_->AnswerWith(121, reply, row.result);
    // Neither true nor false, so each row shows that the output was really written.
    VARIANT_BOOL flag = 7;
    // The driver's failure is not returned: the method answers S_OK and false. Only a missing
    // component makes it fail.
    EXPECT_EQ(accessor_->GetConnectedStandbyPlatform(&flag), S_OK);
    EXPECT_EQ(flag, row.expected) << "value " << row.value << " result " << row.result;
  }
  const DriverSettingRecord sent = driver_->LastSent<DriverSettingRecord>(121);
  EXPECT_EQ(sent.selector.Get(), 5u);
  EXPECT_EQ(sent.name.Get(), u"ConnectedStandbyPlatform");
  EXPECT_EQ(driver_->Calls().back().size, 552u);
}

TEST_F(DIAccessorTest, WithCachingOnTheConnectedStandbyAnswerIsKept) {
  SetRecordCachingEnabled(true);
  DriverSettingRecord reply{};
  reply.value = 1;
  driver_->AnswerWith(121, reply);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(accessor_->GetConnectedStandbyPlatform(&flag), S_OK);
  // Reset so that the second true must come from the kept answer and not from the call before.
  flag = VARIANT_FALSE;
  ASSERT_EQ(accessor_->GetConnectedStandbyPlatform(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(driver_->CountOf(121), 1u);
}

TEST_F(DIAccessorTest, CollageStateMapsOnlyExactValues) {
  CollageStateRecord reply{};
  reply.enabled = 1;
  driver_->AnswerWith(149, reply, MakeHResult(0x80070002));
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // The driver's failure is returned, and the flag is still set from the record. This differs from
  // the connected standby method, which hides the failure and answers false.
  EXPECT_EQ(accessor_->GetCollageState(&enabled), MakeHResult(0x80070002));
  EXPECT_EQ(enabled, VARIANT_TRUE);
  reply.enabled = 2;
  driver_->AnswerWith(149, reply);
  EXPECT_EQ(accessor_->GetCollageState(&enabled), S_OK);
  // A value of 2 is not 1 and therefore reads as false.
  EXPECT_EQ(enabled, VARIANT_FALSE);

  driver_->AnswerResult(149, S_OK);
  for (auto [flag, sent] :
       {std::pair<VARIANT_BOOL, ULONG>{VARIANT_TRUE, 1}, {1, 0}, {VARIANT_FALSE, 0}}) {
    ASSERT_EQ(accessor_->SetCollageState(flag), S_OK);
    EXPECT_EQ(driver_->LastSent<CollageStateRecord>(149).enabled.Get(), sent) << flag;
    EXPECT_EQ(driver_->Calls().back().kind, CallKind::kWrite);
  }
}

TEST_F(DIAccessorTest, ColorDefaultsNoStatusIgnoresTheDriversResult) {
  ColorDefaultsRecord reply{};
  reply.gamma = 220;
  driver_->AnswerWith(119, reply, E_FAIL);
  ColorDefaultsRecord record{};
  EXPECT_EQ(accessor_->GetColorDefaults(&record), E_FAIL);
  // The same answer and the same operation as the line before. The E_FAIL is dropped, but the
  // record is still filled in.
  EXPECT_EQ(accessor_->GetColorDefaultsNoStatus(&record), S_OK);
  EXPECT_EQ(record.gamma.Get(), 220);
}

TEST_F(DIAccessorTest, DisplayConfigurationIsTranslatedBothWays) {
  DriverConfigurationRecord reply{};
  reply.configuration_type = kConfigExtended;
  reply.entries[0].display_id = 0x40100;
  reply.entries[1].display_id = 0x30200;
  reply.entries[1].interlaced = 1;
  driver_->AnswerWith(95, reply);
  ConfigurationRecord record{};
  ASSERT_EQ(accessor_->GetDisplayConfig(&record), S_OK);
  EXPECT_EQ(record.display_count.Get(), 2u);
  // The extended type numbers its sources, so the second entry gets 1.
  EXPECT_EQ(record.entries[1].source_index.Get(), 1u);
  EXPECT_EQ(record.entries[1].scan_type.Get(), kScanTypeInterlaced);

  // The answer to the write that follows. It differs from the record sent, so the status 3 found
  // afterwards can only come from this reply.
  DriverConfigurationRecord status{};
  status.header.status = 3;
  driver_->AnswerWith(95, status);
  ASSERT_EQ(accessor_->SetDisplayConfig(&record), S_OK);
  EXPECT_EQ(driver_->Calls().back().kind, CallKind::kWrite);
  EXPECT_EQ(driver_->Calls().back().size, 440u);
  const DriverConfigurationRecord sent = driver_->LastSent<DriverConfigurationRecord>(95);
  EXPECT_EQ(sent.entries[1].display_id.Get(), 0x30200u);
  // The driver's interlaced 1 became a scan type on the read and is turned back into 1 on the
  // write.
  EXPECT_EQ(sent.entries[1].interlaced.Get(), 1);
  EXPECT_EQ(record.header.status.Get(), 3) << "the reply's status byte comes back";
}

TEST_F(DIAccessorTest, NullRecordsAreRefused) {
  EXPECT_EQ(accessor_->GetConnectedDisplayList(nullptr), E_POINTER);
  EXPECT_EQ(accessor_->GetDisplayConfig(nullptr), E_POINTER);
  EXPECT_EQ(accessor_->GetSupportedConfigList(nullptr), E_POINTER);
  EXPECT_EQ(accessor_->GetEdidBlock(1, 0, nullptr), E_POINTER);
  EXPECT_EQ(accessor_->GetColorEx(1, nullptr), E_POINTER);
  EXPECT_EQ(accessor_->GetModeTable(nullptr), E_POINTER);
  // The null check comes before the driver call in plain, translated and array methods alike, so
  // nothing was sent.
  EXPECT_TRUE(driver_->Calls().empty());
}

TEST_F(DIAccessorTest, LateBoundCallsFindNoMembers) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(accessor_.As(&dispatch), S_OK);
  std::u16string name = u"GetConnectedDisplayList";
  // GetIDsOfNames takes pointers to writable text, hence the string variable in place of a
  // literal.
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // The id started as 0 and is set to DISPID_UNKNOWN, so a caller that ignores the result does not
  // go on with a usable-looking id.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

}  // namespace
}  // namespace ovra::testing
