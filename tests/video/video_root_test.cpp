// The video root and its containers: fan-out, partial masks, SupportedFeatures
// and the failure rule that ends the whole call with a component's result.
#include <gtest/gtest.h>

#include "video_fixture.h"

namespace ovra::testing {
namespace {

using RootTest = VideoTest;

// Until Get has run, the root has nothing to answer from: get_SupportedFeatures returns E_POINTER
// and leaves the caller's variable alone, which the 77 put in beforehand proves. Set still
// succeeds, but without a single component call.
TEST_F(RootTest, AFreshRootHasNoMasksYetAndSetsNothing) {
  auto video = Create<IVideo>("Video");
  ULONG features = 77;
  EXPECT_EQ(video->get_SupportedFeatures(&features), E_POINTER);
  EXPECT_EQ(features, 77u);
  EXPECT_EQ(video->Set(), S_OK);
  EXPECT_EQ(ErrorOf(video), 0u);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(RootTest, SupportedFeaturesFoldTheContainersAndGetVisitsOnlyThoseWithFeatures) {
  struct Row {
    std::vector<std::string> supported;
    ULONG features;
  };
  const Row rows[] = {
      {{"VscSharpness", "VscScaling"}, 97},
      {{}, 0},
      {{"VscGamutCompression"}, 2048},
      {{"VscInputRange"}, 145},
      {{"VscStandardColorCorrection", "VscFilmModeDetection"}, 1 + 4 + 16},
  };
  // Components expected once in one row are expected zero times in the next, so the counts below
  // hold only if no calls carry over between rows.
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.supported));
    UseMachine(SupportingOnly(row.supported));
    auto video = Create<IVideo>("Video");
    ASSERT_EQ(video->Get(), S_OK);
    ULONG features = 0;
    ASSERT_EQ(video->get_SupportedFeatures(&features), S_OK);
    // The masks are sums of bits: 97 is 64 + 32 + 1 and 145 is 128 + 16 + 1. Bit 1 is set in three
    // of the rows but not in the gamut row, which is 2048 alone.
    EXPECT_EQ(features, row.features);
    // Each supported feature was loaded, and only those.
    for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
      const bool supported =
          std::find(row.supported.begin(), row.supported.end(), info.name) != row.supported.end();
      EXPECT_EQ(CountCalls(std::string(info.name), "Refresh"), supported ? 1u : 0u) << info.name;
    }
    // Get skips unsupported features instead of calling them, so they leave no error behind, even
    // in the row that supports nothing.
    EXPECT_EQ(ErrorOf(video), 0u);
  }
}

// Set treats scaling differently from Get: it calls the feature even when the mask lacks it. The
// call still returns S_OK; the refusal shows only in the error masks, where scaling's two bits
// become the single VIDEO_SCALING_ERROR at the root, and sharpness is applied all the same.
TEST_F(RootTest, SetWithoutScalingSupportStillCallsScalingAndReportsIt) {
  UseMachine(SupportingOnly({"VscSharpness"}));
  auto video = Create<IVideo>("Video");
  ASSERT_EQ(video->Get(), S_OK);
  ASSERT_EQ(video->Set(), S_OK);
  ComPtr<IVideoScaling> scaling;
  ASSERT_EQ(video->get_Scaling(scaling.Put()), S_OK);
  EXPECT_EQ(ErrorOf(scaling), ULONG{VIDEO_SCALING_NOT_SUPPORTED | VIDEO_SCALING_SET_FAILED});
  EXPECT_EQ(ErrorOf(video), ULONG{VIDEO_SCALING_ERROR});
  EXPECT_EQ(CountCalls("VscSharpness", "Apply"), 1u);
}

TEST_F(RootTest, ReadingAnUnsupportedFeatureShowsInTheRootsError) {
  UseMachine(SupportingOnly({}));
  auto video = Create<IVideo>("Video");
  ComPtr<IVideoQuality> quality;
  ASSERT_EQ(video->get_Quality(quality.Put()), S_OK);
  ComPtr<ISharpness> sharpness;
  ASSERT_EQ(quality->get_Sharpness(sharpness.Put()), S_OK);
  double value = 0;
  // The read itself returns S_OK, so the error mask is the only sign of trouble. It is kept on the
  // sharpness object and climbs through quality to the root, without any Get or Set on the root.
  EXPECT_EQ(sharpness->get_Value(&value), S_OK);
  EXPECT_EQ(ErrorOf(video), ULONG{VIDEO_QUALITY_ERROR});
}

