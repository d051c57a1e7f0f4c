// The display objects on the built-in simulated machine, through the real
// services: connected displays with their EDID names, monitor power, firmware
// facts, and a driver fault turning into an Error bit.
#include <gtest/gtest.h>

#include <vector>

#include "api/display.h"
#include "api/information.h"
#include "api/zendor.h"
#include "com/bstr.h"
#include "driver_abi/operations.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

// Checks what the display and information objects report about the built-in machine. SetUp reaches
// both through the Zendor root object, and the tests then call them as a client would. Driver
// failures and bad arguments show in the Error value while the calls return S_OK, and the bits of
// earlier calls stay in it. The driver's journal serves as a second witness, showing how often the
// hardware side was really asked.
class SimulatedMachineTest : public SimulatedMachineFixture {
 protected:
  // The root object is a local and is released here; the tests work with the two objects taken
  // from it. A failed assertion in SetUp keeps the test body from running.
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    auto zendor = Create<IZendor>(ClassIdOf("Zendor"));
    ASSERT_EQ(zendor->get_Display(display_.Put()), S_OK);
    ASSERT_EQ(zendor->get_Information(information_.Put()), S_OK);
  }
  // Lets go of the objects before the base class drops the service provider.
  void TearDown() override {
    display_ = nullptr;
    information_ = nullptr;
    SimulatedMachineFixture::TearDown();
  }
  ULONG DisplayError() {
    ULONG error = 0;
    display_->get_Error(&error);
    return error;
  }

  ComPtr<IDisplay> display_;
  ComPtr<IInformation> information_;
};

TEST_F(SimulatedMachineTest, ConnectedDisplaysCarryTypeStatusModelAndSerial) {
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(display_->GetConnectedDisplays(&array), S_OK);
  ASSERT_NE(array, nullptr);
  OwnedSafeArray owned(array);
  // One row per array element, in the order the displays are returned; the checks compare by
  // index.
  struct Expected {
    ULONG id;
    OVRA_DISPLAYTYPE type;
    OVRA_DISPLAY_STATUS status;
    const char* model;
    const char* serial;
  };
  const Expected expected[] = {
      // The built-in desktop extends the panel onto the monitor; the TV is idle.
      {sim::kDefaultPanelId, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT, ACTIVE_PRIMARY, "Slate14 Panel",
       "SP14A0012345"},
      {sim::kDefaultTvId, OVRA_DISPLAYTYPE_HDMI, NOT_ACTIVE, "Lumen TV55", "LTV55X009912"},
      {sim::kDefaultMonitorId, OVRA_DISPLAYTYPE_DISPLAYPORT, ACTIVE_NON_PRIMARY, "Orbit 27Q",
       "OB27Q0000042"},
  };
  // The loops below index the array by the length of the table, so a different count has to stop
  // the test here.
  ASSERT_EQ(SafeArrayElementCount(array), std::size(expected));
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  std::vector<ComPtr<IConnectedDisplays>> entries;
  // Takes its own references while the array data is accessed, so the array can be let go before
  // the getters run. The check inside is an EXPECT, as an ASSERT would leave the test without the
  // unaccess call.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    ComPtr<IConnectedDisplays> entry;
    EXPECT_EQ(QueryInterfaceOf(static_cast<IDispatch**>(data)[i], entry.Put()), S_OK);
    entries.push_back(entry);
  }
  SafeArrayUnaccessData(array);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ULONG id = 0;
    // Neither start value appears in the table, so a getter that wrote nothing would be noticed.
    OVRA_DISPLAYTYPE type = INVALID_TYPE;
    OVRA_DISPLAY_STATUS status = ACTIVE;
    entries[i]->get_DisplayID(&id);
    entries[i]->get_DisplayType(&type);
    entries[i]->get_Status(&status);
    EXPECT_EQ(id, expected[i].id) << i;
    EXPECT_EQ(type, expected[i].type) << i;
    EXPECT_EQ(status, expected[i].status) << i;
    Bstr model, serial;
    ASSERT_EQ(entries[i]->get_DisplayModel(model.Put()), S_OK);
    ASSERT_EQ(entries[i]->get_DisplaySerialNumber(serial.Put()), S_OK);
    EXPECT_EQ(model.Utf8(), expected[i].model) << i;
    EXPECT_EQ(serial.Utf8(), expected[i].serial) << i;
    // Model and serial number come from one EDID read, and again from it.
    ASSERT_EQ(entries[i]->get_DisplayModel(model.Put()), S_OK);
  }
  EXPECT_EQ(DisplayError(), 0u);
  std::vector<ULONG> edid_reads;
  for (const sim::JournalEntry& entry : driver_->journal().Entries()) {
    // A read without a display id is kept as 0 instead of dropped, so it still makes the list
    // longer than expected.
    if (entry.operation == kEdidOperation) edid_reads.push_back(entry.keys.display_id.value_or(0));
  }
  // Nine string getters ran, three for each display, yet each display's EDID was read from the
  // driver once.
  EXPECT_EQ(edid_reads,
            (std::vector<ULONG>{sim::kDefaultPanelId, sim::kDefaultTvId, sim::kDefaultMonitorId}));
}

