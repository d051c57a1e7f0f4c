// The X11 backend against a real Xorg (dummy video driver), each change
// witnessed by `xrandr --verbose`.
#include "components/linux_driver/session/x11_randr_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "display_servers.h"
#include "support/watchdog.h"

namespace ovra::desktop {
namespace {

using session::GammaRamp;
using session::ModeTiming;
using session::SessionLayout;
using session::SessionOutput;

// 1280x720 at 60 Hz (CVT reduced blanking), and 640x480 at 60 Hz.
const ModeTiming k720p{64000, 1280, 1328, 1360, 1440, 720, 723, 728, 741, true, false, false};
// The figures are the pixel clock in kHz, then active, sync start, sync end and total, first
// across and then down. The rate is clock over the product of the totals: 25175000 / (800 * 525) =
// 59.94 Hz.
const ModeTiming kVga{25175, 640, 656, 752, 800, 480, 490, 492, 525, false, false, false};

// Every test starts its own Xorg and opens the backend on that display. Changes go in through the
// backend and are read back through xrandr, a separate client, so the server's state is what gets
// checked. Most tests begin with DUMMY0 lit and DUMMY1 unconnected; PlugSecondOutput brings in the
// second. The backend is declared last and therefore destroyed first, while the server it talks to
// is still up.
class X11RandrBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    const std::string problem = xorg_.Start(&missing);
    if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
    ASSERT_EQ(problem, "");
    std::string why;
    backend_ = session::OpenX11RandrBackend(xorg_.display(), why);
    ASSERT_TRUE(backend_) << why;
  }

  // The parsed outputs are returned by value. Callers that keep a pointer or reference to one of
  // them hold the vector in a variable of their own for as long.
  std::vector<XrandrOutput> Witness() {
    const CommandOutput out = xorg_.Xrandr("--verbose");
    EXPECT_EQ(out.exit_code, 0) << out.text;
    return ParseXrandrVerbose(out.text);
  }

  // Reads the outputs afresh on each call, so the result shows the state at that moment. An
  // unknown name is recorded as a failure and yields an empty output.
  SessionOutput Output(const std::string& name) {
    std::vector<SessionOutput> outputs;
    std::string problem;
    EXPECT_TRUE(backend_->ReadOutputs(outputs, problem)) << problem;
    for (auto& o : outputs)
      if (o.name == name) return o;
    ADD_FAILURE() << "no output " << name;
    return {};
  }

  // Mode IDs come from the running server and cannot be written into the tests, so they are looked
  // up by size. The first mode of that size wins.
  std::string ModeIdOf(const std::string& output, std::uint32_t width, std::uint32_t height) {
    for (const auto& m : Output(output).modes)
      if (m.width == width && m.height == height) return m.id;
    ADD_FAILURE() << output << " has no mode " << width << "x" << height;
    return "";
  }

  // Gives DUMMY1 a mode, as plugging in a monitor would; the dummy driver
  // connects an output once it has one.
  void PlugSecondOutput() {
    std::string problem;
    // This is the mode that ModeIdOf("DUMMY1", 640, 480) finds afterwards.
    ASSERT_TRUE(backend_->AddUserMode("DUMMY1", "640x480-plugged", kVga, problem)) << problem;
  }

  testing::Watchdog watchdog_{std::chrono::seconds(60)};
  XorgDummy xorg_;
  std::unique_ptr<session::SessionBackend> backend_;
};

TEST_F(X11RandrBackendTest, ReadsTheOutputsAsXrandrShowsThem) {
  std::vector<SessionOutput> outputs;
  std::string problem;
  ASSERT_TRUE(backend_->ReadOutputs(outputs, problem)) << problem;
  const auto witness = Witness();
  // The loop indexes both lists with the same i, so their lengths must agree first. Comparing the
  // names then requires the same order as well.
  ASSERT_EQ(outputs.size(), witness.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i].name);
    EXPECT_EQ(outputs[i].name, witness[i].name);
    EXPECT_EQ(outputs[i].connected, witness[i].connected);
    EXPECT_EQ(outputs[i].primary, witness[i].primary);
    EXPECT_EQ(outputs[i].modes.size(), witness[i].modes.size());
    // current is an index into modes and is negative when the output is off, which corresponds to
    // xrandr showing no lit CRTC.
    EXPECT_EQ(outputs[i].current >= 0, witness[i].lit);
  }
  const SessionOutput& first = outputs.front();
  ASSERT_NE(first.CurrentMode(), nullptr);
  EXPECT_EQ(first.CurrentMode()->width, 1024u);
  EXPECT_EQ(first.CurrentMode()->height, 768u);
  EXPECT_NEAR(first.CurrentMode()->refresh_hz, 60.0, 0.01);
  EXPECT_GT(first.gamma_size, 0u);
  // Unrotated is the one transform on offer here; ARefusedLayoutChangesNothing relies on that for
  // its kRotate90 case.
  EXPECT_EQ(first.transforms, std::uint32_t{session::kRotate0});
  EXPECT_TRUE(first.edid.empty()) << "the dummy driver's outputs have no EDID";
}

