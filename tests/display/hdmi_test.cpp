// The HDMI features object on the simulated machine: supported fields, the
// write mask and its not-supported bits, bar information sizes, and an
// Error that is never cleared.
#include <gtest/gtest.h>

#include "display/hdmi_features.h"
#include "driver_abi/hdmi_infoframe.h"
#include "feature/byte_arrays.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

// Runs a CHDMIFeatures object against the simulated machine's TV and checks both what the object
// reports and what reaches the driver. Each test starts with a new object, fills its properties
// through the put methods or Get, then calls Set and compares Error, the count of driver writes
// and the simulated HDMI state. Failures show up in Error while Get and Set still return S_OK, so
// the tests read both. Error bits stay set for the life of the object, so a test that needs a
// clean start in the middle replaces hdmi_.
class HdmiTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    hdmi_ = MakeComObject<CHDMIFeatures>();
  }
  ULONG Error() {
    ULONG error = 0;
    hdmi_->get_Error(&error);
    return error;
  }
  // Replaces the TV's whole supported mask instead of adding to it, and the change lasts until the
  // next call.
  void SupportOnly(ULONG fields) {
    driver_->ChangeMachine([=](sim::Machine& m) {
      m.FindDisplay(sim::kDefaultTvId)->links.hdmi->supported_fields = fields;
    });
  }
  // Returns a copy, so the result stays valid after the snapshot it was read from is gone.
  sim::HdmiInfoFrame Frame() const {
    return *driver_->Snapshot().FindDisplay(sim::kDefaultTvId)->links.hdmi;
  }
  // Counts the writes since the simulated driver was set up, whichever object made them. Replacing
  // hdmi_ does not reset the count.
  std::size_t Writes() const {
    return static_cast<std::size_t>(CallsOf(kHdmiFeaturesOperation, kit::CallKind::kWrite));
  }
  // The array is released when this helper returns, so a later Set can only send bytes that the
  // object has copied. The ASSERT lines need a void function, and a failure leaves this helper but
  // not the calling test.
  void PutBar(std::vector<BYTE> bytes) {
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(NewByteArray(bytes, &array), S_OK);
    OwnedSafeArray owned(array);
    ASSERT_EQ(hdmi_->put_BarInformation(array), S_OK);
  }

  ComPtr<CHDMIFeatures> hdmi_;
};

TEST_F(HdmiTest, GetLoadsTheSupportedFieldsAndSetWritesTheRequestedOnes) {
  ASSERT_EQ(hdmi_->Get(sim::kDefaultTvId), S_OK);
  ULONG fields = 0;
  hdmi_->get_HDMIFields(&fields);
  EXPECT_EQ(fields, kHdmiAllFields);
  HDMI_ASPECT_RATIO ratio = NO_ASPECT_RATIO;
  hdmi_->get_AspectRatio(&ratio);
  EXPECT_EQ(ratio, ASPECT_RATIO_16_9);

  // The put calls only fill the object, and Set sends the values. They come after Get, which has
  // already loaded the aspect ratio and the field mask from the display.
  hdmi_->put_QuantizationRange(FULL_RANGE);
  hdmi_->put_ITContent(VARIANT_TRUE);
  hdmi_->put_ITContentType(GAME_CONTENT_TYPE);
  PutBar({1, 2, 3, 4, 5, 6, 7, 8});
  // Get left this mask at kHdmiAllFields, so it is narrowed here to three fields. The content type
  // has no bit of its own in the request, yet it is expected to arrive with the IT content field.
  hdmi_->put_HDMIFields(kHdmiFieldQuantizationRange | kHdmiFieldITContent |
                        kHdmiFieldBarInformation);
  ASSERT_EQ(hdmi_->Set(sim::kDefaultTvId), S_OK);
  EXPECT_EQ(Error(), 0u);
  const auto sent = All<HdmiFeaturesRecord>(kHdmiFeaturesOperation, kit::CallKind::kWrite).at(0);
  EXPECT_EQ(sent.fields.Get(),
            kHdmiFieldQuantizationRange | kHdmiFieldITContent | kHdmiFieldBarInformation);
  // VARIANT_TRUE is -1, and the record carries that value and not 1.
  EXPECT_EQ(sent.it_content.Get(), -1);
  const sim::HdmiInfoFrame frame = Frame();
  EXPECT_EQ(frame.quantization_range, ULONG{FULL_RANGE});
  EXPECT_TRUE(frame.it_content);
  EXPECT_EQ(frame.it_content_type, ULONG{GAME_CONTENT_TYPE});
  EXPECT_EQ(frame.bar_information, (std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(frame.aspect_ratio, ULONG{ASPECT_RATIO_16_9}) << "a field not requested is not written";
}

TEST_F(HdmiTest, GetRefusesOtherDisplaysAndReportsNoSupportAlone) {
  ASSERT_EQ(hdmi_->Get(sim::kDefaultMonitorId), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_HDMI_INVALID_DISPLAY_ID});
  // The monitor is turned down before any read is sent to the driver.
  EXPECT_TRUE(CallsOf(kHdmiFeaturesOperation, kit::CallKind::kRead) == 0);

  // Once any bit is set, a Get on a good display only adds the get-failed bit.
  ASSERT_EQ(hdmi_->Get(sim::kDefaultTvId), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_HDMI_INVALID_DISPLAY_ID | DISPLAY_HDMI_GET_FAILED});

  // A new object is needed because the old one still holds the two bits checked above.
  hdmi_ = MakeComObject<CHDMIFeatures>();
  SupportOnly(0);
  hdmi_->put_ScanInformation(7);
  ASSERT_EQ(hdmi_->Get(sim::kDefaultTvId), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_HDMI_NOT_SUPPORTED});
}

