// The mode list on the simulated machine: the modes of a display alone and in
// a proposed configuration, the custom mode validations and the driver's
// refusals, detailed timings read back, removal and the saved custom modes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "driver_abi/mode_records.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

// Drives the display mode list through its COM interface against a simulated driver and checks
// both sides: what the client gets back and which records the driver received. Helpers build
// modes, custom modes and timings as objects; the list turns them into driver records, which the
// tests fetch with Last and count with CallsOf. Most refusals come back as S_OK with the reason in
// get_Error, so Error() has to be read before the next call on the list replaces it. Modes added
// in a test stay in the simulated driver, so later steps of that test build on earlier ones.
constexpr ULONG kPanel = sim::kDefaultPanelId;
constexpr ULONG kTv = sim::kDefaultTvId;
constexpr ULONG kMonitor = sim::kDefaultMonitorId;

// The defaults let a row name only width, height and refresh: {1280, 720, 60} is a progressive
// 32-bit mode.
struct ModeRow {
  ULONG width, height, refresh;
  bool interlaced = false;
  MODE_BPP bpp = BPP_32_BIT;
};

class DisplayModeListTest : public SimulatedMachineFixture {
 protected:
  // The base fixture has to run first, since the mode list is created through the classes and
  // driver it sets up.
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    modes_ = Create<IDisplayModeList>(ClassIdOf("DisplayModeList"));
  }
  ComPtr<IDisplayBasicModeDetails> Mode(const ModeRow& entry) {
    auto mode = Create<IDisplayBasicModeDetails>(ClassIdOf("DisplayBasicModeDetails"));
    mode->put_ResolutionSourceX(entry.width);
    mode->put_ResolutionSourceY(entry.height);
    mode->put_RefreshRate(entry.refresh);
    mode->put_IsInterlaced(entry.interlaced ? VARIANT_TRUE : VARIANT_FALSE);
    mode->put_ColorBPP(entry.bpp);
    return mode;
  }
  ComPtr<IDisplayCustomMode> CustomMode(const ModeRow& entry, CUSTOMMODE_TIMING_STANDARD standard,
                                        float underscan = 0) {
    auto custom = Create<IDisplayCustomMode>(ClassIdOf("DisplayCustomMode"));
    custom->put_ModeDetails(Mode(entry).Get());
    custom->put_TimingStandard(standard);
    custom->put_UnderScan(underscan);
    return custom;
  }
  // A 1920x1080 timing of CEA totals (2200 x 1125).
  ComPtr<IDisplayCustomTiming> Timing(float refresh, bool interlaced = false) {
    // Across: 1920 + 88 + 44 + 148 = 2200 pixels. Down: 1080 + 4 + 5 + 36 = 1125 lines. The scan
    // rate and pixel clock checked further down follow from these totals.
    auto t = Create<IDisplayCustomTiming>(ClassIdOf("DisplayCustomTiming"));
    t->put_HorizontalActivePixels(1920);
    t->put_HorizontalFrontPorch(88);
    t->put_HorizontalSyncWidth(44);
    t->put_HorizontalBackPorch(148);
    t->put_HorizontalSyncPolarity(VARIANT_TRUE);
    t->put_VerticalActiveLines(1080);
    t->put_VerticalFrontPorh(4);
    t->put_VerticalSyncWidth(5);
    t->put_VerticalBackPorch(36);
    t->put_VerticalSyncPolarity(VARIANT_TRUE);
    t->put_VerticalScanRate(refresh);
    t->put_Interlaced(interlaced ? VARIANT_TRUE : VARIANT_FALSE);
    return t;
  }
  ULONG Error() {
    // A value no test expects, so a get_Error that writes nothing fails the comparison instead of
    // passing as 0.
    ULONG error = 0xDEAD;
    modes_->get_Error(&error);
    return error;
  }
  std::vector<ComPtr<IDisplayModeDetails>> ModesFor(ULONG display_id) {
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ(modes_->GetSupportedModesFor(display_id, &raw), S_OK);
    // Frees the array on return; the objects outlive it because the vector holds references of its
    // own.
    OwnedSafeArray array(raw);
    return ObjectsOf<IDisplayModeDetails>(raw);
  }
  std::vector<ComPtr<IDisplayBasicModeDetails>> CustomModes(ULONG display_id,
                                                            CUSTOM_MODE_TYPE type) {
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ(modes_->GetCustomModes(display_id, type, &raw), S_OK);
    OwnedSafeArray array(raw);
    return ObjectsOf<IDisplayBasicModeDetails>(raw);
  }

  ComPtr<IDisplayModeList> modes_;
};

