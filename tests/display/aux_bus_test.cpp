// The AUX and I2C bus objects of the data channel on the simulated machine:
// the address blocks, the checks in their order, transfer sizes, and the
// container's Error.
#include <gtest/gtest.h>

#include "display/data_channel.h"
#include "driver_abi/data_channel_records.h"
#include "feature/byte_arrays.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

using Bytes = std::vector<BYTE>;

// The caller owns the result. It checks with EXPECT because a function that returns a value cannot
// use ASSERT; the pointer stays null if NewByteArray stores nothing.
SAFEARRAY* NewBytes(const Bytes& bytes) {
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(NewByteArray(bytes, &array), S_OK);
  return array;
}

// Takes over the array, so the pointer must not be used after this call. The bytes are copied out
// before the owner goes out of scope, and an array that yields no bytes value compares like an
// empty one.
Bytes TakeBytes(SAFEARRAY* array) {
  OwnedSafeArray owned(array);
  return BytesOfArray(array).value_or(Bytes{});
}

class AuxTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    aux_ = MakeComObject<CAux>();
    // Tests that need another display put a different ID over this one.
    aux_->put_DeviceID(sim::kDefaultMonitorId);
  }
  ULONG Error() {
    ULONG error = 0;
    aux_->get_Error(&error);
    return error;
  }
  // Reads; nullopt when no array came back.
  std::optional<Bytes> Read() {
    SAFEARRAY* array = nullptr;
    // S_OK is expected even for refused reads: CAux reports a refusal through its Error mask and a
    // missing array, not through the HRESULT. A zero-length array is still a value here, which
    // keeps "no bytes asked" apart from "refused".
    EXPECT_EQ(aux_->Read(&array), S_OK);
    if (!array) return std::nullopt;
    return TakeBytes(array);
  }
  void Write(const Bytes& bytes) {
    // The helper keeps ownership, because Write receives the array as plain input. As with Read,
    // the test must look at Error() to learn whether the bytes were accepted.
    OwnedSafeArray array(NewBytes(bytes));
    EXPECT_EQ(aux_->Write(array.get()), S_OK);
  }

  ComPtr<CAux> aux_;
};

TEST_F(AuxTest, NativeReadsStopAtTheClosedRanges) {
  // `refused` speaks of the address check alone, not of other reasons why a read might bring
  // nothing.
  struct Row {
    ULONG address;
    ULONG size;
    bool refused;
  };
  // The last byte touched is address + size - 1. 0x67FF0 with 16 ends at 0x67FFF and passes; with
  // 17 it touches 0x68000 and is refused. 0x6FFF1 with 16 touches 0x70000. At the top, 0xFFFFF
  // with size 0 passes, but 0x100000 with size 0 does not, so the start is checked even when no
  // byte is asked for. In the last row 0x68000 + 0xFFF98000 is 0x100000000, which would wrap to 0
  // in 32 bits and look harmless.
  const Row rows[] = {
      {0x67FF0, 16, false},
      {0x67FF0, 17, true},
      {0x68FFF, 1, true},
      {0x69000, 16, false},
      {0x6FFF0, 16, false},
      {0x6FFF1, 16, true},
      {0x78FFF, 1, true},
      {0x79000, 8, false},
      // The 20-bit address space ends at 0xFFFFF; the end is counted without wrapping.
      {0xFFFF0, 16, false},
      {0xFFFFF, 1, false},
      {0xFFFFF, 0, false},
      {0xFFFFF, 16, true},
      {0xFFF98, 136, true},
      {0x100000, 0, true},
      {0x100000, 1, true},
      {0x68000, 0xFFF98000u, true},
  };
  aux_->put_OperationType(AUX_READ);
  for (const Row& row : rows) {
    // A new object per row keeps error bits of one row out of the next.
    aux_ = MakeComObject<CAux>();
    aux_->put_DeviceID(sim::kDefaultMonitorId);
    aux_->put_OperationType(AUX_READ);
    aux_->put_Address(row.address);
    aux_->put_Size(row.size);
    const auto data = Read();
    // Masked to the address bit, so that other bits a row may raise do not count as an address
    // refusal.
    const ULONG bits = Error() & AUX_INVALID_ADDRESS;
    EXPECT_EQ(bits != 0, row.refused) << std::hex << row.address << " + " << row.size;
    // An accepted row must also bring exactly the bytes asked for. The row with size 0 must give
    // an empty array, not a missing one.
    if (!row.refused && row.size <= kAuxDataCapacity) {
      ASSERT_TRUE(data.has_value()) << std::hex << row.address;
      EXPECT_EQ(data->size(), row.size);
    }
  }
}

