// IVideo: the video root. Its four containers (quality, color, scaling, gamut)
// act on the driver's global video settings, so Get and Set take no display ID.
#pragma once

#include <string_view>

#include "api/video_color.h"
#include "api/video_gamut.h"
#include "api/video_quality.h"
#include "api/video_scaling.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(VIDEO_ERROR_CODES, ULONG, VIDEO_SUCCESS = 0, VIDEO_QUALITY_ERROR = 1,
          VIDEO_COLOR_ERROR = 2, VIDEO_SCALING_ERROR = 4, VIDEO_GAMUT_ERROR = 8);

// The SupportedFeatures bits are in video_quality.h, beside the quality table that names them.

struct IVideo : IDispatch {
  static constexpr IID kIid = MakeGuid("{54109C82-18F5-4087-9E59-8D54AC2CC013}");
  static constexpr std::string_view kName = "IVideo";
  using Base = IDispatch;
  using Codes = VIDEO_ERROR_CODES;

  virtual HRESULT get_Quality(IVideoQuality** quality) = 0;
  virtual HRESULT put_Quality(IVideoQuality* quality) = 0;
  // Computed on every read from the existing containers.
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Scaling(IVideoScaling** scaling) = 0;
  virtual HRESULT put_Scaling(IVideoScaling* scaling) = 0;
  virtual HRESULT get_Gamut(IVideoGamut** gamut) = 0;
  virtual HRESULT put_Gamut(IVideoGamut* gamut) = 0;
  // E_POINTER until all four containers exist (Get or their properties create them).
  virtual HRESULT get_SupportedFeatures(ULONG* features) = 0;
  virtual HRESULT get_Color(IVideoColor** color) = 0;
  virtual HRESULT put_Color(IVideoColor* color) = 0;
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;

 protected:
  ~IVideo() = default;
};

}  // namespace ovra
