// The video quality features and their container: film mode detection, noise
// reduction, sharpness, skin tone and contrast enhancement, image stabilization,
// declared by one table (OVRA_VIDEO_QUALITY_TABLE). The members differ in their
// switch (ENABLE or a FeatureValue mode), their level and their member order:
// each shape is a template over the member's identity; skin tone and contrast
// enhancement share one.
#pragma once

#include <string_view>

#include "api/family.h"
#include "api/video_components.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(DEFAULT_FEATURE_VALUE, LONG, DISABLE = 0, ENABLE = 1);

OVRA_ENUM(FEATURE_SETTINGS, LONG, APPLICATION_SETTINGS = 0, DRIVER_AUTOMATIC_SETTINGS = 1,
          DRIVER_CUSTOM_SETTINGS = 2);

OVRA_ENUM(NOISE_REDUCTION_FEATURE_SETTINGS, LONG, NOISE_REDUCTION_APPLICATION_SETTINGS = 0,
          DRIVER_AUTOMATIC_SETTINGS_PARTIAL_REDUCTION = 1,
          DRIVER_AUTOMATIC_SETTINGS_FULL_REDUCTION = 2,
          DRIVER_CUSTOM_SETTINGS_PARTIAL_REDUCTION = 3, DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION = 4);

OVRA_ENUM(VIDEO_QUALITY_ERROR_CODES, ULONG, VIDEO_QUALITY_SUCCESS = 0,
          VIDEO_QUALITY_FMD_SET_FAILED = 16, VIDEO_QUALITY_IS_SET_FAILED = 32,
          VIDEO_QUALITY_STE_SET_FAILED = 64, VIDEO_QUALITY_ACE_SET_FAILED = 128,
          VIDEO_QUALITY_NR_SET_FAILED = 256, VIDEO_QUALITY_SHARPNESS_SET_FAILED = 512,
          VIDEO_QUALITY_NR_NOT_SUPPORTED = 1024, VIDEO_QUALITY_SHARPNESS_NOT_SUPPORTED = 2048,
          VIDEO_QUALITY_ACE_NOT_SUPPORTED = 4096, VIDEO_QUALITY_STE_NOT_SUPPORTED = 8192,
          VIDEO_QUALITY_IS_NOT_SUPPORTED = 16384, VIDEO_QUALITY_FMD_NOT_SUPPORTED = 32768,
          VIDEO_QUALITY_INVALID_INPUT = 65536);

// Every getter of a cached value reads the component anew (no Refresh) and
// stores what it read; property puts change only the cache, and Set validates
// and writes it. A feature the driver does not support reports its
// NOT_SUPPORTED bit and leaves the output untouched.

// ---- member shapes ------------------------------------------------------------------
// Each is a template over the member's identity (FamilyMember) on
// FamilyInterface, so every member is declared by its table row.

// A switch (film mode detection).
// clang-format off
#define OVRA_IVIDEOSWITCH_MEMBERS(MEMBER)                                                          \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 3, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 3, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(PropGet, get_Default, (DEFAULT_FEATURE_VALUE* value), 4, "Default")                       \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)                                                   \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 6, "Supported")
// clang-format on

template <class Member>
struct IVideoSwitch : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOSWITCH_MEMBERS)

 protected:
  ~IVideoSwitch() = default;
};

// A switch whose properties come before Get and Set (image stabilization).
// clang-format off
#define OVRA_IVIDEOSWITCHPROPERTIESFIRST_MEMBERS(MEMBER)                                           \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 1, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 1, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(PropGet, get_Default, (DEFAULT_FEATURE_VALUE* value), 2, "Default")                       \
  MEMBER(Method, Get, (), 3, "Get")                                                                \
  MEMBER(Method, Set, (), 4, "Set")                                                                \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)                                                   \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 6, "Supported")
// clang-format on

template <class Member>
struct IVideoSwitchPropertiesFirst : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOSWITCHPROPERTIESFIRST_MEMBERS)

 protected:
  ~IVideoSwitchPropertiesFirst() = default;
};