// Only the first of the 136 bytes lies inside the address space. The write must be refused as a
// whole instead of being cut to what fits, so the driver sees no write. The array is as long as
// Size, which rules out the length check as the cause.
TEST_F(AuxTest, WritesPastTheAddressSpaceAreRefused) {
  aux_->put_OperationType(AUX_WRITE);
  aux_->put_Address(0xFFFFF);
  aux_->put_Size(136);
  Write(Bytes(136, 0x55));
  EXPECT_EQ(Error(), ULONG{AUX_INVALID_ADDRESS});
  EXPECT_TRUE(CallsOf(kAuxOperation, kit::CallKind::kWrite) == 0);
}

TEST_F(AuxTest, DpcdBytesAreReadAndWritten) {
  aux_->put_OperationType(AUX_READ);
  // No address is put, so this read uses the one a new object starts with.
  aux_->put_Size(3);
  EXPECT_EQ(Read(), (Bytes{0x12, 0x14, 0x84})) << "receiver capabilities";

  aux_->put_OperationType(AUX_WRITE);
  aux_->put_Address(0x100);
  aux_->put_Size(2);
  Write({0x14, 0x04});
  aux_->put_OperationType(AUX_READ);
  // Address and Size stay on the object between calls, so changing the operation type is enough to
  // read back what was just written.
  EXPECT_EQ(Read(), (Bytes{0x14, 0x04}));
  EXPECT_EQ(Error(), 0u);

  // The sink takes no bytes of its receiver capabilities: the write is cut short.
  aux_->put_OperationType(AUX_WRITE);
  // Four bytes from 0xFE cover 0xFE, 0xFF, 0x100 and 0x101. The sink refuses at the first one, so
  // the 3 and 4 meant for 0x100 and 0x101 must not arrive; the read below still finds 0x14 and
  // 0x04 there.
  aux_->put_Address(0xFE);
  aux_->put_Size(4);
  Write({1, 2, 3, 4});
  EXPECT_EQ(Error(), ULONG{AUX_INCOMPLETE_WRITE});
  aux_->put_OperationType(AUX_READ);
  aux_->put_Address(0x100);
  aux_->put_Size(2);
  EXPECT_EQ(Read(), (Bytes{0x14, 0x04})) << "nothing written past the refused byte";
}

TEST_F(AuxTest, OperationTypesAndI2CAddressesAreChecked) {
  // `write` selects the method that is called, independently of `operation`, so that a row can
  // pair a read type with Write and the reverse.
  struct Row {
    const char* name;
    AUX_OPERATION_TYPE operation;
    ULONG address;
    bool write;
    ULONG expected;
  };
  // A blocked I2C address is reported with the operation type bit, not with AUX_INVALID_ADDRESS.
  // The last row shows that an address where nothing answers is no error at all: the mask stays 0.
  const Row rows[] = {
      {"I2C read at a blocked address", I2C_AUX_READ, 0x72, false, AUX_INVALID_OPERATION_TYPE},
      {"I2C write at a blocked address", I2C_AUX_WRITE_MOT, 0x74, true, AUX_INVALID_OPERATION_TYPE},
      {"a write with a read type", I2C_AUX_READ, 0xA0, true, AUX_INVALID_OPERATION_TYPE},
      {"a read with a write type", AUX_WRITE, 0, false, AUX_INVALID_OPERATION_TYPE},
      {"the unknown type", UNKNOWN_OPERATION, 0, false, AUX_INVALID_OPERATION_TYPE},
      {"nothing at the I2C address", I2C_AUX_READ, 0xA4, false, 0},
  };
  for (const Row& row : rows) {
    aux_ = MakeComObject<CAux>();
    aux_->put_DeviceID(sim::kDefaultMonitorId);
    aux_->put_OperationType(row.operation);
    aux_->put_Address(row.address);
    // One byte matches the one-element array written below, so the size checks cannot be what
    // refuses a row.
    aux_->put_Size(1);
    if (row.write)
      Write({0});
    else
      Read();
    EXPECT_EQ(Error(), row.expected) << row.name;
  }
}

