// The power root and the power plan on the built-in machine: the root's
// computed Error, the system's power source, connected standby, and the plan
// per power source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "power_fixture.h"

namespace ovra::testing {
namespace {

class PowerRootTest : public PowerTest {
 protected:
  // The base SetUp has to come first, since it registers the classes that Create needs.
  void SetUp() override {
    PowerTest::SetUp();
    power_ = Create<IPower>(ClassIdOf("Power"));
  }
  ComPtr<IPower> power_;
};

TEST_F(PowerRootTest, ErrorFoldsTheChildrenThatReportFailures) {
  EXPECT_EQ(ErrorOf(power_.Get()), 0u);  // no child yet

  ComPtr<IPowerFeatures> features;
  ComPtr<IPowerPlan> plan;
  // The root has these children from here on, and keeping the pointers lets the test make each one
  // fail by itself.
  ASSERT_EQ(power_->get_PowerFeatures(features.Put()), S_OK);
  ASSERT_EQ(power_->get_PowerPlan(plan.Put()), S_OK);
  EXPECT_EQ(ErrorOf(power_.Get()), 0u);

  FailPowerCalls(kit::CallKind::kRead);
  ULONG mask = 0;
  ASSERT_EQ(features->SupportedFeatures(PowerStateDC, &mask), S_OK);
  // The root was not asked to read anything; its Error picks up the failure that the features
  // child now carries.
  EXPECT_EQ(ErrorOf(power_.Get()), 1u);

  // The first planned failure was used up by SupportedFeatures, so the plan's read needs another.
  FailPowerCalls(kit::CallKind::kRead);
  EXPECT_EQ(plan->Get(PowerStateDC), E_FAIL);
  // The features child still holds its failure, which counts as 1, and the plan adds 2, giving 3.
  EXPECT_EQ(ErrorOf(power_.Get()), 3u);
}

TEST_F(PowerRootTest, GetAndSetReachThePlanAndEveryFeature) {
  ASSERT_EQ(power_->Get(PowerStateAC), S_OK);
  ComPtr<IPowerPlan> plan;
  ASSERT_EQ(power_->get_PowerPlan(plan.Put()), S_OK);
  // Starts at a value other than the expected plan, so the getter must write what the root's Get
  // loaded.
  OVRA_POWER_PLAN_DATA value = PowerPlanGetCurrent;
  ASSERT_EQ(plan->get_Value(&value), S_OK);
  EXPECT_EQ(value, PowerPlanGoodPowerSavings);

  ComPtr<IPowerFeatures> features;
  ASSERT_EQ(power_->get_PowerFeatures(features.Put()), S_OK);
  ComPtr<IGraphicsRenderStandby> standby;
  ASSERT_EQ(features->get_GraphicsRenderStandby(standby.Put()), S_OK);
  ASSERT_EQ(standby->put_ENABLE(VARIANT_FALSE), S_OK);
  ASSERT_EQ(plan->put_Value(PowerPlanBestPowerSavings), S_OK);
  // One call on the root has to carry both changes made on the children: plan 1 and the cleared
  // standby bit 128.
  ASSERT_EQ(power_->Set(PowerStateAC), S_OK);
  EXPECT_EQ(Source(kPowerSourceAC).power_plan, 1u);
  EXPECT_EQ(Source(kPowerSourceAC).enabled_features & 128u, 0u);
  EXPECT_EQ(ErrorOf(power_.Get()), 0u);
}

TEST_F(PowerRootTest, ConnectedStandbyIsTheDriverSetting) {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(power_->get_IsConnectedStandbyEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
}

// A power supply tree named by OVRA_POWER_SUPPLY_ROOT for one test.
class PowerSupplyRoot {
 public:
  PowerSupplyRoot() {
    // A writable array is needed because mkdtemp replaces the X characters in place; afterwards it
    // holds the real directory name.
    char pattern[] = "/tmp/ovra-power-root-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::setenv("OVRA_POWER_SUPPLY_ROOT", root_.c_str(), 1);
  }
  // Clears the variable before deleting the tree, so it does not go on naming a directory that is
  // gone.
  ~PowerSupplyRoot() {
    ::unsetenv("OVRA_POWER_SUPPLY_ROOT");
    std::filesystem::remove_all(root_);
  }
  // Can be called again to flip the state: an existing directory is accepted and the files are
  // overwritten. Each stream is a temporary that closes at the end of its statement, so the text
  // is on disk before the next query.
  void AddMains(bool online) {
    std::filesystem::create_directories(root_ / "AC");
    std::ofstream(root_ / "AC" / "type") << "Mains\n";
    std::ofstream(root_ / "AC" / "online") << (online ? "1\n" : "0\n");
  }

 private:
  std::filesystem::path root_;
};

TEST_F(PowerRootTest, CurrentSystemPowerStateFollowsTheMainsSupply) {
  // Created after SetUp made the power object, and changed between queries, so the supply state
  // has to be read anew on each call.
  PowerSupplyRoot supplies;
  OVRA_POWER_STATE_DATA state = static_cast<OVRA_POWER_STATE_DATA>(0);
  // No supply at all: a desktop on mains.
  ASSERT_EQ(power_->get_CurrentSystemPowerState(&state), S_OK);
  EXPECT_EQ(state, PowerStateAC);
  // A mains supply that is present but offline means battery, unlike the case of no supply at all.
  supplies.AddMains(false);
  ASSERT_EQ(power_->get_CurrentSystemPowerState(&state), S_OK);
  EXPECT_EQ(state, PowerStateDC);
  supplies.AddMains(true);
  ASSERT_EQ(power_->get_CurrentSystemPowerState(&state), S_OK);
  EXPECT_EQ(state, PowerStateAC);
}

TEST_F(PowerRootTest, AMachineThatCannotTellCountsAsMains) {
  ::setenv("OVRA_POWER_SUPPLY_ROOT", "/nonexistent/ovra-power", 1);
  // Starts at battery so that the mains answer has to be written. The path below does not exist,
  // whereas the test above began with an existing but empty directory.
  OVRA_POWER_STATE_DATA state = PowerStateDC;
  ASSERT_EQ(power_->get_CurrentSystemPowerState(&state), S_OK);
  ::unsetenv("OVRA_POWER_SUPPLY_ROOT");
  EXPECT_EQ(state, PowerStateAC);
}

// ---- the power plan -----------------------------------------------------------------

class PowerPlanTest : public PowerTest {
 protected:
  void SetUp() override {
    PowerTest::SetUp();
    plan_ = Create<IPowerPlan>(ClassIdOf("PowerPlan"));
  }
  // Returns the value held by the plan object, not the driver's. It starts at PowerPlanMax, so a
  // getter that writes nothing does not pass for a real plan.
  OVRA_POWER_PLAN_DATA Value() {
    OVRA_POWER_PLAN_DATA value = PowerPlanMax;
    EXPECT_EQ(plan_->get_Value(&value), S_OK);
    return value;
  }
  ComPtr<IPowerPlan> plan_;
};

TEST_F(PowerPlanTest, GetAndSetPerPowerSource) {
  ASSERT_EQ(plan_->Get(PowerStateDC), S_OK);
  EXPECT_EQ(Value(), PowerPlanBestPowerSavings);
  ASSERT_EQ(plan_->Get(PowerStateAC), S_OK);
  EXPECT_EQ(Value(), PowerPlanGoodPowerSavings);

  ASSERT_EQ(plan_->put_Value(PowerPlanBetterPowerSavings), S_OK);
  // Writes plan 2 to battery although the object was last loaded from mains; mains must keep its
  // 3.
  ASSERT_EQ(plan_->Set(PowerStateDC), S_OK);
  EXPECT_EQ(Source(kPowerSourceDC).power_plan, 2u);
  EXPECT_EQ(Source(kPowerSourceAC).power_plan, 3u);
  const auto entries = driver_->journal().Entries();
  ASSERT_FALSE(entries.empty());
  // The last journal entry is the plan's write, so these checks must come before any further call
  // that reaches the driver. They show that the request names battery and asks for the plan.
  EXPECT_EQ(entries.back().keys.power_source, kPowerSourceDC);
  EXPECT_EQ(entries.back().keys.request_kind, kPowerRequestPlan);
  EXPECT_EQ(ErrorOf(plan_.Get()), 0u);
}

TEST_F(PowerPlanTest, GetCurrentIsSentUnchangedAndTheDriverDecides) {
  ASSERT_EQ(plan_->put_Value(PowerPlanGetCurrent), S_OK);
  EXPECT_EQ(plan_->Set(PowerStateAC), S_OK);
  // The driver accepts this value and leaves the plan at 3, while it refuses PowerPlanMax below,
  // which gives E_FAIL and code 2.
  EXPECT_EQ(Source(kPowerSourceAC).power_plan, 3u);
  ASSERT_EQ(plan_->put_Value(PowerPlanMax), S_OK);
  EXPECT_EQ(plan_->Set(PowerStateAC), E_FAIL);
  EXPECT_EQ(ErrorOf(plan_.Get()), 2u);
}

TEST_F(PowerPlanTest, FailureCodesAreNeverCleared) {
  FailPowerCalls(kit::CallKind::kRead);
  EXPECT_EQ(plan_->Get(PowerStateDC), E_FAIL);
  EXPECT_EQ(ErrorOf(plan_.Get()), 1u);
  // The planned failure covered one read, so this Get succeeds and loads the plan, yet code 1
  // stays. The features container differs, as its next Get clears the mask.
  EXPECT_EQ(plan_->Get(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(plan_.Get()), 1u);
  EXPECT_EQ(Value(), PowerPlanBestPowerSavings);
}

}  // namespace
}  // namespace ovra::testing
