// The 3D root and the application optimal mode against a fake 3D Settings
// Component that counts its instances and calls and fails on request.
#include "api/d3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/internal_dispatch.h"
#include "d3d/d3d_classes.h"
#include "d3d/shared_d3d_settings.h"
#include "feature/feature_object.h"
#include "support/class_objects.h"

namespace ovra::testing {
namespace {

// What every fake component instance answers, and what they were asked.
struct ComponentScript {
  // Counts constructions and does not go down, while live falls with each destruction. Together
  // they tell a shared component from one that was released and created again.
  int instances = 0;
  int live = 0;
  // The names of the calls in order, shared by all instances and including the calls that were
  // told to fail.
  std::vector<std::string> calls;
  // These results are read at the moment of each call, so a test can change them while a component
  // is alive.
  HRESULT refresh = S_OK;
  HRESULT apply = S_OK;
  HRESULT get_enable = S_OK;
  HRESULT supported_result = S_OK;
  VARIANT_BOOL supported = VARIANT_TRUE;
  // The value and its default start out different, so code that mixes the two up is noticed.
  LONG enable = D3D_AIL_DISABLE;
  LONG enable_default = D3D_AIL_ENABLE;
  // Values that were put are recorded and not fed back: get_Enable goes on answering enable
  // whatever was put before.
  std::vector<LONG> puts;
};

// Holds no state of its own. What it answers and what it records live in the script, which must
// outlive each instance because even the destructor writes to it.
class FakeD3DSettings final
    : public ComObject<FakeD3DSettings, InternalDispatchImpl<ID3DSettings>> {
 public:
  static constexpr bool kLocksServer = false;
  explicit FakeD3DSettings(ComponentScript* script) : script_(script) {
    ++script_->instances;
    ++script_->live;
  }
  ~FakeD3DSettings() override { --script_->live; }

  HRESULT Refresh() override { return Call("Refresh", script_->refresh); }
  HRESULT Apply() override { return Call("Apply", script_->apply); }
  // The value is written even when the scripted result is a failure.
  HRESULT get_Enable(LONG* enable) override {
    *enable = script_->enable;
    return Call("get_Enable", script_->get_enable);
  }
  HRESULT put_Enable(LONG enable) override {
    script_->puts.push_back(enable);
    return Call("put_Enable", S_OK);
  }
  HRESULT get_EnableDefault(LONG* enable_default) override {
    *enable_default = script_->enable_default;
    return Call("get_EnableDefault", S_OK);
  }
  HRESULT get_Supported(VARIANT_BOOL* supported) override {
    *supported = script_->supported;
    return Call("get_Supported", script_->supported_result);
  }

 private:
  HRESULT Call(const char* name, HRESULT result) {
    script_->calls.push_back(name);
    return result;
  }
  ComponentScript* script_;
};

class D3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake takes the place of the real component under its class id. Capturing the fixture
    // makes each instance created during a test share one script.
    classes_.Register(CLSID_D3DSettings, [this](IUnknown*, REFIID iid, void** out) {
      return MakeComObject<FakeD3DSettings>(&script_)->QueryInterface(iid, out);
    });
    // The classes under test are the real ones, created through COM like the component they use.
    for (const ClassCreatorRow& row : D3DClassCreators()) classes_.Register(row.clsid, row.create);
  }
  void TearDown() override {
    // The shared component would otherwise live on into the next test, and its destructor would
    // then count down in a script that no longer exists.
    ReleaseSharedD3DSettings();
    classes_.RevokeAll();
  }
  ComPtr<IApplicationOptimalMode> NewMode() {
    ComPtr<IApplicationOptimalMode> mode;
    EXPECT_EQ(CoCreateInstance(ClassIdOf("ApplicationOptimalMode"), nullptr, CLSCTX_ALL,
                               IidOf<IApplicationOptimalMode>(), mode.PutVoid()),
              S_OK);
    return mode;
  }
  ComPtr<ID3D> NewD3D() {
    ComPtr<ID3D> d3d;
    EXPECT_EQ(CoCreateInstance(ClassIdOf("D3D"), nullptr, CLSCTX_ALL, IidOf<ID3D>(), d3d.PutVoid()),
              S_OK);
    return d3d;
  }
  static ULONG ErrorOf(IApplicationOptimalMode* mode) {
    ULONG error = 0;
    EXPECT_EQ(mode->get_Error(&error), S_OK);
    return error;
  }

