// The desktop configuration objects on the simulated machine: the builder's
// table of counts, sources and collage matrices, Get of every configuration
// type, the collage geometry, the supported list and the saved desktop.
#include "display/display_configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "com/recordinfo.h"
#include "com/status_log.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/mode_records.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

constexpr ULONG kPanel = sim::kDefaultPanelId;
constexpr ULONG kTv = sim::kDefaultTvId;
constexpr ULONG kMonitor = sim::kDefaultMonitorId;

// The defaults let a row name just an ID and a source. A width of 0 makes Details() leave the mode
// out entirely, which is not the same as a mode with zeros.
struct EntryRow {
  ULONG display_id;
  ULONG source;
  ULONG width = 0, height = 0, refresh = 0;  // 0: no mode
  LONG x = 0, y = 0;
};

class DisplayConfigurationTest : public SimulatedMachineFixture {
 protected:
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    configuration_ = Create<IDisplayConfiguration>(ClassIdOf("DisplayConfiguration"));
  }

  // Goes through the public interfaces, as a client would, so the objects hold nothing but what is
  // put here.
  ComPtr<IDisplayConfigDetails> Details(const EntryRow& entry) {
    auto details = Create<IDisplayConfigDetails>(ClassIdOf("DisplayConfigDetails"));
    details->put_DisplayID(entry.display_id);
    details->put_SourceID(entry.source);
    details->put_PositionX(entry.x);
    details->put_PositionY(entry.y);
    if (entry.width != 0) {
      auto mode = Create<IDisplayBasicModeDetails>(ClassIdOf("DisplayBasicModeDetails"));
      mode->put_ResolutionSourceX(entry.width);
      mode->put_ResolutionSourceY(entry.height);
      mode->put_RefreshRate(entry.refresh);
      details->put_Mode(mode.Get());
    }
    return details;
  }
  void PutDisplays(const std::vector<EntryRow>& rows) {
    std::vector<ComPtr<IDisplayConfigDetails>> details;
    for (const auto& entry : rows) details.push_back(Details(entry));
    // The array is released when this helper returns, before the test calls Set.
    OwnedSafeArray array(DispatchArray(details));
    ASSERT_EQ(configuration_->put_Displays(array.get()), S_OK);
  }
  // A collage matrix of `rows` x `columns` bezel objects, element k naming
  // display index k in reading order.
  void PutMatrix(ULONG rows, ULONG columns, std::vector<std::array<ULONG, 3>> bezels = {}) {
    // get_Collage hands out the configuration's own collage object, so a matrix put into it is
    // what the next Set uses.
    ComPtr<ICollageDetails> collage;
    ASSERT_EQ(configuration_->get_Collage(collage.Put()), S_OK);
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
    OwnedSafeArray matrix(SafeArrayCreate(VT_DISPATCH, 2, bounds));
    for (ULONG r = 0; r < rows; ++r)
      for (ULONG c = 0; c < columns; ++c) {
        auto bezel = Create<ICollageBezelDetails>(ClassIdOf("CollageBezelDetails"));
        // Reading order: in a 2x2 matrix, row 1 and column 0 give index 2.
        const ULONG k = r * columns + c;
        bezel->put_IndexInDisplaysArray(k);
        // Each triple is {correction, max X, max Y}. The one correction goes to the right and the
        // bottom edge alike, so the same call serves horizontal and vertical collages. Elements
        // without a triple keep their initial values.
        if (k < bezels.size()) {
          bezel->put_RightBezelCorrectionValue(bezels[k][0]);
          bezel->put_BottomBezelCorrectionValue(bezels[k][0]);
          bezel->put_MaxBezelX(bezels[k][1]);
          bezel->put_MaxBezelY(bezels[k][2]);
        }
        const LONG index[2] = {static_cast<LONG>(r), static_cast<LONG>(c)};
        // The array takes its own reference to the element, so the bezel may be released at the
        // end of the pass.
        SafeArrayPutElement(matrix.get(), index, static_cast<IDispatch*>(bezel.Get()));
      }
    ASSERT_EQ(collage->put_ArrangeDisplaysInCollageMatrix(matrix.get()), S_OK);
  }
  ULONG Error() {
    // A value no test expects, so a getter that writes nothing is noticed.
    ULONG error = 0xDEAD;
    configuration_->get_Error(&error);
    return error;
  }
  // The record that the latest Set handed to the driver. It is empty if nothing was written, so
  // check for a write before using it.
  std::optional<DriverConfigurationRecord> LastWrite() {
    return Last<DriverConfigurationRecord>(kDisplayConfigOperation, kit::CallKind::kWrite);
  }
  // Changes the machine directly, without Set, so Get can be tested on layouts that Set would not
  // produce. The displays stand side by side, 1920 wide: the second spans 1920 to 3840, the third
  // 3840 to 5760.
  void SetDesktop(ULONG type, std::vector<ULONG> ids) {
    ChangeMachine([&](sim::Machine& m) {
      m.desktop.type = type;
      m.desktop.entries.clear();
      LONG left = 0;
      for (ULONG id : ids) {
        sim::DesktopEntry e;
        e.display_id = id;
        e.width = 1920;
        e.height = 1080;
        e.refresh_rate = 60;
        e.left = left;
        e.right = left + 1920;
        e.bottom = 1080;
        left += 1920;
        m.desktop.entries.push_back(e);
      }
    });
  }

  ComPtr<IDisplayConfiguration> configuration_;
};