// Reads a mode object back into a plain row for comparison. The row starts zeroed, so a getter
// that writes nothing shows up as 0.
ModeRow SpecOf(IDisplayBasicModeDetails* mode) {
  ModeRow entry{};
  VARIANT_BOOL interlaced = VARIANT_FALSE;
  mode->get_ResolutionSourceX(&entry.width);
  mode->get_ResolutionSourceY(&entry.height);
  mode->get_RefreshRate(&entry.refresh);
  mode->get_IsInterlaced(&interlaced);
  mode->get_ColorBPP(&entry.bpp);
  entry.interlaced = interlaced == VARIANT_TRUE;
  return entry;
}

ModeRow SpecOf(IDisplayModeDetails* details) {
  ComPtr<IDisplayBasicModeDetails> mode;
  details->get_BasicModeDetails(mode.Put());
  return SpecOf(mode.Get());
}

TEST_F(DisplayModeListTest, ModesOfADisplayCarryTheirRotationsAndScalings) {
  const auto panel = ModesFor(kPanel);
  // 7 modes times 2 depths is 14 entries. The first two are the same native mode at 32 and 16
  // bits.
  ASSERT_EQ(panel.size(), 7u * 2) << "seven modes at 32 and 16 bits";
  const ModeRow first = SpecOf(panel[0].Get());
  EXPECT_EQ(first.width, 1920u);
  EXPECT_EQ(first.height, 1080u);
  EXPECT_EQ(first.refresh, 60u);
  EXPECT_EQ(first.bpp, BPP_32_BIT);
  EXPECT_EQ(SpecOf(panel[1].Get()).bpp, BPP_16_BIT);
  ULONG rotations = 0, scalings = 0;
  panel[0]->get_SupportedRotations(&rotations);
  panel[0]->get_SupportedScalings(&scalings);
  EXPECT_EQ(rotations, ULONG{Landscape | Portrait | Landscape_Flipped | Portrait_Flipped});
  EXPECT_EQ(scalings, ULONG{Maintain_Display_Scaling}) << "the native mode needs no scaling";
  // An entry that is not the native resolution, so the panel has to scale it and all five scalings
  // are offered.
  panel[4]->get_SupportedScalings(&scalings);
  EXPECT_EQ(scalings, ULONG{Maintain_Display_Scaling | Center_Screen | Maintain_Aspect_Ratio |
                            Full_Screen | Custom_Scaling});
  // Fetched before the TV's modes are asked for, while the last scaling query is still the
  // panel's.
  const auto& query = Last<ScalingQueryRecord>(kSupportedScalingsOperation, kit::CallKind::kRead);
  EXPECT_EQ(query->primary_display, 1u);
  EXPECT_EQ(query->configuration_type, ULONG{kConfigSingle});

  const auto tv = ModesFor(kTv);
  int interlaced = 0;
  for (const auto& mode : tv) {
    // The flag counts as 0 or 1, so the sum is the number of interlaced entries.
    interlaced += SpecOf(mode.Get()).interlaced;
    tv[0]->get_SupportedRotations(&rotations);
    EXPECT_EQ(rotations, ULONG{Landscape});
  }
  EXPECT_EQ(interlaced, 3) << "1080i at 60 and 50 Hz, 480i";
  EXPECT_EQ(Error(), 0u);

  // Starts as a non-null value that must not be used, to prove that the method itself clears the
  // pointer when it fails.
  SAFEARRAY* raw = reinterpret_cast<SAFEARRAY*>(1);
  ASSERT_EQ(modes_->GetSupportedModesFor(0x00030900, &raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_GET_FAILED});
}