  ComponentScript script_;
  ClassObjects classes_;
};

TEST_F(D3DTest, SupportedCreatesTheComponentRefreshesAndPassesItsAnswer) {
  auto mode = NewMode();
  script_.supported = 5;  // passed on unchanged
  VARIANT_BOOL supported = 0;
  ASSERT_EQ(mode->get_Supported(&supported), S_OK);
  // 5 is neither VARIANT_TRUE nor VARIANT_FALSE, so turning the answer into a plain boolean on the
  // way would show up here.
  EXPECT_EQ(supported, 5);
  EXPECT_EQ(script_.instances, 1);
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"Refresh", "get_Supported"}));
}

TEST_F(D3DTest, GetReadsTheSettingAndItsDefault) {
  auto mode = NewMode();
  ASSERT_EQ(mode->Get(), S_OK);
  // Each variable starts as the opposite of what is expected, so a getter that writes nothing
  // fails the test.
  D3D_AIL_SETTINGS enable = D3D_AIL_ENABLE, enable_default = D3D_AIL_DISABLE;
  ASSERT_EQ(mode->get_ENABLE(&enable), S_OK);
  ASSERT_EQ(mode->get_Default(&enable_default), S_OK);
  EXPECT_EQ(enable, D3D_AIL_DISABLE);
  EXPECT_EQ(enable_default, D3D_AIL_ENABLE);
  EXPECT_EQ(ErrorOf(mode.Get()), 0u);
}

// The second round shows that code 4 is combined as a bit and not summed, which would give 8. Both
// values stay ENABLE although the script would answer DISABLE, so the component's setting is not
// taken over.
TEST_F(D3DTest, GetWithoutSupportKeepsTheValuesAndAddsNotSupported) {
  script_.supported = VARIANT_FALSE;
  auto mode = NewMode();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(mode->Get(), S_OK);
    D3D_AIL_SETTINGS enable = D3D_AIL_DISABLE, enable_default = D3D_AIL_DISABLE;
    ASSERT_EQ(mode->get_ENABLE(&enable), S_OK);
    ASSERT_EQ(mode->get_Default(&enable_default), S_OK);
    EXPECT_EQ(enable, D3D_AIL_ENABLE);
    EXPECT_EQ(enable_default, D3D_AIL_ENABLE);
    EXPECT_EQ(ErrorOf(mode.Get()), 4u);
  }
}

TEST_F(D3DTest, SetPassesTheValueUncheckedAndRefreshesAFreshComponentOnce) {
  auto mode = NewMode();
  ASSERT_EQ(mode->put_ENABLE(static_cast<D3D_AIL_SETTINGS>(5)), S_OK);
  ASSERT_EQ(mode->Set(), S_OK);
  EXPECT_EQ(script_.puts, (std::vector<LONG>{5}));
  EXPECT_EQ(script_.calls,
            (std::vector<std::string>{"Refresh", "get_Supported", "put_Enable", "Apply"}));
  script_.calls.clear();
  // The component created by the first Set is still shared and is not refreshed again. A second
  // Refresh in this list would mean that it had been created anew or refreshed on each call.
  ASSERT_EQ(mode->Set(), S_OK);
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"get_Supported", "put_Enable", "Apply"}));
}

TEST_F(D3DTest, AFailedApplyReplacesEarlierCodes) {
  auto mode = NewMode();
  // A failed Refresh does not fail the call. It shows up as code 16 in Error.
  script_.refresh = E_FAIL;
  ASSERT_EQ(mode->Get(), S_OK);
  EXPECT_EQ(ErrorOf(mode.Get()), 16u);
  script_.refresh = S_OK;
  script_.apply = E_FAIL;
  ASSERT_EQ(mode->Set(), S_OK);
  // 8 and not 24: the Apply failure overwrites the 16 left by Get instead of being combined with
  // it.
  EXPECT_EQ(ErrorOf(mode.Get()), 8u);
}

