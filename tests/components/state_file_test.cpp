// The simulated driver's state file: a write is acknowledged only when the file
// it leaves is one the next start reads, and nothing that was saved is lost
// without a copy (a refused file is set aside, a damaged section is copied and
// named).
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "components/driver/simulated_driver.h"
#include "components/kit/json.h"
#include "driver_abi/color_control.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/display_config_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/mode_records.h"
#include "driver_abi/operations.h"
#include "driver_abi/power_settings.h"
#include "sim_test_support.h"

namespace ovra::sim {
namespace {

using testing::ReadRecord;
using testing::WriteRecord;

DriverSettingRecord Setting(const char* name, ULONG value = 0) {
  DriverSettingRecord r{};
  r.selector = kSettingSelectorGeneral;
  EXPECT_TRUE(r.name.SetAscii(name));
  r.value = value;
  return r;
}

// The member `key` of an object, added when missing.
kit::JsonValue& Member(kit::JsonValue& object, const std::string& key) {
  for (auto& [name, value] : object.AsObject())
    if (name == key) return value;
  return object.Add(key, kit::JsonValue::Null());
}

std::vector<std::filesystem::path> DamagedCopies(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind(file.filename().string() + ".bad.", 0) == 0)
      found.push_back(entry.path());
  return found;
}

class StateFileTest : public ::testing::Test {
 protected:
  StateFileTest() { Restart(); }

  void Restart(std::string* warning = nullptr, MachineProfile profile = DefaultMachineProfile()) {
    driver_.reset();
    driver_ = std::make_unique<SimulatedDriver>(std::move(profile), file(), warning);
  }
  SimulatedDriver& driver() { return *driver_; }
  std::filesystem::path file() const { return DriverStateFile(home_.path()); }

  ULONG ReadSetting(const char* name) {
    auto back = Setting(name);
    EXPECT_EQ(ReadRecord(driver(), kDriverSettingOperation, back), S_OK);
    return back.value;
  }

  // The state file as the driver last saved it, changed by `change`.
  std::string Damaged(const std::function<void(kit::JsonValue&)>& change) {
    kit::JsonParseResult parsed = kit::ParseJson(testing::ReadFile(file()));
    EXPECT_TRUE(parsed.value) << parsed.error;
    change(*parsed.value);
    return kit::SerializeJsonPretty(*parsed.value);
  }

  testing::TempDir home_;
  std::unique_ptr<SimulatedDriver> driver_;
};

// A profile whose data settings alone make a state file larger than the
// reader takes (16 MiB): about 4,100 full records of 2,048 bytes, 4 KiB of hex each.
MachineProfile ProfileWithHugeDataSettings() {
  MachineProfile profile = DefaultMachineProfile();
  const std::vector<BYTE> full(kDataSettingCapacity, 0xA5);
  for (ULONG i = 0; i < 4200; ++i) {
    const std::string name = "Blob" + std::to_string(i);
    profile.machine
        .data_settings[{kSettingSelectorGeneral, std::u16string(name.begin(), name.end())}] = full;
  }
  return profile;
}

TEST_F(StateFileTest, AWriteWhoseFileWouldBeRefusedAtTheNextStartFailsAndChangesNothing) {
  Restart(nullptr, ProfileWithHugeDataSettings());
  auto write = Setting("NumGammaBits", 12);
  EXPECT_EQ(WriteRecord(driver(), kDriverSettingOperation, write), E_FAIL);
  EXPECT_EQ(write.header.driver_error_code, kDriverErrorStorageFailed);
  EXPECT_EQ(ReadSetting("NumGammaBits"), 10u) << "a refused write changed the setting";
  EXPECT_FALSE(std::filesystem::exists(file()))
      << std::filesystem::file_size(file()) << " bytes written";

  // Had it been acknowledged, this is what the next start would show.
  std::string warning;
  Restart(&warning, ProfileWithHugeDataSettings());
  EXPECT_EQ(ReadSetting("NumGammaBits"), 10u);
  EXPECT_EQ(warning, "");
}

TEST_F(StateFileTest, AFileTheReaderRefusesIsSetAsideNotOverwritten) {
  auto write = Setting("NumGammaBits", 12);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, write), S_OK);
  const std::uintmax_t saved_size = std::filesystem::file_size(file());
  std::filesystem::resize_file(file(),
                               kit::kMaxJsonText + 1);  // grown past what is read, its text kept

  std::string warning;
  Restart(&warning);
  EXPECT_NE(warning.find("larger than 16 MiB"), std::string::npos) << warning;
  EXPECT_NE(warning.find("state.json.bad."), std::string::npos) << warning;
  const auto copies = DamagedCopies(file());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(copies[0]), kit::kMaxJsonText + 1);

  // The next save makes a new file; the one set aside keeps its text.
  auto other = Setting("FeatureTestControl", 7);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, other), S_OK);
  EXPECT_NE(testing::ReadFile(copies[0]).substr(0, saved_size).find("NumGammaBits"),
            std::string::npos);
}

