// The MCCS object against the simulated DDC/CI monitor of the built-in
// DisplayPort monitor: values, codes, the code check and its probe, Set, and
// the refusals of Get and Set.
#include "display/mccs.h"

#include <gtest/gtest.h>

#include "driver_abi/data_channel_records.h"
#include "driver_abi/ddc_ci.h"
#include "feature/byte_arrays.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

using Bytes = std::vector<BYTE>;

class MccsTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    mccs_ = MakeComObject<CMCCS>();
    mccs_->put_DeviceID(sim::kDefaultMonitorId);
    mccs_->put_Size(2);
  }
  ULONG Error() {
    ULONG error = 0;
    mccs_->get_Error(&error);
    return error;
  }
  ULONG Value() {
    ULONG value = 0;
    mccs_->get_Value(&value);
    return value;
  }
  // Runs Get with an operation and code.
  void Get(ULONG operation, ULONG code, ULONG index = 0) {
    mccs_->put_OperationType(operation);
    mccs_->put_ControlCode(code);
    mccs_->put_Index(index);
    ASSERT_EQ(mccs_->Get(), S_OK);
  }
  static Bytes Take(SAFEARRAY* array) {
    OwnedSafeArray owned(array);
    return BytesOfArray(array).value_or(Bytes{});
  }
  void SetFeature(BYTE code, kit::VcpFeature feature) {
    driver_->ChangeMachine([=](sim::Machine& m) {
      m.FindDisplay(sim::kDefaultMonitorId)->links.monitor->features[code] = feature;
    });
  }
  // The get-VCP-feature requests written, by code.
  std::vector<BYTE> FeatureRequests() const {
    std::vector<BYTE> codes;
    for (const I2CTransferRecord& record :
         All<I2CTransferRecord>(kI2COperation, kit::CallKind::kWrite)) {
      if (record.data.bytes[1] == ddc::kGetVcpFeature) codes.push_back(record.data.bytes[2]);
    }
    return codes;
  }

  ComPtr<CMCCS> mccs_;
};

TEST_F(MccsTest, MaximumAndCurrentValues) {
  Get(3, 0x10);
  EXPECT_EQ(Value(), 100u);
  Get(5, 0x10);
  EXPECT_EQ(Value(), 75u);
  EXPECT_EQ(Error(), 0u);
  // Listed codes are not probed: one request each.
  EXPECT_EQ(FeatureRequests(), (Bytes{0x10, 0x10}));
  const auto request = All<I2CTransferRecord>(kI2COperation, kit::CallKind::kWrite).back();
  EXPECT_EQ(request.address.Get(), ddc::kMonitorAddress);
  EXPECT_EQ(request.sub_address.Get(), ddc::kHostAddress);
  EXPECT_EQ(request.flags.Get(), kI2CFlagsIndexed);
  EXPECT_EQ(request.bus_selector.Get(), 0u);
}

TEST_F(MccsTest, SetWritesTheValueTheMonitorKeeps) {
  mccs_->put_Value(40);
  mccs_->put_OperationType(6);
  mccs_->put_ControlCode(0x10);
  ASSERT_EQ(mccs_->Set(), S_OK);
  EXPECT_EQ(Error(), 0u);
  EXPECT_EQ(driver_->Snapshot()
                .FindDisplay(sim::kDefaultMonitorId)
                ->links.monitor->features.at(0x10)
                .current,
            40);
  Get(5, 0x10);
  EXPECT_EQ(Value(), 40u);

  // Request 0x09 brings the factory value back.
  mccs_->put_OperationType(7);
  ASSERT_EQ(mccs_->Set(), S_OK);
  EXPECT_EQ(Error(), 0u);
  Get(5, 0x10);
  EXPECT_EQ(Value(), 75u);
}

TEST_F(MccsTest, SupportedCodesAndTheValuesOfOneCode) {
  Get(8, 0);
  SAFEARRAY* codes = nullptr;
  ASSERT_EQ(mccs_->GetSupportedCodes(&codes), S_OK);
  EXPECT_EQ(Take(codes),
            (Bytes{0x02, 0x04, 0x05, 0x06, 0x08, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x52,
                   0x60, 0xAC, 0xAE, 0xB2, 0xB6, 0xC6, 0xC8, 0xC9, 0xD6, 0xDC, 0xDF, 0xFD}));
  ASSERT_EQ(mccs_->GetSupportedCodes(&codes), S_OK);
  EXPECT_EQ(codes, nullptr) << "the array was handed over";

  Get(9, 0x14, 255);
  SAFEARRAY* values = nullptr;
  ASSERT_EQ(mccs_->GetValues(&values), S_OK);
  EXPECT_EQ(Take(values), (Bytes{0x01, 0x05, 0x08, 0x0B, 0x0C}));
  Get(9, 0x14, 2);
  EXPECT_EQ(Value(), 0x08u);
  EXPECT_EQ(Error(), 0u);
  Get(9, 0x14, 5);
  EXPECT_EQ(Error(), ULONG{MCCS_INVALID_INDEX}) << "Index equal to the value count";
  Get(9, 0x10, 0);
  EXPECT_EQ(Error(), ULONG{MCCS_INVALID_INDEX | MCCS_GET_FAILED}) << "a code without values";
}

