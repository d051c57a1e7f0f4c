// The desktop configuration objects: the topology (IDisplayConfiguration), one
// display's entry (IDisplayConfigDetails), a mode (IDisplayBasicModeDetails),
// the collage arrangement (ICollageDetails, ICollageBezelDetails), their
// enumerations and the records of the supported-configuration list.
#pragma once

#include <cstddef>
#include <string_view>

#include "com/dispatch_map.h"
#include "com/safearray.h"

namespace ovra {

OVRA_ENUM(MODE_ROTATION, LONG, Landscape = 1, Portrait = 2, Landscape_Flipped = 4,
          Portrait_Flipped = 8);

OVRA_ENUM(MODE_SCALING, LONG, Maintain_Display_Scaling = 1, Center_Screen = 2,
          Maintain_Aspect_Ratio = 4, Full_Screen = 8, Custom_Scaling = 16);

OVRA_ENUM(MODE_BPP, LONG, BPP_8_BIT = 8, BPP_16_BIT = 16, BPP_32_BIT = 32);

OVRA_ENUM(COLLAGE_TYPE, LONG, HORIZONTAL = 1, VERTICAL = 2);

// The Error bits of IDisplayConfiguration; the type library publishes no
// enumeration for them.
enum DISPLAY_CONFIG_ERROR_CODES : ULONG {
  DISPLAY_CONFIG_SUCCESS = 0,
  DISPLAY_CONFIG_SUPPORTED_LIST_FAILED = 1,
  DISPLAY_CONFIG_GET_FAILED = 2,
  DISPLAY_CONFIG_UNKNOWN_TYPE = 4,
  DISPLAY_CONFIG_SET_FAILED = 8,
  DISPLAY_CONFIG_DISPLAYS_EMPTY = 16,
  DISPLAY_CONFIG_NO_ACTIVE_DISPLAY = 32,
  DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT = 64,
  DISPLAY_CONFIG_TOO_MANY_DISPLAYS = 128,
};

// Records of the type library, laid out as their descriptions say.
struct SourceDisplayPair {
  ULONG SourceID;
  ULONG DisplayID;
};
static_assert(sizeof(SourceDisplayPair) == 8);

struct SupportedConfig {
  SAFEARRAY* sourceDisplayMap;  // SAFEARRAY(SourceDisplayPair)
  LONG IsCollage;
  COLLAGE_TYPE collageType;
};
static_assert(sizeof(SupportedConfig) == 16 && offsetof(SupportedConfig, IsCollage) == 8 &&
              offsetof(SupportedConfig, collageType) == 12);

inline constexpr GUID kSourceDisplayPairGuid = MakeGuid("{AFD31EE0-BB2B-4ED3-B4F5-55A2D63B4FA9}");
inline constexpr GUID kSupportedConfigAliasGuid =
    MakeGuid("{8530A491-0F9B-44C0-BBEA-1AC950A3D42C}");
inline constexpr GUID kSupportedConfigGuid = MakeGuid("{5E0C7A3B-1F64-4C5E-9B0D-3A27C86F1D42}");

// Descriptions of the records (the type library's entries).
const RecordDescription& SourceDisplayPairDescription();
const RecordDescription& SupportedConfigDescription();
// The twin of SupportedConfig whose record information the list is created
// with; its first field is named suppConfig.
const RecordDescription& SupportedConfigAliasDescription();

// clang-format off
#define OVRA_IDISPLAYBASICMODEDETAILS_MEMBERS(MEMBER)                                              \
  MEMBER(PropGet, get_ResolutionSourceX, (ULONG* value), 1, "ResolutionSourceX")                   \
  MEMBER(PropPut, put_ResolutionSourceX, (ULONG value), 1, "ResolutionSourceX",                    \
         Arg("ResolutionSourceX"))                                                                 \
  MEMBER(PropGet, get_ResolutionSourceY, (ULONG* value), 2, "ResolutionSourceY")                   \
  MEMBER(PropPut, put_ResolutionSourceY, (ULONG value), 2, "ResolutionSourceY",                    \
         Arg("ResolutionSourceY"))                                                                 \
  MEMBER(PropGet, get_ColorBPP, (MODE_BPP* value), 3, "ColorBPP")                                  \
  MEMBER(PropPut, put_ColorBPP, (MODE_BPP value), 3, "ColorBPP", Arg("ColorBPP"))                  \
  MEMBER(PropGet, get_RefreshRate, (ULONG* value), 4, "RefreshRate")                               \
  MEMBER(PropPut, put_RefreshRate, (ULONG value), 4, "RefreshRate", Arg("RefreshRate"))            \
  MEMBER(PropGet, get_IsInterlaced, (VARIANT_BOOL* value), 5, "IsInterlaced")                      \
  /* E_FAIL (flag unchanged) for anything but VARIANT_TRUE or VARIANT_FALSE. */                    \
  MEMBER(PropPut, put_IsInterlaced, (VARIANT_BOOL value), 5, "IsInterlaced", Arg("IsInterlaced"))
// clang-format on

struct IDisplayBasicModeDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{BAD39DDB-9F03-490C-8237-CF72E6328C74}");
  static constexpr std::string_view kName = "IDisplayBasicModeDetails";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYBASICMODEDETAILS_MEMBERS)

 protected:
  ~IDisplayBasicModeDetails() = default;
};