struct DamageCase {
  const char* what;
  std::vector<std::string> sections;  // named in the log
  std::function<void(kit::JsonValue&)> damage;
};

// A falling table: the second point above the third.
void FallingGamma(kit::JsonValue& root) {
  kit::JsonValue& display = Member(root, "color").AsObject()[0].second.AsArray()[0];
  kit::JsonValue& red = Member(Member(display, "gamma"), "red");
  red.AsArray()[1] = kit::JsonValue::Integer(60000);
  red.AsArray()[2] = kit::JsonValue::Integer(100);
}

TEST_F(StateFileTest, ADamagedSectionIsNamedAndKeptInACopy) {
  const DamageCase cases[] = {
      {"power is no object",
       {"power"},
       [](kit::JsonValue& r) { Member(r, "power") = kit::JsonValue::String("x"); }},
      {"links is null",
       {"links"},
       [](kit::JsonValue& r) { Member(r, "links") = kit::JsonValue::Null(); }},
      {"a level as a string",
       {"power"},
       [](kit::JsonValue& r) {
         Member(Member(Member(r, "power"), "dc"), "displayPowerSavingLevel") =
             kit::JsonValue::String("3");
       }},
      {"a falling gamma table", {"color"}, FallingGamma},
      {"a hue past 360",
       {"color"},
       [](kit::JsonValue& r) {
         Member(Member(r, "color").AsObject()[0].second.AsArray()[0], "hue") =
             kit::JsonValue::Number(400);
       }},
      {"an HDMI field a write refuses",
       {"links"},
       [](kit::JsonValue& r) {
         for (kit::JsonValue& display : Member(Member(r, "links"), "displays").AsArray())
           for (auto& [name, value] : display.AsObject())
             if (name == "hdmi") Member(value, "itContentType") = kit::JsonValue::Integer(7);
       }},
      {"two damaged sections",
       {"links", "power"},
       [](kit::JsonValue& r) {
         Member(r, "links") = kit::JsonValue::MakeArray();
         Member(r, "power") = kit::JsonValue::Integer(1);
       }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file().parent_path());
    Restart();
    auto write = Setting("FeatureTestControl", 40);
    ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, write), S_OK);
    const std::string damaged = Damaged(c.damage);
    testing::WriteFile(file(), damaged);

    std::string warning;
    Restart(&warning);
    for (const std::string& section : c.sections)
      EXPECT_NE(warning.find("section " + section + ":"), std::string::npos) << warning;
    EXPECT_EQ(ReadSetting("FeatureTestControl"), 40u) << "the sound parts are kept";
    const auto copies = DamagedCopies(file());
    ASSERT_EQ(copies.size(), 1u) << warning;
    EXPECT_NE(warning.find(copies[0].filename().string()), std::string::npos) << warning;

    // The next save rewrites the damaged sections from the profile; the copy stays.
    auto next = Setting("FeatureTestControl", 41);
    ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, next), S_OK);
    EXPECT_EQ(testing::ReadFile(copies[0]), damaged);
    std::string after;
    Restart(&after);
    EXPECT_EQ(after, "") << "the saved file should be sound again";
  }
}