// Reading the EDID takes two transfers on the same address: a one-byte write sets the offset, and
// the read continues from there. Offset 8 with two bytes gives edid[8] and edid[9].
TEST_F(AuxTest, I2COverAuxReachesTheEdidMemory) {
  aux_->put_OperationType(I2C_AUX_WRITE);
  aux_->put_Address(0xA0);
  aux_->put_Size(1);
  Write({0x08});  // the word address: the manufacturer ID
  aux_->put_OperationType(I2C_AUX_READ);
  aux_->put_Size(2);
  // The expected bytes come from the machine itself, so the test holds for whatever EDID the
  // default monitor has.
  const Bytes edid = driver_->Snapshot().FindDisplay(sim::kDefaultMonitorId)->edid;
  EXPECT_EQ(Read(), (Bytes{edid[8], edid[9]}));
  EXPECT_EQ(Error(), 0u);
}

TEST_F(AuxTest, SizesBeyondTheRecordAndShortArraysAreRefused) {
  aux_->put_OperationType(AUX_READ);
  aux_->put_Address(0x1000);
  // One more than the 136 bytes the record carries. The address is an ordinary one, so only the
  // size can be at fault.
  aux_->put_Size(137);
  EXPECT_FALSE(Read().has_value());
  EXPECT_EQ(Error(), ULONG{AUX_INVALID_INPUT});

  // Both halves expect the same bit. Without a new object the bit left by the first half would
  // satisfy the second one.
  aux_ = MakeComObject<CAux>();
  aux_->put_DeviceID(sim::kDefaultMonitorId);
  aux_->put_OperationType(AUX_WRITE);
  aux_->put_Address(0x1000);
  // Size asks for four bytes but the array holds three; the call must stop before the driver
  // instead of sending a byte that does not exist.
  aux_->put_Size(4);
  Write({1, 2, 3});
  EXPECT_EQ(Error(), ULONG{AUX_INVALID_INPUT});
  EXPECT_TRUE(CallsOf(kAuxOperation, kit::CallKind::kWrite) == 0);
}

TEST_F(AuxTest, DisplaysAndDriverAnswersBecomeBits) {
  // This ID belongs to no connected display, which is found out before any transfer and has its
  // own error value.
  aux_->put_DeviceID(0x00030900);
  aux_->put_OperationType(AUX_READ);
  aux_->put_Size(1);
  EXPECT_FALSE(Read().has_value());
  EXPECT_EQ(Error(), kDataChannelInvalidDisplay);

  // The HDMI TV has no AUX channel: the transfer times out.
  aux_ = MakeComObject<CAux>();
  aux_->put_DeviceID(sim::kDefaultTvId);
  aux_->put_OperationType(AUX_READ);
  aux_->put_Size(1);
  EXPECT_FALSE(Read().has_value());
  EXPECT_EQ(Error(), ULONG{AUX_TIMEOUT});

  // The fault applies to one AUX operation and is then used up, so it hits the read just below.
  driver_->faults().Add({.operation = kAuxOperation, .driver_error = kAuxErrorDefer, .times = 1u});
  aux_->put_DeviceID(sim::kDefaultMonitorId);
  Read();
  // The object is the one that timed out on the TV above, and the expected mask holds that timeout
  // next to the new defer bit.
  EXPECT_EQ(Error(), ULONG{AUX_TIMEOUT | AUX_DEFER});
}

class BusTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    bus_ = MakeComObject<CBus>();
  }
  // Brings the object into a state that passes the checks, so a test only needs to change what it
  // is about. The default address 0xA0 is the EDID memory. The bus type is not put: its initial
  // value is accepted.
  void Configure(BUS_OPERATION_TYPE operation, ULONG address = 0xA0,
                 BUS_INDEXING indexing = BUS_USE_INDEXING) {
    bus_->put_DeviceID(sim::kDefaultMonitorId);
    bus_->put_OperationType(operation);
    bus_->put_Address(address);
    bus_->put_Indexing(indexing);
  }
  ULONG Error() {
    ULONG error = 0;
    bus_->get_Error(&error);
    return error;
  }

  ComPtr<CBus> bus_;
};

// Proves the order of the checks by giving most rows two faults: the one named and the one that
// the next check would find. The row passes only if the earlier check answers alone. For example,
// BUS_SET together with address 0x70 must give BUS_INVALID_OPERATION_TYPE without the address bit.
// When a check is added or moved, the paired faults must follow the new order.
TEST_F(BusTest, ReadChecksComeInOrder) {
  struct Row {
    const char* name;
    // Applied on top of a valid configuration, so a row lists just what it breaks.
    std::function<void(CBus&)> change;
    ULONG expected;
  };
  const Row rows[] = {
      {"a display that is not connected",
       [](CBus& b) {
         b.put_DeviceID(0x00030900);
         b.put_BusType(7);
       },
       kDataChannelInvalidDisplay},
      {"a bus type other than 1 and 2",
       [](CBus& b) {
         b.put_BusType(3);
         b.put_OperationType(BUS_SET);
       },
       BUS_INVALID_TYPE},
      {"the write operation",
       [](CBus& b) {
         b.put_OperationType(BUS_SET);
         b.put_Address(0x70);
       },
       BUS_INVALID_OPERATION_TYPE},
      {"a blocked address",
       [](CBus& b) {
         b.put_Address(0x70);
         b.put_Indexing(BUS_INDEXING_UNKNOWN);
       },
       BUS_INVALID_ADDRESS},
      {"indexing left unknown",
       [](CBus& b) {
         b.put_Indexing(BUS_INDEXING_UNKNOWN);
         b.put_NumberOfBytesToRead(0);
       },
       BUS_INVALID_INDEXING},
      {"no bytes to read", [](CBus& b) { b.put_NumberOfBytesToRead(0); }, BUS_INVALID_INPUT},
      {"more than the record carries", [](CBus& b) { b.put_NumberOfBytesToRead(133); },
       BUS_INVALID_INPUT},
  };
  for (const Row& row : rows) {
    bus_ = MakeComObject<CBus>();
    Configure(BUS_GET);
    // A valid count, so rows that do not touch it cannot fail for lack of bytes.
    bus_->put_NumberOfBytesToRead(4);
    row.change(*bus_.Get());
    SAFEARRAY* array = nullptr;
    // Unlike CAux, CBus reports a refused read in the HRESULT as well as in the mask.
    EXPECT_EQ(bus_->Read(&array), E_FAIL) << row.name;
    EXPECT_EQ(array, nullptr) << row.name;
    EXPECT_EQ(Error(), row.expected) << row.name;
  }
  // Counted after all rows: none of the refusals may have reached the driver.
  EXPECT_TRUE(CallsOf(kI2COperation, kit::CallKind::kRead) == 0);
}

