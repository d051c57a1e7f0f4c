// The simulated 3D Settings Component: its model over the profile's facts,
// what Apply keeps across a restart, its fault rules, and the in-process
// component loaded from its shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "api/d3d_settings_component.h"
#include "com/comptr.h"
#include "components/d3d_settings/simulated_d3d_settings.h"
#include "components/driver/machine_profile.h"
#include "sim_test_support.h"

namespace ovra::sim {
namespace {

// Exercises the settings model through views: a caller takes a view, puts values into it, and
// Apply moves them into the committed state and the state file. Start builds a model from the
// profile's facts and that file, so calling it again in one test stands for a restart. The
// remaining tests cover the profile section that supplies the facts and fault rules, a damaged
// state file, and the same feature reached through the component's class factory. Each fixture
// test has its own temporary home, so no saved state leaks between tests.
class D3DSettingsTest : public ::testing::Test {
 protected:
  std::unique_ptr<SimulatedD3DSettings> Start(D3DSettingsFacts facts = {},
                                              std::string* warning = nullptr) {
    // The state file lies under home_, which outlives the models a test starts, so a second model
    // finds what the first one saved.
    return std::make_unique<SimulatedD3DSettings>(std::move(facts),
                                                  D3DSettingsStateFile(home_.path()), warning);
  }
  testing::TempDir home_;
};

TEST_F(D3DSettingsTest, ApplyCommitsWhatWasPutAndKeepsItAcrossARestart) {
  auto model = Start();
  D3DSettingsView view = model->NewView();
  // Neither 0 nor 1, so a getter that returned S_OK without storing a value would be noticed.
  LONG enable = -1;
  ASSERT_EQ(model->GetEnable(view, &enable), S_OK);
  EXPECT_EQ(enable, 0);
  ASSERT_EQ(model->PutEnable(view, 1), S_OK);
  EXPECT_EQ(model->CommittedEnable(), 0);  // not before Apply
  ASSERT_EQ(model->Apply(view), S_OK);
  EXPECT_EQ(model->CommittedEnable(), 1);

  // Another instance sees it after its Refresh.
  D3DSettingsView other = model->NewView();
  // A view is brought up to date with the committed values by Refresh; the value checked next was
  // applied through a different view.
  ASSERT_EQ(model->Refresh(other), S_OK);
  ASSERT_EQ(model->GetEnable(other, &enable), S_OK);
  EXPECT_EQ(enable, 1);

  // Built from default facts, whose enable is 0 as the first read showed, so the 1 can only come
  // from the state file.
  auto restarted = Start();
  EXPECT_EQ(restarted->CommittedEnable(), 1);
}

TEST_F(D3DSettingsTest, ValuesOutsideTheSettingAreRefused) {
  auto model = Start();
  D3DSettingsView view = model->NewView();
  EXPECT_EQ(model->PutEnable(view, 5), E_INVALIDARG);
  // The refused 5 left nothing behind in the view: Apply still succeeds and commits the old 0.
  EXPECT_EQ(model->Apply(view), S_OK);
  EXPECT_EQ(model->CommittedEnable(), 0);
}

TEST_F(D3DSettingsTest, AMachineWithoutTheFeatureSaysSoAndCannotApply) {
  auto model = Start({.supported = false});
  D3DSettingsView view = model->NewView();
  // Starts as the opposite of the expected answer, so the call itself has to write VARIANT_FALSE.
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_EQ(model->GetSupported(view, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  // Putting a value is accepted even without the feature; the refusal comes only at Apply.
  ASSERT_EQ(model->PutEnable(view, 1), S_OK);
  EXPECT_EQ(model->Apply(view), E_NOTIMPL);
}

TEST_F(D3DSettingsTest, ProfileFaultsAnswerTheirCalls) {
  auto loaded = ParseMachineProfile(
      R"({"displays": [{"id": 262400, "connector": "internal", "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}}],
      "d3dSettings": {"supported": true, "enable": 1, "default": 1,
                      "faults": [{"call": "apply", "hresult": "E_ACCESSDENIED", "times": 1}]}})");
  ASSERT_TRUE(loaded.profile) << loaded.error;
  // Only the parsed d3d part reaches the model, carrying the enable value, the default and the
  // fault rule together.
  auto model = Start(loaded.profile->machine.d3d);
  D3DSettingsView view = model->NewView();
  LONG enable_default = 0;
  ASSERT_EQ(model->GetEnableDefault(view, &enable_default), S_OK);
  EXPECT_EQ(enable_default, 1);
  ASSERT_EQ(model->PutEnable(view, 0), S_OK);
  // The rule's single use is spent here. The failed call commits nothing, so the value stays 1,
  // but the view keeps its 0, and the second Apply commits it without another PutEnable.
  EXPECT_EQ(model->Apply(view), E_ACCESSDENIED);
  EXPECT_EQ(model->CommittedEnable(), 1);
  EXPECT_EQ(model->Apply(view), S_OK);  // once only
  EXPECT_EQ(model->CommittedEnable(), 0);
}

