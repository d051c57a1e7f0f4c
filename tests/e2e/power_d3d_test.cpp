// The power and 3D settings through ovractl against the real server: what is
// read per power source, and what is set surviving a server restart.
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Drives the power and 3D objects with ovractl statements and compares the whole output, where
// each statement gives one line. The usual path is Get to fill the object, a change to a property,
// Set to send it, and Error to see that the mask is 0. ShutDownServer then ends the server, so the
// values read by the next run must come from what was stored and not from a live process. Settings
// belong to a power source, PowerStateAC or PowerStateDC, which Get and Set take as their
// argument.
class PowerD3DTest : public E2eTest {
 protected:
  // Runs the statements and returns their output, one value per line.
  std::string Run(const std::vector<std::string>& statements) {
    CommandResult run = RunOvractl(statements);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded here and the caller's comparison goes on.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
};

TEST_F(PowerD3DTest, PowerFeaturesPerSourceAndPanelSelfRefreshSurvivesARestart) {
  Watchdog watchdog;
  // 1023 has the ten lowest bits set. Panel self refresh starts as true on DC and false on AC, so
  // the two reads show that the sources are kept apart.
  EXPECT_EQ(
      Run({"f = Power.PowerFeatures", "f.SupportedFeatures(PowerStateDC)", "f.Get(PowerStateDC)",
           "f.PanelSelfRefresh.ENABLE", "f.DisplayPowerSavingTechnology.Level",
           "f.DisplayRefreshRateSwitching.DisplayRefreshRateList", "f.Get(PowerStateAC)",
           "f.PanelSelfRefresh.ENABLE", "f.GraphicsPState.Level", "f.Error"}),
      "<IPowerFeatures>\n1023\nok\ntrue\n3\n[60, 48]\nok\nfalse\n3\n0\n");

  EXPECT_EQ(Run({"p = Power.PowerFeatures.PanelSelfRefresh", "p.Get(PowerStateDC)",
                 "p.ENABLE = false", "p.Set(PowerStateDC)", "p.Error"}),
            "<IPanelSelfRefresh>\nok\nok\nok\n0\n");
  ShutDownServer();

  // Only the DC value proves the store, as it was true before; AC was false from the start.
  EXPECT_EQ(Run({"p = Power.PowerFeatures.PanelSelfRefresh", "p.Get(PowerStateDC)", "p.ENABLE",
                 "p.Get(PowerStateAC)", "p.ENABLE"}),
            "<IPanelSelfRefresh>\nok\nfalse\nok\nfalse\n");
  // A neighbouring feature on the same source is still on, so the Set changed no more than its
  // own.
  EXPECT_EQ(
      Run({"p = Power.PowerFeatures.DynamicFrameRateControl", "p.Get(PowerStateDC)", "p.ENABLE"}),
      "<IDynamicFrameRateControl>\nok\ntrue\n");
}

TEST_F(PowerD3DTest, PowerPlanIsReadAndSetPerSource) {
  Watchdog watchdog;
  // The second Get refills the same object with the DC plan, replacing the value just set for AC.
  // The AC plan is therefore checked after the restart, where it has moved from
  // PowerPlanGoodPowerSavings.
  EXPECT_EQ(
      Run({"plan = Power.PowerPlan", "plan.Get(PowerStateAC)", "plan.Value",
           "plan.Value = PowerPlanBestPowerSavings", "plan.Set(PowerStateAC)",
           "plan.Get(PowerStateDC)", "plan.Value", "plan.Error"}),
      "<IPowerPlan>\nok\nPowerPlanGoodPowerSavings\nok\nok\nok\nPowerPlanBestPowerSavings\n0\n");
  ShutDownServer();
  EXPECT_EQ(Run({"plan = Power.PowerPlan", "plan.Get(PowerStateAC)", "plan.Value"}),
            "<IPowerPlan>\nok\nPowerPlanBestPowerSavings\n");
}

TEST_F(PowerD3DTest, ApplicationOptimalModeIsReadAndSet) {
  Watchdog watchdog;
  EXPECT_EQ(Run({"m = D3D.ApplicationOptimalMode", "m.Supported", "m.Get()", "m.ENABLE",
                 "m.Default", "m.ENABLE = D3D_AIL_DISABLE", "m.Set()", "m.Error", "D3D.Error"}),
            "<IApplicationOptimalMode>\ntrue\nok\nD3D_AIL_ENABLE\nD3D_AIL_ENABLE\nok\nok\n0\n0\n");
  ShutDownServer();
  EXPECT_EQ(Run({"m = D3D.ApplicationOptimalMode", "m.Get()", "m.ENABLE"}),
            "<IApplicationOptimalMode>\nok\nD3D_AIL_DISABLE\n");
}

TEST_F(PowerD3DTest, TheSystemPowerSourceAndConnectedStandbyAreReported) {
  Watchdog watchdog;
  // The server reads the supplies named here: mains, offline.
  const std::string supplies = MakeTempDirectory("ovra-e2e-supply-XXXXXX");
  std::filesystem::create_directories(std::filesystem::path(supplies) / "AC");
  std::ofstream(std::filesystem::path(supplies) / "AC" / "type") << "Mains\n";
  // Mains that are present but offline mean running on battery, hence PowerStateDC below.
  std::ofstream(std::filesystem::path(supplies) / "AC" / "online") << "0\n";
  ::setenv("OVRA_POWER_SUPPLY_ROOT", supplies.c_str(), 1);
  const std::string output =
      Run({"Power.CurrentSystemPowerState", "Power.IsConnectedStandbyEnabled"});
  ::unsetenv("OVRA_POWER_SUPPLY_ROOT");
  // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(supplies, ignored);
  EXPECT_EQ(output, "PowerStateDC\ntrue\n");
}

}  // namespace
}  // namespace ovra::e2e
