// The dispatch maps of the audio, stereo 3D, HDMI, data channel and virtual
// display interfaces, and their piece of the type library.
#include "api/data_channel.h"
#include "api/display_audio.h"
#include "api/hdmi_features.h"
#include "api/library_piece.h"
#include "api/s3d.h"
#include "api/virtual_display.h"

namespace ovra {

OVRA_DISPATCH_MAP(
    IDisplayAudio, Method<&IDisplayAudio::Get>(1, "Get"), Method<&IDisplayAudio::Set>(2, "Set"),
    PropGet<&IDisplayAudio::get_AudioCapableDevices>(3, "AudioCapableDevices",
                                                     Arg("Devices").Array(VT_UI4)),
    PropGet<&IDisplayAudio::get_AudioConfiguration>(4, "AudioConfiguration"),
    PropPut<&IDisplayAudio::put_AudioConfiguration>(4, "AudioConfiguration",
                                                    Arg("AudioConfiguration")),
    PropGet<&IDisplayAudio::get_ActiveAudioDevices>(5, "ActiveAudioDevices",
                                                    Arg("Devices").Array(VT_UI4)),
    PropGet<&IDisplayAudio::get_AudioWithoutVideo>(6, "AudioWithoutVideo"),
    PropPut<&IDisplayAudio::put_AudioWithoutVideo>(6, "AudioWithoutVideo",
                                                   Arg("AudioWithoutVideo")),
    PropGet<&IDisplayAudio::get_Supported>(7, "Supported"),
    PropGet<&IDisplayAudio::get_AudioWithoutVideoSupported>(8, "AudioWithoutVideoSupported"),
    ErrorGet<&IDisplayAudio::get_Error>(9), PropGet<&IDisplayAudio::get_Default>(10, "Default"));

OVRA_DISPATCH_MAP(
    IS3D, Method<&IS3D::Get>(1, "Get", Arg("DeviceID")),
    Method<&IS3D::Set>(2, "Set", Arg("DeviceID"), Arg("dwProcessID"), Arg("ulResolutionWidth"),
                       Arg("ulResolutionHeight"), Arg("ulRefreshRate"), Arg("uiInterlaced")),
    PropGet<&IS3D::get_LR_Frames_Supported>(3, "LR_Frames_Supported"),
    PropGet<&IS3D::get_CurrentFormat>(4, "CurrentFormat"),
    PropPut<&IS3D::put_CurrentFormat>(4, "CurrentFormat", Arg("CurrentFormat")),
    PropGet<&IS3D::get_ModeCapabilities>(
        5, "ModeCapabilities", Arg("ModeCapabilities").Array(VT_RECORD, "S3D_MODE_CAPS_STRUCT_EX")),
    PropGet<&IS3D::get_ENABLE>(6, "ENABLE"), PropPut<&IS3D::put_ENABLE>(6, "ENABLE", Arg("ENABLE")),
    ErrorGet<&IS3D::get_Error>(7));

OVRA_DISPATCH_MAP(
    IHDMIFeatures, Method<&IHDMIFeatures::Get>(1, "Get", Arg("DeviceID")),
    Method<&IHDMIFeatures::Set>(2, "Set", Arg("DeviceID")),
    PropGet<&IHDMIFeatures::get_ITContent>(3, "ITContent"),
    PropPut<&IHDMIFeatures::put_ITContent>(3, "ITContent", Arg("ITContent")),
    PropGet<&IHDMIFeatures::get_BarInformation>(4, "BarInformation",
                                                Arg("BarInformation").Array(VT_UI1)),
    PropPut<&IHDMIFeatures::put_BarInformation>(4, "BarInformation",
                                                Arg("BarInformation").Array(VT_UI1)),
    PropGet<&IHDMIFeatures::get_AspectRatio>(5, "AspectRatio"),
    PropPut<&IHDMIFeatures::put_AspectRatio>(5, "AspectRatio", Arg("AspectRatio")),
    PropGet<&IHDMIFeatures::get_QuantizationRange>(6, "QuantizationRange"),
    PropPut<&IHDMIFeatures::put_QuantizationRange>(6, "QuantizationRange",
                                                   Arg("QuantizationRange")),
    PropGet<&IHDMIFeatures::get_ScanInformation>(7, "ScanInformation"),
    PropPut<&IHDMIFeatures::put_ScanInformation>(7, "ScanInformation", Arg("ScanInformation")),
    PropGet<&IHDMIFeatures::get_HDMIFields>(8, "HDMIFields"),
    PropPut<&IHDMIFeatures::put_HDMIFields>(8, "HDMIFields", Arg("HDMIFields")),
    PropGet<&IHDMIFeatures::get_SupportedAspectRatios>(9, "SupportedAspectRatios"),
    PropGet<&IHDMIFeatures::get_SupportedITContentTypes>(10, "SupportedITContentTypes"),
    PropGet<&IHDMIFeatures::get_ITContentType>(11, "ITContentType"),
    PropPut<&IHDMIFeatures::put_ITContentType>(11, "ITContentType", Arg("ITContentType")),
    ErrorGet<&IHDMIFeatures::get_Error>(12));

OVRA_DISPATCH_MAP(IAux, PropPut<&IAux::put_DeviceID>(1, "DeviceID", Arg("DeviceID")),
                  PropPut<&IAux::put_OperationType>(2, "OperationType", Arg("OperationType")),
                  PropPut<&IAux::put_Address>(3, "Address", Arg("Address")),
                  ErrorGet<&IAux::get_Error>(4),
                  Method<&IAux::Read>(5, "Read", Arg("Data").Array(VT_UI1)),
                  Method<&IAux::Write>(6, "Write", Arg("Data").Array(VT_UI1)),
                  PropPut<&IAux::put_Size>(7, "Size", Arg("Size")));

OVRA_DISPATCH_MAP(IBus, PropPut<&IBus::put_DeviceID>(1, "DeviceID", Arg("DeviceID")),
                  PropPut<&IBus::put_OperationType>(2, "OperationType", Arg("OperationType")),
                  PropPut<&IBus::put_Address>(3, "Address", Arg("Address")),
                  PropPut<&IBus::put_SubAddress>(4, "SubAddress", Arg("SubAddress")),
                  PropPut<&IBus::put_Indexing>(6, "Indexing", Arg("Indexing")),
                  Method<&IBus::Read>(7, "Read", Arg("Data").Array(VT_UI1)),
                  Method<&IBus::Write>(8, "Write", Arg("Data").Array(VT_UI1)),
                  ErrorGet<&IBus::get_Error>(9),
                  Method<&IBus::WriteRead>(11, "WriteRead", Arg("Data").Array(VT_UI1).InOut()),
                  PropPut<&IBus::put_NumberOfBytesToRead>(12, "NumberOfBytesToRead",
                                                          Arg("NumberOfBytesToRead")),
                  PropPut<&IBus::put_NumberOfBytesToWrite>(13, "NumberOfBytesToWrite",
                                                           Arg("NumberOfBytesToWrite")));

// The server's own description: the published library has none for IMCCS.
OVRA_DISPATCH_MAP(IMCCS, PropPut<&IMCCS::put_DeviceID>(1, "DeviceID", Arg("DeviceID")),
                  PropGet<&IMCCS::get_Reserved>(2, "Reserved"),
                  PropPut<&IMCCS::put_Reserved>(2, "Reserved", Arg("Reserved")),
                  PropPut<&IMCCS::put_OperationType>(3, "OperationType", Arg("OperationType")),
                  PropPut<&IMCCS::put_ControlCode>(4, "ControlCode", Arg("ControlCode")),
                  PropPut<&IMCCS::put_Index>(5, "Index", Arg("Index")),
                  PropGet<&IMCCS::get_Reserved2>(6, "Reserved2"),
                  PropPut<&IMCCS::put_Reserved2>(6, "Reserved2", Arg("Reserved2")),
                  Method<&IMCCS::GetValues>(7, "GetValues", Arg("Values").Array(VT_UI1)),
                  Method<&IMCCS::GetSupportedCodes>(8, "GetSupportedCodes",
                                                    Arg("Codes").Array(VT_UI1)),
                  ErrorGet<&IMCCS::get_Error>(9), Method<&IMCCS::Get>(10, "Get"),
                  Method<&IMCCS::Set>(11, "Set"), PropGet<&IMCCS::get_Value>(12, "Value"),
                  PropPut<&IMCCS::put_Value>(12, "Value", Arg("Value")),
                  PropPut<&IMCCS::put_Size>(13, "Size", Arg("Size")));

// MCCS takes DISPID 3, which the published library leaves unused.
OVRA_DISPATCH_MAP(IDataChannel, PropGet<&IDataChannel::get_Aux>(1, "Aux"),
                  PropPut<&IDataChannel::put_Aux>(1, "Aux", Arg("Aux")),
                  PropGet<&IDataChannel::get_Bus>(2, "Bus"),
                  PropPut<&IDataChannel::put_Bus>(2, "Bus", Arg("Bus")),
                  PropGet<&IDataChannel::get_MCCS>(3, "MCCS"),
                  PropPut<&IDataChannel::put_MCCS>(3, "MCCS", Arg("MCCS")),
                  // The OR of its children's masks, each of its own enumeration: no one names it.
                  PropGet<&IDataChannel::get_Error>(4, "Error"));

OVRA_DISPATCH_MAP(IVirtualDisplay, Method<&IVirtualDisplay::Add>(1, "Add", Arg("DisplayID")),
                  Method<&IVirtualDisplay::Remove>(2, "Remove", Arg("DisplayID")),
                  // A plain failure value (2) the type library has no enumeration for.
                  PropGet<&IVirtualDisplay::get_Error>(3, "Error"),
                  PropGet<&IVirtualDisplay::get_EdidData>(4, "EdidData",
                                                          Arg("EdidData").Array(VT_UI1)),
                  PropPut<&IVirtualDisplay::put_EdidData>(4, "EdidData",
                                                          Arg("EdidData").Array(VT_UI1)),
                  PropGet<&IVirtualDisplay::get_VirtualDisplaySupportedFeatures>(
                      5, "VirtualDisplaySupportedFeatures"));

namespace {

constexpr FieldDescription kS3DModeCapsFields[] = {
    {"ulResWidth", 0, {VT_UI4, {}}},       {"ulResHeight", 4, {VT_UI4, {}}},
    {"ulRefreshRate", 8, {VT_UI4, {}}},    {"bInterlaced", 12, {VT_I4, {}}},
    {"ulReserved", 16, {VT_UI4, {}}},      {"dwMonitorS3DFormats", 20, {VT_UI4, {}}},
    {"dwGFXS3DFormats", 24, {VT_UI4, {}}},
};
constexpr RecordDescription kS3DModeCapsRecord{"S3D_MODE_CAPS_STRUCT_EX", kS3DModeCapsRecordGuid,
                                               sizeof(S3D_MODE_CAPS_STRUCT_EX), kS3DModeCapsFields};

}  // namespace

void AddLinksPiece(TypeLibrary& library) {
  AddInterfaces<IDisplayAudio, IS3D, IHDMIFeatures, IDataChannel, IAux, IBus, IMCCS,
                IVirtualDisplay>(library);
  AddEnumerations<AUDIO_INPUT, AUDIO_WITHOUT_VIDEO_STATUS, AUDIO_ERROR_CODES, S3D_FORMAT,
                  S3D_ERROR_CODES, HDMI_ASPECT_RATIO, HDMI_QUANTIZATION_RANGE, HDMI_IT_CONTENT_TYPE,
                  HDMI_ERROR_CODES, AUX_OPERATION_TYPE, AUX_ERROR_CODES, BUS_OPERATION_TYPE,
                  BUS_INDEXING, BUS_ERROR_CODES, MCCS_ERROR_CODES, VIRTUAL_DISPLAY_FEATURES>(
      library);
  library.records.push_back(&kS3DModeCapsRecord);
}

}  // namespace ovra