// A switch and a level: skin tone and contrast enhancement.
// clang-format off
#define OVRA_IVIDEOENHANCEMENT_MEMBERS(MEMBER)                                                     \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 3, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 3, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(PropGet, get_Default, (DEFAULT_FEATURE_VALUE* value), 4, "Default")                       \
  MEMBER(PropGet, get_Value, (double* value), 5, "Value")                                          \
  MEMBER(PropPut, put_Value, (double value), 5, "Value", Arg("Value"))                             \
  MEMBER(PropGet, get_DefaultLevel, (double* level), 6, "DefaultLevel")                            \
  MEMBER(PropGet, get_Minimum, (double* minimum), 7, "Minimum")                                    \
  MEMBER(PropGet, get_Maximum, (double* maximum), 8, "Maximum")                                    \
  MEMBER(PropGet, get_Step, (double* step), 9, "Step")                                             \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 10)                                                  \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 11, "Supported")
// clang-format on

template <class Member>
struct IVideoEnhancement : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOENHANCEMENT_MEMBERS)

 protected:
  ~IVideoEnhancement() = default;
};

// A FEATURE_SETTINGS mode and a level, the maximum before the minimum (sharpness).
// clang-format off
#define OVRA_IVIDEOMODEANDLEVEL_MEMBERS(MEMBER)                                                    \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_FeatureValue, (FEATURE_SETTINGS* value), 3, "FeatureValue")                  \
  MEMBER(PropPut, put_FeatureValue, (FEATURE_SETTINGS value), 3, "FeatureValue",                   \
         Arg("FeatureValue"))                                                                      \
  MEMBER(PropGet, get_DefaultFeatureValue, (FEATURE_SETTINGS* value), 4, "DefaultFeatureValue")    \
  MEMBER(PropGet, get_Value, (double* value), 5, "Value")                                          \
  MEMBER(PropPut, put_Value, (double value), 5, "Value", Arg("Value"))                             \
  MEMBER(PropGet, get_DefaultLevel, (double* level), 6, "DefaultLevel")                            \
  MEMBER(PropGet, get_Maximum, (double* maximum), 7, "Maximum")                                    \
  MEMBER(PropGet, get_Minimum, (double* minimum), 8, "Minimum")                                    \
  MEMBER(PropGet, get_Step, (double* step), 9, "Step")                                             \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 10)                                                  \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 11, "Supported")
// clang-format on

template <class Member>
struct IVideoModeAndLevel : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOMODEANDLEVEL_MEMBERS)

 protected:
  ~IVideoModeAndLevel() = default;
};

// A NOISE_REDUCTION_FEATURE_SETTINGS mode and a level (noise reduction).
// clang-format off
#define OVRA_IVIDEOREDUCTIONMODEANDLEVEL_MEMBERS(MEMBER)                                           \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_FeatureValue, (NOISE_REDUCTION_FEATURE_SETTINGS* value), 3, "FeatureValue")  \
  MEMBER(PropPut, put_FeatureValue, (NOISE_REDUCTION_FEATURE_SETTINGS value), 3, "FeatureValue",   \
         Arg("FeatureValue"))                                                                      \
  MEMBER(PropGet, get_DefaultFeatureValue, (NOISE_REDUCTION_FEATURE_SETTINGS* value), 5,           \
         "DefaultFeatureValue")                                                                    \
  MEMBER(PropGet, get_Value, (double* value), 7, "Value")                                          \
  MEMBER(PropPut, put_Value, (double value), 7, "Value", Arg("Value"))                             \
  MEMBER(PropGet, get_DefaultLevel, (double* level), 8, "DefaultLevel")                            \
  MEMBER(PropGet, get_Minimum, (double* minimum), 9, "Minimum")                                    \
  MEMBER(PropGet, get_Maximum, (double* maximum), 10, "Maximum")                                   \
  MEMBER(PropGet, get_Step, (double* step), 11, "Step")                                            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 12)                                                  \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 13, "Supported")
