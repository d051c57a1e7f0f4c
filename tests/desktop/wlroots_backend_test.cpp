// The wlroots backend against a real sway on the headless backend, each
// change witnessed by sway's own view of its outputs (`swaymsg -t
// get_outputs`) and by wlr-randr.
#include "components/linux_driver/session/wlroots_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "display_servers.h"
#include "support/watchdog.h"

namespace ovra::desktop {
namespace {

using session::SessionLayout;
using session::SessionOutput;

// Each test gets a sway of its own and a backend connected to it. The backend makes the changes
// and swaymsg reports what became of them, so a backend that merely believes its own bookkeeping
// would be caught. Members go in reverse order of declaration: the backend closes its connection
// while sway still runs, and the watchdog covers both until the end.
class WlrootsBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    const std::string problem = sway_.Start(&missing);
    // A non-empty missing skips the test, while a problem without it is a failure. Either way the
    // macro returns from SetUp, and GoogleTest then leaves the test body out.
    if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
    ASSERT_EQ(problem, "");
    std::string why;
    // The socket is given by its full path, so the connection does not hang on WAYLAND_DISPLAY in
    // the test's own environment.
    backend_ =
        session::OpenWlrootsBackend(sway_.runtime_dir() + "/" + sway_.wayland_display(), why);
    ASSERT_TRUE(backend_) << why;
  }

  std::vector<SessionOutput> Read() {
    std::vector<SessionOutput> outputs;
    std::string problem;
    EXPECT_TRUE(backend_->ReadOutputs(outputs, problem)) << problem;
    return outputs;
  }

  // The line of sway's outputs for one output.
  std::string SwayLine(const std::string& name) {
    const CommandOutput out = sway_.Outputs();
    EXPECT_EQ(out.exit_code, 0) << out.text;
    std::istringstream lines(out.text);
    // The space after the name keeps HEADLESS-1 from matching a line for HEADLESS-10. When no line
    // matches, the text returned equals no expected line and shows all of sway's answer in the
    // failure.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(name + " ", 0) == 0) return line;
    return "(no " + name + " in: " + out.text + ")";
  }

  testing::Watchdog watchdog_{std::chrono::seconds(60)};
  SwayHeadless sway_;
  std::unique_ptr<session::SessionBackend> backend_;
};

TEST_F(WlrootsBackendTest, ReadsAnOutputWithoutModesAsLitAtItsSize) {
  // wlr-randr sees sway's report: disabled, with a placeholder mode of 0x0.
  const CommandOutput randr = sway_.WlrRandr("");
  EXPECT_NE(randr.text.find("HEADLESS-1"), std::string::npos) << randr.text;
  const auto outputs = Read();
  ASSERT_EQ(outputs.size(), 1u);
  const SessionOutput& out = outputs[0];
  EXPECT_EQ(out.name, "HEADLESS-1");
  ASSERT_NE(out.CurrentMode(), nullptr)
      << "lit, as sway's own view says: " << SwayLine("HEADLESS-1");
  // Sway's line gives the refresh rate in millihertz and the backend in hertz, so 60.0 becomes
  // 60000; lround absorbs the floating-point error that truncation would turn into 59999.
  EXPECT_EQ(SwayLine("HEADLESS-1"),
            "HEADLESS-1 active " + std::to_string(out.CurrentMode()->width) + "x" +
                std::to_string(out.CurrentMode()->height) + "+0+0@" +
                std::to_string(std::lround(out.CurrentMode()->refresh_hz * 1000)) + " normal");
  EXPECT_EQ(out.CurrentMode()->id.rfind("custom:", 0), 0u);
}

TEST_F(WlrootsBackendTest, ExtendsAndClonesWithCustomModesInOneApply) {
  ASSERT_TRUE(sway_.AddOutput());
  // The new output reaches the backend some time after sway accepts the command, so its own list
  // is polled until it holds both.
  ASSERT_TRUE(
      testing::WaitUntil([&] { return Read().size() == 2; }, std::chrono::milliseconds(5000)));
  std::string problem;
  // A custom mode ID carries the size and the rate in millihertz. HEADLESS-2 starts at x = 1024,
  // the width of HEADLESS-1, so the two touch without overlapping.
  SessionLayout extended{
      {{"HEADLESS-1", "custom:1024x768@60000", 0, 0, session::kRotate0, true, ""},
       {"HEADLESS-2", "custom:800x600@60000", 1024, 0, session::kRotate0, false, ""}}};
  ASSERT_TRUE(backend_->ApplyLayout(extended, problem)) << problem;
  EXPECT_EQ(SwayLine("HEADLESS-1"), "HEADLESS-1 active 1024x768+0+0@60000 normal");
  EXPECT_EQ(SwayLine("HEADLESS-2"), "HEADLESS-2 active 800x600+1024+0@60000 normal");
  const auto outputs = Read();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[1].x, 1024);
  EXPECT_EQ(outputs[1].CurrentMode()->width, 800u);

  SessionLayout clone{{{"HEADLESS-1", "custom:800x600@60000", 0, 0, session::kRotate0, true, ""},
                       {"HEADLESS-2", "custom:800x600@60000", 0, 0, session::kRotate0, false, ""}}};
  ASSERT_TRUE(backend_->ApplyLayout(clone, problem)) << problem;
  EXPECT_EQ(SwayLine("HEADLESS-1"), "HEADLESS-1 active 800x600+0+0@60000 normal");
  EXPECT_EQ(SwayLine("HEADLESS-2"), "HEADLESS-2 active 800x600+0+0@60000 normal");

  // A quarter turn counter-clockwise (RandR's "left"); sway names its turns clockwise.
  SessionLayout turned{
      {{"HEADLESS-1", "custom:800x600@60000", 0, 0, session::kRotate90, true, ""},
       {"HEADLESS-2", "custom:800x600@60000", 600, 0, session::kRotate0, false, ""}}};
  // Turned by a quarter, the 800x600 output is 600 wide, hence x = 600 for its neighbour. Sway
  // still prints the unturned mode size, and 90 degrees counter-clockwise comes out as 360 - 90 =
  // 270.
  ASSERT_TRUE(backend_->ApplyLayout(turned, problem)) << problem;
  EXPECT_EQ(SwayLine("HEADLESS-1"), "HEADLESS-1 active 800x600+0+0@60000 270");
  EXPECT_EQ(Read()[0].transform, std::uint32_t{session::kRotate90});
}