TEST_F(SimulatedMachineTest, MonitorPowerRoundTripsAndDriverFaultsBecomeBits) {
  ASSERT_EQ(display_->SetMonitorPowerState(sim::kDefaultTvId, MONITOR_OFF), S_OK);
  // Starts as on, so the off below must come from the driver.
  MONITOR_POWER_STATE state = MONITOR_ON;
  ASSERT_EQ(display_->GetMonitorPowerState(sim::kDefaultTvId, &state), S_OK);
  EXPECT_EQ(state, MONITOR_OFF);
  EXPECT_EQ(DisplayError(), 0u);

  // Hits the next call of this operation and is then used up.
  driver_->faults().Add({.operation = 68, .times = 1u});
  ASSERT_EQ(display_->GetMonitorPowerState(sim::kDefaultTvId, &state), S_OK);
  // After the failed read the variable holds the same value as before the call.
  EXPECT_EQ(state, MONITOR_OFF);
  EXPECT_EQ(DisplayError(), ULONG{DISPLAY_MONITOR_POWER_GET_FAILED});

  SAFEARRAY* edid = nullptr;
  // This id belongs to no display of the machine: the call still returns S_OK, the array stays
  // null and the reason goes to Error.
  ASSERT_EQ(display_->GetEDID(0x00030900, 0, &edid), S_OK);
  EXPECT_EQ(edid, nullptr);
  // Both bits are set, since the power failure from the call before is not cleared by the next
  // one.
  EXPECT_EQ(DisplayError(), ULONG{DISPLAY_MONITOR_POWER_GET_FAILED | DISPLAY_INVALID_DISPLAY_ID});
}

TEST_F(SimulatedMachineTest, InformationComesFromTheMachine) {
  CHIPSET_FAMILY_ENUM chipset{};
  ASSERT_EQ(information_->GetChipset(&chipset), S_OK);
  EXPECT_EQ(chipset, 41);
  ComPtr<IGraphicsOutputProtocol> gop;
  ComPtr<IVideoBIOS> vbios;
  ASSERT_EQ(information_->get_GraphicsOutputProtocol(gop.Put()), S_OK);
  ASSERT_EQ(information_->get_VideoBIOS(vbios.Put()), S_OK);
  // The build number and active flag are read after this Get; the video BIOS object below is asked
  // without one.
  ASSERT_EQ(gop->Get(), S_OK);
  ULONG build = 0;
  VARIANT_BOOL gop_active = 0, vbios_active = 0;
  ULONG vbios_error = 0;
  gop->get_BuildNumber(&build);
  gop->get_ACTIVE(&gop_active);
  vbios->get_ACTIVE(&vbios_active);
  vbios->get_Error(&vbios_error);
  EXPECT_EQ(build, 1068u);
  EXPECT_EQ(gop_active, VARIANT_TRUE);
  EXPECT_EQ(vbios_active, VARIANT_FALSE);
  // The active flag started as 0, which is also VARIANT_FALSE, so this bit is what shows that the
  // video BIOS was found inactive.
  EXPECT_EQ(vbios_error, ULONG{INFORMATION_VBIOS_NOT_ACTIVE});
}

}  // namespace
}  // namespace ovra::testing