TEST_F(X11RandrBackendTest, ExtendsClonesAndMovesThePrimary) {
  PlugSecondOutput();
  // The lookups have to follow PlugSecondOutput, since DUMMY1 gets its 640x480 mode there.
  const std::string big = ModeIdOf("DUMMY0", 1024, 768), small0 = ModeIdOf("DUMMY0", 640, 480),
                    small1 = ModeIdOf("DUMMY1", 640, 480);
  std::string problem;
  // Extended: DUMMY1 right of DUMMY0 and primary.
  SessionLayout extended{{{"DUMMY0", big, 0, 0, session::kRotate0, false, ""},
                          {"DUMMY1", small1, 1024, 0, session::kRotate0, true, ""}}};
  ASSERT_TRUE(backend_->ApplyLayout(extended, problem)) << problem;
  auto witness = Witness();
  const XrandrOutput* d0 = FindXrandrOutput(witness, "DUMMY0");
  const XrandrOutput* d1 = FindXrandrOutput(witness, "DUMMY1");
  ASSERT_TRUE(d0 && d1);
  EXPECT_TRUE(d0->lit && d1->lit);
  EXPECT_EQ(std::tie(d0->width, d0->height, d0->x, d0->y), std::make_tuple(1024, 768, 0, 0));
  EXPECT_EQ(std::tie(d1->width, d1->height, d1->x, d1->y), std::make_tuple(640, 480, 1024, 0));
  EXPECT_FALSE(d0->primary);
  EXPECT_TRUE(d1->primary);
  // The screen has to enclose both outputs: 1024 + 640 = 1664 across, and the taller of 768 and
  // 480 down.
  EXPECT_NE(xorg_.Xrandr("").text.find("current 1664 x 768"), std::string::npos)
      << xorg_.Xrandr("").text;

  // Clone: both at the origin in the same size; the screen shrinks to it.
  SessionLayout clone{{{"DUMMY0", small0, 0, 0, session::kRotate0, true, ""},
                       {"DUMMY1", small1, 0, 0, session::kRotate0, false, ""}}};
  ASSERT_TRUE(backend_->ApplyLayout(clone, problem)) << problem;
  // Assigning to witness replaces the outputs that d0 and d1 were looked up in, so both are looked
  // up again before use.
  witness = Witness();
  d0 = FindXrandrOutput(witness, "DUMMY0");
  d1 = FindXrandrOutput(witness, "DUMMY1");
  EXPECT_EQ(std::tie(d0->width, d0->height, d0->x, d0->y), std::make_tuple(640, 480, 0, 0));
  EXPECT_EQ(std::tie(d1->width, d1->height, d1->x, d1->y), std::make_tuple(640, 480, 0, 0));
  EXPECT_TRUE(d0->primary);
  EXPECT_NE(xorg_.Xrandr("").text.find("current 640 x 480"), std::string::npos);

  // Single: DUMMY1 goes off.
  SessionLayout single{{{"DUMMY0", big, 0, 0, session::kRotate0, true, ""}}};
  // An output the layout does not mention is switched off; no entry says so explicitly.
  ASSERT_TRUE(backend_->ApplyLayout(single, problem)) << problem;
  witness = Witness();
  EXPECT_TRUE(FindXrandrOutput(witness, "DUMMY0")->lit);
  EXPECT_FALSE(FindXrandrOutput(witness, "DUMMY1")->lit);
  EXPECT_EQ(Output("DUMMY1").current, -1);
}

