// The stereo 3D object on the simulated machine: capabilities of the HDMI TV,
// the disable request before a different format, and the driver's refusals.
#include "display/s3d.h"

#include <gtest/gtest.h>

#include <functional>

#include "driver_abi/s3d_records.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

// Drives CS3D against the simulated driver and judges it from three sides: its Error bits, the
// mode requests that reached the driver, and the machine state afterwards. Enable flag and format
// are put on the object first, then Set names the display, process and mode. Refusals are not
// visible in the HRESULT: Get and Set return S_OK and the reason lies in Error. SetActiveFormat
// plays the driver's side by editing the machine directly, so it leaves no request among the
// recorded calls.
constexpr ULONG kProcess = 4242;

class S3DTest : public SimulatedMachineFixture {
 protected:
  // The TV alone on the desktop, so it is the primary display.
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    driver_->ChangeMachine([](sim::Machine& m) {
      sim::DesktopEntry tv;
      tv.display_id = sim::kDefaultTvId;
      tv.width = 1920;
      tv.height = 1080;
      tv.refresh_rate = 60;
      tv.right = 1920;
      tv.bottom = 1080;
      m.desktop.type = 1;
      // Assigning the list replaces the built-in desktop entries, and the tests rely on
      // entries.front() being the TV.
      m.desktop.entries = {tv};
    });
    s3d_ = MakeComObject<CS3D>();
  }
  ULONG Error() {
    ULONG error = 0;
    s3d_->get_Error(&error);
    return error;
  }
  // Dereferences the display and its stereo link unchecked, so the TV of the machine profile must
  // have both.
  void SetActiveFormat(ULONG format, ULONG owner) {
    driver_->ChangeMachine([=](sim::Machine& m) {
      auto& stereo = *m.FindDisplay(sim::kDefaultTvId)->links.stereo;
      stereo.active_format = format;
      stereo.owner_process = owner;
    });
  }
  // Covers the calls since the start of the test, not just the latest Set, so counts add up over
  // several calls.
  std::vector<S3DModeRecord> ModeRequests() const {
    return All<S3DModeRecord>(kS3DModeOperation, kit::CallKind::kWrite);
  }
  // Format and enable flag are not arguments; they come from whatever was put on s3d_ before.
  HRESULT SetTv() { return s3d_->Set(sim::kDefaultTvId, kProcess, 1920, 1080, 60, 0); }

  ComPtr<CS3D> s3d_;
};

TEST_F(S3DTest, GetBuildsTheCapabilityArrayOfTheHdmiDisplay) {
  ASSERT_EQ(s3d_->Get(sim::kDefaultTvId), S_OK);
  EXPECT_EQ(Error(), 0u);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(s3d_->get_ModeCapabilities(&array), S_OK);
  OwnedSafeArray owned(array);
  ASSERT_NE(array, nullptr);
  // The expected values are read from the machine rather than written out, so the list of modes
  // can change without touching the test. The copy needs a name because `stereo` refers into it.
  const sim::Machine machine = driver_->Snapshot();
  const sim::StereoState& stereo = *machine.FindDisplay(sim::kDefaultTvId)->links.stereo;
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(SafeArrayElementCount(array), stereo.modes.size());
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(array, &vt);
  EXPECT_EQ(vt, VT_RECORD);
  ArrayDataAccess data(array);
  for (std::size_t i = 0; i < stereo.modes.size(); ++i) {
    const S3D_MODE_CAPS_STRUCT_EX& caps = data.As<S3D_MODE_CAPS_STRUCT_EX>()[i];
    EXPECT_EQ(caps.ulResWidth, stereo.modes[i].mode.width) << i;
    EXPECT_EQ(caps.ulResHeight, stereo.modes[i].mode.height) << i;
    // The flag is a plain 1 here, unlike the -1 that the enable field of a mode request carries.
    EXPECT_EQ(caps.bInterlaced, stereo.modes[i].mode.interlaced ? 1 : 0) << i;
    EXPECT_EQ(caps.ulReserved, 0u) << i;
    EXPECT_EQ(caps.dwMonitorS3DFormats, stereo.modes[i].monitor_formats) << i;
  }
  // Starts at a value other than the expected one, so the check proves that the getter wrote it.
  S3D_FORMAT format = FRAME_PACKING;
  s3d_->get_CurrentFormat(&format);
  EXPECT_EQ(format, NON_S3D);
}

TEST_F(S3DTest, OnlyHdmiDisplaysAreServed) {
  ASSERT_EQ(s3d_->Get(sim::kDefaultTvId), S_OK);
  ASSERT_EQ(s3d_->Get(sim::kDefaultMonitorId), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_S3D_INVALID_MONITOR_ID});
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(s3d_->get_ModeCapabilities(&array), S_OK);
  OwnedSafeArray owned(array);
  EXPECT_NE(array, nullptr) << "the capabilities of the earlier Get stay";
  // Two Gets but one driver read: the refused display is turned away before its capabilities are
  // asked for.
  EXPECT_TRUE(static_cast<std::size_t>(CallsOf(kS3DInfoOperation, kit::CallKind::kRead)) == 1);
}

