// The information container, the two firmware objects and switchable graphics.
#include "display/information.h"

#include <gtest/gtest.h>

#include "display_fakes.h"

namespace ovra::testing {
namespace {

// Runs the firmware, switchable graphics and container objects against a fake accessor whose
// records and results each test sets by hand. The firmware objects read while they are being
// created, so the record, its result and any removal of services have to be in place before
// Create; switchable graphics and the platform reads wait for an explicit call. Failures show up
// in two places, the returned HRESULT and the Error value, and the tests check them separately.
// Error keeps its codes for the life of an object, so the order of calls within a test matters.
class InformationTest : public DisplayObjectTest {
 protected:
  // Works for any interface with get_Error. The start value 0xDEAD exposes a getter that returns
  // S_OK without writing its output.
  template <class I>
  static ULONG ErrorOf(I* object) {
    ULONG error = 0xDEAD;
    EXPECT_EQ(object->get_Error(&error), S_OK);
    return error;
  }
  template <class I>
  static VARIANT_BOOL ActiveOf(I* object) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten fails both
    // comparisons.
    VARIANT_BOOL active = 7;
    EXPECT_EQ(object->get_ACTIVE(&active), S_OK);
    return active;
  }
  // Rebuilds the whole record and puts the result back to S_OK, so nothing from an earlier call or
  // a simulated failure carries over. Call it before Create when the state at creation matters;
  // changing the accessor afterwards affects only later Get calls.
  void Firmware(ULONG gop_active, BYTE status = 0) {
    accessor_->firmware = FirmwareInfoRecord{};
    accessor_->firmware_result = S_OK;
    accessor_->firmware.header.status = status;
    accessor_->firmware.major_version = 9;
    accessor_->firmware.minor_version = 1056;
    accessor_->firmware.build_number = 23;
    accessor_->firmware.gop_active = gop_active;
  }
};

TEST_F(InformationTest, FreshFirmwareObjectsKnowWhichFirmwareIsActive) {
  struct Row {
    const char* name;
    ULONG gop_flag;
    VARIANT_BOOL gop_active;
    ULONG gop_error;
    VARIANT_BOOL vbios_active;
    ULONG vbios_error;
  };
  // The two objects mirror each other: in each row one is active with Error 0 and the other is
  // inactive with its own code. 0x100 has a zero low byte, so a flag cut down to one byte would
  // wrongly read as video BIOS in use.
  const Row rows[] = {
      {"GOP in use", 1, VARIANT_TRUE, 0, VARIANT_FALSE, INFORMATION_VBIOS_NOT_ACTIVE},
      {"any non-zero flag", 0x100, VARIANT_TRUE, 0, VARIANT_FALSE, INFORMATION_VBIOS_NOT_ACTIVE},
      {"video BIOS in use", 0, VARIANT_FALSE, INFORMATION_GOP_NOT_ACTIVE, VARIANT_TRUE, 0},
  };
  for (const auto& row : rows) {
    // Has to come before the two Create calls, because ACTIVE and Error are checked below without
    // any Get.
    Firmware(row.gop_flag);
    auto gop = Create<IGraphicsOutputProtocol>(ClassIdOf("GraphicsOutputProtocol"));
    auto vbios = Create<IVideoBIOS>(ClassIdOf("VideoBIOS"));
    EXPECT_EQ(ActiveOf(gop.Get()), row.gop_active) << row.name;
    EXPECT_EQ(ErrorOf(gop.Get()), row.gop_error) << row.name;
    EXPECT_EQ(ActiveOf(vbios.Get()), row.vbios_active) << row.name;
    EXPECT_EQ(ErrorOf(vbios.Get()), row.vbios_error) << row.name;
    // Construction does not load the versions.
    ULONG major = 5;
    // The record already holds 9, so reading 0 here shows that creation took the active flag but
    // not the version.
    gop->get_MajorVersion(&major);
    EXPECT_EQ(major, 0u) << row.name;
    vbios->get_MajorVersion(&major);
    EXPECT_EQ(major, 0u) << row.name;
  }
}

TEST_F(InformationTest, GetLoadsTheVersionsAndAccumulatesCodes) {
  // Flag 0 makes the GOP object inactive, so it carries code 2 from creation. The two Get calls
  // below must leave it at 2, which ORing does and adding would not.
  Firmware(0);
  auto gop = Create<IGraphicsOutputProtocol>(ClassIdOf("GraphicsOutputProtocol"));
  ASSERT_EQ(gop->Get(), S_OK);
  ASSERT_EQ(gop->Get(), S_OK);
  ULONG major = 0, minor = 0, build = 0;
  gop->get_MajorVersion(&major);
  gop->get_MinorVersion(&minor);
  gop->get_BuildNumber(&build);
  EXPECT_EQ(major, 9u);
  EXPECT_EQ(minor, 1056u);
  EXPECT_EQ(build, 23u);
  EXPECT_EQ(ErrorOf(gop.Get()), ULONG{INFORMATION_GOP_NOT_ACTIVE});

  // Only the call result changes; the record stays filled in. The new code joins the old one: 2 |
  // 4 = 6.
  accessor_->firmware_result = E_FAIL;
  EXPECT_EQ(gop->Get(), E_FAIL) << "the driver's result is returned";
  // 2 | 4: codes, ORed like bits.
  EXPECT_EQ(ErrorOf(gop.Get()), ULONG{INFORMATION_GOP_NOT_ACTIVE | INFORMATION_GOP_GET_FAILED});
  gop->get_MajorVersion(&major);
  EXPECT_EQ(major, 9u) << "a failed read keeps the values";

  // Also resets the E_FAIL set above, without which the new video BIOS object would start with a
  // failed read.
  Firmware(1);
  auto vbios = Create<IVideoBIOS>(ClassIdOf("VideoBIOS"));
  // The object was created while GOP was in use, so it starts inactive with its code set. Get now
  // sees flag 0 and turns ACTIVE to true, while the code from creation stays.
  accessor_->firmware.gop_active = 0;
  ASSERT_EQ(vbios->Get(), S_OK);
  EXPECT_EQ(ActiveOf(vbios.Get()), VARIANT_TRUE);
  vbios->get_MinorVersion(&minor);
  EXPECT_EQ(minor, 1056u);
  EXPECT_EQ(ErrorOf(vbios.Get()), ULONG{INFORMATION_VBIOS_NOT_ACTIVE}) << "no Get clears Error";
}

TEST_F(InformationTest, OnlyTheVideoBiosLooksAtTheStatusByte) {
  // The call itself still returns S_OK here; only the status byte in the reply signals a failure.
  Firmware(1, /*status=*/1);
  auto gop = Create<IGraphicsOutputProtocol>(ClassIdOf("GraphicsOutputProtocol"));
  auto vbios = Create<IVideoBIOS>(ClassIdOf("VideoBIOS"));
  EXPECT_EQ(gop->Get(), S_OK);
  EXPECT_EQ(ActiveOf(gop.Get()), VARIANT_TRUE);
  EXPECT_EQ(ErrorOf(gop.Get()), 0u);
  EXPECT_EQ(vbios->Get(), S_OK);
  EXPECT_EQ(ActiveOf(vbios.Get()), VARIANT_FALSE);
  // Flag 1 would make the video BIOS inactive anyway, so ACTIVE alone proves little. The code
  // tells the cases apart: the read counts as failed, and the not-active code is absent because
  // the flag was not evaluated.
  EXPECT_EQ(ErrorOf(vbios.Get()), ULONG{INFORMATION_VBIOS_GET_FAILED});
  ULONG major = 1;
  // The refused reply holds 9, so 0 shows that its versions were not copied.
  vbios->get_MajorVersion(&major);
  EXPECT_EQ(major, 0u);
}

TEST_F(InformationTest, FirmwareObjectsWithoutServices) {
  // Must precede Create, since the objects already try to read during creation.
  RemoveServices();
  auto gop = Create<IGraphicsOutputProtocol>(ClassIdOf("GraphicsOutputProtocol"));
  auto vbios = Create<IVideoBIOS>(ClassIdOf("VideoBIOS"));
  // A fresh object that could not ask reports its read as failed.
  EXPECT_EQ(ErrorOf(gop.Get()), ULONG{INFORMATION_GOP_GET_FAILED});
  EXPECT_EQ(ErrorOf(vbios.Get()), ULONG{INFORMATION_VBIOS_GET_FAILED});
  // Get reports the missing services through its return value as well. The failed code is already
  // set from creation, and repeating the failure leaves Error the same.
  EXPECT_EQ(gop->Get(), E_POINTER);
  EXPECT_EQ(vbios->Get(), E_POINTER);
  EXPECT_EQ(ErrorOf(gop.Get()), ULONG{INFORMATION_GOP_GET_FAILED});
}

TEST_F(InformationTest, FreshSwitchableGraphicsDefaults) {
  auto sg = Create<ISwitchableGraphics>(ClassIdOf("SwitchableGraphics"));
  SwitchableGraphicsConfigurationType configuration{};
  SwitchableGraphicsTPVType vendor{};
  SwitchableGraphicsMuxlessScheme scheme{};
  // The start value 9 means each 0 expected below has to be written by its getter.
  VARIANT_BOOL in_progress = 9, display = 9, render = 9;
  sg->get_ConfigurationType(&configuration);
  sg->get_TPVType(&vendor);
  sg->get_MuxlessScheme(&scheme);
  sg->get_GPUSwitchInProgress(&in_progress);
  sg->get_Display(&display);
  sg->get_Render(&render);
  EXPECT_EQ(configuration, NON_SG);
  EXPECT_EQ(vendor, ATI);
  EXPECT_EQ(scheme, FIXED_SCHEME);
  EXPECT_EQ(in_progress, 0);
  EXPECT_EQ(display, 0);
  EXPECT_EQ(render, 0);
  EXPECT_EQ(ErrorOf(sg.Get()), 0u);
  // Unlike the firmware objects, this one contacts the driver only when Get is called.
  EXPECT_EQ(accessor_->CallsOf("GetSwitchableGraphicsInfo"), 0) << "nothing is read at creation";
}

TEST_F(InformationTest, SwitchableGraphicsCopiesTheDriverValuesUnchanged) {
  auto& record = accessor_->switchable_graphics;
  // Both bytes are non-zero and the value is no regular VARIANT_BOOL, so cutting it to a byte (2)
  // or normalising it to VARIANT_TRUE (-1) would be noticed.
  record.switch_in_progress = 0x0102;
  record.configuration_type = SG_MUXLESS;
  record.discrete_vendor = NVIDIA;
  record.muxless_scheme = DYNAMIC_SCHEME;
  record.display = 1;
  record.render = 0;
  auto sg = Create<ISwitchableGraphics>(ClassIdOf("SwitchableGraphics"));
  ASSERT_EQ(sg->Get(), S_OK);
  SwitchableGraphicsConfigurationType configuration{};
  SwitchableGraphicsTPVType vendor{};
  SwitchableGraphicsMuxlessScheme scheme{};
  // Each start value differs from the one expected, so a getter that does not write is caught for
  // display = 1 as well as for render = 0.
  VARIANT_BOOL in_progress = 0, display = 0, render = 9;
  sg->get_ConfigurationType(&configuration);
  sg->get_TPVType(&vendor);
  sg->get_MuxlessScheme(&scheme);
  sg->get_GPUSwitchInProgress(&in_progress);
  sg->get_Display(&display);
  sg->get_Render(&render);
  EXPECT_EQ(configuration, SG_MUXLESS);
  EXPECT_EQ(vendor, NVIDIA);
  EXPECT_EQ(scheme, DYNAMIC_SCHEME);
  EXPECT_EQ(in_progress, 0x0102);
  EXPECT_EQ(display, 1) << "a driver 1 stays 1, not VARIANT_TRUE";
  EXPECT_EQ(render, 0);
}

TEST_F(InformationTest, SwitchableGraphicsFailuresAddTheirCode) {
  auto sg = Create<ISwitchableGraphics>(ClassIdOf("SwitchableGraphics"));
  // The first failure comes from the status byte alone: the call succeeds, Get returns S_OK, and
  // only Error tells the caller that the data was refused.
  accessor_->switchable_graphics.header.status = 1;
  // Differs from the default NON_SG, so copying the refused record would show in the check below.
  accessor_->switchable_graphics.configuration_type = SG_MUXLESS;
  EXPECT_EQ(sg->Get(), S_OK);
  EXPECT_EQ(ErrorOf(sg.Get()), ULONG{INFORMATION_SWITCHABLE_GRAPHICS_GET_FAILED});
  SwitchableGraphicsConfigurationType configuration{};
  sg->get_ConfigurationType(&configuration);
  EXPECT_EQ(configuration, NON_SG) << "values stay on a failed read";
  // The second failure comes from the call result, which Get passes on. It adds the same code as
  // the status failure, so Error does not change.
  accessor_->switchable_graphics_result = E_FAIL;
  EXPECT_EQ(sg->Get(), E_FAIL);
  EXPECT_EQ(ErrorOf(sg.Get()), ULONG{INFORMATION_SWITCHABLE_GRAPHICS_GET_FAILED});
}

TEST_F(InformationTest, PlatformReadsPassTheDriverValuesThrough) {
  accessor_->platform.chipset_family = CHIPSET_FAMILY_GEN12_MOBILE;
  accessor_->platform.platform_type = PLATFORM_TYPE_MOBILE;
  accessor_->platform.processor_type = CPU_TYPE_MB_WORKSTATION;
  auto information = Create<IInformation>(ClassIdOf("Information"));
  CHIPSET_FAMILY_ENUM chipset{};
  _CPU_TYPE_INFO cpu{};
  _PLATFORM_TYPE_INFO platform{};
  ASSERT_EQ(information->GetChipset(&chipset), S_OK);
  ASSERT_EQ(information->get_GetCPUType(&cpu), S_OK);
  ASSERT_EQ(information->get_GetPlatformType(&platform), S_OK);
  EXPECT_EQ(chipset, CHIPSET_FAMILY_GEN12_MOBILE);
  EXPECT_EQ(cpu, CPU_TYPE_MB_WORKSTATION);
  EXPECT_EQ(platform, PLATFORM_TYPE_MOBILE);
  // Three reads give three requests, so no reply is cached or shared between the getters.
  ASSERT_EQ(accessor_->platform_sent.size(), 3u) << "each read goes to the driver";
  for (const auto& sent : accessor_->platform_sent) {
    EXPECT_EQ(sent.request_version.Get(), 1u);
    // The fake's replies carry a chipset family, yet the later requests still send 0: each one
    // starts from a fresh record instead of reusing the last reply.
    EXPECT_EQ(sent.chipset_family.Get(), 0u);
  }
}

TEST_F(InformationTest, FailedPlatformReadLeavesTheValueAndSetsCodeSix) {
  accessor_->platform_result = E_FAIL;
  auto information = Create<IInformation>(ClassIdOf("Information"));
  // Set to a recognisable value beforehand, because the method returns S_OK even when the driver
  // fails. The untouched output and Error are the caller's only signs.
  CHIPSET_FAMILY_ENUM chipset = CHIPSET_FAMILY_GEN03_DESKTOP;
  ASSERT_EQ(information->GetChipset(&chipset), S_OK);
  EXPECT_EQ(chipset, CHIPSET_FAMILY_GEN03_DESKTOP);
  EXPECT_EQ(ErrorOf(information.Get()), 6u);
  _PLATFORM_TYPE_INFO platform = PLATFORM_TYPE_TABLET;
  ASSERT_EQ(information->get_GetPlatformType(&platform), S_OK);
  EXPECT_EQ(platform, PLATFORM_TYPE_TABLET);
  EXPECT_EQ(ErrorOf(information.Get()), 6u) << "a second failure leaves it 6";

  // The driver recovers but Error stays at 6, so a caller cannot use it to judge the latest read
  // alone.
  accessor_->platform_result = S_OK;
  ASSERT_EQ(information->GetChipset(&chipset), S_OK);
  EXPECT_EQ(ErrorOf(information.Get()), 6u) << "not cleared by a good read";
}

TEST_F(InformationTest, ContainerKeepsItsChildrenAndIgnoresTheirErrors) {
  Firmware(0);  // the GOP child will report code 2
  auto information = Create<IInformation>(ClassIdOf("Information"));
  ComPtr<IGraphicsOutputProtocol> gop, gop_again;
  ComPtr<IVideoBIOS> vbios;
  ComPtr<ISwitchableGraphics> sg;
  ASSERT_EQ(information->get_GraphicsOutputProtocol(gop.Put()), S_OK);
  // Asked for twice so that the pointers can be compared below: the container must hand out the
  // same child, not a new object per call.
  ASSERT_EQ(information->get_GraphicsOutputProtocol(gop_again.Put()), S_OK);
  ASSERT_EQ(information->get_VideoBIOS(vbios.Put()), S_OK);
  ASSERT_EQ(information->get_SwitchableGraphics(sg.Put()), S_OK);
  EXPECT_EQ(gop.Get(), gop_again.Get());
  EXPECT_TRUE(vbios && sg);
  EXPECT_EQ(ErrorOf(gop.Get()), ULONG{INFORMATION_GOP_NOT_ACTIVE});
  // The GOP child holds code 2 at this point, yet the container's own Error stays 0. A caller has
  // to ask each child separately.
  EXPECT_EQ(ErrorOf(information.Get()), 0u);
}

TEST_F(InformationTest, PlatformReadsWithoutServicesAreEPointer) {
  RemoveServices();
  auto information = Create<IInformation>(ClassIdOf("Information"));
  CHIPSET_FAMILY_ENUM chipset{};
  // Missing services are reported through the return value, whereas a failing driver gives S_OK
  // and code 6.
  EXPECT_EQ(information->GetChipset(&chipset), E_POINTER);
  auto sg = Create<ISwitchableGraphics>(ClassIdOf("SwitchableGraphics"));
  EXPECT_EQ(sg->Get(), E_POINTER);
  EXPECT_EQ(ErrorOf(information.Get()), 0u);
  // No code is set for missing services here, in contrast to the firmware objects, which record a
  // failed read in the same situation.
  EXPECT_EQ(ErrorOf(sg.Get()), 0u);
}

}  // namespace
}  // namespace ovra::testing