TEST_F(X11RandrBackendTest, ARefusedLayoutChangesNothing) {
  PlugSecondOutput();
  // Taken after the second output is plugged in, so that this change is part of the state to be
  // kept.
  const std::string before = xorg_.Xrandr("--verbose").text;
  const std::string big = ModeIdOf("DUMMY0", 1024, 768);
  struct Case {
    const char* what;
    SessionLayout layout;
    const char* reason;
  } cases[] = {
      {"unknown output", {{{"DP-9", big, 0, 0, session::kRotate0, true, ""}}}, "no output DP-9"},
      {"mode of another output",
       {{{"DUMMY1", big, 0, 0, session::kRotate0, true, ""}}},
       "has no such mode"},
      {"rotation the CRTC lacks",
       {{{"DUMMY0", big, 0, 0, session::kRotate90, true, ""}}},
       "cannot take that rotation"},
      {"beyond the screen's maximum",
       {{{"DUMMY0", big, 40000, 0, session::kRotate0, true, ""}}},
       "larger than"},
      {"no scaling property",
       {{{"DUMMY0", big, 0, 0, session::kRotate0, true, "Full"}}},
       "no scaling mode"},
      {"nothing lit", {}, "needs one lit output"},
  };
  // The cases run one after another on the same server with no reset between them. A trace left by
  // any of them, such as a moved output or a resized screen, would show in the comparison at the
  // end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    EXPECT_FALSE(backend_->ApplyLayout(c.layout, problem));
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
  // Timestamps aside, xrandr sees the same screen.
  const auto strip = [](std::string text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.find("Timestamp:") == std::string::npos) out += line + "\n";
    return out;
  };
  EXPECT_EQ(strip(xorg_.Xrandr("--verbose").text), strip(before));
}

TEST_F(X11RandrBackendTest, AddsSetsAndRemovesAUserMode) {
  std::string problem;
  ASSERT_TRUE(backend_->AddUserMode("DUMMY0", "1280x720-custom", k720p, problem)) << problem;
  auto witness = Witness();
  // A reference into witness, which is why the outputs sit in a named variable and not in a
  // temporary.
  const auto& modes = FindXrandrOutput(witness, "DUMMY0")->modes;
  EXPECT_NE(std::find(modes.begin(), modes.end(), "1280x720-custom"), modes.end());
  // A copy of the output as read now. The mode iterator points into it and stays usable for its ID
  // even after the server has dropped the mode.
  const SessionOutput out = Output("DUMMY0");
  const auto mode = std::find_if(out.modes.begin(), out.modes.end(),
                                 [](auto& m) { return m.name == "1280x720-custom"; });
  ASSERT_NE(mode, out.modes.end());
  // The timing gives 64000000 / (1440 * 741) = 59.98 Hz, which lies within the tolerance of 0.05.
  EXPECT_NEAR(mode->refresh_hz, 59.94, 0.05);
  ASSERT_TRUE(mode->timing);
  EXPECT_EQ(mode->timing->h_total, 1440u);

  ASSERT_TRUE(
      backend_->ApplyLayout({{{"DUMMY0", mode->id, 0, 0, session::kRotate0, true, ""}}}, problem))
      << problem;
  EXPECT_EQ(FindXrandrOutput(Witness(), "DUMMY0")->current_mode, "1280x720-custom");

  // In use, it stays.
  EXPECT_FALSE(backend_->RemoveUserMode("DUMMY0", mode->id, problem));
  EXPECT_NE(problem.find("in use"), std::string::npos) << problem;
  // Going back to 1024x768 frees the user mode, and the removal that was refused a moment ago now
  // succeeds.
  ASSERT_TRUE(backend_->ApplyLayout(
      {{{"DUMMY0", ModeIdOf("DUMMY0", 1024, 768), 0, 0, session::kRotate0, true, ""}}}, problem))
      << problem;
  ASSERT_TRUE(backend_->RemoveUserMode("DUMMY0", mode->id, problem)) << problem;
  const auto after = Witness();
  const auto& left = FindXrandrOutput(after, "DUMMY0")->modes;
  EXPECT_EQ(std::find(left.begin(), left.end(), "1280x720-custom"), left.end());
  // The whole text is searched, not just DUMMY0's list: xrandr also prints modes that belong to no
  // output, so one merely detached from DUMMY0 would still turn up.
  EXPECT_EQ(xorg_.Xrandr("--verbose").text.find("1280x720-custom"), std::string::npos)
      << "the mode is destroyed";
}

