// The display audio object on the simulated machine: the device arrays by
// configuration and mask, Set's checks, and a failed Set blocking later Gets.
#include <gtest/gtest.h>

#include "display/display_audio.h"
#include "driver_abi/audio_settings.h"
#include "feature/byte_arrays.h"
#include "simulated_machine_fixture.h"

namespace ovra::testing {
namespace {

// The tests play both sides: ChangeMachine alters what the simulated driver holds, while audio_
// keeps its own copy of the settings, filled by Get and sent by Set. Comparing the object's
// getters with the recorded calls and the machine's snapshot shows which side a value came from.
// Failures of Get and Set collect as bits in get_Error.
class AudioTest : public SimulatedMachineFixture {
 protected:
  // The three displays fill the slots; the desktop shows the panel and the
  // monitor (slots 0 and 2), so independent audio plays on those two.
  void SetUp() override {
    SimulatedMachineFixture::SetUp();
    driver_->ChangeMachine([](sim::Machine& m) {
      m.audio.device_ids = {sim::kDefaultPanelId, sim::kDefaultTvId, sim::kDefaultMonitorId};
    });
    audio_ = MakeComObject<CDisplayAudio>();
  }
  void SetConfiguration(ULONG configuration) {
    driver_->ChangeMachine([=](sim::Machine& m) { m.audio.configuration = configuration; });
  }
  static std::vector<ULONG> Ids(SAFEARRAY* array) {
    // Takes over the array and frees it on return, including the early return for null. The data
    // access is declared later and so ends before the array is destroyed.
    OwnedSafeArray owned(array);
    std::vector<ULONG> ids;
    if (!array) return ids;
    ArrayDataAccess data(array);
    for (ULONG i = 0; i < SafeArrayElementCount(array); ++i) ids.push_back(data.As<ULONG>()[i]);
    return ids;
  }
  std::vector<ULONG> Capable() {
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(audio_->get_AudioCapableDevices(&array), S_OK);
    return Ids(array);
  }
  std::vector<ULONG> Active() {
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(audio_->get_ActiveAudioDevices(&array), S_OK);
    return Ids(array);
  }
  ULONG Error() {
    ULONG error = 0;
    audio_->get_Error(&error);
    return error;
  }