TEST_F(StateFileTest, WhatAWriteAcceptsIsReadBackAfterARestart) {
  ColorControlRecord matrix{};
  matrix.display_id = kDefaultPanelId;
  matrix.request_kind = kColorRequestCustomMatrix;
  matrix.matrix_target = kMatrixTargetDisplay;
  matrix.matrix601[0] = FLT_MAX;
  matrix.matrix709[4] = -1e35f;
  ASSERT_EQ(WriteRecord(driver(), kColorSettingsOperation, matrix), S_OK);
  ColorControlRecord hue{};
  hue.display_id = kDefaultPanelId;
  hue.request_kind = kColorRequestHueSaturation;
  hue.hue = static_cast<float>(0xFF2C);  // 300 in the stored encoding
  hue.saturation = -100;
  ASSERT_EQ(WriteRecord(driver(), kColorSettingsOperation, hue), S_OK);

  // A detailed timing with a porch wider than 16 bits (at 1 Hz, within the bandwidth).
  CustomModeRecord custom{};
  custom.display_id = kDefaultMonitorId;
  custom.kind = kCustomModeDetailedTiming;
  TimingBlock& t = custom.timing;
  t.color_depth = 24;
  t.horizontal_active = 640;
  t.vertical_active = 480;
  t.horizontal_front_porch = 70000;
  t.horizontal_sync_width = 1;
  t.vertical_sync_width = 1;
  t.vertical_refresh = 100.0;
  ASSERT_EQ(WriteRecord(driver(), kAddCustomModeOperation, custom), S_OK)
      << custom.header.driver_error_code;

  // A configuration whose collage fields a write keeps as they came.
  DriverConfigurationRecord single{};
  single.configuration_type = kConfigSingle;
  single.entries[0].display_id = kDefaultPanelId;
  single.collage.orientation = 7;
  single.collage.bezel_correction = 3;
  ASSERT_EQ(WriteRecord(driver(), kDisplayConfigOperation, single), S_OK);

  std::string warning;
  Restart(&warning);
  EXPECT_EQ(warning, "");
  const Machine machine = driver().Snapshot();
  EXPECT_EQ(machine.desktop.collage.orientation, 7u);
  ASSERT_EQ(machine.FindDisplay(kDefaultMonitorId)->custom_modes.size(), 1u);
  EXPECT_EQ(machine.FindDisplay(kDefaultMonitorId)->custom_modes[0].timing.horizontal_front_porch,
            70000u);
  ColorControlRecord back{};
  back.display_id = kDefaultPanelId;
  back.request_kind = kColorRequestCustomMatrix;
  ASSERT_EQ(ReadRecord(driver(), kColorSettingsOperation, back), S_OK);
  EXPECT_EQ(back.matrix601[0].Get(), FLT_MAX);
  EXPECT_EQ(back.matrix709[4].Get(), -1e35f);
  back.request_kind = kColorRequestHueSaturation;
  ASSERT_EQ(ReadRecord(driver(), kColorSettingsOperation, back), S_OK);
  EXPECT_EQ(back.hue.Get(), static_cast<float>(0xFF2C));
  EXPECT_EQ(back.saturation.Get(), -100.0f);
}

TEST_F(StateFileTest, AProfilesOwnDesktopIsReadBackThoughNoWriteGivesItsCodes) {
  MachineProfile profile = DefaultMachineProfile();
  profile.machine.desktop.entries[0].color_depth = 24;
  profile.machine.desktop.entries[0].rotation = 0;
  Restart(nullptr, profile);
  auto write = Setting("FeatureTestControl", 1);
  ASSERT_EQ(WriteRecord(driver(), kDriverSettingOperation, write), S_OK);
  std::string warning;
  Restart(&warning, profile);
  EXPECT_EQ(warning, "");
  EXPECT_TRUE(DamagedCopies(file()).empty());
}

}  // namespace
}  // namespace ovra::sim