TEST_F(HdmiTest, AnAspectRatioOfZeroKeepsThePreviousValue) {
  driver_->ChangeMachine(
      [](sim::Machine& m) { m.FindDisplay(sim::kDefaultTvId)->links.hdmi->aspect_ratio = 0; });
  // Set before Get, so that the test can tell a kept value from one loaded from the display.
  hdmi_->put_AspectRatio(ASPECT_RATIO_4_3);
  ASSERT_EQ(hdmi_->Get(sim::kDefaultTvId), S_OK);
  HDMI_ASPECT_RATIO ratio = NO_ASPECT_RATIO;
  hdmi_->get_AspectRatio(&ratio);
  EXPECT_EQ(ratio, ASPECT_RATIO_4_3);
  ULONG supported = 0;
  hdmi_->get_SupportedAspectRatios(&supported);
  EXPECT_EQ(supported, 3u);
}

// Each row: what the display supports and what Set asks for.
TEST_F(HdmiTest, UnsupportedOrEmptyRequestsWriteNothing) {
  // An empty bar means that no bar information is put at all. The expected value is the whole of
  // Error, so an extra bit fails the row. One unsupported field stops the entire write: with only
  // scan information supported, a request for IT content and scan information sends neither.
  struct Row {
    const char* name;
    ULONG supported;
    ULONG requested;
    std::vector<BYTE> bar;
    ULONG expected;
  };
  const Row rows[] = {
      {"nothing requested", kHdmiAllFields, 0, {}, DISPLAY_HDMI_SET_FAILED},
      {"quantization range",
       kHdmiAllFields & ~kHdmiFieldQuantizationRange,
       kHdmiFieldQuantizationRange,
       {},
       DISPLAY_HDMI_QUANTIZATION_RANGE_NOT_SUPPORTED | DISPLAY_HDMI_SET_FAILED},
      {"IT content with a supported field",
       kHdmiFieldScanInformation,
       kHdmiFieldITContent | kHdmiFieldScanInformation,
       {},
       DISPLAY_HDMI_IT_CONTENT_NOT_SUPPORTED | DISPLAY_HDMI_SET_FAILED},
      {"aspect ratio",
       kHdmiFieldScanInformation,
       kHdmiFieldAspectRatio,
       {},
       DISPLAY_HDMI_PICTURE_ASPECT_RATIO_NOT_SUPPORTED | DISPLAY_HDMI_SET_FAILED},
      {"scan information",
       kHdmiFieldAspectRatio,
       kHdmiFieldScanInformation,
       {},
       DISPLAY_HDMI_SCAN_INFORMATION_NOT_SUPPORTED | DISPLAY_HDMI_SET_FAILED},
      // The bar value carries bits 0x800000 and 0x80.
      {"bar information",
       kHdmiFieldScanInformation,
       kHdmiFieldBarInformation,
       {1, 2, 3, 4, 5, 6, 7, 8},
       DISPLAY_HDMI_BAR_INFORMATION_NOT_SUPPORTED | DISPLAY_HDMI_SET_FAILED},
      {"bar information of 7 bytes",
       kHdmiAllFields,
       kHdmiFieldBarInformation,
       {1, 2, 3, 4, 5, 6, 7},
       DISPLAY_HDMI_BAR_INFORMATION_INVALID_SIZE | DISPLAY_HDMI_SET_FAILED},
      {"bar information missing",
       kHdmiAllFields,
       kHdmiFieldBarInformation | kHdmiFieldScanInformation,
       {},
       DISPLAY_HDMI_BAR_INFORMATION_INVALID_SIZE | DISPLAY_HDMI_SET_FAILED},
  };
  for (const Row& row : rows) {
    // Leftover error bits would spoil the next row twice: they would show up in its Error, and
    // they would keep Set from writing whatever the row asks for.
    hdmi_ = MakeComObject<CHDMIFeatures>();
    SupportOnly(row.supported);
    if (!row.bar.empty()) PutBar(row.bar);
    hdmi_->put_HDMIFields(row.requested);
    // Taken just before Set, so the comparison below covers this row's call alone.
    const std::size_t writes = Writes();
    ASSERT_EQ(hdmi_->Set(sim::kDefaultTvId), S_OK) << row.name;
    EXPECT_EQ(Error(), row.expected) << row.name;
    EXPECT_EQ(Writes(), writes) << row.name;
  }
}

TEST_F(HdmiTest, ADriverRefusalOfTheWriteSetsTheSetBit) {
  hdmi_->put_HDMIFields(kHdmiFieldScanInformation);
  hdmi_->put_ScanInformation(9);  // no scan information value the sink knows
  ASSERT_EQ(hdmi_->Set(sim::kDefaultTvId), S_OK);
  // The value 9 is not checked by the object: the write goes out, the driver refuses it, and Error
  // gets the set-failed bit with no field bit beside it.
  EXPECT_EQ(Writes(), 1u);
  EXPECT_EQ(Error(), ULONG{DISPLAY_HDMI_SET_FAILED});
  // After that, Set does nothing at all.
  hdmi_->put_ScanInformation(1);
  ASSERT_EQ(hdmi_->Set(sim::kDefaultTvId), S_OK);
  // The count of 1 is the refused write from before, so the second Set sent nothing.
  EXPECT_EQ(Writes(), 1u);
}

}  // namespace
}  // namespace ovra::testing