TEST_F(DisplayModeListTest, ModesInAConfiguration) {
  auto configuration = Create<IDisplayConfiguration>(ClassIdOf("DisplayConfiguration"));
  // Replaces the configuration's displays with (display ID, source ID) pairs. Only the panel gets
  // a resolution and rate; other displays keep an unset mode.
  auto put = [&](std::vector<std::pair<ULONG, ULONG>> entries) {
    std::vector<ComPtr<IDisplayConfigDetails>> details;
    for (auto [id, source] : entries) {
      auto d = Create<IDisplayConfigDetails>(ClassIdOf("DisplayConfigDetails"));
      d->put_DisplayID(id);
      d->put_SourceID(source);
      if (id == kPanel) {
        ComPtr<IDisplayBasicModeDetails> mode;
        d->get_Mode(mode.Put());
        // The mode is changed in place and not put back, so this relies on get_Mode handing out
        // the object the details themselves hold.
        mode->put_ResolutionSourceX(1920);
        mode->put_ResolutionSourceY(1080);
        mode->put_RefreshRate(60);
      }
      details.push_back(d);
    }
    OwnedSafeArray array(DispatchArray(details));
    configuration->put_Displays(array.get());
  };
  SAFEARRAY* raw = nullptr;

  // The panel fixes the clone's resolution: only 1920x1080 modes of the monitor.
  put({{kPanel, 0}, {kMonitor, 0}});
  configuration->put_PrimaryDisplayID(kPanel);
  ASSERT_EQ(modes_->GetSupportedModesInConfigFor(kMonitor, configuration.Get(), &raw), S_OK);
  OwnedSafeArray clone(raw);
  const auto listed = ObjectsOf<IDisplayModeDetails>(raw);
  // 2 rates times 3 depths gives 6 entries; the monitor's other resolutions are left out because a
  // clone shares one source.
  ASSERT_EQ(listed.size(), 2u * 3) << "60 and 50 Hz at three depths";
  for (const auto& mode : listed) EXPECT_EQ(SpecOf(mode.Get()).width, 1920u);
  const auto sent = Last<ModeTableRecord>(kModeTableOperation, kit::CallKind::kRead);
  // Both displays were put on source 0, which makes the configuration a clone. The panel's entry
  // goes out as fixed and the monitor's as the one to list modes for.
  EXPECT_EQ(sent->configuration.configuration_type, ULONG{kConfigClone});
  EXPECT_EQ(sent->configuration.entries[0].mode_request, ULONG{kModeRequestFixed});
  EXPECT_EQ(sent->configuration.entries[1].mode_request, ULONG{kModeRequestListModes});
  const auto scaling = Last<ScalingQueryRecord>(kSupportedScalingsOperation, kit::CallKind::kRead);
  // The monitor is the second entry, so the query marks it as the second display and not as the
  // primary, although it is the display asked about.
  EXPECT_EQ(scaling->second_display, 1u);
  EXPECT_EQ(scaling->primary_display, 0u);
  EXPECT_EQ(Error(), 0u);

  // A display the configuration does not hold: exactly 2.
  put({{kPanel, 0}});
  // Leaves an error behind on purpose: the next check then shows that the new error replaces it
  // rather than being ORed to it. Reusing raw is fine because clone owns the earlier array.
  modes_->GetSupportedModesFor(0x00030900, &raw);  // leaves bit 1
  ASSERT_EQ(modes_->GetSupportedModesInConfigFor(kTv, configuration.Get(), &raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_DISPLAY_NOT_IN_CONFIG});

  // An empty Displays array: exactly 2 as well.
  put({});
  ASSERT_EQ(modes_->GetSupportedModesInConfigFor(kPanel, configuration.Get(), &raw), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_DISPLAY_NOT_IN_CONFIG});

  // A failed mode table: exactly 1.
  put({{kPanel, 0}, {kMonitor, 1}});
  // The fault hits one call only. The display is in the configuration this time, so the failure
  // can come only from the mode table.
  driver_->faults().Add({.operation = kModeTableOperation, .times = 1u});
  ASSERT_EQ(modes_->GetSupportedModesInConfigFor(kMonitor, configuration.Get(), &raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_GET_FAILED});

  EXPECT_EQ(modes_->GetSupportedModesInConfigFor(kMonitor, nullptr, &raw), E_POINTER);
}