TEST_F(D3DTest, OtherComponentFailuresEndTheCall) {
  auto mode = NewMode();
  // Unlike a failed Refresh or Apply, this failure is returned as the result of the call, and
  // Error stays 0.
  script_.get_enable = E_ACCESSDENIED;
  EXPECT_EQ(mode->Get(), E_ACCESSDENIED);
  EXPECT_EQ(ErrorOf(mode.Get()), 0u);

  classes_.Register(CLSID_D3DSettings, [](IUnknown*, REFIID, void**) { return E_FAIL; });
  // Needed for the new registration to matter: while the shared component exists, no other is
  // created. The creator's E_FAIL then reaches the caller as E_POINTER.
  ReleaseSharedD3DSettings();
  EXPECT_EQ(mode->Get(), E_POINTER);
  VARIANT_BOOL supported = VARIANT_TRUE;
  EXPECT_EQ(mode->get_Supported(&supported), E_POINTER);
}

TEST_F(D3DTest, AFailedSupportQueryReplacesErrorWithNotSupported) {
  auto mode = NewMode();
  script_.apply = E_FAIL;
  ASSERT_EQ(mode->Set(), S_OK);
  ASSERT_EQ(ErrorOf(mode.Get()), 8u);
  script_.supported_result = E_FAIL;
  VARIANT_BOOL supported = 7;
  EXPECT_EQ(mode->get_Supported(&supported), S_OK);
  // 4 and not 12: the earlier 8 is replaced. The call itself still returns S_OK.
  EXPECT_EQ(ErrorOf(mode.Get()), 4u);
}

// The component is shared by the mode objects but is not counted per object, so the end of the
// first takes it away from the second too. The second goes on working because its next Get creates
// another.
TEST_F(D3DTest, DestroyingAnyModeObjectReleasesTheSharedComponent) {
  auto first = NewMode();
  auto second = NewMode();
  ASSERT_EQ(first->Get(), S_OK);
  ASSERT_EQ(second->Get(), S_OK);
  EXPECT_EQ(script_.instances, 1);  // shared
  first = nullptr;
  EXPECT_EQ(script_.live, 0);
  EXPECT_FALSE(SharedD3DSettingsExist());
  ASSERT_EQ(second->Get(), S_OK);
  EXPECT_EQ(script_.instances, 2);
}

TEST_F(D3DTest, RootPassesGetAndSetToItsChild) {
  auto d3d = NewD3D();
  ULONG error = 0;
  EXPECT_EQ(d3d->get_Error(&error), E_POINTER);  // no child yet
  script_.apply = E_FAIL;
  // Set creates the child. The child fetched below carries the 8 from this very call, and the root
  // reports the same code.
  ASSERT_EQ(d3d->Set(), S_OK);
  ComPtr<IApplicationOptimalMode> mode;
  ASSERT_EQ(d3d->get_ApplicationOptimalMode(mode.Put()), S_OK);
  EXPECT_EQ(ErrorOf(mode.Get()), 8u);
  ASSERT_EQ(d3d->get_Error(&error), S_OK);
  EXPECT_EQ(error, 8u);

  script_.get_enable = E_ACCESSDENIED;
  // A result the child returns is handed on unchanged, whereas the failed Apply above was visible
  // in Error alone.
  EXPECT_EQ(d3d->Get(), E_ACCESSDENIED);
}

TEST_F(D3DTest, RootSetWithoutAChildIsReportedInError) {
  // With the class revoked before the root exists, its child cannot be created. Get and Set both
  // still return S_OK; code 2 is the sign of it, and get_Error now succeeds where it gave
  // E_POINTER before any call.
  classes_.Revoke(ClassIdOf("ApplicationOptimalMode"));
  auto d3d = NewD3D();
  EXPECT_EQ(d3d->Get(), S_OK);
  EXPECT_EQ(d3d->Set(), S_OK);
  ULONG error = 0;
  ASSERT_EQ(d3d->get_Error(&error), S_OK);
  EXPECT_EQ(error, 2u);
}

}  // namespace
}  // namespace ovra::testing
