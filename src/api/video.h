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

// clang-format off
#define OVRA_IVIDEO_MEMBERS(MEMBER)                                                                \
  MEMBER(PropGet, get_Quality, (IVideoQuality** quality), 1, "Quality")                            \
  MEMBER(PropPut, put_Quality, (IVideoQuality* quality), 1, "Quality", Arg("Quality"))             \
  /* Computed on every read from the existing containers. */                                       \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 2)                                                   \
  MEMBER(PropGet, get_Scaling, (IVideoScaling** scaling), 3, "Scaling")                            \
  MEMBER(PropPut, put_Scaling, (IVideoScaling* scaling), 3, "Scaling", Arg("Scaling"))             \
  MEMBER(PropGet, get_Gamut, (IVideoGamut** gamut), 4, "Gamut")                                    \
  MEMBER(PropPut, put_Gamut, (IVideoGamut* gamut), 4, "Gamut", Arg("Gamut"))                       \
  /* E_POINTER until all four containers exist (Get or their properties create them). */           \
  MEMBER(PropGet, get_SupportedFeatures, (ULONG* features), 5, "SupportedFeatures")                \
  MEMBER(PropGet, get_Color, (IVideoColor** color), 6, "Color")                                    \
  MEMBER(PropPut, put_Color, (IVideoColor* color), 6, "Color", Arg("Color"))                       \
  MEMBER(Method, Get, (), 7, "Get")                                                                \
  MEMBER(Method, Set, (), 8, "Set")
// clang-format on

struct IVideo : IDispatch {
  static constexpr IID kIid = MakeGuid("{54109C82-18F5-4087-9E59-8D54AC2CC013}");
  static constexpr std::string_view kName = "IVideo";
  using Base = IDispatch;
  using Codes = VIDEO_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IVIDEO_MEMBERS)

 protected:
  ~IVideo() = default;
};

}  // namespace ovra