// Each row is one AddCustomMode call without force. Rows run in order on one driver and depend on
// it: the first stores 2048x1152 at 60 Hz, and the later "existing custom mode" row is refused
// because of that, even though it asks for CVT instead of CVT-RB.
TEST_F(DisplayModeListTest, AddCustomModeValidatesBeforeTheDriverAndTranslatesItsRefusals) {
  struct Row {
    const char* name;
    ULONG display;
    ModeRow mode;
    CUSTOMMODE_TIMING_STANDARD standard;
    float underscan;
    int connector_faults;  // connector reads that fail first (a DFP)
    // Whether the write reaches the driver. True together with a non-zero error means the driver
    // itself refused the mode; false means the list's own checks did.
    bool sent;
    ULONG error;
  };
  // Underscan passes at 15.0 and fails at 15.1 and below 0. The two DFP rows differ in their
  // faults: after one failed connector read the TV still takes interlaced CEA-861, after two the
  // same standard is refused before the driver.
  const Row rows[] = {
      {"a new mode", kMonitor, {2048, 1152, 60}, OVRA_TIMING_STANDARD_CVT_RB, 0, 0, true, 0},
      {"underscan at the maximum",
       kMonitor,
       {1600, 900, 60},
       OVRA_TIMING_STANDARD_CVT,
       15.0f,
       0,
       true,
       0},
      {"underscan above it",
       kMonitor,
       {1600, 900, 75},
       OVRA_TIMING_STANDARD_CVT,
       15.1f,
       0,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"negative underscan",
       kMonitor,
       {1600, 900, 75},
       OVRA_TIMING_STANDARD_CVT,
       -0.5f,
       0,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"24 bits pass the depth test",
       kMonitor,
       {1440, 900, 60, false, static_cast<MODE_BPP>(24)},
       OVRA_TIMING_STANDARD_CVT,
       0,
       0,
       true,
       0},
      {"4 bits fail it",
       kMonitor,
       {1440, 900, 60, false, static_cast<MODE_BPP>(4)},
       OVRA_TIMING_STANDARD_CVT,
       0,
       0,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"interlaced on DisplayPort",
       kMonitor,
       {1920, 1080, 30, true},
       OVRA_TIMING_STANDARD_CVT,
       0,
       0,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"interlaced on the panel",
       kPanel,
       {1280, 800, 60, true},
       OVRA_TIMING_STANDARD_GTF,
       0,
       0,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"CVT on the panel",
       kPanel,
       {1280, 800, 60},
       OVRA_TIMING_STANDARD_CVT,
       0,
       0,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"a DFP on HDMI takes CEA and interlacing",
       kTv,
       {1920, 1080, 30, true},
       OVRA_TIMING_STANDARD_CEA_861,
       0,
       1,
       true,
       0},
      {"a DFP off HDMI stops at CVT-RB",
       kTv,
       {1920, 1080, 30},
       OVRA_TIMING_STANDARD_CEA_861,
       0,
       2,
       false,
       DISPLAY_MODELIST_INVALID_INPUT_PARAMETER},
      {"a mode of the display's list (23)",
       kMonitor,
       {1920, 1080, 60},
       OVRA_TIMING_STANDARD_CVT,
       0,
       0,
       true,
       DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE},
      {"an existing custom mode (22)",
       kMonitor,
       {2048, 1152, 60},
       OVRA_TIMING_STANDARD_CVT,
       0,
       0,
       true,
       DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE},
      {"beyond the link (25)",
       kTv,
       {7680, 4320, 60},
       OVRA_TIMING_STANDARD_CVT_RB,
       0,
       0,
       true,
       DISPLAY_MODELIST_CUSTOMMODE_OUT_OF_BW_LIMIT},
      {"a rate the panel cannot run (27)",
       kPanel,
       {1280, 800, 75},
       OVRA_TIMING_STANDARD_GTF,
       0,
       0,
       true,
       DISPLAY_MODELIST_CUSTOMMODE_INVALID_LFP_RR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Queued just before the call, so the failing connector reads are the ones AddCustomMode
    // makes.
    if (row.connector_faults)
      driver_->faults().Add(
          {.operation = kConnectorInfoOperation, .times = unsigned(row.connector_faults)});
    const int before = CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite);
    // S_OK is expected even for refused rows; the outcome is in Error().
    ASSERT_EQ(
        modes_->AddCustomMode(row.display, CustomMode(row.mode, row.standard, row.underscan).Get(),
                              VARIANT_FALSE),
        S_OK);
    EXPECT_EQ(Error(), row.error);
    EXPECT_EQ(CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite), before + (row.sent ? 1 : 0));
    // Drops faults the row did not use up, which would otherwise fail a connector read of a later
    // row.
    driver_->faults().Clear();
  }
  // The last row that reached the driver is the final one, the panel at 75 Hz; a refused write is
  // recorded too.
  const auto sent = Last<CustomModeRecord>(kAddCustomModeOperation, kit::CallKind::kWrite);
  EXPECT_EQ(sent->kind, ULONG{kCustomModeBasic});
  EXPECT_EQ(sent->basic_marker, 1u);

  // Underscan goes out in tenths; force as -1.
  ASSERT_EQ(modes_->AddCustomMode(
                kMonitor, CustomMode({2048, 1152, 60}, OVRA_TIMING_STANDARD_CVT, 12.5f).Get(),
                VARIANT_TRUE),
            S_OK);
  EXPECT_EQ(Error(), 0u) << "forced over the existing custom mode";
  const auto forced = Last<CustomModeRecord>(kAddCustomModeOperation, kit::CallKind::kWrite);
  // 12.5 times 10 is 125. The force field carries the client's VARIANT_TRUE, which is -1, not 1.
  EXPECT_EQ(forced->underscan, 125u);
  EXPECT_EQ(forced->force, -1);
  EXPECT_EQ(forced->timing_standard, ULONG{OVRA_TIMING_STANDARD_CVT});

  // No object, or an object without a mode: nothing happens.
  const int before = CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite);
  // A null custom mode is accepted silently here, whereas AddCustomTiming answers a null timing
  // with E_POINTER.
  EXPECT_EQ(modes_->AddCustomMode(kMonitor, nullptr, VARIANT_FALSE), S_OK);
  EXPECT_EQ(modes_->AddCustomMode(kMonitor,
                                  Create<IDisplayCustomMode>(ClassIdOf("DisplayCustomMode")).Get(),
                                  VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite), before);
}

