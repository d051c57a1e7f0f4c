// The simulated driver's link operations: what survives a restart (VCP
// values, audio, HDMI fields, DPCD bytes, virtual displays), the DDC/CI
// framing of indexed transfers, and the profile's link fields.
#include <gtest/gtest.h>

#include <fstream>

#include "components/driver/machine_profile.h"
#include "components/kit/ddc_monitor.h"
#include "driver_abi/audio_settings.h"
#include "driver_abi/data_channel_records.h"
#include "driver_abi/ddc_ci.h"
#include "driver_abi/hdmi_infoframe.h"
#include "driver_abi/operations.h"
#include "driver_abi/virtual_display_record.h"
#include "sim_test_support.h"

namespace ovra::sim {
namespace {

using testing::ReadRecord;
using testing::WriteRecord;
using Bytes = std::vector<BYTE>;

// Runs each test on a driver whose state file lies in a temporary folder. Tests change state
// through records, call Restart and look at a snapshot, so what they then find must have come from
// the file.
class LinkOperationsTest : public ::testing::Test {
 protected:
  LinkOperationsTest() { Restart(); }
  void Restart() {
    // The old driver is destroyed before the new one is built. Without this line make_unique would
    // construct the second while the first still lived, and both would use one state file.
    driver_.reset();
    driver_ =
        std::make_unique<SimulatedDriver>(DefaultMachineProfile(), DriverStateFile(home_.path()));
  }
  // A DDC/CI message to the monitor as the server sends it: indexed, the driver frames it.
  HRESULT SendToMonitor(const Bytes& message) {
    I2CTransferRecord r{};
    r.display_id = kDefaultMonitorId;
    r.address = ddc::kMonitorAddress;
    r.sub_address = ddc::kHostAddress;
    r.flags = kI2CFlagsIndexed;
    r.write_count = static_cast<ULONG>(message.size());
    r.data.Assign(message);
    return WriteRecord(*driver_, kI2COperation, r);
  }
  // A failed transfer is reported with EXPECT, since ASSERT cannot be used in a function that
  // returns a value; the caller still gets count bytes. The count must fit the record's data
  // buffer.
  Bytes ReadFromMonitor(ULONG count) {
    I2CTransferRecord r{};
    r.display_id = kDefaultMonitorId;
    r.address = ddc::kMonitorAddress;
    r.sub_address = ddc::kHostAddress;
    r.flags = kI2CFlagsIndexed;
    r.read_count = count;
    EXPECT_EQ(ReadRecord(*driver_, kI2COperation, r), S_OK);
    return Bytes(r.data.bytes, r.data.bytes + count);
  }
  ULONG Brightness() {
    return driver_->Snapshot()
        .FindDisplay(kDefaultMonitorId)
        ->links.monitor->features.at(0x10)
        .current;
  }