TEST_F(DisplayConfigurationTest, BuilderClassifiesCountsSourcesAndCollageMatrices) {
  // `sent` separates the two kinds of failure. If it is false, the builder stopped before the
  // driver. If it is true and the error holds DISPLAY_CONFIG_SET_FAILED, the record went out and
  // the driver refused it.
  struct Row {
    const char* name;
    std::vector<EntryRow> displays;
    bool collage;
    ULONG matrix_rows, matrix_columns;  // 0: no matrix
    bool sent;
    ULONG type;   // sent configuration type
    ULONG count;  // sent entries
    ULONG error;  // the Error mask afterwards
  };
  // Type 0 marks a layout the builder cannot name: a 2x2 matrix, a collage without a matrix, or
  // three displays of which two share a source. It is still sent, and the driver turns it down.
  // Only the two collage cases add DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT. The three-display
  // collages do get their type but are refused by the driver as well.
  const Row rows[] = {
      {"no elements", {}, false, 0, 0, false, 0, 0, DISPLAY_CONFIG_DISPLAYS_EMPTY},
      {"only zero IDs",
       {{0, 0}, {0, 1}},
       false,
       0,
       0,
       false,
       0,
       0,
       DISPLAY_CONFIG_NO_ACTIVE_DISPLAY},
      {"one display", {{kPanel, 0}}, false, 0, 0, true, kConfigSingle, 1, 0},
      {"zero IDs are skipped", {{0, 5}, {kMonitor, 0}}, false, 0, 0, true, kConfigSingle, 1, 0},
      {"two sources", {{kPanel, 0}, {kMonitor, 1}}, false, 0, 0, true, kConfigExtended, 2, 0},
      {"one source", {{kPanel, 0}, {kMonitor, 0}}, false, 0, 0, true, kConfigClone, 2, 0},
      {"collage 1x2", {{kTv, 0}, {kMonitor, 0}}, true, 1, 2, true, kConfigCollageHorizontal, 2, 0},
      {"collage 2x1", {{kTv, 0}, {kMonitor, 0}}, true, 2, 1, true, kConfigCollageVertical, 2, 0},
      {"collage 2x2",
       {{kTv, 0}, {kMonitor, 0}},
       true,
       2,
       2,
       true,
       0,
       2,
       DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT | DISPLAY_CONFIG_SET_FAILED},
      {"collage without a matrix",
       {{kTv, 0}, {kMonitor, 0}},
       true,
       0,
       0,
       true,
       0,
       2,
       DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT | DISPLAY_CONFIG_SET_FAILED},
      {"three sources",
       {{kPanel, 0}, {kTv, 1}, {kMonitor, 2}},
       false,
       0,
       0,
       true,
       kConfigExtendedTriple,
       3,
       0},
      {"three on one source",
       {{kPanel, 0}, {kTv, 0}, {kMonitor, 0}},
       false,
       0,
       0,
       true,
       kConfigCloneTriple,
       3,
       0},
      {"three, two sharing",
       {{kPanel, 0}, {kTv, 0}, {kMonitor, 1}},
       false,
       0,
       0,
       true,
       0,
       3,
       DISPLAY_CONFIG_SET_FAILED},
      {"collage 1x3",
       {{kPanel, 0}, {kTv, 0}, {kMonitor, 0}},
       true,
       1,
       3,
       true,
       kConfigCollageHorizontalTriple,
       3,
       DISPLAY_CONFIG_SET_FAILED},
      {"collage 3x1",
       {{kPanel, 0}, {kTv, 0}, {kMonitor, 0}},
       true,
       3,
       1,
       true,
       kConfigCollageVerticalTriple,
       3,
       DISPLAY_CONFIG_SET_FAILED},
      {"four displays",
       {{kPanel, 0}, {kTv, 1}, {kMonitor, 2}, {0x00030400, 3}},
       false,
       0,
       0,
       false,
       0,
       0,
       DISPLAY_CONFIG_TOO_MANY_DISPLAYS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Needed for the collage rows: the driver refuses a collage while the switch is off.
    ChangeMachine([](sim::Machine& m) { m.collage_enabled = true; });
    // A new object, so that no matrix, collage flag or display list of the previous row is left.
    configuration_ = Create<IDisplayConfiguration>(ClassIdOf("DisplayConfiguration"));
    // One mode every display has, so displays sharing a source agree on its size.
    std::vector<EntryRow> displays = row.displays;
    for (EntryRow& entry : displays) {
      entry.width = 1920;
      entry.height = 1080;
      entry.refresh = 60;
    }
    PutDisplays(displays);
    configuration_->put_IsCollage(row.collage ? VARIANT_TRUE : VARIANT_FALSE);
    if (row.matrix_rows) PutMatrix(row.matrix_rows, row.matrix_columns);
    // Counted before Set, because the driver is shared by all rows and its total keeps growing.
    const int writes = CallsOf(kDisplayConfigOperation, kit::CallKind::kWrite);
    // Set returns S_OK for each row, including the refused ones; the outcome is in the Error mask.
    ASSERT_EQ(configuration_->Set(), S_OK);
    EXPECT_EQ(Error(), row.error);
    ASSERT_EQ(CallsOf(kDisplayConfigOperation, kit::CallKind::kWrite), writes + (row.sent ? 1 : 0));
    // Without a new write, LastWrite() would give the record of an earlier row.
    if (!row.sent) continue;
    const auto sent = LastWrite();
    EXPECT_EQ(sent->configuration_type, row.type);
    for (ULONG i = 0; i < kMaxConfigDisplays; ++i) {
      // The used entries must be packed from the front. In the row with a skipped zero ID the
      // monitor comes second in the list but has to land in entry 0.
      EXPECT_EQ(sent->entries[i].display_id != 0, i < row.count) << "entry " << i;
    }
  }
}

TEST_F(DisplayConfigurationTest, SetSendsModesPositionsScalingAndDisplayNumbers) {
  PutDisplays({{kMonitor, 0, 2560, 1440, 60, 0, 0}, {kPanel, 1, 1920, 1080, 60, 2560, 0}});
  configuration_->put_PrimaryDisplayID(kPanel);
  SAFEARRAY* raw = nullptr;
  ASSERT_EQ(configuration_->get_Displays(&raw), S_OK);
  OwnedSafeArray displays(raw);
  // These are the configuration's own detail objects, not copies: what is put into them here shows
  // up in the record sent by Set.
  auto details = ObjectsOf<IDisplayConfigDetails>(displays.get());
  details[0]->put_Scaling(Custom_Scaling);
  details[0]->put_CustomScalingX(90);
  details[0]->put_CustomScalingY(95);
  details[1]->put_Rotation(Portrait);
  details[1]->put_CustomScalingX(50);  // ignored without custom scaling
  ASSERT_EQ(configuration_->Set(), S_OK);
  EXPECT_EQ(Error(), 0u);
  const auto sent = LastWrite();
  EXPECT_EQ(sent->configuration_type, kConfigExtended);
  EXPECT_EQ(sent->entries[0].width, 2560);
  EXPECT_EQ(sent->entries[0].right, 2560);
  EXPECT_EQ(sent->entries[1].left, 2560);
  // The right edge is the position plus the width: 2560 + 1920 = 4480.
  EXPECT_EQ(sent->entries[1].right, 2560 + 1920);
  EXPECT_EQ(sent->scaling[0], ULONG{kRecordScalingCustom});
  EXPECT_EQ(sent->custom_scaling_x[0], 90u);
  EXPECT_EQ(sent->custom_scaling_y[0], 95u);
  // Maintaining the display's scaling is what a detail sends when no scaling was put.
  EXPECT_EQ(sent->scaling[1], ULONG{kRecordScalingMaintainDisplay});
  EXPECT_EQ(sent->custom_scaling_x[1], 0u);
  EXPECT_EQ(sent->rotation[1], ULONG{kRecordRotationPortrait});

  // Read back: the panel is primary and keeps its rotation.
  ASSERT_EQ(configuration_->Get(), S_OK);
  ULONG primary = 0;
  configuration_->get_PrimaryDisplayID(&primary);
  // The panel was put as primary before Set, but Get takes the first entry, and that is the
  // monitor.
  EXPECT_EQ(primary, kMonitor) << "the driver's first entry is its primary display";
}

// A detail without a Mode leaves its entry's mode fields zero (the driver then
// picks the display's preferred mode), and building the record puts no Mode
// into the client's object.
TEST_F(DisplayConfigurationTest, ADetailWithoutAModeSendsZerosAndGetsNoMode) {
  // Created as the class and not through the interface, because ExistingMode() is needed later.
  // Asking with get_Mode would create the very mode whose absence is being tested.
  auto bare = MakeComObject<CDisplayConfigDetails>();
  bare->put_DisplayID(kMonitor);
  bare->put_SourceID(1);
  const std::vector<ComPtr<IDisplayConfigDetails>> details = {
      Details({kPanel, 0, 1920, 1080, 60}), ComPtr<IDisplayConfigDetails>(bare.Get())};
  OwnedSafeArray array(DispatchArray(details));
  ASSERT_EQ(configuration_->put_Displays(array.get()), S_OK);
  configuration_->put_PrimaryDisplayID(kPanel);
  ASSERT_EQ(configuration_->Set(), S_OK);
  EXPECT_EQ(Error(), 0u);
  const auto sent = LastWrite();
  // Details() puts no colour depth, so 32 comes from the mode's initial value or the builder. The
  // entry without a mode must not get it.
  EXPECT_EQ(sent->entries[0].color_depth, 32u);
  EXPECT_EQ(sent->entries[1].width, 0u);
  EXPECT_EQ(sent->entries[1].refresh_rate, 0u);
  EXPECT_EQ(sent->entries[1].color_depth, 0u);
  EXPECT_EQ(bare->ExistingMode(), nullptr);

  // The mode list builds the same record: scan type and depth stay zero too.
  auto modes = Create<IDisplayModeList>(ClassIdOf("DisplayModeList"));
  SAFEARRAY* raw = nullptr;
  // The proposal travels inside the mode table request, so the record can be inspected there
  // without a Set.
  ASSERT_EQ(modes->GetSupportedModesInConfigFor(kPanel, configuration_.Get(), &raw), S_OK);
  OwnedSafeArray listed(raw);
  const auto table = Last<ModeTableRecord>(kModeTableOperation, kit::CallKind::kRead);
  ASSERT_TRUE(table);
  const ConfigurationEntry& entry = table->configuration.entries[1];
  EXPECT_EQ(entry.display_id.Get(), kMonitor);
  EXPECT_EQ(entry.scan_type.Get(), 0u);
  EXPECT_EQ(entry.color_depth.Get(), 0u);
  EXPECT_EQ(entry.mode_request.Get(), 0u) << "an entry without a width names no mode";
  // Checked again, since the mode list walks the same client objects a second time.
  EXPECT_EQ(bare->ExistingMode(), nullptr);
}

// Both displays are left at position 0, 0. The primary keeps the edges that follow from its size,
// 1920 and 1080, while the other entry is sent with 0 and 0 despite its 2560x1440 mode. Once
// positions are given, the edges are sent for both entries.
TEST_F(DisplayConfigurationTest, WithoutPositionsTheSecondariesLoseTheirRightAndBottom) {
  PutDisplays({{kPanel, 0, 1920, 1080, 60}, {kMonitor, 1, 2560, 1440, 60}});
  configuration_->put_PrimaryDisplayID(kPanel);
  ASSERT_EQ(configuration_->Set(), S_OK);
  const auto sent = LastWrite();
  EXPECT_EQ(sent->entries[0].right, 1920);
  EXPECT_EQ(sent->entries[0].bottom, 1080);
  EXPECT_EQ(sent->entries[1].right, 0);
  EXPECT_EQ(sent->entries[1].bottom, 0);
}

TEST_F(DisplayConfigurationTest, NullElementsNeverStoredArraysAndLaterSuccess) {
  // Never stored: an empty proposal, no driver call.
  ASSERT_EQ(configuration_->Set(), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_CONFIG_DISPLAYS_EMPTY});
  EXPECT_EQ(CallsOf(kDisplayConfigOperation, kit::CallKind::kWrite), 0);

  OwnedSafeArray holes(SafeArrayCreateVector(VT_DISPATCH, 0, 2));
  const LONG first = 0;
  // The detail is a temporary that ends with this statement, so the array must hold its own
  // reference. Element 1 stays null on purpose.
  SafeArrayPutElement(holes.get(), &first, static_cast<IDispatch*>(Details({kPanel, 0}).Get()));
  ASSERT_EQ(configuration_->put_Displays(holes.get()), S_OK);
  // A null element is a caller's mistake and shows in the HRESULT, unlike an empty or overlong
  // list, which gives S_OK and an Error bit.
  EXPECT_EQ(configuration_->Set(), E_POINTER);
  EXPECT_EQ(CallsOf(kDisplayConfigOperation, kit::CallKind::kWrite), 0);

  // Four displays, one more than the builder accepts. The failure leaves its bit behind, so that
  // the next Set has something to clear.
  PutDisplays({{kPanel, 0}, {kTv, 1}, {kMonitor, 2}, {0x00040200, 3}});
  ASSERT_EQ(configuration_->Set(), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_CONFIG_TOO_MANY_DISPLAYS});
  PutDisplays({{kPanel, 0}});
  ASSERT_EQ(configuration_->Set(), S_OK);
  EXPECT_EQ(Error(), 0u) << "a successful Set clears what an earlier one set";
  EXPECT_EQ(driver_->Snapshot().desktop.type, ULONG{kConfigSingle});
}