// Underscan goes out in tenths of the float the client put, whatever binary
// floating point makes of the decimal; a value that is no number is refused.
TEST_F(DisplayModeListTest, UnderscanTenthsAreThoseOfTheFloat) {
  struct Row {
    float underscan;
    std::optional<ULONG> sent;  // none: refused before the driver
  };
  // 0.7f is slightly below 0.7: multiplied by 10 in double it gives 6.9999998, which would be cut
  // to 6, while in float it rounds to 7. The 0.05f row gives 0.5 and goes out as 0, so tenths are
  // cut and not rounded up. NaN matters because comparisons with it are false, so a plain range
  // test can let it through.
  const Row rows[] = {
      {0.7f, 7u},
      {1.4f, 14u},
      {14.9f, 149u},
      {2.3f, 23u},
      {0.05f, 0u},
      {15.0f, 150u},
      {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<float>::infinity(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.underscan);
    const int before = CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite);
    // Forced, because every row adds the same 2048x1152 mode and would otherwise be refused as an
    // existing one from the second row on.
    ASSERT_EQ(
        modes_->AddCustomMode(
            kMonitor, CustomMode({2048, 1152, 60}, OVRA_TIMING_STANDARD_CVT, row.underscan).Get(),
            VARIANT_TRUE),
        S_OK);
    if (row.sent) {
      EXPECT_EQ(Error(), 0u);
      EXPECT_EQ(Last<CustomModeRecord>(kAddCustomModeOperation, kit::CallKind::kWrite)->underscan,
                *row.sent);
    } else {
      EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_INPUT_PARAMETER});
      // The count is needed as well as the error, since a refusal by the driver would also leave
      // an error.
      EXPECT_EQ(CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite), before);
    }
  }
}

// The vertical refresh goes out in hundredths: a rate whose hundredths a
// 32-bit whole number cannot hold, or no number at all, is refused.
TEST_F(DisplayModeListTest, AScanRateTheRecordCannotCarryIsRefused) {
  // 3e7 in hundredths is 3e9, above the signed 32-bit maximum of 2147483647, and -3e7 falls below
  // the minimum in the same way.
  for (float rate : {std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), 3e7f, -3e7f, 1e20f}) {
    SCOPED_TRACE(rate);
    auto timing = Timing(rate);
    float kept = 0;
    timing->get_VerticalScanRate(&kept);
    // NaN compares unequal even to itself, so the check of the kept value would fail for it.
    if (!std::isnan(rate)) {
      EXPECT_EQ(kept, rate) << "a whole number already";
    }
    const int before = CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite);
    ASSERT_EQ(modes_->AddCustomTiming(kMonitor, timing.Get(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_INPUT_PARAMETER});
    EXPECT_EQ(CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite), before);
  }
  // The largest rates that fit still go to the driver.
  ASSERT_EQ(modes_->AddCustomTiming(kMonitor, Timing(2e7f).Get(), VARIANT_FALSE), S_OK);
  // 2e7 times 100 is 2e9, just within the signed 32-bit range. Only the record sent is checked
  // here, not whether the driver accepted the timing.
  EXPECT_EQ(Last<CustomModeRecord>(kAddCustomModeOperation, kit::CallKind::kWrite)
                ->timing.vertical_refresh.Get(),
            2e9);
}