  // Declared before driver_, so it exists when the constructor calls Restart and is destroyed
  // after the driver that keeps its state there.
  testing::TempDir home_;
  std::unique_ptr<SimulatedDriver> driver_;
};

TEST_F(LinkOperationsTest, AVcpValueSetOverTheBusSurvivesARestart) {
  // 0x84 is 0x80 plus the four bytes that follow: 0x03 sets a feature, 0x10 is brightness, and
  // 0x00, 33 is the value with its high byte first.
  ASSERT_EQ(SendToMonitor({0x84, 0x03, 0x10, 0x00, 33}), S_OK);
  EXPECT_EQ(Brightness(), 33u);
  Restart();
  EXPECT_EQ(Brightness(), 33u);
  ASSERT_EQ(SendToMonitor({0x82, 0x01, 0x10}), S_OK);
  // The reply has 11 bytes: source address, length, opcode, result, feature code, type, two bytes
  // of maximum, two of current value and the checksum. Index 9 is therefore the low byte of the
  // current value.
  const Bytes reply = ReadFromMonitor(11);
  EXPECT_EQ(reply[0], 0x6E);
  EXPECT_EQ(reply[9], 33);
}

TEST_F(LinkOperationsTest, AudioHdmiAndDpcdChangesSurviveARestart) {
  AudioSettingsRecord audio{};
  audio.configuration = 2;
  audio.audio_without_video = 1;
  audio.request_marker = 1;
  ASSERT_EQ(WriteRecord(*driver_, kAudioOperation, audio), S_OK);

  HdmiFeaturesRecord hdmi{};
  hdmi.display_id = kDefaultTvId;
  // The mask names which fields the write carries; here it is the quantization range alone.
  hdmi.fields = kHdmiFieldQuantizationRange;
  hdmi.quantization_range = 2;
  ASSERT_EQ(WriteRecord(*driver_, kHdmiFeaturesOperation, hdmi), S_OK);

  AuxTransferRecord aux{};
  aux.display_id = kDefaultMonitorId;
  aux.operation = kAuxNativeWrite;
  aux.address = 0x600;
  aux.size = 1;
  aux.data.bytes[0] = 2;  // the sink's power state: asleep
  ASSERT_EQ(WriteRecord(*driver_, kAuxOperation, aux), S_OK);

  // One restart follows all three writes, so a save that dropped what an earlier one had stored
  // would fail here.
  Restart();
  const Machine machine = driver_->Snapshot();
  EXPECT_EQ(machine.audio.configuration, 2u);
  EXPECT_TRUE(machine.audio.audio_without_video);
  EXPECT_EQ(machine.FindDisplay(kDefaultTvId)->links.hdmi->quantization_range, 2u);
  EXPECT_EQ(machine.FindDisplay(kDefaultMonitorId)->links.dpcd.at(0x600), 2);
}

TEST_F(LinkOperationsTest, AVirtualDisplaySurvivesARestartUntilRemoved) {
  VirtualDisplayRecord add{};
  add.operation = kVirtualDisplayAdd;
  ASSERT_EQ(WriteRecord(*driver_, kVirtualDisplayOperation, add), S_OK);
  // The record's own status is checked besides the call's result, because the next line relies on
  // the ID the driver has put into the record.
  ASSERT_EQ(add.status.Get(), 0);
  const ULONG id = add.display_id;
  Restart();
  ASSERT_NE(driver_->Snapshot().FindDisplay(id), nullptr);
  EXPECT_TRUE(driver_->Snapshot().FindDisplay(id)->links.is_virtual);

  VirtualDisplayRecord remove{};
  remove.operation = kVirtualDisplayRemove;
  remove.display_id = id;
  ASSERT_EQ(WriteRecord(*driver_, kVirtualDisplayOperation, remove), S_OK);
  // Restarting after the removal shows that it was saved too. Had it changed memory alone, the
  // display would come back from the state file; the three left are those of the default profile.
  Restart();
  EXPECT_EQ(driver_->Snapshot().FindDisplay(id), nullptr);
  EXPECT_EQ(driver_->Snapshot().displays.size(), 3u);
}

TEST_F(LinkOperationsTest, RawTransfersCarryTheirOwnChecksum) {
  I2CTransferRecord r{};
  r.display_id = kDefaultMonitorId;
  r.address = ddc::kMonitorAddress;
  r.flags = kI2CFlagsNotIndexed;
  // A transfer that is not indexed goes out as given, so the length and checksum have to be in the
  // bytes already. The message asks for feature 0x12, contrast, which the reply repeats at index
  // 4.
  const Bytes framed = kit::FrameHostMessage(Bytes{0x01, 0x12});
  r.write_count = static_cast<ULONG>(framed.size());
  r.data.Assign(framed);
  ASSERT_EQ(WriteRecord(*driver_, kI2COperation, r), S_OK);
  Bytes reply = ReadFromMonitor(11);
  EXPECT_EQ(reply[4], 0x12);
  EXPECT_EQ(reply[9], 50) << "contrast";

  // The same message without its checksum is ignored: a null message follows.
  r.write_count = static_cast<ULONG>(framed.size() - 1);
  // Only the count is shortened; the bytes stay. The write still succeeds, because the monitor
  // acknowledges its address, and the dropped message shows in the next reply alone.
  ASSERT_EQ(WriteRecord(*driver_, kI2COperation, r), S_OK);
  reply = ReadFromMonitor(3);
  // A null message has length byte 0x80, meaning no data. Its checksum is the XOR of 0x50, 0x6E
  // and 0x80, which is 0xBE.
  EXPECT_EQ(reply, (Bytes{0x6E, 0x80, 0xBE}));

  // Nothing answers at an empty address.
  r.address = 0xA6;
  EXPECT_EQ(WriteRecord(*driver_, kI2COperation, r), E_FAIL);
  EXPECT_EQ(r.header.driver_error_code.Get(), kI2CErrorNoAcknowledge);
}

TEST(LinkProfileTest, AProfileNamesACapabilityStringOfTheCorpus) {
  testing::TempDir dir;
  const std::filesystem::path corpus = std::filesystem::path(OVRA_MCCS_CORPUS_DIR) / "005.txt";
  // The profile names the file without a folder, so it is copied beside machine.json, where the
  // loader looks.
  std::filesystem::copy_file(corpus, dir.path() / "monitor.txt");
  const std::string text = R"({
    "displays": [
      {"connector": "displayport", "preferredMode": {"width": 2560, "height": 1440, "refreshRate": 60},
       "ddcMonitor": {"capabilitiesFile": "monitor.txt", "transferDelayMs": 5,
                      "features": [{"code": "0x10", "maximum": 100, "current": 20}]},
       "dpcd": [{"address": "0x2000", "data": "01 02"}],
       "i2cDevices": [{"address": "0xA2", "data": "AA BB"}]},
      {"connector": "hdmi", "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60},
       "hdmiInfoFrame": {"supportedFields": "0x1001", "aspectRatio": 1}, "stereo3d": null}
    ],
    "audio": {"configuration": 2, "supported": 1}
  })";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the profile is loaded.
  std::ofstream(dir.path() / "machine.json") << text;
  const ProfileResult result = LoadMachineProfile(dir.path() / "machine.json");
  ASSERT_TRUE(result.profile) << result.error;
  const Machine& m = result.profile->machine;
  const DisplayLinks& dp = m.displays[0].links;
  ASSERT_TRUE(dp.monitor);
  // Binary mode keeps line ends as they are, so the comparison covers the exact bytes.
  std::ifstream in(corpus, std::ios::binary);
  EXPECT_EQ(dp.monitor->capabilities, std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(dp.monitor->transfer_delay_ms, 5u);
  EXPECT_EQ(dp.monitor->features.at(0x10).current, 20);
  // Data runs upward from its address: 01 lands at 0x2000 and 02 at 0x2001.
  EXPECT_EQ(dp.dpcd.at(0x2001), 2);
  EXPECT_EQ(dp.dpcd.at(0), 0x12) << "the default receiver capabilities stay";
  // The profile lists one device and the display ends up with two: the list adds to what the
  // display already has.
  ASSERT_EQ(dp.i2c_devices.size(), 2u);
  const DisplayLinks& hdmi = m.displays[1].links;
  EXPECT_FALSE(hdmi.stereo);
  EXPECT_EQ(hdmi.hdmi->supported_fields, 0x1001u);
  EXPECT_EQ(m.audio.configuration, 2u);
  // The profile gives no audio device IDs and no display IDs; the first audio device takes the ID
  // the first display was given.
  EXPECT_EQ(m.audio.device_ids[0], m.displays[0].id);
}

TEST(LinkProfileTest, BadLinkFieldsAreNamed) {
  struct Row {
    const char* display_fields;
    const char* where;
  };
  // Reasons differ by row: two sources for one string, a missing file, a current value of 11 above
  // a maximum of 10, an address that belongs to DDC/CI, two bytes starting at the last 20-bit DPCD
  // address, and a mode without its height.
  const Row rows[] = {
      {R"j("ddcMonitor": {"capabilities": "vcp(10)", "capabilitiesFile": "x"})j",
       "displays[0].ddcMonitor"},
      {R"j("ddcMonitor": {"capabilitiesFile": "no-such-file.txt"})j",
       "displays[0].ddcMonitor.capabilitiesFile"},
      {R"j("ddcMonitor": {"capabilities": "vcp(10)", "features": [{"code": 16, "maximum": 10, "current": 11}]})j",
       "displays[0].ddcMonitor.features[0]"},
      {R"j("i2cDevices": [{"address": "0x6E"}])j", "displays[0].i2cDevices[0].address"},
      {R"j("dpcd": [{"address": "0xFFFFF", "data": "01 02"}])j", "displays[0].dpcd[0].data"},
      {R"j("stereo3d": {"modes": [{"width": 1920}]})j", "displays[0].stereo3d.modes[0].height"},
      {R"j("hdmiInfoFrame": {"aspectRatio": 3})j", "displays[0].hdmiInfoFrame.aspectRatio"},
  };
  for (const Row& row : rows) {
    // Each fragment is put into a display that is otherwise complete, so the error can come from
    // that fragment alone.
    const std::string text =
        std::string(R"({"displays": [{"connector": "displayport", "preferredMode": )"
                    R"({"width": 1920, "height": 1080, "refreshRate": 60}, )") +
        row.display_fields + "}]}";
    const ProfileResult result = ParseMachineProfile(text);
    ASSERT_FALSE(result.profile) << row.display_fields;
    // Searching backwards from position 0 is a prefix test: the error has to begin with the path,
    // not just mention it.
    EXPECT_EQ(result.error.rfind(row.where, 0), 0u) << result.error;
  }
}

TEST(LinkProfileTest, TheBuiltInMonitorAnswersDdcCi) {
  const Machine& m = DefaultMachineProfile().machine;
  const Display* monitor = m.FindDisplay(kDefaultMonitorId);
  ASSERT_TRUE(monitor->links.monitor);
  std::ifstream in(std::filesystem::path(OVRA_MCCS_CORPUS_DIR) / "001.txt", std::ios::binary);
  EXPECT_EQ(monitor->links.monitor->capabilities,
            std::string(std::istreambuf_iterator<char>(in), {}))
      << "one of the published strings";
  EXPECT_TRUE(m.FindDisplay(kDefaultTvId)->links.stereo);
  EXPECT_TRUE(m.FindDisplay(kDefaultTvId)->links.hdmi);
  EXPECT_FALSE(m.FindDisplay(kDefaultTvId)->links.has_aux);
}

}  // namespace
}  // namespace ovra::sim