TEST_F(MccsTest, CodesOutsideTheListAreProbed) {
  // 0x62 is not in the capability string; the monitor answers for it all the same.
  SetFeature(0x62, {100, 30, 30});
  Get(5, 0x62);
  EXPECT_EQ(Value(), 30u);
  EXPECT_EQ(FeatureRequests(), (Bytes{0x62, 0x62})) << "the probe, then the read";
  EXPECT_EQ(Error(), 0u);

  // 0x6B is neither listed nor answered: the code check fails.
  Get(4, 0x6B);
  EXPECT_EQ(Error(), ULONG{MCCS_GET_FAILED});
  // Listed but not answered: the current-value read reports an invalid reply.
  mccs_ = MakeComObject<CMCCS>();
  mccs_->put_DeviceID(sim::kDefaultMonitorId);
  mccs_->put_Size(2);
  Get(5, 0x02);
  EXPECT_EQ(Error(), ULONG{MCCS_INVALID_CONTROLCODE});
  Get(3, 0x02);
  EXPECT_EQ(Error(), ULONG{MCCS_INVALID_CONTROLCODE | MCCS_GET_FAILED});
}

TEST_F(MccsTest, RequestsAreCheckedBeforeAnyTransfer) {
  struct Row {
    const char* name;
    ULONG display;
    ULONG operation;
    ULONG code;
    ULONG size;
    bool set;
    ULONG expected;
  };
  const Row rows[] = {
      {"Size 0", sim::kDefaultMonitorId, 5, 0x10, 0, false, MCCS_INVALID_SIZE | MCCS_INVALID_INPUT},
      {"Size 5", sim::kDefaultMonitorId, 5, 0x10, 5, true, MCCS_INVALID_SIZE | MCCS_INVALID_INPUT},
      {"ControlCode 255", sim::kDefaultMonitorId, 5, 255, 2, false,
       MCCS_INVALID_CONTROLCODE | MCCS_INVALID_INPUT},
      {"both", sim::kDefaultMonitorId, 5, 256, 0, false,
       MCCS_INVALID_CONTROLCODE | MCCS_INVALID_SIZE | MCCS_INVALID_INPUT},
      {"not connected", 0x00030900, 5, 0x10, 2, false, kDataChannelInvalidDisplay},
      {"Get operation 1", sim::kDefaultMonitorId, 1, 0x10, 2, false, MCCS_UNSUPPORTED_FEATURE},
      {"Set operation 2", sim::kDefaultMonitorId, 2, 0x10, 2, true, MCCS_UNSUPPORTED_FEATURE},
      {"Get operation 6", sim::kDefaultMonitorId, 6, 0x10, 2, false, MCCS_INVALID_INPUT},
      {"Set operation 5", sim::kDefaultMonitorId, 5, 0x10, 2, true, MCCS_INVALID_INPUT},
  };
  for (const Row& row : rows) {
    mccs_ = MakeComObject<CMCCS>();
    mccs_->put_DeviceID(row.display);
    mccs_->put_OperationType(row.operation);
    mccs_->put_ControlCode(row.code);
    mccs_->put_Size(row.size);
    ASSERT_EQ(row.set ? mccs_->Set() : mccs_->Get(), S_OK) << row.name;
    EXPECT_EQ(Error(), row.expected) << row.name;
  }
  EXPECT_TRUE(CallsOf(kI2COperation, kit::CallKind::kWrite) == 0);
}

TEST_F(MccsTest, TheCapabilityStringIsReadInFragmentsEveryCall) {
  Get(5, 0x10);
  const std::size_t per_call =
      static_cast<std::size_t>(CallsOf(kI2COperation, kit::CallKind::kWrite));
  // 224 characters in fragments of 32, the empty fragment, and the VCP request.
  EXPECT_EQ(per_call, 7u + 1u + 1u);
  Get(5, 0x10);
  EXPECT_EQ(static_cast<std::size_t>(CallsOf(kI2COperation, kit::CallKind::kWrite)), 2 * per_call);
}

