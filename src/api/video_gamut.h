// Video gamut: the container and its one feature, gamut compression (none,
// relative or perceptual compression of out-of-gamut video colors).
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(GAMUT_COMPRESSION_SETTINGS, LONG, DISABLE_GAMUT_COMPRESSION = 0, RELATIVE_COMPRESSION = 1,
          PERCEPTUAL_COMPRESSION = 2);

OVRA_ENUM(VIDEO_GAMUT_ERROR_CODES, ULONG, VIDEO_GAMUT_SUCCESS = 0,
          VIDEO_GAMUT_COMPRESSION_SET_FAILED = 1, VIDEO_GAMUT_COMPRESSION_NOT_SUPPORTED = 2,
          VIDEO_GAMUT_INVALID_INPUT = 4);

// clang-format off
#define OVRA_IGAMUTCOMPRESSION_MEMBERS(MEMBER)                                                     \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_FeatureSettings, (GAMUT_COMPRESSION_SETTINGS* settings), 3,                  \
         "FeatureSettings")                                                                        \
  MEMBER(PropPut, put_FeatureSettings, (GAMUT_COMPRESSION_SETTINGS settings), 3,                   \
         "FeatureSettings", Arg("FeatureSettings"))                                                \
  MEMBER(PropGet, get_DefaultFeatureSettings, (GAMUT_COMPRESSION_SETTINGS* settings), 4,           \
         "DefaultFeatureSettings")                                                                 \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 6)                                                   \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 7, "Supported")
// clang-format on

struct IGamutCompression : IDispatch {
  static constexpr IID kIid = MakeGuid("{72D93547-26DA-4C75-93AA-C6C53FF1E6A2}");
  static constexpr std::string_view kName = "IGamutCompression";
  using Base = IDispatch;
  using Codes = VIDEO_GAMUT_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IGAMUTCOMPRESSION_MEMBERS)

 protected:
  ~IGamutCompression() = default;
};

// clang-format off
#define OVRA_IVIDEOGAMUT_MEMBERS(MEMBER)                                                           \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_GamutCompression, (IGamutCompression** feature), 3, "GamutCompression")      \
  MEMBER(PropPut, put_GamutCompression, (IGamutCompression* feature), 3, "GamutCompression",       \
         Arg("GamutCompression"))                                                                  \
  /* The child's Error; 0 (and no child created) when there is none. */                            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)                                                   \
  MEMBER(PropGet, get_SupportedFeatures, (ULONG* features), 5, "SupportedFeatures")
// clang-format on

struct IVideoGamut : IDispatch {
  static constexpr IID kIid = MakeGuid("{2D38C433-0F13-4460-96D7-80B2006D9895}");
  static constexpr std::string_view kName = "IVideoGamut";
  using Base = IDispatch;
  using Codes = VIDEO_GAMUT_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOGAMUT_MEMBERS)

 protected:
  ~IVideoGamut() = default;
};

}  // namespace ovra
