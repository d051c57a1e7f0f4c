// Video scaling: an on/off switch and three parameters of the driver's video
// scaler (vertical crop, uniform scale region, horizontal stretch factor).
#pragma once

#include <string_view>

#include "api/video_quality.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(VIDEO_SCALING_ERROR_CODES, ULONG, VIDEO_SCALING_SUCCESS = 0, VIDEO_SCALING_SET_FAILED = 1,
          VIDEO_SCALING_NOT_SUPPORTED = 2, VIDEO_SCALING_INVALID_INPUT = 4);

struct IVideoScaling : IDispatch {
  static constexpr IID kIid = MakeGuid("{35F7E6A7-7FD2-4922-9C0A-4BCE07ABFEE8}");
  static constexpr std::string_view kName = "IVideoScaling";
  using Base = IDispatch;
  using Codes = VIDEO_SCALING_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) = 0;
  virtual HRESULT get_VerticalCropValue(double* value) = 0;
  virtual HRESULT put_VerticalCropValue(double value) = 0;
  virtual HRESULT get_VerticalCropDefaultLevel(double* value) = 0;
  virtual HRESULT get_VerticalCropMinimum(double* value) = 0;
  virtual HRESULT get_VerticalCropMaximum(double* value) = 0;
  virtual HRESULT get_VerticalCropStep(double* value) = 0;
  virtual HRESULT get_UniformScaleRegionValue(double* value) = 0;
  virtual HRESULT put_UniformScaleRegionValue(double value) = 0;
  virtual HRESULT get_UniformScaleRegionDefaultLevel(double* value) = 0;
  virtual HRESULT get_UniformScaleRegionMinimum(double* value) = 0;
  virtual HRESULT get_UniformScaleRegionMaximum(double* value) = 0;
  virtual HRESULT get_UniformScaleRegionStep(double* value) = 0;
  virtual HRESULT get_HorizontalStretchFactorValue(double* value) = 0;
  virtual HRESULT put_HorizontalStretchFactorValue(double value) = 0;
  virtual HRESULT get_HorizontalStretchFactorDefaultLevel(double* value) = 0;
  virtual HRESULT get_HorizontalStretchFactorMinimum(double* value) = 0;
  virtual HRESULT get_HorizontalStretchFactorMaximum(double* value) = 0;
  virtual HRESULT get_HorizontalStretchFactorStep(double* value) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~IVideoScaling() = default;
};

}  // namespace ovra