  ComPtr<CDisplayAudio> audio_;
};

TEST_F(AudioTest, ArraysFollowTheConfigurationAndTheActiveMask) {
  const std::vector<ULONG> all{sim::kDefaultPanelId, sim::kDefaultTvId, sim::kDefaultMonitorId};
  AUDIO_WITHOUT_VIDEO_STATUS status = ENABLED;
  ASSERT_EQ(audio_->get_Default(&status), S_OK);
  EXPECT_EQ(status, DISABLED) << "before any Get";
  EXPECT_TRUE(Capable().empty());

  SetConfiguration(2);
  ASSERT_EQ(audio_->Get(), S_OK);
  // A count of one also shows that the getters called before Get read nothing from the driver.
  ASSERT_EQ(CallsOf(kAudioOperation, kit::CallKind::kRead), 1);
  EXPECT_EQ(Capable(), all);
  // Bits 0 and 2 of the mask pick the panel and the monitor; the TV in slot 1 drops out.
  EXPECT_EQ(Active(), (std::vector<ULONG>{sim::kDefaultPanelId, sim::kDefaultMonitorId}))
      << "mask 0b101";
  AUDIO_INPUT configuration = UNINITIALIZED_AUDIO;
  audio_->get_AudioConfiguration(&configuration);
  EXPECT_EQ(configuration, INDEPENDENT_AUDIO);

  SetConfiguration(1);
  ASSERT_EQ(audio_->Get(), S_OK);
  EXPECT_EQ(Capable(), all);
  EXPECT_EQ(Active(), all) << "cloned audio lists every slot";
  EXPECT_EQ(Error(), 0u);
}

TEST_F(AudioTest, SetWritesTheConfigurationAndSendsNothingWhenUnsupported) {
  // The put calls only change the object. Set then sends both values in a single record.
  ASSERT_EQ(audio_->put_AudioConfiguration(INDEPENDENT_AUDIO), S_OK);
  ASSERT_EQ(audio_->put_AudioWithoutVideo(ENABLED), S_OK);
  ASSERT_EQ(audio_->Set(), S_OK);
  const auto writes = All<AudioSettingsRecord>(kAudioOperation, kit::CallKind::kWrite);
  ASSERT_EQ(writes.size(), 1u);
  const AudioSettingsRecord& sent = writes[0];
  EXPECT_EQ(sent.configuration.Get(), 2u);
  EXPECT_EQ(sent.audio_without_video.Get(), 1u);
  EXPECT_EQ(sent.request_marker.Get(), 1u);
  EXPECT_EQ(driver_->Snapshot().audio.configuration, 2u);
  EXPECT_TRUE(driver_->Snapshot().audio.audio_without_video);

  // With audio unsupported, Set still returns S_OK and raises no error bit, so the unchanged write
  // count is the evidence that nothing went out.
  driver_->ChangeMachine([](sim::Machine& m) { m.audio.supported = 0; });
  ASSERT_EQ(audio_->Set(), S_OK);
  EXPECT_EQ(static_cast<std::size_t>(CallsOf(kAudioOperation, kit::CallKind::kWrite)), 1u)
      << "nothing sent";
  EXPECT_EQ(Error(), 0u);
}

TEST_F(AudioTest, AFailedSetKeepsLaterGetsFromChangingAnything) {
  SetConfiguration(2);
  ASSERT_EQ(audio_->Get(), S_OK);
  // times = 1 makes just the next write fail; later calls work again.
  driver_->faults().Add({.operation = kAudioOperation, .call = kit::CallKind::kWrite, .times = 1u});
  ASSERT_EQ(audio_->put_AudioConfiguration(CLONED_AUDIO), S_OK);
  // A failed write does not show in the return value, which stays S_OK; the error bit alone
  // reports it.
  ASSERT_EQ(audio_->Set(), S_OK);
  EXPECT_EQ(Error(), ULONG{AUDIO_SET_FAILED});

  SetConfiguration(1);
  ASSERT_EQ(audio_->Get(), S_OK);
  AUDIO_INPUT configuration = UNINITIALIZED_AUDIO;
  audio_->get_AudioConfiguration(&configuration);
  EXPECT_EQ(configuration, CLONED_AUDIO) << "the put value, not the driver's";
  // Had this Get taken over the driver's cloned configuration, all three slots would be listed.
  // Two entries mean the arrays still date from the independent configuration.
  EXPECT_EQ(Active().size(), 2u) << "the arrays of the first Get";

  // A failed read sets its own bit; the next Set is refused until a Get succeeds.
  driver_->faults().Add({.operation = kAudioOperation, .call = kit::CallKind::kRead, .times = 1u});
  EXPECT_EQ(audio_->Get(), E_FAIL);
  // The read failure is added to the earlier bit and does not replace it.
  EXPECT_EQ(Error(), ULONG{AUDIO_GET_FAILED | AUDIO_SET_FAILED});
  // Counted before the refused Set, because that call also returns S_OK and only an unchanged
  // count tells it from one that wrote.
  const std::size_t writes =
      static_cast<std::size_t>(CallsOf(kAudioOperation, kit::CallKind::kWrite));
  ASSERT_EQ(audio_->Set(), S_OK);
  EXPECT_EQ(static_cast<std::size_t>(CallsOf(kAudioOperation, kit::CallKind::kWrite)), writes);
  EXPECT_EQ(Error(), ULONG{AUDIO_GET_FAILED | AUDIO_SET_FAILED});
}

}  // namespace
}  // namespace ovra::testing