TEST_F(BusTest, ReadsHandOutTheBytesAndNoMoreThanTheRecordHolds) {
  Configure(BUS_GET);
  bus_->put_SubAddress(0);
  bus_->put_NumberOfBytesToRead(8);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(bus_->Read(&array), S_OK);
  // These eight bytes are the fixed header that starts every EDID block, read from sub-address 0.
  EXPECT_EQ(TakeBytes(array), (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));

  // 132 bytes fit the record; the array carries 128 of them and zeros after.
  bus_->put_NumberOfBytesToRead(132);
  ASSERT_EQ(bus_->Read(&array), S_OK);
  const Bytes read = TakeBytes(array);
  // Must be an ASSERT, since the iterators below reach 128 bytes into the vector.
  ASSERT_EQ(read.size(), 132u);
  const Bytes edid = driver_->Snapshot().FindDisplay(sim::kDefaultMonitorId)->edid;
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + 128, edid.begin()));
  EXPECT_EQ(Bytes(read.begin() + 128, read.end()), Bytes(4, 0));

  // 0x6E is not blocked: the monitor answers.
  bus_ = MakeComObject<CBus>();
  Configure(BUS_GET, 0x6E);
  bus_->put_NumberOfBytesToRead(3);
  ASSERT_EQ(bus_->Read(&array), S_OK);
  // A monitor reply ends in a checksum that is seeded with 0x50: 0x50 ^ 0x6E ^ 0x80 = 0xBE. The
  // 0x80 is the length byte with a length of 0.
  EXPECT_EQ(TakeBytes(array), (Bytes{0x6E, 0x80, 0xBE})) << "the null message";
  EXPECT_EQ(Error(), 0u);
}

TEST_F(BusTest, WritesCheckTheArrayAgainstTheCount) {
  Configure(BUS_SET);
  bus_->put_NumberOfBytesToWrite(4);
  // Three bytes against a count of four: the array may not be shorter than the count.
  OwnedSafeArray short_array(NewBytes({1, 2, 3}));
  EXPECT_EQ(bus_->Write(short_array.get()), E_FAIL);
  EXPECT_EQ(Error(), ULONG{BUS_INVALID_INPUT});
  EXPECT_EQ(bus_->Write(nullptr), E_FAIL);
  bus_->put_NumberOfBytesToWrite(133);
  // With 140 bytes the array is long enough for a count of 133, so it is the record's limit of 132
  // that refuses this write.
  OwnedSafeArray long_array(NewBytes(Bytes(140, 0)));
  EXPECT_EQ(bus_->Write(long_array.get()), E_FAIL);
  EXPECT_TRUE(CallsOf(kI2COperation, kit::CallKind::kWrite) == 0);

  // The EDID memory takes no writes: the driver's refusal is the call's result.
  bus_->put_NumberOfBytesToWrite(2);
  // The array is still 140 bytes long. A longer array is accepted, and the count decides what is
  // sent, as write_count shows below.
  EXPECT_EQ(bus_->Write(long_array.get()), E_FAIL);
  // The refused writes above used the same object, and their BUS_INVALID_INPUT is part of the
  // expected mask beside the new BUS_SET_FAILED.
  EXPECT_EQ(Error(), ULONG{BUS_INVALID_INPUT | BUS_SET_FAILED});
  // Guards the [0] in the next statement, which would read past the end if nothing had been sent.
  ASSERT_EQ(static_cast<std::size_t>(CallsOf(kI2COperation, kit::CallKind::kWrite)), 1u);
  const auto sent = All<I2CTransferRecord>(kI2COperation, kit::CallKind::kWrite)[0];
  EXPECT_EQ(sent.write_count.Get(), 2u);
  EXPECT_EQ(sent.flags.Get(), kI2CFlagsIndexed);
  EXPECT_EQ(sent.bus_selector.Get(), 1u);
}

