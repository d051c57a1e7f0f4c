// The chooser: the order it tries backends in, what it says about each one it
// passed over, and OVRA_SESSION_BACKEND.
#include "components/linux_driver/session/session_chooser.h"

#include <gtest/gtest.h>

#include "display_servers.h"
#include "support/watchdog.h"

namespace ovra::desktop {
namespace {

// Each test begins with the five variables a chooser run could pick up cleared, so a desktop
// session around the test run cannot lend it a backend. Tests then set just what they need. There
// is no TearDown: what a test sets stays in the process until the next SetUp clears it.
class SessionChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_RUNTIME_DIR", "OVRA_SESSION_BACKEND"})
      ::unsetenv(name);
  }
  testing::Watchdog watchdog_{std::chrono::seconds(60)};
};

TEST_F(SessionChooserTest, WithoutADisplayServerSaysWhyForEach) {
  const session::SessionChoice choice = session::ChooseSessionBackend();
  EXPECT_EQ(choice.backend, nullptr);
  // The whole string is compared, so it also pins the order of the attempts: Mutter, then wlroots,
  // then X11.
  EXPECT_EQ(
      choice.reason,
      "none: Mutter: no session bus (DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR are not set); "
      "wlroots: WAYLAND_DISPLAY is not set; X11: DISPLAY is not set");
}

TEST_F(SessionChooserTest, AskedForBackends) {
  struct Case {
    const char* wanted;
    const char* reason;
  } cases[] = {
      {"none", "none: OVRA_SESSION_BACKEND=none"},
      {"x11", "none: X11: DISPLAY is not set"},
      {"kde", "none: OVRA_SESSION_BACKEND=kde names no backend (mutter, wlroots, x11 or none)"},
  };
  // The last argument of setenv, 1, overwrites the value the previous case left. With "x11"
  // wanted, the reason names X11 alone, with nothing about Mutter or wlroots.
  for (const Case& c : cases) {
    ::setenv("OVRA_SESSION_BACKEND", c.wanted, 1);
    const session::SessionChoice choice = session::ChooseSessionBackend();
    EXPECT_EQ(choice.backend, nullptr) << c.wanted;
    EXPECT_EQ(choice.reason, c.reason);
  }
}

TEST_F(SessionChooserTest, TakesTheXServerWhenNothingComesBeforeIt) {
  XorgDummy xorg;
  std::string missing;
  const std::string problem = xorg.Start(&missing);
  if (!missing.empty()) GTEST_SKIP() << "not tested: " << problem;
  ASSERT_EQ(problem, "");
  ::setenv("DISPLAY", xorg.display().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  const session::SessionChoice choice = session::ChooseSessionBackend();
  ASSERT_NE(choice.backend, nullptr) << choice.reason;
  // rfind from position 0 tests for a prefix, which leaves RandR's minor version open.
  EXPECT_EQ(choice.reason.rfind("X11 RandR 1.", 0), 0u) << choice.reason;
  EXPECT_NE(choice.reason.find(" on " + xorg.display() + " (Mutter: no session bus: "),
            std::string::npos)
      << choice.reason;
  EXPECT_NE(choice.reason.find("wlroots: WAYLAND_DISPLAY is not set)"), std::string::npos)
      << choice.reason;
}

}  // namespace
}  // namespace ovra::desktop