// clang-format on

template <class Member>
struct IVideoReductionModeAndLevel : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOREDUCTIONMODEANDLEVEL_MEMBERS)

 protected:
  ~IVideoReductionModeAndLevel() = default;
};

// ---- the family table ---------------------------------------------------------------
// One row per feature, in the container's property order (also its vtable
// order); every member's Error enumeration is VIDEO_QUALITY_ERROR_CODES:
//   X(shape, interface, IID,
//     container DISPID, property, getter, putter,
//     component interface, component class,
//     SupportedFeatures bit, NOT_SUPPORTED code, SET_FAILED code,
//     step of the container's SupportedFeatures)
// The class is the one in the class list whose default interface the row names.
#define OVRA_VIDEO_QUALITY_TABLE(X)                                                                \
  X(IVideoSwitch, IFilmModeDetection, "{E2A24FCB-AE9E-4EAB-A9BD-BDB983FC8551}", 3,                 \
    FilmModeDetection, get_FilmModeDetection, put_FilmModeDetection, IVscFilmModeDetection,        \
    CLSID_VscFilmModeDetection, kVideoFilmModeDetection, VIDEO_QUALITY_FMD_NOT_SUPPORTED,          \
    VIDEO_QUALITY_FMD_SET_FAILED, 1)                                                               \
  X(IVideoReductionModeAndLevel, INoiseReduction, "{D50E2CB1-C981-4129-8F1C-FBBD869214E0}", 4,     \
    NoiseReduction, get_NoiseReduction, put_NoiseReduction, IVscNoiseReduction,                    \
    CLSID_VscNoiseReduction, kVideoNoiseReduction, VIDEO_QUALITY_NR_NOT_SUPPORTED,                 \
    VIDEO_QUALITY_NR_SET_FAILED, 3)                                                                \
  X(IVideoModeAndLevel, ISharpness, "{BDDF6B11-633B-4DCC-8901-FB2D88DE93C5}", 5, Sharpness,        \
    get_Sharpness, put_Sharpness, IVscSharpness, CLSID_VscSharpness, kVideoSharpness,              \
    VIDEO_QUALITY_SHARPNESS_NOT_SUPPORTED, VIDEO_QUALITY_SHARPNESS_SET_FAILED, 4)                  \
  X(IVideoEnhancement, ISkinToneEnhancement, "{20DA2A4D-9A6C-44E6-962D-47E71E372108}", 6,          \
    SkinToneEnhancement, get_SkinToneEnhancement, put_SkinToneEnhancement,                         \
    IVscSkinToneEnhancement, CLSID_VscSkinToneEnhancement, kVideoSkinToneEnhancement,              \
    VIDEO_QUALITY_STE_NOT_SUPPORTED, VIDEO_QUALITY_STE_SET_FAILED, 5)                              \
  X(IVideoEnhancement, IContrastEnhancement, "{BACD6CA5-EA0E-4D02-BDAE-1BE3B10C0E68}", 7,          \
    ContrastEnhancement, get_ContrastEnhancement, put_ContrastEnhancement,                         \
    IVscContrastEnhancement, CLSID_VscContrastEnhancement, kVideoContrastEnhancement,              \
    VIDEO_QUALITY_ACE_NOT_SUPPORTED, VIDEO_QUALITY_ACE_SET_FAILED, 0)                              \
  X(IVideoSwitchPropertiesFirst, IImageStabilization, "{5DD0AADA-B484-4376-A577-185D3451D0D5}", 8, \
    ImageStabilization, get_ImageStabilization, put_ImageStabilization, IVscImageStabilization,    \
    CLSID_VscImageStabilization, kVideoImageStabilization, VIDEO_QUALITY_IS_NOT_SUPPORTED,         \
    VIDEO_QUALITY_IS_SET_FAILED, 2)