TEST_F(MccsTest, AStringWithoutAVcpListIsNotKept) {
  driver_->ChangeMachine([](sim::Machine& m) {
    m.FindDisplay(sim::kDefaultMonitorId)->links.monitor->capabilities =
        "(prot(monitor)type(lcd)cmds(01 02))";
  });
  Get(8, 0);
  EXPECT_EQ(Error(), ULONG{MCCS_GET_FAILED});

  // The upper-case form is a VCP list all the same.
  driver_->ChangeMachine([](sim::Machine& m) {
    m.FindDisplay(sim::kDefaultMonitorId)->links.monitor->capabilities =
        "(prot(monitor)VCP(10 12))";
  });
  mccs_ = MakeComObject<CMCCS>();
  mccs_->put_DeviceID(sim::kDefaultMonitorId);
  mccs_->put_Size(2);
  Get(8, 0);
  SAFEARRAY* codes = nullptr;
  ASSERT_EQ(mccs_->GetSupportedCodes(&codes), S_OK);
  EXPECT_EQ(Take(codes), (Bytes{0x10, 0x12}));
  EXPECT_EQ(Error(), 0u);

  // So is a list written with a blank before its parenthesis.
  driver_->ChangeMachine([](sim::Machine& m) {
    m.FindDisplay(sim::kDefaultMonitorId)->links.monitor->capabilities =
        "(prot(monitor)vcp (10 14))";
  });
  Get(8, 0);
  ASSERT_EQ(mccs_->GetSupportedCodes(&codes), S_OK);
  EXPECT_EQ(Take(codes), (Bytes{0x10, 0x14}));
  EXPECT_EQ(Error(), 0u);
}

TEST_F(MccsTest, AFailedTransferReachesTheRightBit) {
  mccs_->put_OperationType(6);
  mccs_->put_ControlCode(0x10);
  mccs_->put_Value(10);
  ASSERT_EQ(mccs_->Set(), S_OK);
  ASSERT_EQ(Error(), 0u);
  // The capability read's calls, then the set request: fail the last one.
  const std::size_t calls_per_set = calls_.size();
  fail_at_ = calls_.size() + calls_per_set - 1;
  ASSERT_EQ(mccs_->Set(), S_OK);
  EXPECT_EQ(Error(), ULONG{MCCS_SET_FAILED});

  // A monitor that never answers: the failed capability read sets the bit of
  // the operation.
  mccs_ = MakeComObject<CMCCS>();
  mccs_->put_DeviceID(sim::kDefaultMonitorId);
  mccs_->put_Size(2);
  mccs_->put_OperationType(6);
  driver_->faults().Add({.operation = kI2COperation});
  ASSERT_EQ(mccs_->Set(), S_OK);
  EXPECT_EQ(Error(), ULONG{MCCS_SET_FAILED});
  Get(8, 0);
  EXPECT_EQ(Error(), ULONG{MCCS_SET_FAILED | MCCS_GET_FAILED});
}

// Every failed operation names itself in Error, whether the monitor is
// missing, the code is one it does not answer for, or the value is refused.
TEST_F(MccsTest, FailuresOfEveryValueOperationAreReported) {
  struct Row {
    const char* name;
    ULONG display;
    ULONG operation;
    ULONG code;
    ULONG value;
    bool set;
    ULONG expected;
  };
  const Row rows[] = {
      // The HDMI TV has no DDC/CI monitor: nothing answers at 0x6E.
      {"no monitor, maximum", sim::kDefaultTvId, 3, 0x10, 0, false, MCCS_GET_FAILED},
      {"no monitor, code check", sim::kDefaultTvId, 4, 0x10, 0, false, MCCS_GET_FAILED},
      {"no monitor, current", sim::kDefaultTvId, 5, 0x10, 0, false, MCCS_GET_FAILED},
      {"no monitor, set", sim::kDefaultTvId, 6, 0x10, 40, true, MCCS_SET_FAILED},
      {"no monitor, restore", sim::kDefaultTvId, 7, 0x10, 0, true, MCCS_SET_FAILED},
      // 0x99 is neither listed nor answered.
      {"unsupported code, maximum", sim::kDefaultMonitorId, 3, 0x99, 0, false, MCCS_GET_FAILED},
      {"unsupported code, current", sim::kDefaultMonitorId, 5, 0x99, 0, false,
       MCCS_INVALID_CONTROLCODE},
      {"unsupported code, set", sim::kDefaultMonitorId, 6, 0x99, 40, true, MCCS_SET_FAILED},
      {"unsupported code, restore", sim::kDefaultMonitorId, 7, 0x99, 0, true, MCCS_SET_FAILED},
      // 0x10 goes up to 100: the monitor would ignore 101.
      {"above the maximum", sim::kDefaultMonitorId, 6, 0x10, 101, true, MCCS_SET_FAILED},
  };
  for (const Row& row : rows) {
    mccs_ = MakeComObject<CMCCS>();
    mccs_->put_DeviceID(row.display);
    mccs_->put_Size(2);
    mccs_->put_OperationType(row.operation);
    mccs_->put_ControlCode(row.code);
    mccs_->put_Value(row.value);
    ASSERT_EQ(row.set ? mccs_->Set() : mccs_->Get(), S_OK) << row.name;
    EXPECT_EQ(Error(), row.expected) << row.name;
  }
  EXPECT_EQ(driver_->Snapshot()
                .FindDisplay(sim::kDefaultMonitorId)
                ->links.monitor->features.at(0x10)
                .current,
            75);
}

