// The ten power features and their container on the built-in machine: every
// member through Get, Set and a feature the driver does not support, the level
// and refresh rate rules, and the container's one-record Set.
#include <gtest/gtest.h>

#include <vector>

#include "com/owned_safearray.h"
#include "power_fixture.h"

namespace ovra::testing {
namespace {

// Source and ChangeSource look a power source up by these driver keys, while the COM methods take
// PowerStateDC and PowerStateAC. The aliases keep the driver's side of each check short.
constexpr ULONG kDC = kPowerSourceDC;
constexpr ULONG kAC = kPowerSourceAC;

bool Has(ULONG mask, ULONG bit) { return (mask & bit) != 0; }

class PowerFeatureTest : public PowerTest {};

// One member of the family: its registered class, its bit, and the scenario
// run over its own interface.
struct FamilyRow {
  // Serves twice: FindClassInfo turns it into the CLSID to create, and SCOPED_TRACE prints it so
  // that a failure names its row.
  const char* name;
  // The feature's position in both supported_features and enabled_features of a power source.
  ULONG bit;
  // An instantiation of a scenario template for the row's own interface. The plain function
  // pointer lets rows with different interfaces share one table.
  void (*run)(PowerFeatureTest& test, const FamilyRow& row);
};

template <class I>
void SwitchGetSetAndNotSupported(PowerFeatureTest& test, const FamilyRow& row) {
  // The steps below share one object and one machine, so their order matters: the switch is tested
  // while battery still offers the feature, then battery loses it, and the failure steps at the
  // end move to mains.
  const CLSID clsid = FindClassInfo(row.name)->clsid;
  auto feature = test.Create<I>(clsid);
  ASSERT_TRUE(feature);
  // Taken from the machine rather than assumed, because the defaults differ: battery starts with
  // mask 495, which lacks 16 and 512, so those two features are switched on below and the others
  // off.
  const bool was_on = Has(test.Source(kDC).enabled_features, row.bit);

  // Get loads the switch.
  ASSERT_EQ(feature->Get(PowerStateDC), S_OK);
  VARIANT_BOOL enable = 0;
  ASSERT_EQ(feature->get_ENABLE(&enable), S_OK);
  EXPECT_EQ(enable, was_on ? VARIANT_TRUE : VARIANT_FALSE);
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), 0u);

  // Set flips only this feature's bit.
  const ULONG others = test.Source(kDC).enabled_features & ~row.bit;
  // Asking for the opposite of the current state makes sure that Set has something to change.
  ASSERT_EQ(feature->put_ENABLE(was_on ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
  EXPECT_EQ(feature->Set(PowerStateDC), S_OK);
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), 0u);
  EXPECT_EQ(Has(test.Source(kDC).enabled_features, row.bit), !was_on);
  EXPECT_EQ(test.Source(kDC).enabled_features & ~row.bit, others);
  // Mains must still equal a freshly built default profile, which shows that a Set for battery
  // stays on battery. This holds only while the caller starts the machine from that same profile.
  EXPECT_EQ(test.Source(kAC).enabled_features,
            sim::DefaultMachineProfile().machine.power.at(kAC).enabled_features);