TEST_F(DisplayConfigurationTest, GetShowsEveryConfigurationType) {
  struct Row {
    ULONG type;
    std::vector<ULONG> ids;
    // Its length is the number of entries Get must show, which may be smaller than `ids`: for
    // kConfigDualAsSingle the driver holds two displays and one is shown.
    std::vector<ULONG> sources;  // of the entries shown
    bool collage;
    ULONG error;
  };
  const Row rows[] = {
      {kConfigSingle, {kPanel}, {0}, false, 0},
      {kConfigDualAsSingle, {kPanel, kMonitor}, {0}, false, 0},
      {kConfigClone, {kPanel, kMonitor}, {0, 0}, false, 0},
      {kConfigExtended, {kPanel, kMonitor}, {0, 1}, false, 0},
      {kConfigExtendedTriple, {kPanel, kTv, kMonitor}, {0, 1, 2}, false, 0},
      {kConfigCloneTriple, {kPanel, kTv, kMonitor}, {0, 0, 0}, false, 0},
      {kConfigCollageHorizontal, {kTv, kMonitor}, {0, 0}, true, 0},
      {kConfigCollageVertical, {kTv, kMonitor}, {0, 0}, true, 0},
      {kConfigCollageHorizontalTriple, {kPanel, kTv, kMonitor}, {0, 0, 0}, true, 0},
      {kConfigCollageVerticalTriple, {kPanel, kTv, kMonitor}, {0, 0, 0}, true, 0},
      {kConfigQuadA, {kPanel, kTv, kMonitor}, {}, false, DISPLAY_CONFIG_UNKNOWN_TYPE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    SetDesktop(row.type, row.ids);
    ASSERT_EQ(configuration_->Get(), S_OK);
    EXPECT_EQ(Error(), row.error);
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(configuration_->get_Displays(&raw), S_OK);
    OwnedSafeArray displays(raw);
    // An unknown type gives an array without elements. Null would mean that no array was ever
    // stored.
    ASSERT_NE(raw, nullptr) << "an empty array for an unknown type";
    auto details = ObjectsOf<IDisplayConfigDetails>(raw);
    ASSERT_EQ(details.size(), row.sources.size());
    for (std::size_t i = 0; i < details.size(); ++i) {
      // Values that no row uses, so an untouched output cannot match.
      ULONG source = 99, id = 0;
      details[i]->get_SourceID(&source);
      details[i]->get_DisplayID(&id);
      EXPECT_EQ(source, row.sources[i]) << i;
      EXPECT_EQ(id, row.ids[i]) << i;
      ComPtr<IDisplayBasicModeDetails> mode;
      details[i]->get_Mode(mode.Put());
      ULONG width = 0;
      mode->get_ResolutionSourceX(&width);
      EXPECT_EQ(width, 1920u);
    }
    ULONG primary = 0;
    configuration_->get_PrimaryDisplayID(&primary);
    // With an unknown type there is no first entry to compare with.
    if (!row.sources.empty()) {
      EXPECT_EQ(primary, row.ids[0]);
    }
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the getter has to write the flag.
    VARIANT_BOOL collage = 1;
    configuration_->get_IsCollage(&collage);
    EXPECT_EQ(collage, row.collage ? VARIANT_TRUE : VARIANT_FALSE);
  }

  // Fails the next display configuration call once. Get still returns S_OK and reports the failure
  // in the mask.
  driver_->faults().Add({.operation = kDisplayConfigOperation, .times = 1u});
  ASSERT_EQ(configuration_->Get(), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_CONFIG_GET_FAILED});
}