// Runs on a machine with one VGA display that has room for a single custom mode. The refused
// CVT-RB mode takes no room, the CVT mode fills it, and the GTF mode is then refused for lack of
// space.
TEST_F(DisplayModeListTest, ACrtTakesOnlyGtfAndCvtAndAFullStoreSays32) {
  auto profile = sim::ParseMachineProfile(R"({"displays": [
      {"connector": "vga", "preferredMode": {"width": 1280, "height": 1024, "refreshRate": 60},
       "customModeCapacity": 1}]})");
  ASSERT_TRUE(profile.profile) << profile.error;
  // The mode list from SetUp stays in use; its calls now reach the newly started driver.
  StartDriver(*profile.profile);
  // The default display constants do not apply to this machine, so the ID comes from the parsed
  // profile.
  const ULONG crt = profile.profile->machine.displays[0].id;
  ASSERT_EQ(modes_->AddCustomMode(
                crt, CustomMode({1024, 768, 75}, OVRA_TIMING_STANDARD_CVT_RB).Get(), VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_INPUT_PARAMETER});
  ASSERT_EQ(modes_->AddCustomMode(crt, CustomMode({1024, 768, 75}, OVRA_TIMING_STANDARD_CVT).Get(),
                                  VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(Error(), 0u);
  ASSERT_EQ(modes_->AddCustomMode(crt, CustomMode({800, 600, 75}, OVRA_TIMING_STANDARD_GTF).Get(),
                                  VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_CUSTOMMODE_INSUFFICIENT_MEMORY});
}

TEST_F(DisplayModeListTest, AddCustomTimingChecksTheDisplayAndSendsWholeRates) {
  ASSERT_EQ(modes_->AddCustomTiming(kMonitor, Timing(60, true).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INTERLACED_NOT_SUPPORTED});
  ASSERT_EQ(modes_->AddCustomTiming(kPanel, Timing(60, true).Get(), VARIANT_FALSE), S_OK);
  // Both reasons are reported at once: the checks on one timing add up their bits, and the panel
  // fails for its device type as well as for interlacing.
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_DEVICE_TYPE |
                           DISPLAY_MODELIST_INTERLACED_NOT_SUPPORTED});
  // Counted from the start of the test: neither refused timing was written.
  EXPECT_EQ(CallsOf(kAddCustomModeOperation, kit::CallKind::kWrite), 0);
  EXPECT_EQ(modes_->AddCustomTiming(kMonitor, nullptr, VARIANT_FALSE), E_POINTER);

  // 1080p60 is one of the monitor's own modes.
  ASSERT_EQ(modes_->AddCustomTiming(kMonitor, Timing(60).Get(), VARIANT_FALSE), S_OK);
  // This one passes the list's checks, so the refusal comes from the driver.
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE});
}

