// The stereo 3D object; see s3d.h.
#include "display/s3d.h"

#include <algorithm>

#include "api/type_library.h"
#include "com/recordinfo.h"
#include "feature/hdmi_display.h"

namespace ovra {
namespace {

// The bit of a refused mode request's driver error code.
S3D_ERROR_CODES SetBitOfDriverError(ULONG code) {
  // A call that failed without naming a driver error arrives here as code 0 and takes the default.
  switch (code) {
    case kS3DErrorInvalidFormat:
      return DISPLAY_S3D_INVALID_MODE_FORMAT;
    case kS3DErrorInvalidMonitor:
      return DISPLAY_S3D_INVALID_MONITOR_ID;
    case kS3DErrorInUse:
      return DISPLAY_S3D_ALREADY_IN_USE_BY_ANOTHER_PROCESS;
    case kS3DErrorNotPrimary:
      return DISPLAY_S3D_DEVICE_NOT_PRIMARY;
    case kS3DErrorInvalidGraphicsMode:
      return DISPLAY_S3D_INVALID_GPU_MODE;
    default:
      return DISPLAY_S3D_SET_FAILED;
  }
}

}  // namespace

// Gives callers three outcomes: a failure, which they return; S_FALSE for a display that is
// refused, recorded here in Error; and S_OK to go on.
HRESULT CS3D::CheckHdmi(ULONG device_id) {
  const HRESULT hr = CheckHdmiDisplay(device_id);
  if (hr == S_FALSE) error_.Add(DISPLAY_S3D_INVALID_MONITOR_ID);
  return hr;
}

HRESULT CS3D::Get(ULONG device_id) {
  // Clears only the bits this method can set, so bits left by Set, such as
  // DISPLAY_S3D_DEVICE_NOT_PRIMARY, remain.
  error_.Clear(DISPLAY_S3D_GET_FAILED, DISPLAY_S3D_INVALID_MONITOR_ID,
               DISPLAY_S3D_INVALID_GPU_MODE);
  const HRESULT hdmi = CheckHdmi(device_id);
  // S_FALSE is turned into S_OK: the client learns of a refused display from Error, not from the
  // result.
  if (hdmi != S_OK) return FAILED(hdmi) ? hdmi : S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  S3DInfoRecord record{};
  record.display_id = device_id;
  const HRESULT hr = accessor->GetS3DInfo(&record);
  const ULONG code = record.header.driver_error_code;
  // A failed call that names no driver error counts as an answer.
  if (FAILED(hr) && code != 0) {
    // These exits leave the format, the frame support flag and the capability list from an earlier
    // Get in place.
    if (code == kS3DErrorInvalidMonitor) return error_.Add(DISPLAY_S3D_INVALID_MONITOR_ID);
    if (code == kS3DErrorInvalidGraphicsMode) return error_.Add(DISPLAY_S3D_INVALID_GPU_MODE);
    return error_.Add(DISPLAY_S3D_GET_FAILED);
  }
  lr_frames_supported_ = static_cast<VARIANT_BOOL>(record.lr_frames_supported.Get());
  // Set sends this field as the format of its mode request, so a Get also affects what a later Set
  // asks for.
  current_format_ = static_cast<S3D_FORMAT>(record.active_format.Get());
  if (FAILED(BuildCapabilities(record))) error_.Add(DISPLAY_S3D_GET_FAILED);
  return S_OK;
}

HRESULT CS3D::BuildCapabilities(const S3DInfoRecord& record) {
  // An array of VT_RECORD needs an IRecordInfo describing its element, which is built here from
  // the type library's description.
  const RecordDescription* description = OvraSdkTypeLibrary().FindRecord(kS3DModeCapsRecordGuid);
  if (!description) return E_FAIL;
  ComPtr<IRecordInfo> info;
  OVRA_TRY(CreateRecordInfo(*description, info.Put()));
  // Limits the driver's count so that the loop below stays within kMaxS3DCapabilities entries.
  const ULONG count = std::min<ULONG>(record.capability_count, kMaxS3DCapabilities);
  // Failures above this line keep the previous list; failures below leave none, and
  // get_ModeCapabilities then hands out null.
  capabilities_.reset();
  OwnedSafeArray array(SafeArrayCreateVectorEx(VT_RECORD, 0, count, info.Get()));
  if (!array) return E_OUTOFMEMORY;
  {
    // The block ends the data access before the array is moved into the member.
    ArrayDataAccess data(array.get());
    OVRA_TRY(data.status());
    auto* elements = data.As<S3D_MODE_CAPS_STRUCT_EX>();
    for (ULONG i = 0; i < count; ++i) {
      const S3DCapabilityEntry& entry = record.capabilities[i];
      elements[i] = S3D_MODE_CAPS_STRUCT_EX{
          .ulResWidth = entry.width,
          .ulResHeight = entry.height,
          .ulRefreshRate = entry.refresh_rate,
          .bInterlaced = static_cast<LONG>(entry.interlaced.Get()),
          .ulReserved = 0,
          .dwMonitorS3DFormats = entry.monitor_formats,
          .dwGFXS3DFormats = entry.graphics_formats,
      };
    }
  }
  capabilities_ = std::move(array);
  return S_OK;
}

HRESULT CS3D::get_ModeCapabilities(SAFEARRAY** capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = nullptr;
  if (!capabilities_) return S_OK;
  // The caller receives a copy to destroy, so the kept array survives for the next call.
  return SafeArrayCopy(capabilities_.get(), capabilities);
}

HRESULT CS3D::Set(ULONG device_id, ULONG process_id, ULONG width, ULONG height, ULONG refresh_rate,
                  ULONG interlaced) {
  error_.Clear(DISPLAY_S3D_SET_FAILED, DISPLAY_S3D_INVALID_MONITOR_ID, DISPLAY_S3D_INVALID_GPU_MODE,
               DISPLAY_S3D_INVALID_MODE_FORMAT, DISPLAY_S3D_ALREADY_IN_USE_BY_ANOTHER_PROCESS,
               DISPLAY_S3D_DEVICE_NOT_PRIMARY);
  const HRESULT hdmi = CheckHdmi(device_id);
  if (hdmi != S_OK) return FAILED(hdmi) ? hdmi : S_OK;
  // Process 0 ends the call with no mode request and no Error bit.
  if (process_id == 0) return S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  S3DInfoRecord info{};
  info.display_id = device_id;
  const HRESULT read = accessor->GetS3DInfo(&info);
  // DISPLAY_S3D_GET_FAILED is not among the bits cleared above, so one left by an earlier Get
  // stops the request here. The client gets S_OK in each of these cases.
  if (error_.Value() != 0 || FAILED(read) || info.header.driver_error_code != 0) return S_OK;

  S3DModeRecord mode{};
  mode.display_id = device_id;
  mode.process_id = process_id;
  mode.enable = static_cast<LONG>(enable_);
  mode.format = static_cast<ULONG>(current_format_);
  mode.width = width;
  mode.height = height;
  mode.refresh_rate = refresh_rate;
  mode.request_tag = kS3DModeRequestTag;
  // Only the lowest bit counts: 1 and 0xFFFFFFFF both mean interlaced, 2 does not.
  mode.interlaced = interlaced & 1;

  const ULONG active = info.active_format;
  // Changing from one active format to another takes two requests, first off and then on in the
  // new format. If nothing is active, or the format is the same, the second request is enough.
  if (enable_ != VARIANT_FALSE && active != kS3DFormatNone && active != mode.format) {
    // Works on a copy, so whatever the driver writes back stays out of the record sent next. The
    // result of switching off is ignored; the request below decides the outcome.
    S3DModeRecord disable = mode;
    disable.enable = 0;
    accessor->SetS3DMode(&disable);
  }
  const HRESULT hr = accessor->SetS3DMode(&mode);
  const ULONG code = mode.header.driver_error_code;
  // A driver code counts as a refusal even when the call itself succeeded.
  if (FAILED(hr) || code != 0) error_.Add(SetBitOfDriverError(code));
  return S_OK;
}

}  // namespace ovra