// A VCP reply carries a 2-byte maximum and a 2-byte current value whatever
// Size says; Size is how many of those bytes the value may use.
TEST_F(MccsTest, ValuesTravelInTwoBytesWhateverTheSize) {
  SetFeature(0x12, {300, 260, 50});
  for (ULONG size : {1u, 2u}) {
    mccs_->put_Size(size);
    Get(3, 0x10);
    EXPECT_EQ(Value(), 100u) << size;
    Get(5, 0x10);
    EXPECT_EQ(Value(), 75u) << size;
    Get(5, 0x12);
    EXPECT_EQ(Value(), 260u) << size;
    EXPECT_EQ(Error(), 0u) << size;
  }

  // A 1-byte value is sent as the protocol's 2-byte value.
  mccs_->put_Size(1);
  mccs_->put_OperationType(6);
  mccs_->put_ControlCode(0x10);
  mccs_->put_Value(40);
  ASSERT_EQ(mccs_->Set(), S_OK);
  EXPECT_EQ(Error(), 0u);
  EXPECT_EQ(driver_->Snapshot()
                .FindDisplay(sim::kDefaultMonitorId)
                ->links.monitor->features.at(0x10)
                .current,
            40);
  const auto set = All<I2CTransferRecord>(kI2COperation, kit::CallKind::kWrite).back();
  EXPECT_EQ(set.write_count.Get(), 5u);
  EXPECT_EQ(Bytes(set.data.bytes, set.data.bytes + 5),
            (Bytes{0x84, ddc::kSetVcpFeature, 0x10, 0x00, 40}));
}

TEST_F(MccsTest, SizesAndValuesTheMonitorCannotCarryAreRefused) {
  struct Row {
    const char* name;
    ULONG operation;
    ULONG size;
    ULONG value;
    bool set;
    ULONG expected;
  };
  const Row rows[] = {
      {"maximum, Size 3", 3, 3, 0, false, MCCS_INVALID_SIZE | MCCS_INVALID_INPUT},
      {"current, Size 4", 5, 4, 0, false, MCCS_INVALID_SIZE | MCCS_INVALID_INPUT},
      {"set, Size 4", 6, 4, 40, true, MCCS_INVALID_SIZE | MCCS_INVALID_INPUT},
      {"0x1FFFF at Size 2", 6, 2, 0x1FFFF, true, MCCS_INVALID_INPUT},
      {"0x10000 at Size 2", 6, 2, 0x10000, true, MCCS_INVALID_INPUT},
      {"256 at Size 1", 6, 1, 256, true, MCCS_INVALID_INPUT},
  };
  for (const Row& row : rows) {
    calls_.clear();
    mccs_ = MakeComObject<CMCCS>();
    mccs_->put_DeviceID(sim::kDefaultMonitorId);
    mccs_->put_Size(row.size);
    mccs_->put_OperationType(row.operation);
    mccs_->put_ControlCode(0x10);
    mccs_->put_Value(row.value);
    ASSERT_EQ(row.set ? mccs_->Set() : mccs_->Get(), S_OK) << row.name;
    EXPECT_EQ(Error(), row.expected) << row.name;
    EXPECT_EQ(CallsOf(kI2COperation, kit::CallKind::kWrite), 0) << row.name;
  }
  EXPECT_EQ(driver_->Snapshot()
                .FindDisplay(sim::kDefaultMonitorId)
                ->links.monitor->features.at(0x10)
                .current,
            75);

  // The codes and values lists carry no value: any Size from 1 to 4 will do.
  mccs_ = MakeComObject<CMCCS>();
  mccs_->put_DeviceID(sim::kDefaultMonitorId);
  mccs_->put_Size(4);
  Get(9, 0x14, 1);
  EXPECT_EQ(Value(), 0x05u);
  EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ovra::testing