TEST_F(WlrootsBackendTest, WhatHeadlessOutputsCannotDoIsRefusedWithTheReason) {
  std::string problem;
  // wlroots' headless outputs cannot be turned off: the compositor fails the apply.
  ASSERT_TRUE(sway_.AddOutput());
  ASSERT_TRUE(
      testing::WaitUntil([&] { return Read().size() == 2; }, std::chrono::milliseconds(5000)));
  // Leaving HEADLESS-2 out of the layout asks for it to be switched off. After the refusal it must
  // still be active in sway's view.
  EXPECT_FALSE(backend_->ApplyLayout(
      {{{"HEADLESS-1", "custom:1024x768@60000", 0, 0, session::kRotate0, true, ""}}}, problem));
  EXPECT_NE(problem.find("refused"), std::string::npos) << problem;
  EXPECT_NE(SwayLine("HEADLESS-2").find(" active "), std::string::npos);
  // Nor have gamma, nor power control.
  session::GammaRamp ramp{{0, 65535}, {0, 65535}, {0, 65535}};
  EXPECT_FALSE(backend_->WriteGamma("HEADLESS-1", ramp, problem));
  EXPECT_NE(problem.find("no gamma control"), std::string::npos) << problem;
  EXPECT_EQ(Read()[0].gamma_size, 0u);
  EXPECT_FALSE(backend_->WritePower("HEADLESS-1", false, problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_NE(SwayLine("HEADLESS-1").find(" active "), std::string::npos);
  // A mode the output does not have is not sent.
  EXPECT_FALSE(backend_->ApplyLayout(
      {{{"HEADLESS-1", "mode:7", 0, 0, session::kRotate0, true, ""}}}, problem));
  EXPECT_NE(problem.find("no such mode"), std::string::npos) << problem;
}

TEST_F(WlrootsBackendTest, KeepsUserModesAndTellsOfNewOutputs) {
  std::atomic<int> changes{0};
  backend_->WatchChanges([&] { ++changes; });
  std::string problem;
  // The clock is in kHz: 74250000 / (1650 * 750) is exactly 60 Hz, which is where the 60000 in the
  // expected ID comes from.
  const session::ModeTiming timing{74250, 1280, 1390, 1430, 1650, 720,
                                   725,   730,  750,  true, true, false};
  ASSERT_TRUE(backend_->AddUserMode("HEADLESS-1", "1280x720-custom", timing, problem)) << problem;
  auto outputs = Read();
  // The iterator points into outputs, so that vector must not be read anew while mode is in use,
  // down to the second removal.
  const auto mode = std::find_if(outputs[0].modes.begin(), outputs[0].modes.end(),
                                 [](auto& m) { return m.name == "1280x720-custom"; });
  ASSERT_NE(mode, outputs[0].modes.end());
  EXPECT_EQ(mode->id, "custom:1280x720@60000");
  ASSERT_TRUE(backend_->ApplyLayout({{{"HEADLESS-1", mode->id, 0, 0, session::kRotate0, true, ""}}},
                                    problem))
      << problem;
  EXPECT_EQ(SwayLine("HEADLESS-1"), "HEADLESS-1 active 1280x720+0+0@60000 normal");
  // The mode can be removed although the output is running in it, unlike on X11. The second call
  // fails because the ID is no longer among the user's modes.
  ASSERT_TRUE(backend_->RemoveUserMode("HEADLESS-1", mode->id, problem)) << problem;
  EXPECT_FALSE(backend_->RemoveUserMode("HEADLESS-1", mode->id, problem));

  // The layout applied above may already have raised the count, so what matters is growth from
  // here on.
  const int before = changes;
  ASSERT_TRUE(sway_.AddOutput());
  EXPECT_TRUE(
      testing::WaitUntil([&] { return changes > before; }, std::chrono::milliseconds(5000)));
}

}  // namespace
}  // namespace ovra::desktop
