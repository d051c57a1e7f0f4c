// Stand-ins for the display's link children (audio, stereo 3D, HDMI, data
// channel, virtual display) where a test needs only their Error: every other
// member fails the test.
#pragma once

#include "api/data_channel.h"
#include "api/display_audio.h"
#include "api/hdmi_features.h"
#include "api/s3d.h"
#include "api/virtual_display.h"
#include "support/fake_members.h"

namespace ovra::testing {

template <>
struct FakeMembers<IDisplayAudio> : IDisplayAudio {
  OVRA_FAKE_MEMBERS(OVRA_IDISPLAYAUDIO_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IS3D> : IS3D {
  OVRA_FAKE_MEMBERS(OVRA_IS3D_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IHDMIFeatures> : IHDMIFeatures {
  OVRA_FAKE_MEMBERS(OVRA_IHDMIFEATURES_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IDataChannel> : IDataChannel {
  OVRA_FAKE_MEMBERS(OVRA_IDATACHANNEL_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IVirtualDisplay> : IVirtualDisplay {
  OVRA_FAKE_MEMBERS(OVRA_IVIRTUALDISPLAY_MEMBERS)

 protected:
  ~FakeMembers() = default;
};

}  // namespace ovra::testing