TEST_F(S3DTest, ADifferentActiveFormatIsDisabledBeforeTheEnable) {
  // The owner is the same process that calls Set, otherwise the request would be refused as in use
  // by another process.
  SetActiveFormat(SIDE_BY_SIDE_HALF_HORIZONTAL_SUB_SAMPLING, kProcess);
  ASSERT_EQ(s3d_->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(s3d_->put_CurrentFormat(TOP_BOTTOM), S_OK);
  ASSERT_EQ(SetTv(), S_OK);
  EXPECT_EQ(Error(), 0u);
  const auto requests = ModeRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The order matters: first the disable (0), then the enable (-1, the value of VARIANT_TRUE).
  EXPECT_EQ(requests[0].enable.Get(), 0);
  EXPECT_EQ(requests[1].enable.Get(), -1);
  for (const auto& r : requests) {
    // Even the disable request names the new format, not the side-by-side one it ends.
    EXPECT_EQ(r.format.Get(), ULONG{TOP_BOTTOM});
    EXPECT_EQ(r.process_id.Get(), kProcess);
    EXPECT_EQ(r.request_tag.Get(), 32);
  }
  EXPECT_EQ(driver_->Snapshot().FindDisplay(sim::kDefaultTvId)->links.stereo->active_format,
            ULONG{TOP_BOTTOM});
}

TEST_F(S3DTest, WithoutAnActiveFormatOnlyTheEnableIsSent) {
  ASSERT_EQ(s3d_->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(s3d_->put_CurrentFormat(FRAME_PACKING), S_OK);
  ASSERT_EQ(SetTv(), S_OK);
  ASSERT_EQ(ModeRequests().size(), 1u);
  EXPECT_EQ(ModeRequests()[0].enable.Get(), -1);
  EXPECT_EQ(Error(), 0u);

  // Process 0 sends nothing and sets no bit.
  ASSERT_EQ(s3d_->Set(sim::kDefaultTvId, 0, 1920, 1080, 60, 0), S_OK);
  // Still the one request of the first Set, as the count runs over the whole test.
  EXPECT_EQ(ModeRequests().size(), 1u);
  EXPECT_EQ(Error(), 0u);
}

TEST_F(S3DTest, DriverRefusalsBecomeTheirBits) {
  // `arrange` runs after the per-row reset and just before Set; `expected` is the whole Error
  // value, so an extra bit fails the row too.
  struct Row {
    const char* name;
    std::function<void()> arrange;
    S3D_FORMAT format;
    ULONG width;
    ULONG expected;
  };
  // Works in two steps: fault(35) in the table only builds a closure, and the fault is added when
  // the row's arrange runs. Adding it while the table is built would let the Clear of the first
  // row wipe it.
  const auto fault = [this](ULONG code) {
    return [this, code] {
      driver_->faults().Add({.operation = kS3DModeOperation, .driver_error = code, .times = 1u});
    };
  };
  const Row rows[] = {
      {"another process", [&] { SetActiveFormat(FRAME_PACKING, kProcess + 1); }, FRAME_PACKING,
       1920, DISPLAY_S3D_ALREADY_IN_USE_BY_ANOTHER_PROCESS},
      {"a format the mode lacks", [] {}, L_DEPTH, 1920, DISPLAY_S3D_INVALID_MODE_FORMAT},
      {"a mode without stereo", [] {}, FRAME_PACKING, 3840, DISPLAY_S3D_INVALID_GPU_MODE},
      {"not primary",
       [&] {
         driver_->ChangeMachine(
             [](sim::Machine& m) { m.desktop.entries.front().display_id = sim::kDefaultPanelId; });
       },
       FRAME_PACKING, 1920, DISPLAY_S3D_DEVICE_NOT_PRIMARY},
      {"driver code 35", fault(35), FRAME_PACKING, 1920,
       DISPLAY_S3D_ALREADY_IN_USE_BY_ANOTHER_PROCESS},
      {"driver code 34", fault(34), FRAME_PACKING, 1920, DISPLAY_S3D_INVALID_MONITOR_ID},
      {"an unknown code", fault(99), FRAME_PACKING, 1920, DISPLAY_S3D_SET_FAILED},
  };
  for (const Row& row : rows) {
    // Undoes what an earlier row may have left: an unused fault, another primary display, an
    // active format with its owner.
    driver_->faults().Clear();
    driver_->ChangeMachine(
        [](sim::Machine& m) { m.desktop.entries.front().display_id = sim::kDefaultTvId; });
    // With no active format Set sends no disable first, so a one-time fault meets the enable
    // request.
    SetActiveFormat(kS3DFormatNone, 0);
    // A new object starts without the error bits of the row before.
    s3d_ = MakeComObject<CS3D>();
    s3d_->put_ENABLE(VARIANT_TRUE);
    s3d_->put_CurrentFormat(row.format);
    row.arrange();
    const ULONG height = row.width == 3840 ? 2160 : 1080;
    ASSERT_EQ(s3d_->Set(sim::kDefaultTvId, kProcess, row.width, height, 60, 0), S_OK) << row.name;
    EXPECT_EQ(Error(), row.expected) << row.name;
  }
}

TEST_F(S3DTest, ALeftOverGetFailureKeepsSetFromSending) {
  // Fails one capability read, which leaves its bit on the object for the Set below.
  driver_->faults().Add({.operation = kS3DInfoOperation, .driver_error = 99, .times = 1u});
  ASSERT_EQ(s3d_->Get(sim::kDefaultTvId), S_OK);
  EXPECT_EQ(Error(), ULONG{DISPLAY_S3D_GET_FAILED});
  s3d_->put_ENABLE(VARIANT_TRUE);
  ASSERT_EQ(SetTv(), S_OK);
  EXPECT_TRUE(ModeRequests().empty());
  // The bit is unchanged: Set neither cleared it nor added one of its own.
  EXPECT_EQ(Error(), ULONG{DISPLAY_S3D_GET_FAILED});
}

}  // namespace
}  // namespace ovra::testing
