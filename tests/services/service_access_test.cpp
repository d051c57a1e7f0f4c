// Reaching the services through the instance provider, and the connected-display check.
#include "api/internal/service_access.h"

#include <gtest/gtest.h>

#include "api/internal/di_accessor.h"
#include "driver_abi/connected_display_ids.h"
#include "service_fakes.h"

namespace ovra::testing {
namespace {

// Checks that services are reached through registered class objects, and that the
// connected-display check follows the driver's list. The fixture registers the fake driver and
// then the service classes. A list test plants the reply to operation 117 before it asks about an
// id, while the last two tests break the registrations instead.
class ServiceAccessTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    RegisterDriver();
    RegisterServices();
  }
  void AnswerList(ULONG count, std::initializer_list<std::pair<std::size_t, ULONG>> entries,
                  HRESULT result = S_OK) {
    ConnectedDisplayListRecord list{};
    list.count = count;
    for (auto [index, id] : entries) list.display_ids[index] = id;
    driver_->AnswerWith(117, list, result);
  }
};

TEST(ConnectedDisplayIds, NeverMoreThanTheRecordHolds) {
  ConnectedDisplayListRecord list{};
  for (auto [count, used] :
       {std::pair<ULONG, std::size_t>{0, 0}, {3, 3}, {35, 35}, {36, 35}, {0xFFFFFFFF, 35}}) {
    // The count is capped at the 35 entries: 36 and 0xFFFFFFFF both give 35.
    list.count = count;
    EXPECT_EQ(ConnectedDisplayIds(list).size(), used) << count;
  }
}

TEST_F(ServiceAccessTest, ConnectedDisplayIdsAreTheListedEntries) {
  // The third entry is filled in but lies past the count of 2, so matching it would mean the count
  // was ignored.
  AnswerList(2, {{0, 0x40100}, {1, 0x30200}, {2, 0x30300}});
  EXPECT_TRUE(IsConnectedDisplayId(0x40100));
  EXPECT_TRUE(IsConnectedDisplayId(0x30200));
  EXPECT_FALSE(IsConnectedDisplayId(0x30300)) << "beyond the count";
  EXPECT_FALSE(IsConnectedDisplayId(0));
}

TEST_F(ServiceAccessTest, ACountAboveTheLimitLooksAtThirtyFiveEntries) {
  // Index 34 is the last entry, still reached when 200 is cut to 35.
  AnswerList(200, {{34, 0x30234}});
  EXPECT_TRUE(IsConnectedDisplayId(0x30234));
}

TEST_F(ServiceAccessTest, AFailedListReadMeansNotConnected) {
  // The fake copies the record even when it returns E_FAIL, so only the result can reject this id.
  AnswerList(1, {{0, 0x40100}}, E_FAIL);
  EXPECT_FALSE(IsConnectedDisplayId(0x40100));
}

TEST_F(ServiceAccessTest, WithoutAProviderEveryAcquisitionFails) {
  registrations_.clear();
  ComPtr<IDIAccessor> accessor;
  EXPECT_EQ(AcquireDIAccessor(&accessor), E_POINTER);
  EXPECT_FALSE(accessor);
  ComPtr<IInternal> internal;
  EXPECT_EQ(AcquireInternal(&internal), E_POINTER);
  ComPtr<IQVLRegistry> registry;
  EXPECT_EQ(AcquireQVLRegistry(&registry), E_POINTER);
  EXPECT_FALSE(IsConnectedDisplayId(0x40100));
}

TEST_F(ServiceAccessTest, AProviderWithoutTheServiceGivesEPointer) {
  // The factory itself returns E_FAIL, yet the caller gets E_POINTER.
  accessor_registration_->Factory().failures = 100;
  ComPtr<IDIAccessor> accessor;
  EXPECT_EQ(AcquireDIAccessor(&accessor), E_POINTER);
  ComPtr<IQVLRegistry> registry;
  EXPECT_EQ(AcquireQVLRegistry(&registry), S_OK);
}

}  // namespace
}  // namespace ovra::testing
