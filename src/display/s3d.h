// CS3D: stereo 3D on an HDMI display. Get reads the capabilities of the
// display's modes; Set switches the stereo mode with CurrentFormat on or off
// for a process, turning a different active format off first.
#pragma once

#include "api/s3d.h"
#include "com/object.h"
#include "com/owned_safearray.h"
#include "driver_abi/s3d_records.h"
#include "feature/feature_object.h"

namespace ovra {

class CS3D : public ComObject<CS3D, DispatchImpl<IS3D>> {
 public:
  HRESULT Get(ULONG device_id) override;
  HRESULT Set(ULONG device_id, ULONG process_id, ULONG width, ULONG height, ULONG refresh_rate,
              ULONG interlaced) override;
  HRESULT get_LR_Frames_Supported(VARIANT_BOOL* supported) override {
    return HandOut(lr_frames_supported_, supported);
  }
  HRESULT get_CurrentFormat(S3D_FORMAT* format) override {
    return HandOut(current_format_, format);
  }
  HRESULT put_CurrentFormat(S3D_FORMAT format) override {
    current_format_ = format;
    return S_OK;
  }
  HRESULT get_ModeCapabilities(SAFEARRAY** capabilities) override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override { return HandOut(enable_, enable); }
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable;
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  // E_POINTER without the display mapping; S_FALSE (and the invalid-monitor
  // bit) when the display is not HDMI.
  HRESULT CheckHdmi(ULONG device_id);
  HRESULT BuildCapabilities(const S3DInfoRecord& record);

  ErrorMask<IS3D::Codes> error_;
  VARIANT_BOOL lr_frames_supported_ = 0;
  VARIANT_BOOL enable_ = VARIANT_FALSE;
  S3D_FORMAT current_format_ = NON_S3D;
  OwnedSafeArray capabilities_;
};

}  // namespace ovra
