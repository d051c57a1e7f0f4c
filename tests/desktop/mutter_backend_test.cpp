// The Mutter backend against a real mutter on its headless backend with two
// virtual monitors, each change witnessed by `gdbus call` of GetCurrentState.
#include "components/linux_driver/session/mutter_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "display_servers.h"
#include "support/watchdog.h"

namespace ovra::desktop {
namespace {

using session::SessionLayout;
using session::SessionOutput;

// The logical monitors of a GetCurrentState reply, one line each:
// "x,y transform primary|- connector connector...".
std::vector<std::string> LogicalMonitors(const std::string& reply) {
  std::vector<std::string> lines;
  // One match is one logical monitor tuple: x, y, scale, transform, primary flag and the bracketed
  // monitor list. The scale is matched but not captured, and the "uint32 " prefix is optional
  // because the printed reply does not repeat the type on every element.
  static const std::regex logical(
      R"(\((-?\d+), (-?\d+), [\d.]+, (?:uint32 )?(\d+), (true|false), \[([^\]]*)\])");
  // The opening parenthesis ties the match to the first string of each monitor tuple, so the
  // strings after the connector are not picked up.
  static const std::regex connector(R"(\('(Meta-\d+)')");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), logical);
       it != std::sregex_iterator(); ++it) {
    // For example "(1024, 0, 1.0, 0, false, [('Meta-1', ...)])" becomes "1024,0 0 - Meta-1"; a
    // cloned monitor adds its connector to the same line.
    std::string line = (*it)[1].str() + "," + (*it)[2].str() + " " + (*it)[3].str() + " " +
                       ((*it)[4].str() == "true" ? "primary" : "-");
    const std::string members = (*it)[5].str();
    for (auto c = std::sregex_iterator(members.begin(), members.end(), connector);
         c != std::sregex_iterator(); ++c)
      line += " " + (*c)[1].str();
    lines.push_back(line);
  }
  return lines;
}

// Gives each test its own bus and mutter, with the backend under test beside a second view of the
// same state through gdbus. Witness and Read must stay independent of each other, or a wrong
// backend could confirm itself.
class MutterBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    const std::string problem = mutter_.Start(&missing);
    // Checked before the problem text, since a missing package fills both strings: that case
    // skips, while a server that is installed but fails to start reaches the assertion below.
    if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
    ASSERT_EQ(problem, "");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", mutter_.bus_address().c_str(), 1);
    std::string why;
    // The bus address has to be in the environment before this call. It overwrites the value left
    // by an earlier test, whose bus is gone.
    backend_ = session::OpenMutterBackend(session::MutterMethod::kTemporary, why);
    ASSERT_TRUE(backend_) << why;
  }

  // The expectations here and in Read do not abort, because gtest's fatal assertions need a
  // function returning void; the caller still gets a vector, possibly empty.
  std::vector<std::string> Witness() {
    const CommandOutput out = mutter_.Gdbus("org.gnome.Mutter.DisplayConfig.GetCurrentState");
    EXPECT_EQ(out.exit_code, 0) << out.text;
    return LogicalMonitors(out.text);
  }

  std::vector<SessionOutput> Read() {
    std::vector<SessionOutput> outputs;
    std::string problem;
    EXPECT_TRUE(backend_->ReadOutputs(outputs, problem)) << problem;
    return outputs;
  }

  // Members are destroyed in reverse order: the backend goes while its mutter still runs, and the
  // watchdog lasts until the servers have been stopped.
  testing::Watchdog watchdog_{std::chrono::seconds(60)};
  MutterHeadless mutter_;
  std::unique_ptr<session::SessionBackend> backend_;
};

TEST_F(MutterBackendTest, ReadsTheMonitorsAsGdbusShowsThem) {
  EXPECT_EQ(Witness(), (std::vector<std::string>{"0,0 0 primary Meta-0", "1024,0 0 - Meta-1"}));
  const auto outputs = Read();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].name, "Meta-0");
  EXPECT_TRUE(outputs[0].primary);
  ASSERT_NE(outputs[1].CurrentMode(), nullptr);
  EXPECT_EQ(outputs[1].CurrentMode()->id, "1024x768@60.000");
  EXPECT_EQ(outputs[1].x, 1024);
  EXPECT_NEAR(outputs[1].CurrentMode()->refresh_hz, 60.0, 0.01);
}