TEST_F(D3DSettingsTest, ProfileSectionIsChecked) {
  auto bad_call = ParseMachineProfile(
      R"({"displays": [{"id": 262400, "connector": "internal", "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}}],
      "d3dSettings": {"faults": [{"call": "reset"}]}})");
  ASSERT_FALSE(bad_call.profile);
  // The message has to carry the JSON path with the array index, so that the author of a profile
  // can find the bad entry.
  EXPECT_NE(bad_call.error.find("d3dSettings.faults[0].call"), std::string::npos) << bad_call.error;
  auto bad_value = ParseMachineProfile(
      R"({"displays": [{"id": 262400, "connector": "internal", "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}}],
      "d3dSettings": {"enable": 2}})");
  // 2 is outside the setting's values, so the whole profile is refused rather than the number
  // being adjusted.
  ASSERT_FALSE(bad_value.profile);
  EXPECT_NE(bad_value.error.find("d3dSettings.enable"), std::string::npos) << bad_value.error;
}

TEST_F(D3DSettingsTest, ADamagedSavedSettingStartsFromTheProfile) {
  // The directory does not exist in a fresh home, since no model has saved anything yet, and
  // writing the file does not count on it being made.
  std::filesystem::create_directories(D3DSettingsStateFile(home_.path()).parent_path());
  testing::WriteFile(D3DSettingsStateFile(home_.path()),
                     R"({"version": 1, "applicationOptimalMode": {"enable": 7}})");
  std::string warning;
  // The profile says 1 while the default facts give 0 and the file holds 7, so a committed 1
  // proves that the profile's value was used.
  auto model = Start({.enable = 1}, &warning);
  EXPECT_NE(warning.find("applicationOptimalMode"), std::string::npos) << warning;
  EXPECT_EQ(model->CommittedEnable(), 1);
  // A copy keeps what the next save overwrites.
  EXPECT_NE(
      warning.find("a copy is kept as " + D3DSettingsStateFile(home_.path()).string() + ".bad."),
      std::string::npos)
      << warning;
}

TEST(D3DSettingsComponentTest, TheLibraryServesItsClassOnly) {
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
  // the library's symbols out of the lookup for others. The handle is not closed, so the code is
  // still mapped when the ComPtrs below release their objects.
  void* library = dlopen(OVRA_SIM_D3D_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using GetClassObject = HRESULT (*)(const CLSID*, const IID*, void**);
  auto get = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  ComPtr<IClassFactory> factory;
  const CLSID other = MakeGuid("{00000000-0000-0000-0000-0000000000AA}");
  EXPECT_EQ(get(&other, &IClassFactory::kIid, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(get(&CLSID_D3DSettings, &IClassFactory::kIid, factory.PutVoid()), S_OK);
  ComPtr<ID3DSettings> settings;
  ASSERT_EQ(factory->CreateInstance(nullptr, ID3DSettings::kIid, settings.PutVoid()), S_OK);
  ASSERT_EQ(settings->Refresh(), S_OK);
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_EQ(settings->get_Supported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  LONG enable = -1;
  ASSERT_EQ(settings->get_Enable(&enable), S_OK);
  EXPECT_EQ(enable, 0);
  // Reached by name as well: the interface is dual.
  std::u16string name = u"Supported";
  // GetIDsOfNames takes an array of mutable string pointers, so the name lives in a non-const
  // string instead of a literal.
  LPOLESTR names[] = {name.data()};
  DISPID dispid = DISPID_UNKNOWN;
  EXPECT_EQ(settings->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
}

}  // namespace
}  // namespace ovra::sim
