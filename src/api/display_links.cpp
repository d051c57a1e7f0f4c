// The dispatch maps of the audio, stereo 3D, HDMI, data channel and virtual
// display interfaces, and their piece of the type library.
#include "api/data_channel.h"
#include "api/display_audio.h"
#include "api/hdmi_features.h"
#include "api/library_piece.h"
#include "api/s3d.h"
#include "api/virtual_display.h"

namespace ovra {

OVRA_DISPATCH_MAP(IDisplayAudio, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYAUDIO_MEMBERS));

OVRA_DISPATCH_MAP(IS3D, OVRA_DISPATCH_ROWS(OVRA_IS3D_MEMBERS));

OVRA_DISPATCH_MAP(IHDMIFeatures, OVRA_DISPATCH_ROWS(OVRA_IHDMIFEATURES_MEMBERS));

OVRA_DISPATCH_MAP(IAux, OVRA_DISPATCH_ROWS(OVRA_IAUX_MEMBERS));

OVRA_DISPATCH_MAP(IBus, OVRA_DISPATCH_ROWS(OVRA_IBUS_MEMBERS));

// The server's own description: the published library has none for IMCCS.
OVRA_DISPATCH_MAP(IMCCS, OVRA_DISPATCH_ROWS(OVRA_IMCCS_MEMBERS));

// MCCS takes DISPID 3, which the published library leaves unused.
OVRA_DISPATCH_MAP(IDataChannel, OVRA_DISPATCH_ROWS(OVRA_IDATACHANNEL_MEMBERS));

OVRA_DISPATCH_MAP(IVirtualDisplay, OVRA_DISPATCH_ROWS(OVRA_IVIRTUALDISPLAY_MEMBERS));

namespace {

constexpr FieldDescription kS3DModeCapsFields[] = {
    {"ulResWidth", 0, {VT_UI4, {}}},       {"ulResHeight", 4, {VT_UI4, {}}},
    {"ulRefreshRate", 8, {VT_UI4, {}}},    {"bInterlaced", 12, {VT_I4, {}}},
    {"ulReserved", 16, {VT_UI4, {}}},      {"dwMonitorS3DFormats", 20, {VT_UI4, {}}},
    {"dwGFXS3DFormats", 24, {VT_UI4, {}}},
};
// The size comes from the struct itself, so it follows the C++ type on its own, while the field
// table above has to be changed by hand whenever a member is added or moved.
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
