// Video scaling: an on/off switch and three parameters of the driver's video
// scaler (vertical crop, uniform scale region, horizontal stretch factor).
#pragma once

#include <string_view>

#include "api/video_quality.h"
#include "com/dispatch_map.h"

namespace ovra {

// Defines the contract of the video scaling object: its error codes, one member list and the COM
// interface declared from it. IVideoScaling expands the list into methods here and the dispatch
// map in video_scaling_gamut.cpp expands the same rows, so a row that is added or renumbered
// changes both together. Each of the three parameters takes five consecutive numbers in the order
// value, default, minimum, maximum, step, such as 5 to 9 for the vertical crop, and of those five
// only the value has a put. The nonzero codes are separate bits, so a mask of 5 carries SET_FAILED
// and INVALID_INPUT at once.
OVRA_ENUM(VIDEO_SCALING_ERROR_CODES, ULONG, VIDEO_SCALING_SUCCESS = 0, VIDEO_SCALING_SET_FAILED = 1,
          VIDEO_SCALING_NOT_SUPPORTED = 2, VIDEO_SCALING_INVALID_INPUT = 4);

// clang-format off
#define OVRA_IVIDEOSCALING_MEMBERS(MEMBER)                                                         \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 3, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 3, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(PropGet, get_Default, (DEFAULT_FEATURE_VALUE* value), 4, "Default")                       \
  MEMBER(PropGet, get_VerticalCropValue, (double* value), 5, "VerticalCropValue")                  \
  MEMBER(PropPut, put_VerticalCropValue, (double value), 5, "VerticalCropValue", Arg("Value"))     \
  MEMBER(PropGet, get_VerticalCropDefaultLevel, (double* value), 6, "VerticalCropDefaultLevel")    \
  MEMBER(PropGet, get_VerticalCropMinimum, (double* value), 7, "VerticalCropMinimum")              \
  MEMBER(PropGet, get_VerticalCropMaximum, (double* value), 8, "VerticalCropMaximum")              \
  MEMBER(PropGet, get_VerticalCropStep, (double* value), 9, "VerticalCropStep")                    \
  MEMBER(PropGet, get_UniformScaleRegionValue, (double* value), 10, "UniformScaleRegionValue")     \
  MEMBER(PropPut, put_UniformScaleRegionValue, (double value), 10, "UniformScaleRegionValue",      \
         Arg("Value"))                                                                             \
  MEMBER(PropGet, get_UniformScaleRegionDefaultLevel, (double* value), 11,                         \
         "UniformScaleRegionDefaultLevel")                                                         \
  MEMBER(PropGet, get_UniformScaleRegionMinimum, (double* value), 12,                              \
         "UniformScaleRegionMinimum")                                                              \
  MEMBER(PropGet, get_UniformScaleRegionMaximum, (double* value), 13,                              \
         "UniformScaleRegionMaximum")                                                              \
  MEMBER(PropGet, get_UniformScaleRegionStep, (double* value), 14, "UniformScaleRegionStep")       \
  MEMBER(PropGet, get_HorizontalStretchFactorValue, (double* value), 15,                           \
         "HorizontalStretchFactorValue")                                                           \
  MEMBER(PropPut, put_HorizontalStretchFactorValue, (double value), 15,                            \
         "HorizontalStretchFactorValue", Arg("Value"))                                             \
  MEMBER(PropGet, get_HorizontalStretchFactorDefaultLevel, (double* value), 16,                    \
         "HorizontalStretchFactorDefaultLevel")                                                    \
  MEMBER(PropGet, get_HorizontalStretchFactorMinimum, (double* value), 17,                         \
         "HorizontalStretchFactorMinimum")                                                         \
  MEMBER(PropGet, get_HorizontalStretchFactorMaximum, (double* value), 18,                         \
         "HorizontalStretchFactorMaximum")                                                         \
  MEMBER(PropGet, get_HorizontalStretchFactorStep, (double* value), 19,                            \
         "HorizontalStretchFactorStep")                                                            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 20)                                                  \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 21, "Supported")
// clang-format on

struct IVideoScaling : IDispatch {
  // The identity a client passes to QueryInterface. A published COM interface stays fixed, so a
  // changed signature or row order calls for a new IID; otherwise existing clients would call
  // through the wrong vtable slots.
  static constexpr IID kIid = MakeGuid("{35F7E6A7-7FD2-4922-9C0A-4BCE07ABFEE8}");
  static constexpr std::string_view kName = "IVideoScaling";
  using Base = IDispatch;
  using Codes = VIDEO_SCALING_ERROR_CODES;

  // The getter and setter of one property share a number, as get_ENABLE and put_ENABLE share 3;
  // IDispatch callers tell them apart by the invoke flags. Row order is also the order of the
  // virtual functions.
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOSCALING_MEMBERS)

 protected:
  // Protected and not virtual: outside code cannot delete the object through an interface pointer,
  // so its lifetime stays with AddRef and Release, and no destructor slot is added to the vtable
  // COM clients rely on.
  ~IVideoScaling() = default;
};

}  // namespace ovra
