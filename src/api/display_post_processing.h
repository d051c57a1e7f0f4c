// Display post-processing: ambient color control, a custom 3D lookup table,
// color correction and display sharpness, under one container. These are
// global driver settings (no display ID). The interfaces are outside the type
// library; the server describes them itself so scripts reach them by name.
#pragma once

#include <string_view>

#include "api/family.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(DISPLAY_DPP_ERROR_CODES, LONG, DISPLAY_DPP_SUCCESS = 0,
          DISPLAY_DPP_INVALID_MANUAL_MODE = 1, DISPLAY_DPP_INVALID_ENABLE_VALUE = 2,
          DISPLAY_DPP_GET_FAILED = 4, DISPLAY_DPP_SET_FAILED = 8, DISPLAY_DPP_NOT_SUPPORTED = 16,
          DISPLAY_DPP_INVALID_AMBIENT_COLOR_TEMPERATURE_VALUE = 32,
          DISPLAY_DPP_INVALID_AMBIENT_LIGHT_VALUE = 64, DISPLAY_DPP_INVALID_BRIGHTNESS_VALUE = 128,
          DISPLAY_DPP_INVALID_SKINTONE_VALUE = 256, DISPLAY_DPP_INVALID_VALUE = -2147483136,
          DISPLAY_DPP_CORRUPT_BUFFER = 1024);

// clang-format off
#define OVRA_IAMBIENTCOLORCONTROL_MEMBERS(MEMBER)                                                  \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  /* Returns the result of reading "SupportedDPP". */                                              \
  MEMBER(Method, Supported, (VARIANT_BOOL* supported), 3, "Supported", Arg("Supported"))           \
  MEMBER(PropGet, get_ManualMode, (VARIANT_BOOL* manual_mode), 4, "ManualMode")                    \
  MEMBER(PropPut, put_ManualMode, (VARIANT_BOOL manual_mode), 4, "ManualMode", Arg("ManualMode"))  \
  /* The four values: a put outside its bounds keeps the old value and Error becomes the           \
   * value's code alone. */                                                                        \
  MEMBER(PropGet, get_AmbientKelvin, (ULONG* kelvin), 5, "AmbientKelvin")                          \
  MEMBER(PropPut, put_AmbientKelvin, (ULONG kelvin), 5, "AmbientKelvin", Arg("AmbientKelvin"))     \
  MEMBER(PropGet, get_AmbientLux, (ULONG* lux), 6, "AmbientLux")                                   \
  MEMBER(PropPut, put_AmbientLux, (ULONG lux), 6, "AmbientLux", Arg("AmbientLux"))                 \
  MEMBER(PropGet, get_Brightness, (ULONG* brightness), 7, "Brightness")                            \
  MEMBER(PropPut, put_Brightness, (ULONG brightness), 7, "Brightness", Arg("Brightness"))          \
  MEMBER(PropGet, get_SkinTone, (ULONG* skin_tone), 8, "SkinTone")                                 \
  MEMBER(PropPut, put_SkinTone, (ULONG skin_tone), 8, "SkinTone", Arg("SkinTone"))                 \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 9)
// clang-format on

struct IAmbientColorControl : IDispatch {
  static constexpr IID kIid = MakeGuid("{3A2B12CE-C66D-4974-A3FA-C84494FEA53C}");
  static constexpr std::string_view kName = "IAmbientColorControl";
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IAMBIENTCOLORCONTROL_MEMBERS)

 protected:
  ~IAmbientColorControl() = default;
};

// clang-format off
#define OVRA_ICUSTOMLUT_MEMBERS(MEMBER)                                                            \
  /* The table has no transfer to the driver: Get ends with E_FAIL when supported. */              \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(Method, Supported, (VARIANT_BOOL* supported), 3, "Supported", Arg("Supported"))           \
  MEMBER(PropGet, get_Depth, (ULONG* depth), 4, "Depth")                                           \
  /* 4 x depth^3 bytes. */                                                                         \
  MEMBER(PropGet, get_Size, (ULONG* size), 5, "Size")
// clang-format on

// clang-format off
#define OVRA_ICUSTOMLUT_ERROR_MEMBERS(MEMBER)                                                      \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 7)
// clang-format on