  // A feature the driver does not offer: Get and Set report it, Set writes nothing.
  test.ChangeSource(kDC, [&](sim::PowerSourceSettings& p) {
    // Both masks lose the bit, so the machine does not claim that a feature is enabled which it
    // does not support.
    p.supported_features &= ~row.bit;
    p.enabled_features &= ~row.bit;
  });
  // Puts TRUE first, so that the FALSE read back after Get must come from Get and not from an
  // earlier step.
  ASSERT_EQ(feature->put_ENABLE(VARIANT_TRUE), S_OK);
  EXPECT_EQ(feature->Get(PowerStateDC), S_OK);
  // The call itself returned S_OK; what went wrong is told only by Error, where 4 means not
  // supported.
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), 4u);
  ASSERT_EQ(feature->get_ENABLE(&enable), S_OK);
  EXPECT_EQ(enable, VARIANT_FALSE);
  // The Get above left the switch off, so it is turned on again to give Set a real request to hold
  // back.
  ASSERT_EQ(feature->put_ENABLE(VARIANT_TRUE), S_OK);
  const int writes = test.PowerWrites();
  EXPECT_EQ(feature->Set(PowerStateDC), S_OK);
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), 4u);
  EXPECT_EQ(test.PowerWrites(), writes);

  // Starts at the opposite of the expected answer, so a call that leaves the output alone would
  // fail the check.
  VARIANT_BOOL supported = VARIANT_TRUE;
  EXPECT_EQ(feature->Supported(PowerStateDC, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  EXPECT_EQ(feature->Supported(PowerStateAC, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);

  // A failed read is a get failure for Get and a set failure for Set.
  test.FailPowerCalls(kit::CallKind::kRead);
  // Uses mains because battery no longer offers the feature. Error must be exactly 1, so the 4
  // left by the earlier calls has to be gone by now.
  EXPECT_EQ(feature->Get(PowerStateAC), S_OK);
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), 1u);
  // A planned failure is used up by one call, so Set needs its own. It is a read that fails here,
  // because Set reads the driver's record before it writes one.
  test.FailPowerCalls(kit::CallKind::kRead);
  EXPECT_EQ(feature->Set(PowerStateAC), S_OK);
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), 2u);
}

TEST_F(PowerFeatureTest, EveryMemberSwitchesItsOwnBitAndReportsWhatIsNotSupported) {
  // The bits double from row to row, 1 to 512, and add up to 1023, the mask SupportedFeatures
  // returns for battery below. A new member needs a row here and in the second table.
  const FamilyRow rows[] = {
      {"Smart2dDisplayTechnology", 1, &SwitchGetSetAndNotSupported<ISmart2dDisplayTechnology>},
      {"GraphicsPState", 2, &SwitchGetSetAndNotSupported<IGraphicsPState>},
      {"RapidMemoryManagement", 4, &SwitchGetSetAndNotSupported<IRapidMemoryManagement>},
      {"DisplayPowerSavingTechnology", 8,
       &SwitchGetSetAndNotSupported<IDisplayPowerSavingTechnology>},
      {"AutomaticDisplayBrightness", 16, &SwitchGetSetAndNotSupported<IAutomaticDisplayBrightness>},
      {"PanelSelfRefresh", 32, &SwitchGetSetAndNotSupported<IPanelSelfRefresh>},
      {"DisplayRefreshRateSwitching", 64,
       &SwitchGetSetAndNotSupported<IDisplayRefreshRateSwitching>},
      {"GraphicsRenderStandby", 128, &SwitchGetSetAndNotSupported<IGraphicsRenderStandby>},
      {"DynamicFrameRateControl", 256, &SwitchGetSetAndNotSupported<IDynamicFrameRateControl>},
      {"SunlightReadAbility", 512, &SwitchGetSetAndNotSupported<ISunlightReadAbility>},
  };
  for (const FamilyRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each scenario leaves its feature unsupported on battery, so every row gets a new driver with
    // default settings and an empty journal.
    Start(sim::DefaultMachineProfile());
    row.run(*this, row);
  }
}

