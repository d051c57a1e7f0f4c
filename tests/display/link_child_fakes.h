// Stand-ins for the display's link children (audio, stereo 3D, HDMI, data
// channel, virtual display) where a test needs only their Error: every other
// member fails the test.
#pragma once

#include "api/data_channel.h"
#include "api/display_audio.h"
#include "api/hdmi_features.h"
#include "api/s3d.h"
#include "api/virtual_display.h"

namespace ovra::testing {

// Fills in the fake members of the link child interfaces so that a test can create such a child
// and work with its Error alone. Each specialization takes its Error handling from FakeErrorMember
// and declares the other members through UNEXPECTED_CALL, so code that reaches further than Error
// makes the test fail instead of getting a made-up value. The primary template, FakeErrorMember
// and the macro must be declared before these specializations.
template <>
struct FakeMembers<IDisplayAudio> : FakeErrorMember<IDisplayAudio> {
  // The macro takes the interface, the method name and then the parameter types, so Get has no
  // parameters here. The types have to match the interface exactly, or the line declares a
  // different overload.
  UNEXPECTED_CALL(IDisplayAudio, Get)
  UNEXPECTED_CALL(IDisplayAudio, Set)
  UNEXPECTED_CALL(IDisplayAudio, get_AudioCapableDevices, SAFEARRAY**)
  UNEXPECTED_CALL(IDisplayAudio, get_AudioConfiguration, AUDIO_INPUT*)
  UNEXPECTED_CALL(IDisplayAudio, put_AudioConfiguration, AUDIO_INPUT)
  UNEXPECTED_CALL(IDisplayAudio, get_ActiveAudioDevices, SAFEARRAY**)
  UNEXPECTED_CALL(IDisplayAudio, get_AudioWithoutVideo, AUDIO_WITHOUT_VIDEO_STATUS*)
  UNEXPECTED_CALL(IDisplayAudio, put_AudioWithoutVideo, AUDIO_WITHOUT_VIDEO_STATUS)
  UNEXPECTED_CALL(IDisplayAudio, get_Supported, VARIANT_BOOL*)
  UNEXPECTED_CALL(IDisplayAudio, get_AudioWithoutVideoSupported, VARIANT_BOOL*)
  UNEXPECTED_CALL(IDisplayAudio, get_Default, AUDIO_WITHOUT_VIDEO_STATUS*)

 protected:
  // Protected, so this class cannot be created or deleted on its own, only as the base of a
  // complete fake.
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IS3D> : FakeErrorMember<IS3D> {
  // Get takes one ULONG here and Set takes six, unlike the audio interface, where both take none.
  UNEXPECTED_CALL(IS3D, Get, ULONG)
  UNEXPECTED_CALL(IS3D, Set, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG)
  UNEXPECTED_CALL(IS3D, get_LR_Frames_Supported, VARIANT_BOOL*)
  UNEXPECTED_CALL(IS3D, get_CurrentFormat, S3D_FORMAT*)
  UNEXPECTED_CALL(IS3D, put_CurrentFormat, S3D_FORMAT)
  UNEXPECTED_CALL(IS3D, get_ModeCapabilities, SAFEARRAY**)
  UNEXPECTED_CALL(IS3D, get_ENABLE, VARIANT_BOOL*)
  UNEXPECTED_CALL(IS3D, put_ENABLE, VARIANT_BOOL)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IHDMIFeatures> : FakeErrorMember<IHDMIFeatures> {
  // Getters and putters differ by one pointer level: get_BarInformation takes SAFEARRAY**,
  // put_BarInformation takes SAFEARRAY*.
  UNEXPECTED_CALL(IHDMIFeatures, Get, ULONG)
  UNEXPECTED_CALL(IHDMIFeatures, Set, ULONG)
  UNEXPECTED_CALL(IHDMIFeatures, get_ITContent, VARIANT_BOOL*)
  UNEXPECTED_CALL(IHDMIFeatures, put_ITContent, VARIANT_BOOL)
  UNEXPECTED_CALL(IHDMIFeatures, get_BarInformation, SAFEARRAY**)
  UNEXPECTED_CALL(IHDMIFeatures, put_BarInformation, SAFEARRAY*)
  UNEXPECTED_CALL(IHDMIFeatures, get_AspectRatio, HDMI_ASPECT_RATIO*)
  UNEXPECTED_CALL(IHDMIFeatures, put_AspectRatio, HDMI_ASPECT_RATIO)
  UNEXPECTED_CALL(IHDMIFeatures, get_QuantizationRange, HDMI_QUANTIZATION_RANGE*)
  UNEXPECTED_CALL(IHDMIFeatures, put_QuantizationRange, HDMI_QUANTIZATION_RANGE)
  UNEXPECTED_CALL(IHDMIFeatures, get_ScanInformation, ULONG*)
  UNEXPECTED_CALL(IHDMIFeatures, put_ScanInformation, ULONG)
  UNEXPECTED_CALL(IHDMIFeatures, get_HDMIFields, ULONG*)
  UNEXPECTED_CALL(IHDMIFeatures, put_HDMIFields, ULONG)
  UNEXPECTED_CALL(IHDMIFeatures, get_SupportedAspectRatios, ULONG*)
  UNEXPECTED_CALL(IHDMIFeatures, get_SupportedITContentTypes, ULONG*)
  UNEXPECTED_CALL(IHDMIFeatures, get_ITContentType, HDMI_IT_CONTENT_TYPE*)
  UNEXPECTED_CALL(IHDMIFeatures, put_ITContentType, HDMI_IT_CONTENT_TYPE)

 protected:
  ~FakeMembers() = default;
};

// This interface has no Get or Set line; its members hand over the Aux, Bus and MCCS objects.
// Since those calls fail the test, the fake needs no children of its own.
template <>
struct FakeMembers<IDataChannel> : FakeErrorMember<IDataChannel> {
  UNEXPECTED_CALL(IDataChannel, get_Aux, IAux**)
  UNEXPECTED_CALL(IDataChannel, put_Aux, IAux*)
  UNEXPECTED_CALL(IDataChannel, get_Bus, IBus**)
  UNEXPECTED_CALL(IDataChannel, put_Bus, IBus*)
  UNEXPECTED_CALL(IDataChannel, get_MCCS, IMCCS**)
  UNEXPECTED_CALL(IDataChannel, put_MCCS, IMCCS*)

 protected:
  ~FakeMembers() = default;
};

template <>
struct FakeMembers<IVirtualDisplay> : FakeErrorMember<IVirtualDisplay> {
  // Add and Remove fail the test too, so code under test cannot change the set of displays through
  // this fake unnoticed.
  UNEXPECTED_CALL(IVirtualDisplay, Add, ULONG*)
  UNEXPECTED_CALL(IVirtualDisplay, Remove, ULONG)
  UNEXPECTED_CALL(IVirtualDisplay, get_EdidData, SAFEARRAY**)
  UNEXPECTED_CALL(IVirtualDisplay, put_EdidData, SAFEARRAY*)
  UNEXPECTED_CALL(IVirtualDisplay, get_VirtualDisplaySupportedFeatures, ULONG*)

 protected:
  ~FakeMembers() = default;
};

}  // namespace ovra::testing
