// The video tree through ovractl on the built-in machine: its supported
// features, and quality settings that survive a server restart.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Reads and changes the video tree through ovractl statements and compares the printed lines and
// error masks. A Get on a parent object fills the objects below it, and a Set on the parent sends
// their changes together. The first test proves storage by ending the server between writing and
// reading; the others look at how an unsupported feature, an invalid value and a faulty profile
// are reported.
TEST_F(E2eTest, VideoSettingsAreReadChangedAndKeptAcrossARestart) {
  Watchdog watchdog;
  // The twelve lowest bits make 4095; taking away 1024 and 2 leaves 3069.
  CommandResult features = RunOvractl({"v = Video", "v.Get()", "v.SupportedFeatures", "v.Error"});
  ASSERT_EQ(features.exit_code, 0) << features.output;
  // Everything but image stabilization (1024); value 2 is never set.
  EXPECT_EQ(features.output, "<IVideo>\nok\n3069\n0\n");

  CommandResult change =
      RunOvractl({"q = Video.Quality", "s = q.Sharpness", "s.Get()",
                  "s.FeatureValue = DRIVER_CUSTOM_SETTINGS", "s.Value = 75", "n = q.NoiseReduction",
                  "n.Get()", "n.FeatureValue = DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION",
                  "n.Value = 60", "q.Set()", "q.Error"});
  ASSERT_EQ(change.exit_code, 0) << change.output;
  // Only the last line, the mask, matters here. The leading line break keeps a mask such as 10
  // from passing as 0.
  EXPECT_TRUE(change.output.ends_with("\n0\n")) << change.output;

  ShutDownServer();
  CommandResult read = RunOvractl(
      {"v = Video", "v.Get()", "v.Quality.Sharpness.FeatureValue", "v.Quality.Sharpness.Value",
       "v.Quality.NoiseReduction.FeatureValue", "v.Quality.NoiseReduction.Value"});
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(
      read.output,
      "<IVideo>\nok\nDRIVER_CUSTOM_SETTINGS\n75\nDRIVER_CUSTOM_SETTINGS_FULL_REDUCTION\n60\n");
}

TEST_F(E2eTest, AnUnsupportedVideoFeatureAndAnInvalidValueShowInTheirMasks) {
  Watchdog watchdog;
  CommandResult run = RunOvractl({"i = Video.Quality.ImageStabilization", "i.Get()", "i.Error",
                                  "g = Video.Gamut.GamutCompression", "g.FeatureSettings = 3",
                                  "g.Set()", "g.Error"});
  // A mask that is not 0 does not fail the run, so the exit code stays 0.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // 5 is 4 + 1, two bits, so two names are printed with a bar between them.
  EXPECT_EQ(run.output,
            "<IImageStabilization>\nok\n16384 "
            "VIDEO_QUALITY_IS_NOT_SUPPORTED\n<IGamutCompression>\nok\nok\n"
            "5 VIDEO_GAMUT_COMPRESSION_SET_FAILED|VIDEO_GAMUT_INVALID_INPUT\n");
}

TEST_F(E2eTest, ABadVideoSectionOfTheProfileIsNamed) {
  Watchdog watchdog;
  const std::string profile = home_ + "/video.json";
  // The raw string keeps its line breaks and indentation, and the message counts them: the 4
  // stands in column 49 of the third line. Reindenting this text changes the expected position.
  std::ofstream(profile) << R"({"displays": [{"connector": "internal",
      "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60}}],
      "video": {"sharpness": {"mode": {"value": 4}}}})";
  ::setenv("OVRA_MACHINE", profile.c_str(), 1);
  CommandResult run = RunOvractl({"Video.Get()"});
  ::unsetenv("OVRA_MACHINE");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("E_FAIL (IVideo.Get)"), std::string::npos) << run.output;
  EXPECT_NE(
      run.output.find("video.sharpness.mode.value (line 3, column 49): value 4 is outside 1..3"),
      std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace ovra::e2e