TEST_F(DisplayModeListTest, DetailedTimingsAreStoredAndReadBack) {
  // The fraction is cut when the rate is put: 59.94 becomes 59, not 60. That also makes the timing
  // differ from the monitor's own 1080p60, so it can be added without force.
  auto timing = Timing(59.94f);
  float rate = 0;
  timing->get_VerticalScanRate(&rate);
  EXPECT_EQ(rate, 59.0f) << "kept as a whole number";
  ASSERT_EQ(modes_->AddCustomTiming(kMonitor, timing.Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Error(), 0u);
  const auto sent = Last<CustomModeRecord>(kAddCustomModeOperation, kit::CallKind::kWrite);
  EXPECT_EQ(sent->kind, ULONG{kCustomModeDetailedTiming});
  // 59 times 100: the record holds hundredths of the kept whole rate, not 5994.
  EXPECT_EQ(sent->timing.vertical_refresh.Get(), 5900.0);
  EXPECT_EQ(sent->force, 0);
  EXPECT_EQ(sent->timing.horizontal_sync_polarity, 1u);

  // The same input is cut to 59 again and so meets the timing just stored. A detailed timing has
  // its own error, distinct from the one for an existing basic mode.
  ASSERT_EQ(modes_->AddCustomTiming(kMonitor, Timing(59.94f).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_CUSTOMMODE_EXISTING_DETAIL_MODE});

  ASSERT_EQ(modes_->AddCustomTiming(kTv, Timing(60).Get(), VARIANT_TRUE), S_OK);
  const auto tv_modes = CustomModes(kTv, ALL_MODES);
  ASSERT_EQ(tv_modes.size(), 1u);
  ComPtr<IDisplayCustomTiming> read;
  ASSERT_EQ(modes_->GetCustomTiming(kTv, tv_modes[0].Get(), read.Put()), S_OK);
  float scan_rate = 0, pixel_clock = 0, vertical = 0;
  read->get_HorizontalScanRate(&scan_rate);
  read->get_PixelClock(&pixel_clock);
  read->get_VerticalScanRate(&vertical);
  // 1125 lines times 60 frames is 67500 lines a second, or 67.5 kHz; times 2200 pixels that is
  // 148.5 MHz. Neither value was put by the client.
  EXPECT_FLOAT_EQ(scan_rate, 67.5f);
  EXPECT_FLOAT_EQ(pixel_clock, 148.5f);
  EXPECT_EQ(vertical, 60.0f);
  ULONG active = 0;
  VARIANT_BOOL polarity = 0;
  read->get_HorizontalActivePixels(&active);
  read->get_VerticalSyncPolarity(&polarity);
  EXPECT_EQ(active, 1920u);
  EXPECT_EQ(polarity, VARIANT_TRUE);

  // Not a custom mode; a panel.
  ComPtr<IDisplayCustomTiming> none;
  // Unlike the add calls, GetCustomTiming reports failure in its return value too, and leaves the
  // out pointer null.
  EXPECT_EQ(modes_->GetCustomTiming(kTv, Mode({1280, 720, 60}).Get(), none.Put()), E_FAIL);
  EXPECT_EQ(none.Get(), nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_INPUT_PARAMETER});
  // The mode passed is a real custom mode of the TV; it is refused because the display asked about
  // is the panel.
  EXPECT_EQ(modes_->GetCustomTiming(kPanel, tv_modes[0].Get(), none.Put()), E_FAIL);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_INPUT_PARAMETER});
}

// A custom mode of one display is no custom mode of another.
TEST_F(DisplayModeListTest, AnotherDisplaysCustomModeHasNoTimingHere) {
  ASSERT_EQ(modes_->AddCustomTiming(kTv, Timing(60).Get(), VARIANT_TRUE), S_OK);
  const auto tv_modes = CustomModes(kTv, ALL_MODES);
  ASSERT_EQ(tv_modes.size(), 1u);
  // Makes sure the monitor has no custom modes, so the refusal below cannot be due to a match of
  // its own.
  ASSERT_TRUE(CustomModes(kMonitor, ALL_MODES).empty());
  ComPtr<IDisplayCustomTiming> none;
  EXPECT_EQ(modes_->GetCustomTiming(kMonitor, tv_modes[0].Get(), none.Put()), E_FAIL);
  EXPECT_EQ(none.Get(), nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_INVALID_INPUT_PARAMETER});
  // The list asked for is the display's own, and no timing is asked for.
  EXPECT_EQ(
      Last<CustomModeListRecord>(kCustomModeListOperation, kit::CallKind::kRead)->display_id.Get(),
      kMonitor);
  // The refusal is decided from the custom mode list alone, before any timing would be read.
  EXPECT_EQ(CallsOf(kCustomTimingOperation, kit::CallKind::kRead), 0);

  ComPtr<IDisplayCustomTiming> read;
  // The same mode object works for the display it belongs to, so the object was not the cause of
  // the refusal.
  ASSERT_EQ(modes_->GetCustomTiming(kTv, tv_modes[0].Get(), read.Put()), S_OK);
  EXPECT_EQ(Error(), 0u);
}

