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

struct IDisplayBasicModeDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{BAD39DDB-9F03-490C-8237-CF72E6328C74}");
  static constexpr std::string_view kName = "IDisplayBasicModeDetails";
  using Base = IDispatch;

  virtual HRESULT get_ResolutionSourceX(ULONG* value) = 0;
  virtual HRESULT put_ResolutionSourceX(ULONG value) = 0;
  virtual HRESULT get_ResolutionSourceY(ULONG* value) = 0;
  virtual HRESULT put_ResolutionSourceY(ULONG value) = 0;
  virtual HRESULT get_ColorBPP(MODE_BPP* value) = 0;
  virtual HRESULT put_ColorBPP(MODE_BPP value) = 0;
  virtual HRESULT get_RefreshRate(ULONG* value) = 0;
  virtual HRESULT put_RefreshRate(ULONG value) = 0;
  virtual HRESULT get_IsInterlaced(VARIANT_BOOL* value) = 0;
  // E_FAIL (flag unchanged) for anything but VARIANT_TRUE or VARIANT_FALSE.
  virtual HRESULT put_IsInterlaced(VARIANT_BOOL value) = 0;

 protected:
  ~IDisplayBasicModeDetails() = default;
};

struct IDisplayConfigDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{464B4186-9627-497E-BB74-2657C71188C9}");
  static constexpr std::string_view kName = "IDisplayConfigDetails";
  using Base = IDispatch;

  virtual HRESULT get_SourceID(ULONG* value) = 0;
  virtual HRESULT put_SourceID(ULONG value) = 0;
  virtual HRESULT get_DisplayID(ULONG* value) = 0;
  virtual HRESULT put_DisplayID(ULONG value) = 0;
  virtual HRESULT get_PositionX(LONG* value) = 0;
  virtual HRESULT put_PositionX(LONG value) = 0;
  virtual HRESULT get_PositionY(LONG* value) = 0;
  virtual HRESULT put_PositionY(LONG value) = 0;
  // An empty reference is first filled with a new DisplayBasicModeDetails.
  virtual HRESULT get_Mode(IDisplayBasicModeDetails** mode) = 0;
  virtual HRESULT put_Mode(IDisplayBasicModeDetails* mode) = 0;
  virtual HRESULT get_Rotation(MODE_ROTATION* value) = 0;
  virtual HRESULT put_Rotation(MODE_ROTATION value) = 0;
  virtual HRESULT get_Scaling(MODE_SCALING* value) = 0;
  virtual HRESULT put_Scaling(MODE_SCALING value) = 0;
  virtual HRESULT get_CustomScalingX(ULONG* value) = 0;
  virtual HRESULT put_CustomScalingX(ULONG value) = 0;
  virtual HRESULT get_CustomScalingY(ULONG* value) = 0;
  virtual HRESULT put_CustomScalingY(ULONG value) = 0;

 protected:
  ~IDisplayConfigDetails() = default;
};

struct ICollageBezelDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{0C5E3D76-F6AE-4C51-86AB-7C81DA25F3EE}");
  static constexpr std::string_view kName = "ICollageBezelDetails";
  using Base = IDispatch;

  virtual HRESULT get_IndexInDisplaysArray(ULONG* value) = 0;
  virtual HRESULT put_IndexInDisplaysArray(ULONG value) = 0;
  virtual HRESULT get_RightBezelCorrectionValue(ULONG* value) = 0;
  virtual HRESULT put_RightBezelCorrectionValue(ULONG value) = 0;
  virtual HRESULT get_BottomBezelCorrectionValue(ULONG* value) = 0;
  virtual HRESULT put_BottomBezelCorrectionValue(ULONG value) = 0;
  virtual HRESULT get_MaxBezelX(ULONG* value) = 0;
  virtual HRESULT put_MaxBezelX(ULONG value) = 0;
  virtual HRESULT get_MaxBezelY(ULONG* value) = 0;
  virtual HRESULT put_MaxBezelY(ULONG value) = 0;

 protected:
  ~ICollageBezelDetails() = default;
};

struct ICollageDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{238CC862-7C95-428C-9C84-4B8AC5C20AE8}");
  static constexpr std::string_view kName = "ICollageDetails";
  using Base = IDispatch;

  // Both write the collage state to the driver; its answer is ignored.
  virtual HRESULT ENABLE() = 0;
  virtual HRESULT DISABLE() = 0;
  // Reads the driver's collage state (false when the read fails).
  virtual HRESULT get_IsEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT get_BezelCorrectionEnable(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_BezelCorrectionEnable(VARIANT_BOOL enabled) = 0;
  // A copy of the stored two-dimensional array of ICollageBezelDetails.
  virtual HRESULT get_ArrangeDisplaysInCollageMatrix(SAFEARRAY** matrix) = 0;
  virtual HRESULT put_ArrangeDisplaysInCollageMatrix(SAFEARRAY* matrix) = 0;
  // True when the "CollageModeFeature" setting cannot be read or has bit 0 set.
  virtual HRESULT get_IsSupported(VARIANT_BOOL* supported) = 0;

 protected:
  ~ICollageDetails() = default;
};

struct IDisplayConfiguration : IDispatch {
  static constexpr IID kIid = MakeGuid("{7788DE1C-AEF0-4539-91A1-E19EF8695DCE}");
  static constexpr std::string_view kName = "IDisplayConfiguration";
  using Base = IDispatch;

  // A copy of the stored VT_DISPATCH array of IDisplayConfigDetails; none
  // before the first Get or put.
  virtual HRESULT get_Displays(SAFEARRAY** displays) = 0;
  virtual HRESULT put_Displays(SAFEARRAY* displays) = 0;
  virtual HRESULT get_PrimaryDisplayID(ULONG* display_id) = 0;
  virtual HRESULT put_PrimaryDisplayID(ULONG display_id) = 0;
  // A new array of SupportedConfig records; none (and bit 1) on failure.
  virtual HRESULT get_SupportedConfigList(SAFEARRAY** list) = 0;
  virtual HRESULT Get() = 0;
  // E_POINTER for a null element of Displays (no driver call).
  virtual HRESULT Set() = 0;
  virtual HRESULT get_Collage(ICollageDetails** collage) = 0;
  virtual HRESULT put_Collage(ICollageDetails* collage) = 0;
  virtual HRESULT get_IsCollage(VARIANT_BOOL* is_collage) = 0;
  virtual HRESULT put_IsCollage(VARIANT_BOOL is_collage) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IDisplayConfiguration() = default;
};

}  // namespace ovra