TEST_F(X11RandrBackendTest, GammaGoesToTheCrtcAtItsSizeAndReadsBack) {
  const std::uint32_t size = Output("DUMMY0").gamma_size;
  // With fewer than two entries, a ramp could not hold both the 0 and the 65535 checked below.
  ASSERT_GE(size, 2u);
  // A 256-entry ramp of gamma 2.0 on red, 1.0 on green and blue (x^(1/g)).
  GammaRamp ramp;
  // Dividing by 255 puts the last entry at exactly 1, so each channel runs from 0 to 65535. At i =
  // 64, x is 0.251: red gets 32832, green and blue 16448.
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    ramp.red.push_back(static_cast<std::uint16_t>(std::lround(std::pow(x, 1 / 2.0) * 65535)));
    ramp.green.push_back(static_cast<std::uint16_t>(std::lround(x * 65535)));
    ramp.blue.push_back(static_cast<std::uint16_t>(std::lround(x * 65535)));
  }
  std::string problem;
  ASSERT_TRUE(backend_->WriteGamma("DUMMY0", ramp, problem)) << problem;
  GammaRamp back;
  ASSERT_TRUE(backend_->ReadGamma("DUMMY0", back, problem)) << problem;
  // What comes back has the CRTC's size, whatever the length of the ramp that was written.
  ASSERT_EQ(back.size(), size);
  EXPECT_EQ(back.red.front(), 0);
  EXPECT_EQ(back.red.back(), 65535);
  // Holding the result against the backend's own resampling allows an exact comparison for any
  // CRTC size.
  EXPECT_EQ(back.blue, session::ResampleLinear(ramp, size).blue);
  const auto witness = Witness();
  const XrandrOutput* d0 = FindXrandrOutput(witness, "DUMMY0");
  // xrandr names a ramp of x^(1/2) gamma 0.5.
  EXPECT_EQ(d0->gamma.substr(0, 3), "0.5") << d0->gamma;
  // The string lists red first and blue last, so its first and last three characters are those two
  // channels.
  EXPECT_EQ(d0->gamma.substr(d0->gamma.size() - 3), "1.0") << d0->gamma;

  // DUMMY1 was not plugged in here, so it has no CRTC that could take a ramp.
  EXPECT_FALSE(backend_->WriteGamma("DUMMY1", ramp, problem));
  EXPECT_NE(problem.find("is off"), std::string::npos) << problem;
}

TEST_F(X11RandrBackendTest, MonitorPowerWithoutDpmsIsRefusedWithTheReason) {
  // The dummy driver has no power control, so the server offers no DPMS.
  ASSERT_NE(RunShell("DISPLAY=" + xorg_.display() + " xset q")
                .text.find("Server does not have the DPMS Extension"),
            std::string::npos);
  std::string problem;
  bool on = false;
  // Reading must fail too, instead of answering with a made-up state.
  EXPECT_FALSE(backend_->ReadPower("DUMMY0", on, problem));
  EXPECT_NE(problem.find("no DPMS"), std::string::npos) << problem;
  EXPECT_FALSE(backend_->WritePower("DUMMY0", false, problem));
  EXPECT_NE(problem.find("no DPMS"), std::string::npos) << problem;
}

TEST_F(X11RandrBackendTest, TellsOfChangesOthersMake) {
  // Atomic, so that the callback may run on another thread than the one polling the count.
  std::atomic<int> changes{0};
  backend_->WatchChanges([&] { ++changes; });
  // The watch is selected before the first change can be missed.
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        // xrandr has its own connection, so the change comes from outside the backend. The command
        // is repeated with each poll until a notification has been counted.
        xorg_.Xrandr("--output DUMMY0 --mode 800x600");
        return changes > 0;
      },
      std::chrono::milliseconds(10000)));
  EXPECT_EQ(Output("DUMMY0").CurrentMode()->width, 800u);
}

TEST_F(X11RandrBackendTest, AGoneServerIsAnAnswerNotAnExit) {
  // Xlib by default ends the process when its connection breaks. Here the next call has to return
  // false with a reason, and the test process has to live to see it.
  xorg_.Stop();
  std::vector<SessionOutput> outputs;
  std::string problem;
  EXPECT_FALSE(backend_->ReadOutputs(outputs, problem));
  EXPECT_NE(problem.find("went away"), std::string::npos) << problem;
}

// Needs no server. The first and last entries are kept and the rest are spread evenly: going from
// 3 entries to 5, output 3 sits at 3 * 2 / 4 = 1.5, halfway between 100 and 300, and becomes 200.
// A single entry is repeated, and an equal size changes nothing.
TEST(GammaResample, LinearBetweenNeighbours) {
  struct Case {
    std::vector<std::uint16_t> in;
    std::size_t size;
    std::vector<std::uint16_t> out;
  } cases[] = {
      {{0, 100}, 3, {0, 50, 100}}, {{0, 100, 300}, 5, {0, 50, 100, 200, 300}},
      {{0, 50, 100}, 2, {0, 100}}, {{7, 8, 9}, 3, {7, 8, 9}},
      {{42}, 4, {42, 42, 42, 42}}, {{0, 65535}, 4, {0, 21845, 43690, 65535}},
  };
  for (const Case& c : cases) {
    const GammaRamp out = session::ResampleLinear({c.in, c.in, c.in}, c.size);
    EXPECT_EQ(out.red, c.out) << "from " << c.in.size() << " to " << c.size;
    EXPECT_EQ(out.blue, c.out);
  }
}

}  // namespace
}  // namespace ovra::desktop