TEST_F(MutterBackendTest, ClonesExtendsAndMovesThePrimaryInOneCall) {
  // Atomic, so the count stays valid if the callback runs on another thread than the wait below.
  std::atomic<int> changes{0};
  backend_->WatchChanges([&] { ++changes; });
  std::string problem;
  const std::string mode = "1024x768@60.000";
  ASSERT_TRUE(backend_->ApplyLayout({{{"Meta-0", mode, 0, 0, session::kRotate0, true, ""},
                                      {"Meta-1", mode, 0, 0, session::kRotate0, false, ""}}},
                                    problem))
      << problem;
  // Two monitors at the same position form one logical monitor, hence a single line with both
  // connectors.
  EXPECT_EQ(Witness(), (std::vector<std::string>{"0,0 0 primary Meta-0 Meta-1"}));
  EXPECT_TRUE(testing::WaitUntil([&] { return changes > 0; }, std::chrono::milliseconds(5000)));

  ASSERT_TRUE(backend_->ApplyLayout({{{"Meta-1", mode, 0, 0, session::kRotate0, true, ""},
                                      {"Meta-0", mode, 1024, 0, session::kRotate0, false, ""}}},
                                    problem))
      << problem;
  EXPECT_EQ(Witness(), (std::vector<std::string>{"0,0 0 primary Meta-1", "1024,0 0 - Meta-0"}));
  const auto outputs = Read();
  // Read keeps Meta-0 first although the layout just applied listed Meta-1 first, so index 0 is
  // the monitor that lost the primary role.
  EXPECT_FALSE(outputs[0].primary);
  EXPECT_TRUE(outputs[1].primary);

  // Single: Meta-1 alone; Meta-0 is off.
  ASSERT_TRUE(
      backend_->ApplyLayout({{{"Meta-1", mode, 0, 0, session::kRotate0, true, ""}}}, problem))
      << problem;
  EXPECT_EQ(Witness(), (std::vector<std::string>{"0,0 0 primary Meta-1"}));
  // A monitor that is off has no logical monitor in the reply but stays in the backend's list,
  // with -1 as its current mode.
  EXPECT_EQ(Read()[0].current, -1);
}

TEST_F(MutterBackendTest, RefusalsChangeNothingAndSayWhy) {
  const auto before = Witness();
  // Each reason is matched as a part of the message. In the last case Meta-0 covers x from 0 to
  // 1023, so Meta-1 at 512 overlaps half of it.
  struct Case {
    const char* what;
    SessionLayout layout;
    const char* reason;
  } cases[] = {
      {"unknown monitor",
       {{{"DP-9", "1024x768@60.000", 0, 0, session::kRotate0, true, ""}}},
       "no monitor DP-9"},
      {"unknown mode",
       {{{"Meta-0", "640x480@60.000", 0, 0, session::kRotate0, true, ""}}},
       "no such mode"},
      {"overlapping monitors",
       {{{"Meta-0", "1024x768@60.000", 0, 0, session::kRotate0, true, ""},
         {"Meta-1", "1024x768@60.000", 512, 0, session::kRotate0, false, ""}}},
       "refused the configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    EXPECT_FALSE(backend_->ApplyLayout(c.layout, problem));
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
  EXPECT_EQ(Witness(), before);
  std::string problem;
  EXPECT_FALSE(backend_->AddUserMode("Meta-0", "x", {}, problem));
  EXPECT_NE(problem.find("no user modes"), std::string::npos);
  session::GammaRamp ramp;
  EXPECT_FALSE(backend_->ReadGamma("Meta-0", ramp, problem));
  EXPECT_NE(problem.find("virtual monitors"), std::string::npos) << problem;
}

TEST_F(MutterBackendTest, PowerSavingIsMuttersAndReadsBack) {
  // Reads the property straight from mutter; the reply wraps the value in angle brackets, so "<3>"
  // cannot match a longer number.
  const auto witness = [&] {
    return mutter_
        .Gdbus("org.freedesktop.DBus.Properties.Get",
               "org.gnome.Mutter.DisplayConfig PowerSaveMode")
        .text;
  };
  std::string problem;
  // Starts as the opposite of the expected answer, so the check also proves that ReadPower wrote
  // it.
  bool on = false;
  ASSERT_TRUE(backend_->ReadPower("Meta-1", on, problem)) << problem;
  EXPECT_TRUE(on);
  ASSERT_TRUE(backend_->WritePower("Meta-1", false, problem)) << problem;
  EXPECT_NE(witness().find("<3>"), std::string::npos) << witness();
  // Written through Meta-1 and read through Meta-0: mutter has one PowerSaveMode for all monitors.
  ASSERT_TRUE(backend_->ReadPower("Meta-0", on, problem)) << problem;
  EXPECT_FALSE(on) << "the whole screen's";
  ASSERT_TRUE(backend_->WritePower("Meta-1", true, problem)) << problem;
  EXPECT_NE(witness().find("<0>"), std::string::npos) << witness();
  // The name is still checked, even though the setting is shared.
  EXPECT_FALSE(backend_->WritePower("DP-9", true, problem));
}

}  // namespace
}  // namespace ovra::desktop