TEST_F(DisplayConfigurationTest, DisplaysStartEmptyAndModePutsCheckTheFlag) {
  // A non-null start value proves that the getter itself writes the null.
  SAFEARRAY* raw = reinterpret_cast<SAFEARRAY*>(1);
  ASSERT_EQ(configuration_->get_Displays(&raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  auto mode = Create<IDisplayBasicModeDetails>(ClassIdOf("DisplayBasicModeDetails"));
  // VARIANT_TRUE is -1. A plain 1 is refused and not taken as true.
  EXPECT_EQ(mode->put_IsInterlaced(1), E_FAIL);
  EXPECT_EQ(mode->put_IsInterlaced(VARIANT_TRUE), S_OK);
  VARIANT_BOOL interlaced = 0;
  mode->get_IsInterlaced(&interlaced);
  EXPECT_EQ(interlaced, VARIANT_TRUE);
  auto details = Create<IDisplayConfigDetails>(ClassIdOf("DisplayConfigDetails"));
  ComPtr<IDisplayBasicModeDetails> created, again;
  ASSERT_EQ(details->get_Mode(created.Put()), S_OK);
  ASSERT_EQ(details->get_Mode(again.Put()), S_OK);
  // Because the object is kept, a client can change the mode it was given and have the change
  // count.
  EXPECT_EQ(created.Get(), again.Get()) << "an empty Mode is filled once and kept";
}

TEST_F(DisplayConfigurationTest, CollageBezelsAreClampedAndWidenTheDesktop) {
  ChangeMachine([](sim::Machine& m) { m.collage_enabled = true; });
  PutDisplays({{kTv, 0, 3840, 2160, 60}, {kMonitor, 0, 3840, 2160, 60}});
  configuration_->put_IsCollage(VARIANT_TRUE);
  // Correction 80, max X 60, max Y 10. A horizontal collage uses the X limit, so min(80, 60) = 60
  // is sent; the Y limit of 10 plays no part.
  PutMatrix(1, 2, {{80, 60, 10}});
  ComPtr<ICollageDetails> collage;
  configuration_->get_Collage(collage.Put());
  collage->put_BezelCorrectionEnable(VARIANT_TRUE);
  // Set has to read the driver's current bezels before it can work out the widths. Two displays
  // have one gap, hence one more read than before.
  const int reads = CallsOf(kDisplayConfigOperation, kit::CallKind::kRead);
  ASSERT_EQ(configuration_->Set(), S_OK);
  EXPECT_EQ(CallsOf(kDisplayConfigOperation, kit::CallKind::kRead), reads + 1)
      << "one read per gap";
  auto sent = LastWrite();
  EXPECT_EQ(sent->configuration_type, ULONG{kConfigCollageHorizontal});
  EXPECT_EQ(sent->collage.enabled, 1u);
  EXPECT_EQ(sent->collage.orientation, ULONG{kCollageOrientationHorizontal});
  EXPECT_EQ(sent->collage.bezel_correction, 1u);
  EXPECT_EQ(sent->collage.bezels[0].right_correction, 60u) << "80 clamped to the maximum";
  // The correction of the gap is added to both displays, not just to the one on its left.
  EXPECT_EQ(sent->entries[0].width, 3840 + 60);
  EXPECT_EQ(sent->entries[1].width, 3840 + 60);
  EXPECT_EQ(Error(), 0u);

  // The driver's current bezel comes off before the new one goes on.
  PutMatrix(1, 2, {{50, 60, 10}});
  ASSERT_EQ(configuration_->Set(), S_OK);
  // The first Set left 60 in the driver, so the width is 3840 - 60 + 50 = 3830.
  EXPECT_EQ(LastWrite()->entries[0].width, 3840 - 60 + 50);
  ChangeMachine([](sim::Machine& m) { m.desktop.collage.bezels[0].right_correction = 0; });
  ASSERT_EQ(configuration_->Set(), S_OK);
  // The same proposal as before, but the driver's bezel was set to 0, so nothing comes off: 3890.
  // The width depends on the driver's state at the time of Set.
  EXPECT_EQ(LastWrite()->entries[0].width, 3840 + 50);

  // Without correction the width only loses the current bezels.
  collage->put_BezelCorrectionEnable(VARIANT_FALSE);
  ChangeMachine([](sim::Machine& m) { m.desktop.collage.bezels[0].right_correction = 20; });
  ASSERT_EQ(configuration_->Set(), S_OK);
  sent = LastWrite();
  EXPECT_EQ(sent->collage.bezel_correction, 0u);
  // The matrix still asks for 50, but with the correction off nothing of it is sent.
  EXPECT_EQ(sent->collage.bezels[0].right_correction, 0u);
  // The driver's 20 come off and nothing is added: 3820.
  EXPECT_EQ(sent->entries[0].width, 3840 - 20);
}

// The collage switch is left off in the machine. The matrix still determines the type, but the
// collage block goes out with enabled at 0, so the refusal comes from the driver and not from an
// unknown layout.
TEST_F(DisplayConfigurationTest, ACollageDisabledInTheDriverSendsNoBlock) {
  PutDisplays({{kTv, 0, 3840, 2160, 60}, {kMonitor, 0, 3840, 2160, 60}});
  configuration_->put_IsCollage(VARIANT_TRUE);
  PutMatrix(2, 1, {{40, 60, 60}});
  ASSERT_EQ(configuration_->Set(), S_OK);
  const auto sent = LastWrite();
  EXPECT_EQ(sent->configuration_type, ULONG{kConfigCollageVertical});
  EXPECT_EQ(sent->collage.enabled, 0u);
  EXPECT_EQ(Error(), ULONG{DISPLAY_CONFIG_SET_FAILED})
      << "the driver refuses a collage while it is off";
}

TEST_F(DisplayConfigurationTest, AMatrixOfNumbersIsRefused) {
  PutDisplays({{kTv, 0}, {kMonitor, 0}});
  configuration_->put_IsCollage(VARIANT_TRUE);
  ComPtr<ICollageDetails> collage;
  configuration_->get_Collage(collage.Put());
  // Switched on so that a disabled collage cannot be the reason for the refusal.
  collage->ENABLE();
  // The shape 1x2 fits the two displays, which leaves the element type as the only thing wrong.
  SAFEARRAYBOUND bounds[2] = {{1, 0}, {2, 0}};
  OwnedSafeArray numbers(SafeArrayCreate(VT_I4, 2, bounds));
  collage->put_ArrangeDisplaysInCollageMatrix(numbers.get());
  // The matrix is judged at Set, and nothing is sent to the driver.
  EXPECT_EQ(configuration_->Set(), E_INVALIDARG);
  EXPECT_EQ(CallsOf(kDisplayConfigOperation, kit::CallKind::kWrite), 0);
}

TEST_F(DisplayConfigurationTest, GetOfACollageFillsTheMatrix) {
  struct Row {
    ULONG type;
    ULONG rows, columns;
  };
  for (const Row& row :
       {Row{kConfigCollageHorizontal, 1, 2}, Row{kConfigCollageHorizontalTriple, 1, 3},
        Row{kConfigCollageVertical, 2, 1}, Row{kConfigCollageVerticalTriple, 3, 1}}) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    SetDesktop(row.type, row.rows * row.columns == 2 ? std::vector<ULONG>{kTv, kMonitor}
                                                     : std::vector<ULONG>{kPanel, kTv, kMonitor});
    ChangeMachine([](sim::Machine& m) {
      // Clears what the previous row left before the two bezels are set.
      m.desktop.collage = {};
      m.desktop.collage.bezel_correction = 1;
      // The first pair are the right and bottom corrections, the second pair the X and Y limits.
      // All values differ, so a mix-up of edge, limit or index shows in the checks below.
      m.desktop.collage.bezels[0] = {30, 31, 40, 41};
      m.desktop.collage.bezels[1] = {32, 33, 42, 43};
    });
    ASSERT_EQ(configuration_->Get(), S_OK);
    ComPtr<ICollageDetails> collage;
    ASSERT_EQ(configuration_->get_Collage(collage.Put()), S_OK);
    VARIANT_BOOL correction = 0;
    collage->get_BezelCorrectionEnable(&correction);
    EXPECT_EQ(correction, VARIANT_TRUE);
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(collage->get_ArrangeDisplaysInCollageMatrix(&raw), S_OK);
    OwnedSafeArray matrix(raw);
    ASSERT_EQ(SafeArrayGetDim(raw), 2u);
    LONG upper = 0;
    SafeArrayGetUBound(raw, 1, &upper);
    // Dimension 1 counts the rows and dimension 2 the columns. The lower bounds are 0, so the
    // upper bound plus 1 is the count.
    EXPECT_EQ(upper + 1, static_cast<LONG>(row.rows));
    SafeArrayGetUBound(raw, 2, &upper);
    EXPECT_EQ(upper + 1, static_cast<LONG>(row.columns));
    const bool horizontal = row.rows == 1;
    for (LONG k = 0; k < static_cast<LONG>(row.rows * row.columns); ++k) {
      // k runs along the columns of a single row or along the rows of a single column.
      const LONG index[2] = {horizontal ? 0 : k, horizontal ? k : 0};
      IDispatch* element = nullptr;
      ASSERT_EQ(SafeArrayGetElement(raw, index, &element), S_OK);
      // SafeArrayGetElement returns a reference that belongs to the caller; Attach takes it over
      // without adding another.
      ComPtr<IDispatch> owned = ComPtr<IDispatch>::Attach(element);
      ComPtr<ICollageBezelDetails> bezel;
      ASSERT_EQ(owned->QueryInterface(ICollageBezelDetails::kIid, bezel.PutVoid()), S_OK);
      ULONG idx = 9, value = 0, max = 0;
      bezel->get_IndexInDisplaysArray(&idx);
      EXPECT_EQ(idx, static_cast<ULONG>(k));
      if (horizontal) {
        bezel->get_RightBezelCorrectionValue(&value);
        bezel->get_MaxBezelX(&max);
      } else {
        bezel->get_BottomBezelCorrectionValue(&value);
        bezel->get_MaxBezelY(&max);
      }
      // Element k holds the bezel between display k and the next. For k = 1 this gives 32 with
      // limit 42 horizontally and 33 with limit 43 vertically. The third display of a triple has
      // no neighbour after it, so its values are 0.
      const ULONG want_value = k == 2 ? 0 : (horizontal ? 30 + 2 * k : 31 + 2 * k);
      const ULONG want_max = k == 2 ? 0 : (horizontal ? 40 + 2 * k : 41 + 2 * k);
      EXPECT_EQ(value, want_value) << k;
      EXPECT_EQ(max, want_max) << k;
    }
  }
}

TEST_F(DisplayConfigurationTest, CollageSwitchAndFeatureSetting) {
  ComPtr<ICollageDetails> collage;
  ASSERT_EQ(configuration_->get_Collage(collage.Put()), S_OK);
  VARIANT_BOOL flag = 1;
  ASSERT_EQ(collage->get_IsEnabled(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // ENABLE and DISABLE act on the driver at once; no Set is needed.
  ASSERT_EQ(collage->ENABLE(), S_OK);
  EXPECT_TRUE(driver_->Snapshot().collage_enabled);
  collage->get_IsEnabled(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(collage->DISABLE(), S_OK);
  EXPECT_FALSE(driver_->Snapshot().collage_enabled);

  // Only the value 2 turns the feature off. A missing setting counts as supported, just like 1 and
  // 3.
  const std::pair<std::optional<ULONG>, VARIANT_BOOL> settings[] = {
      {1u, VARIANT_TRUE}, {2u, VARIANT_FALSE}, {3u, VARIANT_TRUE}, {std::nullopt, VARIANT_TRUE}};
  for (const auto& [value, expected] : settings) {
    ChangeMachine([&](sim::Machine& m) {
      const kit::SettingKey key{5, u"CollageModeFeature"};
      if (value)
        m.driver_settings[key] = *value;
      else
        m.driver_settings.erase(key);
    });
    // The same collage object is asked after each change, so the answer must not be kept from an
    // earlier call.
    ASSERT_EQ(collage->get_IsSupported(&flag), S_OK);
    EXPECT_EQ(flag, expected) << (value ? *value : 99);
  }
}

TEST_F(DisplayConfigurationTest, SupportedConfigListPairsSourcesWithDisplays) {
  ChangeMachine([](sim::Machine& m) {
    // The machine lists only displays. The source numbers have to be derived from the type:
    // extended counts up, while clone and collage use source 0 throughout.
    m.supported_configurations = {{kConfigExtended, {kPanel, kMonitor}},
                                  {kConfigCollageVertical, {kTv, kMonitor}},
                                  {kConfigDualAsSingle, {kPanel, kTv}},
                                  {kConfigCloneTriple, {kPanel, kTv, kMonitor}}};
  });
  SAFEARRAY* raw = nullptr;
  ASSERT_EQ(configuration_->get_SupportedConfigList(&raw), S_OK);
  ASSERT_NE(raw, nullptr);
  OwnedSafeArray list(raw);
  ComPtr<IRecordInfo> info;
  ASSERT_EQ(SafeArrayGetRecordInfo(raw, info.Put()), S_OK);
  EXPECT_EQ(info->Description()->name, "SupportedConfig_Alias");
  ASSERT_EQ(SafeArrayElementCount(raw), 4u);
  struct Expected {
    std::vector<SourceDisplayPair> pairs;
    LONG is_collage;
    LONG collage_type;
  };
  // For kConfigDualAsSingle one pair is expected although the machine names two displays, the same
  // rule that Get follows. A collage type is given only where IsCollage is 1; the clone of three
  // has 0 in both fields.
  const Expected expected[] = {
      {{{0, kPanel}, {1, kMonitor}}, 0, 0},
      {{{0, kTv}, {0, kMonitor}}, 1, VERTICAL},
      {{{0, kPanel}}, 0, 0},
      {{{0, kPanel}, {0, kTv}, {0, kMonitor}}, 0, 0},
  };
  ArrayDataAccess data(raw);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // A reference into the array's own memory. The nested sourceDisplayMap belongs to that record
    // and goes with the list, so it must not be freed here.
    const SupportedConfig& config = data.As<SupportedConfig>()[i];
    EXPECT_EQ(config.IsCollage, expected[i].is_collage) << i;
    EXPECT_EQ(static_cast<LONG>(config.collageType), expected[i].collage_type) << i;
    // Must be an ASSERT, since the loop below indexes the map up to the expected size.
    ASSERT_EQ(SafeArrayElementCount(config.sourceDisplayMap), expected[i].pairs.size()) << i;
    ArrayDataAccess pairs(config.sourceDisplayMap);
    for (std::size_t k = 0; k < expected[i].pairs.size(); ++k) {
      EXPECT_EQ(pairs.As<SourceDisplayPair>()[k].SourceID, expected[i].pairs[k].SourceID)
          << i << "/" << k;
      EXPECT_EQ(pairs.As<SourceDisplayPair>()[k].DisplayID, expected[i].pairs[k].DisplayID)
          << i << "/" << k;
    }
  }
  EXPECT_EQ(Error(), 0u);

  driver_->faults().Add({.operation = kSupportedConfigListOperation, .times = 1u});
  // `raw` still holds the first list's address, which `list` owns, so the null expected below has
  // to be written by the failing call.
  ASSERT_EQ(configuration_->get_SupportedConfigList(&raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(Error(), ULONG{DISPLAY_CONFIG_SUPPORTED_LIST_FAILED});
}

TEST_F(DisplayConfigurationTest, AnAppliedDesktopSurvivesADriverRestart) {
  // The process ID in the name keeps test processes that run at the same time from sharing a state
  // file.
  const std::filesystem::path state = std::filesystem::path(::testing::TempDir()) /
                                      ("config_state_" + std::to_string(::getpid()) + ".json");
  // A failed ASSERT leaves the test before the removal at its end, so a leftover file is cleared
  // here too.
  std::filesystem::remove(state);
  StartDriver(sim::DefaultMachineProfile(), state);
  PutDisplays({{kPanel, 0, 1920, 1080, 60}, {kMonitor, 0, 1920, 1080, 60}});
  configuration_->put_PrimaryDisplayID(kPanel);
  ASSERT_EQ(configuration_->Set(), S_OK);
  ASSERT_EQ(Error(), 0u);

  // The second driver gets the default profile and the same file, so a clone can only come from
  // the saved state.
  StartDriver(sim::DefaultMachineProfile(), state);
  // A new object holds nothing of the earlier proposal, so what Get shows is the restarted
  // driver's desktop.
  configuration_ = Create<IDisplayConfiguration>(ClassIdOf("DisplayConfiguration"));
  ASSERT_EQ(configuration_->Get(), S_OK);
  SAFEARRAY* raw = nullptr;
  configuration_->get_Displays(&raw);
  OwnedSafeArray displays(raw);
  auto details = ObjectsOf<IDisplayConfigDetails>(raw);
  ASSERT_EQ(details.size(), 2u);
  ULONG source = 9;
  details[1]->get_SourceID(&source);
  EXPECT_EQ(source, 0u) << "still the clone";
  EXPECT_EQ(driver_->Snapshot().desktop.type, ULONG{kConfigClone});
  std::filesystem::remove(state);
}

}  // namespace
}  // namespace ovra::testing
