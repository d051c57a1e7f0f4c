// The virtual display object on the simulated machine: the EDID sizes sent,
// a display that joins and leaves the connected list with its broadcasts,
// and Error as an assigned value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "display/display.h"
#include "display/virtual_display.h"
#include "driver_abi/virtual_display_record.h"
#include "feature/byte_arrays.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

using Bytes = std::vector<BYTE>;

// Adds and removes virtual displays through CVirtualDisplay and checks the request records, the
// connected list and the broadcasts of the simulated driver. A test may first store an EDID with
// PutEdid, and Add then sends it or, with none stored, leaves the driver to make one. Add and
// Remove return S_OK even when they fail, so the outcome is read from Error, which holds the
// result of the latest operation and does not gather bits.
Bytes CorpusEdid(const char* name) {
  // Binary mode keeps the bytes unchanged on Windows, where text mode would translate line ends. A
  // file that cannot be opened gives an empty result and no error here.
  std::ifstream in(std::filesystem::path(OVRA_EDID_CORPUS_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class VirtualDisplayTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    driver_->SetBroadcastCallback([this](sim::Broadcast b) { broadcasts_.push_back(b); });
    virtual_display_ = MakeComObject<CVirtualDisplay>();
  }
  void TearDown() override {
    // The callback captures this fixture, so it is removed before the fixture's members go away.
    driver_->SetBroadcastCallback({});
    SimulatedMachineFixture::TearDown();
  }
  ULONG Error() {
    ULONG error = 0;
    virtual_display_->get_Error(&error);
    return error;
  }
  // The array is freed on return, so the object has to hold its own copy of the bytes for Add.
  void PutEdid(const Bytes& bytes) {
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(NewByteArray(bytes, &array), S_OK);
    OwnedSafeArray owned(array);
    ASSERT_EQ(virtual_display_->put_EdidData(array), S_OK);
  }
  std::vector<VirtualDisplayRecord> Requests() const {
    return All<VirtualDisplayRecord>(kVirtualDisplayOperation, kit::CallKind::kWrite);
  }
  bool Connected(ULONG id) { return IsConnectedDisplayId(id); }

  std::vector<sim::Broadcast> broadcasts_;
  ComPtr<CVirtualDisplay> virtual_display_;
};

TEST_F(VirtualDisplayTest, ANewObjectReportsTheDriverFailureValue) {
  // Error starts out as a failure before any call has been made, and the first successful call
  // replaces it.
  EXPECT_EQ(Error(), kVirtualDisplayDriverFailed);
  ULONG features = 0;
  ASSERT_EQ(virtual_display_->get_VirtualDisplaySupportedFeatures(&features), S_OK);
  EXPECT_EQ(features, 31u);
  EXPECT_EQ(Error(), kVirtualDisplaySucceeded);
}

TEST_F(VirtualDisplayTest, AnAddedDisplayWithAnEdidJoinsAndLeavesTheConnectedList) {
  const Bytes edid = CorpusEdid("002.bin");
  // Two blocks of 128 bytes are needed, because the test later reads block 1.
  ASSERT_EQ(edid.size(), 256u);
  PutEdid(edid);
  ULONG id = 0;
  ASSERT_EQ(virtual_display_->Add(&id), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplaySucceeded);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].edid_size.Get(), 256u);
  EXPECT_EQ(Requests()[0].edid_present.Get(), 1u);
  EXPECT_EQ(Requests()[0].operation.Get(), kVirtualDisplayAdd);
  EXPECT_TRUE(Connected(id));
  EXPECT_EQ(broadcasts_, std::vector<sim::Broadcast>{sim::Broadcast::kDeviceChange});

  SAFEARRAY* block = nullptr;
  ASSERT_EQ(MakeComObject<CDisplay>()->GetEDID(id, 1, &block), S_OK);
  OwnedSafeArray owned(block);
  // Block numbers start at 0, so block 1 is bytes 128 to 255 of the EDID that was put.
  EXPECT_EQ(BytesOfArray(block), Bytes(edid.begin() + 128, edid.end()));

  ASSERT_EQ(virtual_display_->Remove(id), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplaySucceeded);
  EXPECT_FALSE(Connected(id));
  // One broadcast came from the Add and one from the Remove.
  EXPECT_EQ(broadcasts_.size(), 2u);

  // Removing it again, or a display that is not virtual, fails.
  ASSERT_EQ(virtual_display_->Remove(id), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplayDriverFailed);
  ASSERT_EQ(virtual_display_->Remove(sim::kDefaultMonitorId), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplayDriverFailed);
  EXPECT_TRUE(Connected(sim::kDefaultMonitorId));
}

TEST_F(VirtualDisplayTest, WithoutAnEdidTheDriverMakesOne) {
  ULONG id = 0;
  ASSERT_EQ(virtual_display_->Add(&id), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplaySucceeded);
  EXPECT_EQ(Requests().at(0).edid_size.Get(), 0u);
  EXPECT_EQ(Requests().at(0).edid_present.Get(), 0u);
  // The snapshot is kept in a local because the display pointer below points into it.
  const sim::Machine machine = driver_->Snapshot();
  const sim::Display* display = machine.FindDisplay(id);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->edid.size(), 128u);
  EXPECT_EQ(display->preferred.width, 1920);
  // A second one gets its own ID.
  ULONG second = 0;
  ASSERT_EQ(virtual_display_->Add(&second), S_OK);
  EXPECT_NE(second, id);
}

TEST_F(VirtualDisplayTest, OversizedAndDamagedEdidsAreRefused) {
  // One byte more than four 128-byte blocks. Putting the array succeeds, and the size is refused
  // only in Add.
  PutEdid(Bytes(513, 0));
  // Starts at a value other than 0, so the check below proves that a failed Add writes 0 to the
  // ID.
  ULONG id = 7;
  ASSERT_EQ(virtual_display_->Add(&id), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplayEdidTooLarge);
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(Requests().empty()) << "the driver is not called";

  Bytes damaged = CorpusEdid("001.bin");
  // Byte 1 is 0xFF in a valid header. The size is still acceptable, so Error is the driver failure
  // value and not the too-large one.
  damaged[1] = 0;  // the header
  PutEdid(damaged);
  ASSERT_EQ(virtual_display_->Add(&id), S_OK);
  EXPECT_EQ(Error(), kVirtualDisplayDriverFailed);
  // The machine still has its 3 displays, so neither failed Add left one behind.
  EXPECT_EQ(driver_->Snapshot().displays.size(), 3u);
  EXPECT_TRUE(broadcasts_.empty());
}

TEST_F(VirtualDisplayTest, EdidDataIsACopyBothWays) {
  // Three bytes are no valid EDID, but they are stored and returned as they are, since putting the
  // data does not check it.
  PutEdid({1, 2, 3});
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(virtual_display_->get_EdidData(&array), S_OK);
  OwnedSafeArray owned(array);
  // The array passed in was freed when PutEdid returned, so these bytes come from the object's own
  // copy.
  EXPECT_EQ(BytesOfArray(array), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace ovra::testing