// One operation type governs both halves of WriteRead, so one half is refused whichever type is
// put. The call itself still returns S_OK, and the mask tells which half failed.
TEST_F(BusTest, WriteReadRefusesTheOppositeHalf) {
  // A monitor message framed by the client: no sub-address, its own checksum.
  Configure(BUS_SET, 0x6E, BUS_NO_INDEXING);
  // 0x82 is 0x80 plus the two bytes that follow, 0x01 and 0x10. The last byte is the XOR of the
  // address and all bytes before it: 0xAC.
  const Bytes request{0x51, 0x82, 0x01, 0x10, static_cast<BYTE>(0x6E ^ 0x51 ^ 0x82 ^ 0x01 ^ 0x10)};
  bus_->put_NumberOfBytesToWrite(static_cast<ULONG>(request.size()));
  // The length of the whole reply: address, length byte, eight data bytes and checksum.
  bus_->put_NumberOfBytesToRead(11);
  SAFEARRAY* array = NewBytes(request);
  ASSERT_EQ(bus_->WriteRead(&array), S_OK);
  // The array is passed in and out. Since the read half did not run, the caller gets its own bytes
  // back and still has to free them.
  EXPECT_EQ(TakeBytes(array), request) << "the read half was refused, the array is the one given";
  EXPECT_EQ(Error(), ULONG{BUS_INVALID_OPERATION_TYPE | BUS_GET_FAILED});
  ASSERT_EQ(static_cast<std::size_t>(CallsOf(kI2COperation, kit::CallKind::kWrite)), 1u);
  EXPECT_EQ(All<I2CTransferRecord>(kI2COperation, kit::CallKind::kWrite)[0].flags.Get(),
            kI2CFlagsNotIndexed);

  // The reply to that request is waiting: brightness 75 of 100.
  bus_->put_OperationType(BUS_GET);
  // Address, indexing and the count of 11 are still set from the write, so changing the type is
  // enough to fetch the reply.
  ASSERT_EQ(bus_->Read(&array), S_OK);
  const Bytes reply = TakeBytes(array);
  ASSERT_EQ(reply.size(), 11u);
  // The first ten bytes are compared and the checksum is left out. 0x88 is 0x80 plus eight data
  // bytes; these end in the maximum (0, 100) and the current value (0, 75), high byte first.
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 10),
            (Bytes{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0, 100, 0, 75}));

  // With BUS_GET the write half is refused and the read never runs.
  bus_ = MakeComObject<CBus>();
  Configure(BUS_GET, 0x6E, BUS_NO_INDEXING);
  bus_->put_NumberOfBytesToWrite(5);
  bus_->put_NumberOfBytesToRead(11);
  array = NewBytes(request);
  ASSERT_EQ(bus_->WriteRead(&array), S_OK);
  OwnedSafeArray owned(array);
  EXPECT_EQ(Error(), ULONG{BUS_INVALID_OPERATION_TYPE | BUS_SET_FAILED});
}

TEST_F(BusTest, TheDataChannelOrsItsChildrensErrors) {
  auto channel = MakeComObject<CDataChannel>();
  // Starts nonzero, so the 0 expected below must have been written by the getter.
  ULONG error = 1;
  ASSERT_EQ(channel->get_Error(&error), S_OK);
  EXPECT_EQ(error, 0u) << "no child yet";
  ComPtr<IAux> aux;
  ComPtr<IBus> bus;
  ASSERT_EQ(channel->get_Aux(aux.Put()), S_OK);
  ASSERT_EQ(channel->get_Bus(bus.Put()), S_OK);
  aux->put_DeviceID(sim::kDefaultMonitorId);
  // The two children are made to fail for different reasons, so that each contributes a bit of its
  // own. The bus gets no operation type at all, and its initial one is refused.
  aux->put_OperationType(UNKNOWN_OPERATION);
  SAFEARRAY* array = nullptr;
  aux->Read(&array);
  bus->put_DeviceID(sim::kDefaultMonitorId);
  bus->Read(&array);
  // The children were called directly and the channel is asked afterwards, so it has to collect
  // their errors when asked or when they occur; a mask taken when the children were created would
  // still be 0.
  ASSERT_EQ(channel->get_Error(&error), S_OK);
  EXPECT_EQ(error, ULONG{AUX_INVALID_OPERATION_TYPE} | ULONG{BUS_INVALID_OPERATION_TYPE});
}

}  // namespace
}  // namespace ovra::testing