// clang-format off
#define OVRA_IDISPLAYCONFIGDETAILS_MEMBERS(MEMBER)                                                 \
  MEMBER(PropGet, get_SourceID, (ULONG* value), 1, "SourceID")                                     \
  MEMBER(PropPut, put_SourceID, (ULONG value), 1, "SourceID", Arg("SourceID"))                     \
  MEMBER(PropGet, get_DisplayID, (ULONG* value), 2, "DisplayID")                                   \
  MEMBER(PropPut, put_DisplayID, (ULONG value), 2, "DisplayID", Arg("DisplayID"))                  \
  MEMBER(PropGet, get_PositionX, (LONG* value), 3, "PositionX")                                    \
  MEMBER(PropPut, put_PositionX, (LONG value), 3, "PositionX", Arg("PositionX"))                   \
  MEMBER(PropGet, get_PositionY, (LONG* value), 4, "PositionY")                                    \
  MEMBER(PropPut, put_PositionY, (LONG value), 4, "PositionY", Arg("PositionY"))                   \
  /* An empty reference is first filled with a new DisplayBasicModeDetails. */                     \
  MEMBER(PropGet, get_Mode, (IDisplayBasicModeDetails** mode), 5, "Mode")                          \
  MEMBER(PropPut, put_Mode, (IDisplayBasicModeDetails* mode), 5, "Mode", Arg("Mode"))              \
  MEMBER(PropGet, get_Rotation, (MODE_ROTATION* value), 6, "Rotation")                             \
  MEMBER(PropPut, put_Rotation, (MODE_ROTATION value), 6, "Rotation", Arg("Rotation"))             \
  MEMBER(PropGet, get_Scaling, (MODE_SCALING* value), 7, "Scaling")                                \
  MEMBER(PropPut, put_Scaling, (MODE_SCALING value), 7, "Scaling", Arg("Scaling"))                 \
  MEMBER(PropGet, get_CustomScalingX, (ULONG* value), 8, "CustomScalingX")                         \
  MEMBER(PropPut, put_CustomScalingX, (ULONG value), 8, "CustomScalingX", Arg("CustomScalingX"))   \
  MEMBER(PropGet, get_CustomScalingY, (ULONG* value), 9, "CustomScalingY")                         \
  MEMBER(PropPut, put_CustomScalingY, (ULONG value), 9, "CustomScalingY", Arg("CustomScalingY"))
// clang-format on

struct IDisplayConfigDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{464B4186-9627-497E-BB74-2657C71188C9}");
  static constexpr std::string_view kName = "IDisplayConfigDetails";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYCONFIGDETAILS_MEMBERS)

 protected:
  ~IDisplayConfigDetails() = default;
};

// clang-format off
#define OVRA_ICOLLAGEBEZELDETAILS_MEMBERS(MEMBER)                                                  \
  MEMBER(PropGet, get_IndexInDisplaysArray, (ULONG* value), 1, "IndexInDisplaysArray")             \
  MEMBER(PropPut, put_IndexInDisplaysArray, (ULONG value), 1, "IndexInDisplaysArray",              \
         Arg("IndexInDisplaysArray"))                                                              \
  MEMBER(PropGet, get_RightBezelCorrectionValue, (ULONG* value), 2, "RightBezelCorrectionValue")   \
  MEMBER(PropPut, put_RightBezelCorrectionValue, (ULONG value), 2, "RightBezelCorrectionValue",    \
         Arg("RightBezelCorrectionValue"))                                                         \
  MEMBER(PropGet, get_BottomBezelCorrectionValue, (ULONG* value), 3,                               \
         "BottomBezelCorrectionValue")                                                             \
  MEMBER(PropPut, put_BottomBezelCorrectionValue, (ULONG value), 3, "BottomBezelCorrectionValue",  \
         Arg("BottomBezelCorrectionValue"))                                                        \
  MEMBER(PropGet, get_MaxBezelX, (ULONG* value), 4, "MaxBezelX")                                   \
  MEMBER(PropPut, put_MaxBezelX, (ULONG value), 4, "MaxBezelX", Arg("MaxBezelX"))                  \
  MEMBER(PropGet, get_MaxBezelY, (ULONG* value), 5, "MaxBezelY")                                   \
  MEMBER(PropPut, put_MaxBezelY, (ULONG value), 5, "MaxBezelY", Arg("MaxBezelY"))
// clang-format on