// Each row declares its interface: `using ISharpness = IVideoModeAndLevel<...>;`.
#define OVRA_VIDEO_QUALITY_INTERFACE(Shape, Interface, Iid, ...) \
  using Interface = Shape<FamilyMember<Iid, #Interface, VIDEO_QUALITY_ERROR_CODES>>;
OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_INTERFACE)
#undef OVRA_VIDEO_QUALITY_INTERFACE

// The bits of the SupportedFeatures properties of Video and its containers.
inline constexpr ULONG kVideoAnyFeature = 1;  // not set by gamut compression
inline constexpr ULONG kVideoFilmModeDetection = 4;
inline constexpr ULONG kVideoNoiseReduction = 8;
inline constexpr ULONG kVideoStandardColorCorrection = 16;  // also set with 128
inline constexpr ULONG kVideoScaling = 32;
inline constexpr ULONG kVideoSharpness = 64;
inline constexpr ULONG kVideoTotalColorOrInputRange = 128;
inline constexpr ULONG kVideoSkinToneEnhancement = 256;
inline constexpr ULONG kVideoContrastEnhancement = 512;
inline constexpr ULONG kVideoImageStabilization = 1024;
inline constexpr ULONG kVideoGamutCompression = 2048;

// A row as a type, for the loops over the family.
template <class I, class ComponentInterface, CLSID ComponentClass, ULONG SupportedBit,
          VIDEO_QUALITY_ERROR_CODES NotSupported, VIDEO_QUALITY_ERROR_CODES SetFailed,
          int SupportedStep>
struct VideoQualityRow {
  using Interface = I;
  using Component = ComponentInterface;
  static constexpr CLSID kComponent = ComponentClass;
  static constexpr ULONG kSupportedBit = SupportedBit;
  static constexpr VIDEO_QUALITY_ERROR_CODES kNotSupported = NotSupported;
  static constexpr VIDEO_QUALITY_ERROR_CODES kSetFailed = SetFailed;
  static constexpr int kSupportedStep = SupportedStep;
};

#define OVRA_VIDEO_QUALITY_ROW_TYPE(Shape, Interface, Iid, Dispid, Property, Getter, Putter,   \
                                    Component, ComponentClass, SupportedBit, NotSupported,     \
                                    SetFailed, SupportedStep)                                  \
  VideoQualityRow<Interface, Component, ComponentClass, SupportedBit, NotSupported, SetFailed, \
                  SupportedStep>{},
// The rows in table order.
using VideoQualityTable = decltype(std::tuple{
    OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_ROW_TYPE)});
#undef OVRA_VIDEO_QUALITY_ROW_TYPE

// The quality container: fans Get and Set out to the supported features. Its
// own members, the two properties of every table row, then its status.
// clang-format off
#define OVRA_IVIDEOQUALITY_MEMBERS(MEMBER)                                                         \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")
// clang-format on

// clang-format off
#define OVRA_IVIDEOQUALITY_STATUS_MEMBERS(MEMBER)                                                  \
  /* The OR of the existing features' masks. */                                                    \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 9)                                                   \
  /* Creates the missing features; bits are added, never removed. */                               \
  MEMBER(PropGet, get_SupportedFeatures, (ULONG* features), 10, "SupportedFeatures")
// clang-format on

struct IVideoQuality : IDispatch {
  static constexpr IID kIid = MakeGuid("{7FADA8DE-AADB-4D7D-A321-76AADC22D946}");
  static constexpr std::string_view kName = "IVideoQuality";
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOQUALITY_MEMBERS)
  // get_FilmModeDetection, put_FilmModeDetection ... as the table lists them.
#define OVRA_VIDEO_QUALITY_PROPERTY(Shape, Interface, Iid, Dispid, Property, Getter, Putter, ...) \
  virtual HRESULT Getter(Interface** feature) = 0;                                                \
  virtual HRESULT Putter(Interface* feature) = 0;
  OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_PROPERTY)
#undef OVRA_VIDEO_QUALITY_PROPERTY
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOQUALITY_STATUS_MEMBERS)

 protected:
  ~IVideoQuality() = default;
};

}  // namespace ovra
