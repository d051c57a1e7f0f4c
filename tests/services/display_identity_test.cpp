// The display identity mapping: display types from ID classes and connector
// flags, display status from the current configuration.
#include <gtest/gtest.h>

#include "api/internal/di_accessor.h"
#include "api/internal/internal.h"
#include "api/internal/record_cache_flags.h"
#include "service_fakes.h"
#include "services/service_classes.h"

namespace ovra::testing {
namespace {

// Checks how a display ID is turned into a display type and how the driver's current configuration
// is turned into a display status. The tests prime the fake driver's replies to call 22
// (connector) and call 95 (configuration), go through TypeOf or StatusOf, and compare the result
// or the calls the driver saw. The service is created directly, but it still needs the registered
// driver and services to reach the driver. The base SetUp has to run first because it opens the
// store and resets caching.
class DisplayIdentityTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    RegisterDriver();
    RegisterServices();
    ASSERT_EQ(CreateComInstance<CInternal>(nullptr, IInternal::kIid, internal_.PutVoid()), S_OK);
  }
  void TearDown() override {
    // Let go of the service before the base class revokes the registrations and closes the store.
    internal_.Reset();
    ServicesTest::TearDown();
  }

  // The status byte inside the record and the HRESULT of the call are separate, so a test can fail
  // one and leave the other good.
  void AnswerConnector(ULONG hdmi, ULONG wireless, ULONG display_port, BYTE status = 0,
                       HRESULT result = S_OK) {
    ConnectorInfoRecord reply{};
    reply.header.status = status;
    reply.hdmi = hdmi;
    reply.wireless = wireless;
    reply.display_port = display_port;
    driver_->AnswerWith(22, reply, result);
  }

  void AnswerConfiguration(ULONG type, std::initializer_list<ULONG> ids, HRESULT result = S_OK) {
    DriverConfigurationRecord reply{};
    reply.configuration_type = type;
    std::size_t i = 0;
    // The list order becomes the entry order, which decides what is primary. The index is not
    // checked, so list no more IDs than the record has entries.
    for (ULONG id : ids) reply.entries[i++].display_id = id;
    driver_->AnswerWith(95, reply, result);
  }

  OVRA_DISPLAYTYPE TypeOf(ULONG id) {
    OVRA_DISPLAYTYPE type = INVALID_TYPE;
    EXPECT_EQ(internal_->GetDisplayType(id, &type), S_OK);
    return type;
  }
  OVRA_DISPLAY_STATUS StatusOf(ULONG id) {
    // Starts as ACTIVE, which none of these tests expects, so an output that was never written
    // shows up as a mismatch.
    OVRA_DISPLAY_STATUS status = ACTIVE;
    EXPECT_EQ(internal_->GetDisplayStatus(id, &status), S_OK);
    return status;
  }

  ComPtr<IInternal> internal_;
};

TEST_F(DisplayIdentityTest, ClassesWithoutConnectorInformation) {
  struct Row {
    ULONG id;
    OVRA_DISPLAYTYPE type;
  };
  for (const Row& row :
       {Row{0x00010000, OVRA_DISPLAYTYPE_CRT}, Row{0x00011234, OVRA_DISPLAYTYPE_CRT},
        Row{0x00040000, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT}, Row{0x00020000, INVALID_TYPE},
        Row{0x00000000, INVALID_TYPE}, Row{0x00050000, INVALID_TYPE}, Row{0x00000300, INVALID_TYPE},
        Row{0xFF040000, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT}}) {
    EXPECT_EQ(TypeOf(row.id), row.type) << std::hex << row.id;
  }
  EXPECT_TRUE(driver_->Calls().empty());
}

TEST_F(DisplayIdentityTest, ExternalDigitalDisplaysAskTheConnector) {
  struct Row {
    ULONG hdmi, wireless, display_port;
    OVRA_DISPLAYTYPE type;
  };
  for (const Row& row :
       {Row{1, 0, 1, OVRA_DISPLAYTYPE_DISPLAYPORT}, Row{1, 1, 0, OVRA_DISPLAYTYPE_WIRELESS_DISPLAY},
        Row{0, 1, 1, OVRA_DISPLAYTYPE_DISPLAYPORT}, Row{5, 0, 0, OVRA_DISPLAYTYPE_HDMI},
        Row{0, 0, 0, OVRA_DISPLAYTYPE_DVI}}) {
    AnswerConnector(row.hdmi, row.wireless, row.display_port);
    EXPECT_EQ(TypeOf(0x00030100), row.type)
        << "hdmi " << row.hdmi << " wireless " << row.wireless << " dp " << row.display_port;
  }
  const ConnectorInfoRecord sent = driver_->LastSent<ConnectorInfoRecord>(22);
  EXPECT_EQ(sent.display_id.Get(), 0x00030100u);
}