// Supported of a feature the driver does not offer: the three with a level or
// a rate also set NOT_SUPPORTED, the seven plain switches only answer false.
template <class I>
void SupportedOfAnAbsentFeature(PowerFeatureTest& test, const FamilyRow& row) {
  test.ChangeSource(kDC, [&](sim::PowerSourceSettings& p) {
    p.supported_features &= ~row.bit;
    p.enabled_features &= ~row.bit;
  });
  auto feature = test.Create<I>(FindClassInfo(row.name)->clsid);
  ASSERT_TRUE(feature);
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_EQ(feature->Supported(PowerStateDC, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  // The bits stand for GraphicsPState, DisplayPowerSavingTechnology and
  // DisplayRefreshRateSwitching. For example, row 2 expects Error 4, and row 1 expects 0 although
  // its answer is false too.
  const bool has_extras = row.bit == 2 || row.bit == 8 || row.bit == 64;
  EXPECT_EQ(PowerTest::ErrorOf(feature.Get()), has_extras ? 4u : 0u);
  // Offered on mains: true, and no bit.
  auto other = test.Create<I>(FindClassInfo(row.name)->clsid);
  // A second object is used because the first may already carry 4 in Error, which would hide
  // whether this call sets a bit.
  ASSERT_EQ(other->Supported(PowerStateAC, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  EXPECT_EQ(PowerTest::ErrorOf(other.Get()), 0u);
}

TEST_F(PowerFeatureTest, SupportedReportsNotSupportedOnlyForTheFeaturesWithALevelOrRate) {
  const FamilyRow rows[] = {
      {"Smart2dDisplayTechnology", 1, &SupportedOfAnAbsentFeature<ISmart2dDisplayTechnology>},
      {"GraphicsPState", 2, &SupportedOfAnAbsentFeature<IGraphicsPState>},
      {"RapidMemoryManagement", 4, &SupportedOfAnAbsentFeature<IRapidMemoryManagement>},
      {"DisplayPowerSavingTechnology", 8,
       &SupportedOfAnAbsentFeature<IDisplayPowerSavingTechnology>},
      {"AutomaticDisplayBrightness", 16, &SupportedOfAnAbsentFeature<IAutomaticDisplayBrightness>},
      {"PanelSelfRefresh", 32, &SupportedOfAnAbsentFeature<IPanelSelfRefresh>},
      {"DisplayRefreshRateSwitching", 64,
       &SupportedOfAnAbsentFeature<IDisplayRefreshRateSwitching>},
      {"GraphicsRenderStandby", 128, &SupportedOfAnAbsentFeature<IGraphicsRenderStandby>},
      {"DynamicFrameRateControl", 256, &SupportedOfAnAbsentFeature<IDynamicFrameRateControl>},
      {"SunlightReadAbility", 512, &SupportedOfAnAbsentFeature<ISunlightReadAbility>},
  };
  for (const FamilyRow& row : rows) {
    SCOPED_TRACE(row.name);
    Start(sim::DefaultMachineProfile());
    row.run(*this, row);
  }
}

TEST_F(PowerFeatureTest, MainsAndBatteryReadTheirOwnSettings) {
  auto pstate = Create<IGraphicsPState>(ClassIdOf("GraphicsPState"));
  ULONG level = 0;
  ASSERT_EQ(pstate->Get(PowerStateDC), S_OK);
  ASSERT_EQ(pstate->get_Level(&level), S_OK);
  EXPECT_EQ(level, 1u);
  // The same object is loaded again, so the second Get has to replace the battery level 1 with the
  // mains level 3.
  ASSERT_EQ(pstate->Get(PowerStateAC), S_OK);
  ASSERT_EQ(pstate->get_Level(&level), S_OK);
  EXPECT_EQ(level, 3u);
}

TEST_F(PowerFeatureTest, GraphicsPStateLevelAboveTheMaximumKeepsTheDriversLevel) {
  auto pstate = Create<IGraphicsPState>(ClassIdOf("GraphicsPState"));
  ASSERT_EQ(pstate->Get(PowerStateDC), S_OK);
  // Both start away from the expected 3 and 0, so each getter has to write its output.
  ULONG max_level = 0, min_level = 9;
  ASSERT_EQ(pstate->get_MaxLevel(&max_level), S_OK);
  ASSERT_EQ(pstate->get_MinLevel(&min_level), S_OK);
  // Asserted, not just expected, because the levels 3 and 4 below are chosen as the maximum and
  // one above it.
  ASSERT_EQ(max_level, 3u);
  EXPECT_EQ(min_level, 0u);

  ASSERT_EQ(pstate->put_Level(3), S_OK);
  EXPECT_EQ(pstate->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(pstate.Get()), 0u);
  EXPECT_EQ(Source(kDC).pstate_level, 3u);

  // Checked whether or not the feature is enabled; the record still goes out.
  ASSERT_EQ(pstate->put_ENABLE(VARIANT_FALSE), S_OK);
  // One above the maximum of 3. The feature was switched off just before, which shows that the
  // level check does not depend on ENABLE.
  ASSERT_EQ(pstate->put_Level(4), S_OK);
  const int writes = PowerWrites();
  EXPECT_EQ(pstate->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(pstate.Get()), 8u);
  EXPECT_EQ(PowerWrites(), writes + 1);
  // The level kept is the 3 written by the valid Set above, not the 1 the battery settings started
  // with. The cleared enable bit in the next check shows that the rest of the record was applied.
  EXPECT_EQ(Source(kDC).pstate_level, 3u);
  EXPECT_FALSE(Has(Source(kDC).enabled_features, 2));
}

TEST_F(PowerFeatureTest, DisplayPowerSavingNeedsALevelOnlyWhenEnabled) {
  auto dpst = Create<IDisplayPowerSavingTechnology>(ClassIdOf("DisplayPowerSavingTechnology"));
  ASSERT_EQ(dpst->Get(PowerStateDC), S_OK);
  ULONG min_level = 0;
  ASSERT_EQ(dpst->get_MinLevel(&min_level), S_OK);
  EXPECT_EQ(min_level, 1u);

  ASSERT_EQ(dpst->put_ENABLE(VARIANT_TRUE), S_OK);
  // Zero lies below the minimum of 1 that was just read, so it is no valid level for an enabled
  // feature.
  ASSERT_EQ(dpst->put_Level(0), S_OK);
  const int writes = PowerWrites();
  EXPECT_EQ(dpst->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(dpst.Get()), 8u);
  // A bad level does not hold the record back: one write goes out, and the driver still has level
  // 3 afterwards.
  EXPECT_EQ(PowerWrites(), writes + 1);
  EXPECT_EQ(Source(kDC).dpst_level, 3u);

  ASSERT_EQ(dpst->put_ENABLE(VARIANT_FALSE), S_OK);
  // No new level was put since the 0, yet Error comes back as 0 because the feature is now off.
  EXPECT_EQ(dpst->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(dpst.Get()), 0u);
  EXPECT_FALSE(Has(Source(kDC).enabled_features, 8));
  EXPECT_EQ(Source(kDC).dpst_level, 3u);
}

// Copies the rates into a vector, so the result does not depend on the array's lifetime. The
// caller of the getter owns the array, hence the owning wrapper.
std::vector<ULONG> RateList(IDisplayRefreshRateSwitching* feature) {
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(feature->get_DisplayRefreshRateList(&array), S_OK);
  std::vector<ULONG> rates;
  // A failed getter has already been recorded by the check above; returning an empty list avoids
  // reading through a null array.
  if (!array) return rates;
  OwnedSafeArray owned(array);
  // Declared after the owner on purpose: locals are destroyed in reverse order, so the data access
  // ends before the array is released.
  ArrayDataAccess data(array);
  const ULONG* values = data.As<ULONG>();
  rates.assign(values, values + SafeArrayElementCount(array));
  return rates;
}

TEST_F(PowerFeatureTest, RefreshRateSwitchingAcceptsOnlyListedRates) {
  // Replaces the default {60, 48}, so the accepted rates must come from the driver's current list.
  ChangeSource(kDC, [](sim::PowerSourceSettings& p) { p.refresh_rates = {60, 40}; });
  auto rrs = Create<IDisplayRefreshRateSwitching>(ClassIdOf("DisplayRefreshRateSwitching"));
  ASSERT_EQ(rrs->Get(PowerStateDC), S_OK);
  EXPECT_EQ(RateList(rrs.Get()), (std::vector<ULONG>{60, 40}));
  ASSERT_EQ(rrs->put_ENABLE(VARIANT_TRUE), S_OK);

  struct Case {
    ULONG rate;
    ULONG error;
    bool written;
  };
  // 40 comes first because the machine starts at 60, so the first Set has to change the rate and
  // the second changes it back. 50 lies between the two listed rates and is refused.
  for (const Case& c : {Case{40, 0, true}, Case{60, 0, true}, Case{50, 8, false}}) {
    SCOPED_TRACE(c.rate);
    ASSERT_EQ(rrs->put_RefreshRate(c.rate), S_OK);
    const int writes = PowerWrites();
    EXPECT_EQ(rrs->Set(PowerStateDC), S_OK);
    EXPECT_EQ(ErrorOf(rrs.Get()), c.error);
    // Unlike a bad level, an unlisted rate stops this object's Set before the write, so the count
    // stays the same for 50.
    EXPECT_EQ(PowerWrites(), writes + (c.written ? 1 : 0));
    if (c.written) {
      EXPECT_EQ(Source(kDC).current_refresh_rate, c.rate);
    }
  }

  // Switching it off needs no valid rate.
  ASSERT_EQ(rrs->put_ENABLE(VARIANT_FALSE), S_OK);
  EXPECT_EQ(rrs->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(rrs.Get()), 0u);
  EXPECT_FALSE(Has(Source(kDC).enabled_features, 64));
}

TEST_F(PowerFeatureTest, RefreshRateListIsShortenedAtAZeroAndKeepsAtMostTwenty) {
  auto rrs = Create<IDisplayRefreshRateSwitching>(ClassIdOf("DisplayRefreshRateSwitching"));
  // The hook alters only the record on its way back from a read, so the object sees a list that
  // the driver itself does not hold. It stays in place until it is replaced.
  tamper_power_reads_ = [](PowerSettingsRecord& record) {
    record.refresh_rates[0] = 60;
    record.refresh_rates[1] = 0;
    record.refresh_rates[2] = 48;
    // The count claims three entries, but the zero in the second slot ends the list: 60 is kept
    // and 48 is dropped although it is a usable value.
    record.refresh_rate_count = 3;
  };
  ASSERT_EQ(rrs->Get(PowerStateDC), S_OK);
  EXPECT_EQ(RateList(rrs.Get()), (std::vector<ULONG>{60}));

  // A count above the list's 20 entries keeps the first 20.
  tamper_power_reads_ = [](PowerSettingsRecord& record) {
    // Fills the whole array with 30 to 49, so the first and last values show which entries were
    // kept.
    for (ULONG i = 0; i < kMaxPowerRefreshRates; ++i) record.refresh_rates[i] = 30 + i;
    record.refresh_rate_count = 25;
  };
  ASSERT_EQ(rrs->Get(PowerStateDC), S_OK);
  const auto rates = RateList(rrs.Get());
  // Must hold before front and back are used, since both are undefined on an empty vector.
  ASSERT_EQ(rates.size(), kMaxPowerRefreshRates);
  EXPECT_EQ(rates.front(), 30u);
  EXPECT_EQ(rates.back(), 49u);
}

TEST_F(PowerFeatureTest, RefreshRateSwitchingIsOfferedOnlyUnderTheDriversConditions) {
  auto rrs = Create<IDisplayRefreshRateSwitching>(ClassIdOf("DisplayRefreshRateSwitching"));
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_EQ(rrs->Supported(PowerStateDC, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  // The supported bit stays set; this one condition at zero is enough to make the answer false
  // with Error 4.
  ChangeSource(kDC, [](sim::PowerSourceSettings& p) { p.rrs_condition_b = 0; });
  ASSERT_EQ(rrs->Supported(PowerStateDC, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  EXPECT_EQ(ErrorOf(rrs.Get()), 4u);
}

// ---- the container ----------------------------------------------------------------

class PowerFeaturesTest : public PowerTest {
 protected:
  // The base must run first: it starts the driver and registers the classes that Create looks up.
  void SetUp() override {
    PowerTest::SetUp();
    features_ = Create<IPowerFeatures>(ClassIdOf("PowerConservation"));
  }
  ComPtr<IPowerFeatures> features_;
};

TEST_F(PowerFeaturesTest, GetFillsEveryChildAndSetWritesThemInOneRecord) {
  ASSERT_EQ(features_->Get(PowerStateDC), S_OK);
  ComPtr<IPanelSelfRefresh> psr;
  ComPtr<IAutomaticDisplayBrightness> adb;
  ASSERT_EQ(features_->get_PanelSelfRefresh(psr.Put()), S_OK);
  ASSERT_EQ(features_->get_AutomaticDisplayBrightness(adb.Put()), S_OK);
  VARIANT_BOOL enable = 0;
  // Neither child had its own Get called, so these values can only come from the container's Get.
  ASSERT_EQ(psr->get_ENABLE(&enable), S_OK);
  EXPECT_EQ(enable, VARIANT_TRUE);
  ASSERT_EQ(adb->get_ENABLE(&enable), S_OK);
  EXPECT_EQ(enable, VARIANT_FALSE);

  // The children are the container's own objects, not copies: what is put on them here is what the
  // container's Set sends.
  ASSERT_EQ(psr->put_ENABLE(VARIANT_FALSE), S_OK);
  ASSERT_EQ(adb->put_ENABLE(VARIANT_TRUE), S_OK);
  const int writes = PowerWrites();
  EXPECT_EQ(features_->Set(PowerStateDC), S_OK);
  EXPECT_EQ(PowerWrites(), writes + 1);
  EXPECT_EQ(ErrorOf(features_.Get()), 0u);
  // Starting from 495, dropping 32 gives 463 and adding 16 gives 479; the other features keep
  // their state.
  EXPECT_EQ(Source(kDC).enabled_features, (495u & ~32u) | 16u);
}

TEST_F(PowerFeaturesTest, SetWithAnInvalidDisplayPowerSavingLevelStillWritesTheOthers) {
  ASSERT_EQ(features_->Get(PowerStateDC), S_OK);
  ComPtr<IDisplayPowerSavingTechnology> dpst;
  ComPtr<IPanelSelfRefresh> psr;
  ASSERT_EQ(features_->get_DisplayPowerSavingTechnology(dpst.Put()), S_OK);
  ASSERT_EQ(features_->get_PanelSelfRefresh(psr.Put()), S_OK);
  // The feature is enabled on battery by default, so its level counts and 0 is below the minimum
  // of 1.
  ASSERT_EQ(dpst->put_Level(0), S_OK);
  ASSERT_EQ(psr->put_ENABLE(VARIANT_FALSE), S_OK);
  EXPECT_EQ(features_->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(features_.Get()), 8u);
  EXPECT_FALSE(Has(Source(kDC).enabled_features, 32));
  // Only the level is rejected. The feature stays enabled and the driver keeps level 3.
  EXPECT_TRUE(Has(Source(kDC).enabled_features, 8));
  EXPECT_EQ(Source(kDC).dpst_level, 3u);
}

// An invalid P-state level keeps the driver's level and the rest is written;
// an invalid refresh rate is written as asked and the driver refuses it.
TEST_F(PowerFeaturesTest, SetWithAnInvalidPStateLevelOrRefreshRateStillWrites) {
  ASSERT_EQ(features_->Get(PowerStateDC), S_OK);
  ComPtr<IGraphicsPState> pstate;
  ComPtr<IPanelSelfRefresh> psr;
  ASSERT_EQ(features_->get_GraphicsPState(pstate.Put()), S_OK);
  ASSERT_EQ(features_->get_PanelSelfRefresh(psr.Put()), S_OK);
  ASSERT_EQ(pstate->put_Level(4), S_OK);  // the maximum is 3
  ASSERT_EQ(psr->put_ENABLE(VARIANT_FALSE), S_OK);
  int writes = PowerWrites();
  EXPECT_EQ(features_->Set(PowerStateDC), S_OK);
  EXPECT_EQ(ErrorOf(features_.Get()), ULONG{POWER_GRAPHICSPSTATE_FAILED});
  EXPECT_EQ(PowerWrites(), writes + 1);
  // Battery started at level 1, so that is the level kept, neither the 4 asked for nor the maximum
  // of 3.
  EXPECT_EQ(Source(kDC).pstate_level, 1u);
  EXPECT_FALSE(Has(Source(kDC).enabled_features, 32));
  EXPECT_TRUE(Has(Source(kDC).enabled_features, 2));

  // Loads the children again, so the invalid level 4 from the first half does not add its own bit
  // to the Error checked below.
  ASSERT_EQ(features_->Get(PowerStateDC), S_OK);
  ComPtr<IDisplayRefreshRateSwitching> switching;
  ASSERT_EQ(features_->get_DisplayRefreshRateSwitching(switching.Put()), S_OK);
  ASSERT_EQ(switching->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(switching->put_RefreshRate(50), S_OK);  // the list is {60, 48}
  // The first half switched this feature off, so an accepted record would turn bit 32 on. The
  // unchanged mask below therefore shows that the driver refused the record as a whole.
  ASSERT_EQ(psr->put_ENABLE(VARIANT_TRUE), S_OK);
  const sim::PowerSourceSettings before = Source(kDC);
  writes = PowerWrites();
  EXPECT_EQ(features_->Set(PowerStateDC), E_FAIL);
  // Two bits at once: the child's bit for the unlisted rate, and 1 for the failed write. The
  // feature's own object differs, as it sends nothing and returns S_OK.
  EXPECT_EQ(ErrorOf(features_.Get()), ULONG{POWER_DISPLAYREFRESHRATESWITCHING_FAILED | 1u});
  EXPECT_EQ(PowerWrites(), writes + 1);
  EXPECT_EQ(Source(kDC).current_refresh_rate, 60u);
  EXPECT_EQ(Source(kDC).enabled_features, before.enabled_features);
}

TEST_F(PowerFeaturesTest, AFailedWriteIsReportedAndReturned) {
  ASSERT_EQ(features_->Get(PowerStateAC), S_OK);
  FailPowerCalls(kit::CallKind::kWrite);
  // The container passes a failed write on in its return value, while a single feature's Set
  // returned S_OK even when its read failed.
  EXPECT_EQ(features_->Set(PowerStateAC), E_FAIL);
  EXPECT_EQ(ErrorOf(features_.Get()), 1u);
  // The next Get starts from a clear mask.
  EXPECT_EQ(features_->Get(PowerStateAC), S_OK);
  EXPECT_EQ(ErrorOf(features_.Get()), 0u);
}

TEST_F(PowerFeaturesTest, SupportedFeaturesPerPowerSource) {
  ChangeSource(kAC, [](sim::PowerSourceSettings& p) {
    // 0x0F keeps the features 1, 2, 4 and 8. Only mains is narrowed, so battery must still answer
    // with all ten bits, 1023.
    p.supported_features = 0x0F;
    p.enabled_features &= 0x0F;
  });
  ULONG mask = 0;
  ASSERT_EQ(features_->SupportedFeatures(PowerStateDC, &mask), S_OK);
  EXPECT_EQ(mask, 1023u);
  ASSERT_EQ(features_->SupportedFeatures(PowerStateAC, &mask), S_OK);
  EXPECT_EQ(mask, 0x0Fu);
  FailPowerCalls(kit::CallKind::kRead);
  ASSERT_EQ(features_->SupportedFeatures(PowerStateAC, &mask), S_OK);
  // A failed read overwrites the 0x0F from the call before with 0 and still returns S_OK, so a
  // caller has to look at Error to tell failure from no features.
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(ErrorOf(features_.Get()), 1u);
}

TEST_F(PowerFeaturesTest, TestControlIsTheFeatureTestControlSetting) {
  ASSERT_EQ(features_->SetControl(DISABLE_BLC | DISABLE_ALS), S_OK);
  ULONG control = 0;
  ASSERT_EQ(features_->GetControl(&control), S_OK);
  // The two flags combine to 40, and the same number must be found in the driver's settings below.
  EXPECT_EQ(control, 40u);
  EXPECT_EQ(
      driver_->Snapshot().driver_settings.at({kSettingSelectorGeneral, u"FeatureTestControl"}),
      40u);
  EXPECT_EQ(ErrorOf(features_.Get()), 0u);

  // The failure is planned on the driver setting operation, because the control value is kept
  // there and not in the power settings record.
  driver_->faults().Add({.operation = kDriverSettingOperation});
  control = 7;
  ASSERT_EQ(features_->GetControl(&control), S_OK);
  // The 7 put in beforehand survives: a failed GetControl leaves the output alone, unlike
  // SupportedFeatures, which sets it to 0.
  EXPECT_EQ(control, 7u);
  EXPECT_EQ(ErrorOf(features_.Get()), 2048u);
}

}  // namespace
}  // namespace ovra::testing
