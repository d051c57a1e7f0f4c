// IS3D: the stereo 3D capabilities of an HDMI display and the switch of a
// stereo mode for a requesting process.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(S3D_FORMAT, LONG, FRAME_PACKING = 0, FIELD_ALTERNATIVE = 1, LINE_ALTERNATIVE = 2,
          SIDE_BY_SIDE_FULL = 3, L_DEPTH = 4, L_DEPTH_GRAPHICS_GRAPHICSDEPTCH = 5, TOP_BOTTOM = 6,
          SIDE_BY_SIDE_HALF_HORIZONTAL_SUB_SAMPLING = 7,
          SIDE_BY_SDIE_HALF_QUINCUNX_SUB_SAMPLING = 8, PAGE_FLIPING = 9, NON_S3D = 63);

OVRA_ENUM(S3D_ERROR_CODES, ULONG, DISPLAY_S3D_SUCCESS = 0, DISPLAY_S3D_GET_FAILED = 1,
          DISPLAY_S3D_SET_FAILED = 2, DISPLAY_S3D_INVALID_MONITOR_ID = 4,
          DISPLAY_S3D_INVALID_GPU_MODE = 8, DISPLAY_S3D_INVALID_MODE_FORMAT = 16,
          DISPLAY_S3D_ALREADY_IN_USE_BY_ANOTHER_PROCESS = 32, DISPLAY_S3D_DEVICE_NOT_PRIMARY = 64);

// One element of ModeCapabilities: a mode and the stereo formats (bit f is
// S3D_FORMAT f) the monitor and the graphics side offer in it.
struct S3D_MODE_CAPS_STRUCT_EX {
  ULONG ulResWidth;
  ULONG ulResHeight;
  ULONG ulRefreshRate;
  LONG bInterlaced;
  ULONG ulReserved;
  ULONG dwMonitorS3DFormats;
  ULONG dwGFXS3DFormats;
};
static_assert(sizeof(S3D_MODE_CAPS_STRUCT_EX) == 28);

// The record GUID the ModeCapabilities array is created with.
inline constexpr GUID kS3DModeCapsRecordGuid = MakeGuid("{CACFE01E-D6C1-483F-9E28-4FCA023D379E}");

// clang-format off
#define OVRA_IS3D_MEMBERS(MEMBER)                                                                  \
  MEMBER(Method, Get, (ULONG device_id), 1, "Get", Arg("DeviceID"))                                \
  /* Switches a stereo mode on (ENABLE true) or off, with CurrentFormat, for the process. */       \
  MEMBER(Method, Set, (ULONG device_id, ULONG process_id, ULONG width, ULONG height,               \
                       ULONG refresh_rate, ULONG interlaced),                                      \
         2, "Set", Arg("DeviceID"), Arg("dwProcessID"), Arg("ulResolutionWidth"),                  \
         Arg("ulResolutionHeight"), Arg("ulRefreshRate"), Arg("uiInterlaced"))                     \
  /* The driver's 16-bit value as read. */                                                         \
  MEMBER(PropGet, get_LR_Frames_Supported, (VARIANT_BOOL* supported), 3, "LR_Frames_Supported")    \
  MEMBER(PropGet, get_CurrentFormat, (S3D_FORMAT* format), 4, "CurrentFormat")                     \
  MEMBER(PropPut, put_CurrentFormat, (S3D_FORMAT format), 4, "CurrentFormat",                      \
         Arg("CurrentFormat"))                                                                     \
  /* A copy of the array of S3D_MODE_CAPS_STRUCT_EX built by the last Get. */                      \
  MEMBER(PropGet, get_ModeCapabilities, (SAFEARRAY** capabilities), 5, "ModeCapabilities",         \
         Arg("ModeCapabilities").Array(VT_RECORD, "S3D_MODE_CAPS_STRUCT_EX"))                      \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 6, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 6, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 7)
// clang-format on

struct IS3D : IDispatch {
  static constexpr IID kIid = MakeGuid("{A848FD78-EB81-4444-B1EC-87207D2BC2A9}");
  static constexpr std::string_view kName = "IS3D";
  using Base = IDispatch;
  using Codes = S3D_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IS3D_MEMBERS)

 protected:
  ~IS3D() = default;
};

}  // namespace ovra