TEST_F(RootTest, ANullPutEmptiesTheSlotAndTheNextReadMakesFreshChildren) {
  auto video = Create<IVideo>("Video");
  ComPtr<IVideoQuality> first;
  ASSERT_EQ(video->get_Quality(first.Put()), S_OK);
  ComPtr<ISharpness> first_sharpness;
  ASSERT_EQ(first->get_Sharpness(first_sharpness.Put()), S_OK);
  // Both first pointers stay held until the end of the test, so the old objects cannot be freed
  // and their addresses cannot be reused. Without that, the inequality checks could fail by
  // chance.
  ASSERT_EQ(video->put_Quality(nullptr), S_OK);
  ComPtr<IVideoQuality> second;
  ASSERT_EQ(video->get_Quality(second.Put()), S_OK);
  EXPECT_NE(first.Get(), second.Get());
  ComPtr<ISharpness> second_sharpness;
  ASSERT_EQ(second->get_Sharpness(second_sharpness.Put()), S_OK);
  EXPECT_NE(first_sharpness.Get(), second_sharpness.Get());
}

// The container's mask only gains bits here. The first read sets 64 and 1 while sharpness is
// supported; swapping in an unsupported object and reading again does not take them away.
TEST_F(RootTest, SupportedBitsStayAfterAFeatureIsReplacedByAnUnsupportedOne) {
  auto quality = Create<IVideoQuality>("VideoQuality");
  ULONG features = 0;
  ASSERT_EQ(quality->get_SupportedFeatures(&features), S_OK);
  EXPECT_EQ(features & 65u, 65u);
  // The machine changes after the first read and before the new sharpness is created, so only the
  // replacement sees a machine that supports nothing.
  UseMachine(SupportingOnly({}));
  auto unsupported = Create<ISharpness>("Sharpness");
  ASSERT_EQ(quality->put_Sharpness(unsupported.Get()), S_OK);
  ASSERT_EQ(quality->get_SupportedFeatures(&features), S_OK);
  EXPECT_EQ(features & 65u, 65u);
}

TEST_F(RootTest, AComponentFailureEndsTheWholeCallWithItsResult) {
  simulation()->AddFault({"VscNoiseReduction", "get_Value", E_ACCESSDENIED, 0, 1});
  auto video = Create<IVideo>("Video");
  EXPECT_EQ(video->Get(), E_ACCESSDENIED);
  // Color came first and was loaded; after noise reduction nothing was visited.
  EXPECT_EQ(CountCalls("VscStandardColorCorrection", "Refresh"), 1u);
  EXPECT_EQ(CountCalls("VscFilmModeDetection", "Refresh"), 1u);
  EXPECT_EQ(CountCalls("VscSharpness", "Refresh"), 0u);
  EXPECT_EQ(CountCalls("VscScaling", "Refresh"), 0u);
  // A failing HRESULT travels through the return value alone and sets no bit in the error mask,
  // the reverse of an unsupported feature, which returns S_OK and sets one.
  EXPECT_EQ(ErrorOf(video), 0u);
  // The fault fired once; the next call goes through.
  EXPECT_EQ(video->Get(), S_OK);
}

TEST_F(RootTest, AComponentThatCannotBeCreatedFailsItsFeaturesCreation) {
  // The replacement factory nulls its out pointer before failing, as COM expects, so no caller is
  // left with a stale pointer.
  Register(CLSID_VscGamutCompression, [](IUnknown*, REFIID, void** out) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  });
  auto video = Create<IVideo>("Video");
  EXPECT_EQ(video->Get(), E_OUTOFMEMORY);
  ComPtr<IVideoGamut> gamut;
  // The gamut container can still be fetched after the failed Get. The component is needed only
  // when the compression feature itself is created, and there the factory's result comes back
  // unchanged with a null pointer.
  ASSERT_EQ(video->get_Gamut(gamut.Put()), S_OK);
  ComPtr<IGamutCompression> compression;
  EXPECT_EQ(gamut->get_GamutCompression(compression.Put()), E_OUTOFMEMORY);
  EXPECT_EQ(compression.Get(), nullptr);
}

TEST_F(RootTest, AFaultInsideSetUnwindsTheFanOut) {
  auto video = Create<IVideo>("Video");
  ASSERT_EQ(video->Get(), S_OK);
  // The fault is armed after Get so that it can only hit Set, and the log is cleared so that only
  // Set's calls are counted. Standard color correction has already been applied when total color
  // correction fails; input range and sharpness are never reached.
  simulation()->AddFault({"VscTotalColorCorrection", "put_Enable", E_FAIL, 0, 1});
  ClearCalls();
  EXPECT_EQ(video->Set(), E_FAIL);
  EXPECT_EQ(CountCalls("VscStandardColorCorrection", "Apply"), 1u);
  EXPECT_EQ(CountCalls("VscInputRange", "Apply"), 0u);
  EXPECT_EQ(CountCalls("VscSharpness", "Apply"), 0u);
}

// Asking a container for its error looks only at children that already exist. An empty slot counts
// as no error, and the empty call log shows that no component was touched to find out.
TEST_F(RootTest, GamutContainerErrorDoesNotCreateTheChild) {
  auto gamut = Create<IVideoGamut>("VideoGamut");
  EXPECT_EQ(ErrorOf(gamut), 0u);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace ovra::testing