// Stores one mode of each kind on the monitor, so BASIC_MODE and ADVANCE_MODE list one each and
// ALL_MODES lists two. Both also join the supported modes at three depths: (9 + 2) times 3 is 33.
// The removals then go from refused input to a complete removal.
TEST_F(DisplayModeListTest, CustomModesAreListedByKindAndRemoved) {
  ASSERT_EQ(
      modes_->AddCustomMode(
          kMonitor, CustomMode({2048, 1152, 60}, OVRA_TIMING_STANDARD_CVT_RB).Get(), VARIANT_FALSE),
      S_OK);
  ASSERT_EQ(modes_->AddCustomTiming(kMonitor, Timing(59).Get(), VARIANT_FALSE), S_OK);
  ASSERT_EQ(Error(), 0u);
  EXPECT_EQ(CustomModes(kMonitor, BASIC_MODE).size(), 1u);
  EXPECT_EQ(CustomModes(kMonitor, ADVANCE_MODE).size(), 1u);
  auto all = CustomModes(kMonitor, ALL_MODES);
  ASSERT_EQ(all.size(), 2u);
  // The basic mode comes first in the full list; the mixed removal below uses this entry as its
  // valid half.
  EXPECT_EQ(SpecOf(all[0].Get()).width, 2048u);
  // A custom mode is offered like any other.
  EXPECT_EQ(ModesFor(kMonitor).size(), (9u + 2) * 3);

  // More than the record holds: refused, nothing sent.
  OwnedSafeArray many(SafeArrayCreateVector(VT_DISPATCH, 0, 1001));
  const int removals = CallsOf(kRemoveCustomModesOperation, kit::CallKind::kWrite);
  ASSERT_EQ(modes_->RemoveCustomModes(kMonitor, many.get()), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL});
  // An array whose elements are not objects is refused before the driver, with the same error as
  // one that is too long.
  OwnedSafeArray numbers(SafeArrayCreateVector(VT_I4, 0, 1));
  ASSERT_EQ(modes_->RemoveCustomModes(kMonitor, numbers.get()), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL});
  EXPECT_EQ(CallsOf(kRemoveCustomModesOperation, kit::CallKind::kWrite), removals);
  // A null array counts as nothing to remove and succeeds, which also clears the error left by the
  // refusals above.
  ASSERT_EQ(modes_->RemoveCustomModes(kMonitor, nullptr), S_OK);
  EXPECT_EQ(Error(), 0u);

  // A mode that is not a custom one: the driver refuses the whole removal.
  OwnedSafeArray unknown(
      DispatchArray(std::vector<ComPtr<IDisplayBasicModeDetails>>{all[0], Mode({640, 480, 60})}));
  ASSERT_EQ(modes_->RemoveCustomModes(kMonitor, unknown.get()), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL});
  // all[0] was a valid custom mode, yet it is still there: one unknown mode in the array keeps the
  // others from being removed.
  EXPECT_EQ(CustomModes(kMonitor, ALL_MODES).size(), 2u);

  OwnedSafeArray both(DispatchArray(all));
  ASSERT_EQ(modes_->RemoveCustomModes(kMonitor, both.get()), S_OK);
  EXPECT_EQ(Error(), 0u);
  EXPECT_TRUE(CustomModes(kMonitor, ALL_MODES).empty());

  // A single failing read, so the fault tells a failed list apart from the empty one just seen:
  // the pointer is null in this case and the error is set.
  driver_->faults().Add({.operation = kCustomModeListOperation, .times = 1u});
  SAFEARRAY* raw = reinterpret_cast<SAFEARRAY*>(1);
  ASSERT_EQ(modes_->GetCustomModes(kMonitor, ALL_MODES, &raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_MODELIST_GET_FAILED});
}

TEST_F(DisplayModeListTest, CustomModesSurviveADriverRestart) {
  // The process ID in the name keeps test processes running at the same time from sharing one
  // state file.
  const std::filesystem::path state = std::filesystem::path(::testing::TempDir()) /
                                      ("modes_state_" + std::to_string(::getpid()) + ".json");
  // The driver must start without saved modes; a file left at this path would bring its own.
  std::filesystem::remove(state);
  StartDriver(sim::DefaultMachineProfile(), state);
  // Forced: 1080p60 is also one of the TV's own modes.
  ASSERT_EQ(modes_->AddCustomTiming(kTv, Timing(60).Get(), VARIANT_TRUE), S_OK);
  ASSERT_EQ(Error(), 0u);
  // Starts a second driver on the same profile and state file. The profile holds no custom modes,
  // so whatever is listed next came from the file.
  StartDriver(sim::DefaultMachineProfile(), state);
  // A new list object, so nothing kept in the old one can stand in for the saved state.
  modes_ = Create<IDisplayModeList>(ClassIdOf("DisplayModeList"));
  const auto kept = CustomModes(kTv, ADVANCE_MODE);
  ASSERT_EQ(kept.size(), 1u);
  ComPtr<IDisplayCustomTiming> read;
  ASSERT_EQ(modes_->GetCustomTiming(kTv, kept[0].Get(), read.Put()), S_OK);
  float pixel_clock = 0;
  read->get_PixelClock(&pixel_clock);
  // The pixel clock depends on the totals and the rate together, so 148.5 shows that the timing
  // was restored and not just the mode's size.
  EXPECT_FLOAT_EQ(pixel_clock, 148.5f);
  std::filesystem::remove(state);
}

}  // namespace
}  // namespace ovra::testing