struct ICollageBezelDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{0C5E3D76-F6AE-4C51-86AB-7C81DA25F3EE}");
  static constexpr std::string_view kName = "ICollageBezelDetails";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_ICOLLAGEBEZELDETAILS_MEMBERS)

 protected:
  ~ICollageBezelDetails() = default;
};

// clang-format off
#define OVRA_ICOLLAGEDETAILS_MEMBERS(MEMBER)                                                       \
  /* Both write the collage state to the driver; its answer is ignored. */                         \
  MEMBER(Method, ENABLE, (), 1, "ENABLE")                                                          \
  MEMBER(Method, DISABLE, (), 2, "DISABLE")                                                        \
  /* Reads the driver's collage state (false when the read fails). */                              \
  MEMBER(PropGet, get_IsEnabled, (VARIANT_BOOL* enabled), 3, "IsEnabled")                          \
  MEMBER(PropGet, get_BezelCorrectionEnable, (VARIANT_BOOL* enabled), 4, "BezelCorrectionEnable")  \
  MEMBER(PropPut, put_BezelCorrectionEnable, (VARIANT_BOOL enabled), 4, "BezelCorrectionEnable",   \
         Arg("BezelCorrectionEnable"))                                                             \
  /* A copy of the stored two-dimensional array of ICollageBezelDetails. */                        \
  MEMBER(PropGet, get_ArrangeDisplaysInCollageMatrix, (SAFEARRAY** matrix), 5,                     \
         "ArrangeDisplaysInCollageMatrix",                                                         \
         Arg("ArrangeDisplaysInCollageMatrix").Array(VT_DISPATCH, "ICollageBezelDetails"))         \
  MEMBER(PropPut, put_ArrangeDisplaysInCollageMatrix, (SAFEARRAY* matrix), 5,                      \
         "ArrangeDisplaysInCollageMatrix",                                                         \
         Arg("ArrangeDisplaysInCollageMatrix").Array(VT_DISPATCH, "ICollageBezelDetails"))         \
  /* True when the "CollageModeFeature" setting cannot be read or has bit 0 set. */                \
  MEMBER(PropGet, get_IsSupported, (VARIANT_BOOL* supported), 6, "IsSupported")
// clang-format on

struct ICollageDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{238CC862-7C95-428C-9C84-4B8AC5C20AE8}");
  static constexpr std::string_view kName = "ICollageDetails";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_ICOLLAGEDETAILS_MEMBERS)

 protected:
  ~ICollageDetails() = default;
};

// clang-format off
#define OVRA_IDISPLAYCONFIGURATION_MEMBERS(MEMBER)                                                 \
  /* A copy of the stored VT_DISPATCH array of IDisplayConfigDetails; none before the first Get    \
   * or put. */                                                                                    \
  MEMBER(PropGet, get_Displays, (SAFEARRAY** displays), 1, "Displays",                             \
         Arg("Displays").Array(VT_DISPATCH, "IDisplayConfigDetails"))                              \
  MEMBER(PropPut, put_Displays, (SAFEARRAY* displays), 1, "Displays",                              \
         Arg("Displays").Array(VT_DISPATCH, "IDisplayConfigDetails"))                              \
  MEMBER(PropGet, get_PrimaryDisplayID, (ULONG* display_id), 2, "PrimaryDisplayID")                \
  MEMBER(PropPut, put_PrimaryDisplayID, (ULONG display_id), 2, "PrimaryDisplayID",                 \
         Arg("PrimaryDisplayID"))                                                                  \
  /* A new array of SupportedConfig records; none (and bit 1) on failure. */                       \
  MEMBER(PropGet, get_SupportedConfigList, (SAFEARRAY** list), 3, "SupportedConfigList",           \
         Arg("SupportedConfigList").Array(VT_RECORD, "SupportedConfig"))                           \
  MEMBER(Method, Get, (), 4, "Get")                                                                \
  /* E_POINTER for a null element of Displays (no driver call). */                                 \
  MEMBER(Method, Set, (), 5, "Set")                                                                \
  MEMBER(PropGet, get_Collage, (ICollageDetails** collage), 6, "Collage")                          \
  MEMBER(PropPut, put_Collage, (ICollageDetails* collage), 6, "Collage", Arg("Collage"))           \
  MEMBER(PropGet, get_IsCollage, (VARIANT_BOOL* is_collage), 7, "IsCollage")                       \
  MEMBER(PropPut, put_IsCollage, (VARIANT_BOOL is_collage), 7, "IsCollage", Arg("IsCollage"))      \
  /* Bits of the server's own constants; the type library publishes no enumeration. */             \
  MEMBER(PropGet, get_Error, (ULONG* error), 8, "Error")
// clang-format on

struct IDisplayConfiguration : IDispatch {
  static constexpr IID kIid = MakeGuid("{7788DE1C-AEF0-4539-91A1-E19EF8695DCE}");
  static constexpr std::string_view kName = "IDisplayConfiguration";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYCONFIGURATION_MEMBERS)

 protected:
  ~IDisplayConfiguration() = default;
};

}  // namespace ovra