struct ICustomLUT : IDispatch {
  static constexpr IID kIid = MakeGuid("{1B17B4F3-976C-4F0B-A67A-69626FF3EFDF}");
  static constexpr std::string_view kName = "ICustomLUT";
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_ICUSTOMLUT_MEMBERS)
  // A raw pointer: reachable through the vtable in process only, so the
  // buffer has no dispatch row.
  virtual HRESULT get_Buffer(BYTE** buffer) = 0;
  virtual HRESULT put_Buffer(BYTE* buffer) = 0;
  OVRA_DECLARE_MEMBERS(OVRA_ICUSTOMLUT_ERROR_MEMBERS)

 protected:
  ~ICustomLUT() = default;
};

// Color correction and display sharpness: one member shape, always supported,
// nothing to load or store.
// clang-format off
#define OVRA_IPOSTPROCESSINGSWITCH_MEMBERS(MEMBER)                                                 \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(Method, Supported, (VARIANT_BOOL* supported), 3, "Supported", Arg("Supported"))           \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)
// clang-format on

template <class Member>
struct IPostProcessingSwitch : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IPOSTPROCESSINGSWITCH_MEMBERS)

 protected:
  ~IPostProcessingSwitch() = default;
};

using IColorCorrection =
    IPostProcessingSwitch<FamilyMember<"{3544E3B2-72CF-40B1-98E8-16247D619006}", "IColorCorrection",
                                       DISPLAY_DPP_ERROR_CODES>>;
using IDisplaySharpness =
    IPostProcessingSwitch<FamilyMember<"{CAC3F3D6-9CAA-409B-8B29-165AF45542B2}",
                                       "IDisplaySharpness", DISPLAY_DPP_ERROR_CODES>>;

// clang-format off
#define OVRA_IDISPLAYPOSTPROCESSING_MEMBERS(MEMBER)                                                \
  /* Fan out to the children that report support, in the order ambient color control, color        \
   * correction, display sharpness, custom LUT. */                                                 \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_AmbientColorControl, (IAmbientColorControl** ambient), 3,                    \
         "AmbientColorControl")                                                                    \
  MEMBER(PropPut, put_AmbientColorControl, (IAmbientColorControl* ambient), 3,                     \
         "AmbientColorControl", Arg("AmbientColorControl"))                                        \
  MEMBER(PropGet, get_ColorCorrection, (IColorCorrection** correction), 4, "ColorCorrection")      \
  MEMBER(PropPut, put_ColorCorrection, (IColorCorrection* correction), 4, "ColorCorrection",       \
         Arg("ColorCorrection"))                                                                   \
  MEMBER(PropGet, get_DisplaySharpness, (IDisplaySharpness** sharpness), 5, "DisplaySharpness")    \
  MEMBER(PropPut, put_DisplaySharpness, (IDisplaySharpness* sharpness), 5, "DisplaySharpness",     \
         Arg("DisplaySharpness"))                                                                  \
  MEMBER(PropGet, get_CustomLUT, (ICustomLUT** custom_lut), 6, "CustomLUT")                        \
  MEMBER(PropPut, put_CustomLUT, (ICustomLUT* custom_lut), 6, "CustomLUT", Arg("CustomLUT"))       \
  /* The OR of the children's answers. */                                                          \
  MEMBER(Method, Supported, (VARIANT_BOOL* supported), 7, "Supported", Arg("Supported"))           \
  /* The OR of the children's Error. */                                                            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 8)                                                   \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 9, "ENABLE")                                 \
  /* VARIANT_TRUE or VARIANT_FALSE; any other value is refused with E_FAIL. */                     \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 9, "ENABLE", Arg("ENABLE"))
// clang-format on

struct IDisplayPostProcessing : IDispatch {
  static constexpr IID kIid = MakeGuid("{0EB72FFE-A861-4B15-BE34-81DD54DC7DD3}");
  static constexpr std::string_view kName = "IDisplayPostProcessing";
  using Base = IDispatch;
  using Codes = DISPLAY_DPP_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYPOSTPROCESSING_MEMBERS)

 protected:
  ~IDisplayPostProcessing() = default;
};

}  // namespace ovra