TEST_F(DisplayIdentityTest, ConnectorFailuresGiveDfpAndTheStatusByteIsIgnored) {
  // The reply says HDMI, but the failed call makes it unusable, so the type falls back to DFP
  // while the getter still returns S_OK.
  AnswerConnector(1, 0, 0, /*status=*/0, E_FAIL);
  EXPECT_EQ(TypeOf(0x00030100), OVRA_DISPLAYTYPE_DFP);
  AnswerConnector(1, 0, 0, /*status=*/1);
  EXPECT_EQ(TypeOf(0x00030100), OVRA_DISPLAYTYPE_HDMI);
}

TEST_F(DisplayIdentityTest, StatusFollowsTheConfigurationEntries) {
  // The position decides the status: index 0 is primary, a later index is not, and an ID found
  // nowhere is not active.
  AnswerConfiguration(kConfigClone, {0x40100, 0x30200});
  EXPECT_EQ(StatusOf(0x40100), ACTIVE_PRIMARY);
  EXPECT_EQ(StatusOf(0x30200), ACTIVE_NON_PRIMARY);
  EXPECT_EQ(StatusOf(0x30300), NOT_ACTIVE);
}

TEST_F(DisplayIdentityTest, StatusLooksOnlyAtTheFirstDisplayCountEntries) {
  // A single-display type counts one entry, so the second one is not looked at even though it is
  // filled in.
  AnswerConfiguration(kConfigSingle, {0x40100, 0x30200, 0x30300});
  EXPECT_EQ(StatusOf(0x30200), NOT_ACTIVE);
  // A four-display type is counted as 4, but only three entries exist.
  AnswerConfiguration(kConfigQuadA, {0x40100, 0x30200, 0x30300});
  EXPECT_EQ(StatusOf(0x30300), ACTIVE_NON_PRIMARY);
}

TEST_F(DisplayIdentityTest, ALaterMatchingEntryOverridesAnEarlierOne) {
  // The ID is at indexes 0 and 2. Stopping at index 0 would give ACTIVE_PRIMARY; the scan goes on,
  // and index 2 turns it into ACTIVE_NON_PRIMARY.
  AnswerConfiguration(kConfigCloneTriple, {0x30200, 0x40100, 0x30200});
  EXPECT_EQ(StatusOf(0x30200), ACTIVE_NON_PRIMARY);
}

TEST_F(DisplayIdentityTest, AFailedConfigurationReadMeansNotActive) {
  AnswerConfiguration(kConfigSingle, {0x40100}, E_FAIL);
  EXPECT_EQ(StatusOf(0x40100), NOT_ACTIVE);
}

TEST_F(DisplayIdentityTest, EveryCallAsksTheDriver) {
  AnswerConfiguration(kConfigSingle, {0x40100});
  AnswerConnector(1, 0, 0);
  StatusOf(0x40100);
  StatusOf(0x40100);
  TypeOf(0x30100);
  TypeOf(0x30100);
  EXPECT_EQ(driver_->CountOf(95), 2u);
  EXPECT_EQ(driver_->CountOf(22), 2u);
}

TEST_F(DisplayIdentityTest, WithoutAnAccessorTheCallsFailWithEPointer) {
  // Makes the coming creations fail; 100 is more than this test can use up. It must be set before
  // the first driver call, since the provider keeps an accessor once it has one.
  accessor_registration_->Factory().failures = 100;
  OVRA_DISPLAY_STATUS status = ACTIVE;
  EXPECT_EQ(internal_->GetDisplayStatus(0x40100, &status), E_POINTER);
  OVRA_DISPLAYTYPE type = INVALID_TYPE;
  EXPECT_EQ(internal_->GetDisplayType(0x30100, &type), E_POINTER);
  // Classes that need no driver call still answer.
  EXPECT_EQ(internal_->GetDisplayType(0x10000, &type), S_OK);
  EXPECT_EQ(type, OVRA_DISPLAYTYPE_CRT);
}

}  // namespace
}  // namespace ovra::testing
