// The power saving features: the features container IPowerFeatures and its ten
// feature interfaces, declared by one table (OVRA_POWER_FEATURE_TABLE). Seven
// features are plain switches and share one member shape (IPowerFeature); the
// graphics P-state, display power saving and refresh rate switching features
// carry more and have shapes of their own.
#pragma once

#include <string_view>
#include <tuple>

#include "api/family.h"
#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(OVRA_POWER_STATE_DATA, LONG, PowerStateDC = 1, PowerStateAC = 2);

OVRA_ENUM(OVRA_POWER_FEATURES, ULONG, PowerSmart2dDisplayTechnology = 1, PowerGraphicsPState = 2,
          PowerRapidMemoryManagement = 4, PowerDisplayPowerSavingTechnology = 8,
          PowerAutomaticDisplayBrightness = 16, PowerPanelSelfRefresh = 32,
          PowerDisplayRefreshRateSwitching = 64, PowerGraphicsRenderStandby = 128,
          PowerDynamicFrameRateControl = 256, PowerSunlightReadAbility = 512,
          PowerPerceivedVisualQualityController = 1024, PowerFeaturesMax = 65535);

OVRA_ENUM(POWER_FEATURE_ERROR_CODES, ULONG, POWER_FEATURE_SUCCESS = 0,
          POWER_SMART2DDISPLAYTECHNOLOGY_FAILED = 1, POWER_GRAPHICSPSTATE_FAILED = 2,
          POWER_RAPIDMEMORYMANAGEMENT_FAILED = 4, POWER_DISPLAYPOWERSAVINGTECHNOLOGY_FAILED = 8,
          POWER_AUTOMATICDISPLAYBRIGHTNESS_FAILED = 16, POWER_PANELSELFREFRESH_FAILED = 32,
          POWER_DISPLAYREFRESHRATESWITCHING_FAILED = 64, POWER_GRAPHICSRENDERSTANDBY_FAILED = 128,
          POWER_DYNAMICFRAMERATECONTROL_FAILED = 256, POWER_SUNLIGHTREADABILITY_FAILED = 512,
          POWER_PERCEIVEDVISUALQUALITYCONTROLLER_FAILED = 1024,
          POWER_FEATURE_CONTROL_FAILED = 2048);

// Values a client combines into the test-control mask; passed through unchecked.
OVRA_ENUM(POWER_FEATURE_CONTROL, ULONG, ENABLE_ALL_PC_FEATURES = 0, DISABLE_C3SR_RMPM = 1,
          DISABLE_FBC_S2DDT = 2, DISABLE_GSV_DFGT = 4, DISABLE_BLC = 8, DISABLE_BIA_DPST = 16,
          DISABLE_ALS = 32);

// Every feature's enumeration has the same values under its own prefix: get
// failed 1, set failed 2, not supported 4, and for the three features with a
// level or rate an invalid value 8.
OVRA_ENUM(SMART2DDISPLAYTECHNOLOGY_ERROR_CODES, ULONG, SMART2DDISPLAYTECHNOLOGY_SUCCESS = 0,
          SMART2DDISPLAYTECHNOLOGY_GET_FAILED = 1, SMART2DDISPLAYTECHNOLOGY_SET_FAILED = 2,
          SMART2DDISPLAYTECHNOLOGY_NOT_SUPPORTED = 4);
OVRA_ENUM(GRAPHICSPSTATE_ERROR_CODES, ULONG, GRAPHICSPSTATE_SUCCESS = 0,
          GRAPHICSPSTATE_GET_FAILED = 1, GRAPHICSPSTATE_SET_FAILED = 2,
          GRAPHICSPSTATE_NOT_SUPPORTED = 4, GRAPHICSPSTATE_INVALID_LEVEL = 8);
OVRA_ENUM(RAPIDMEMORYMANAGEMENT_ERROR_CODES, ULONG, RAPIDMEMORYMANAGEMENT_SUCCESS = 0,
          RAPIDMEMORYMANAGEMENT_GET_FAILED = 1, RAPIDMEMORYMANAGEMENT_SET_FAILED = 2,
          RAPIDMEMORYMANAGEMENT_NOT_SUPPORTED = 4);
OVRA_ENUM(DISPLAYPOWERSAVINGTECHNOLOGY_ERROR_CODES, ULONG, DISPLAYPOWERSAVINGTECHNOLOGY_SUCCESS = 0,
          DISPLAYPOWERSAVINGTECHNOLOGY_GET_FAILED = 1, DISPLAYPOWERSAVINGTECHNOLOGY_SET_FAILED = 2,
          DISPLAYPOWERSAVINGTECHNOLOGY_NOT_SUPPORTED = 4,
          DISPLAYPOWERSAVINGTECHNOLOGY_INVALID_LEVEL = 8);
OVRA_ENUM(AUTOMATICDISPLAYBRIGHTNESS_ERROR_CODES, ULONG, AUTOMATICDISPLAYBRIGHTNESS_SUCCESS = 0,
          AUTOMATICDISPLAYBRIGHTNESS_GET_FAILED = 1, AUTOMATICDISPLAYBRIGHTNESS_SET_FAILED = 2,
          AUTOMATICDISPLAYBRIGHTNESS_NOT_SUPPORTED = 4);
OVRA_ENUM(PANELSELFREFRESH_ERROR_CODES, ULONG, PANELSELFREFRESH_SUCCESS = 0,
          PANELSELFREFRESH_GET_FAILED = 1, PANELSELFREFRESH_SET_FAILED = 2,
          PANELSELFREFRESH_NOT_SUPPORED = 4);
OVRA_ENUM(DISPLAYREFRESHRATESWITCHING_ERROR_CODES, ULONG, DISPLAYREFRESHRATESWITCHING_SUCCESS = 0,
          DISPLAYREFRESHRATESWITCHING_GET_FAILED = 1, DISPLAYREFRESHRATESWITCHING_SET_FAILED = 2,
          DISPLAYREFRESHRATESWITCHING_NOT_SUPPORTED = 4,
          DISPLAYREFRESHRATESWITCHING_INVALID_REFRESHRATE = 8);
OVRA_ENUM(GRAPHICSRENDERSTANDBY_ERROR_CODES, ULONG, GRAPHICSRENDERSTANDBY_SUCCESS = 0,
          GRAPHICSRENDERSTANDBY_GET_FAILED = 1, GRAPHICSRENDERSTANDBY_SET_FAILED = 2,
          GRAPHICSRENDERSTANDBY_NOT_SUPPORTED = 4);
OVRA_ENUM(DYNAMICFRAMERATECONTROL_ERROR_CODES, ULONG, DYNAMICFRAMERATECONTROL_SUCCESS = 0,
          DYNAMICFRAMERATECONTROL_GET_FAILED = 1, DYNAMICFRAMERATECONTROL_SET_FAILED = 2,
          DYNAMICFRAMERATECONTROL_NOT_SUPPORTED = 4);
OVRA_ENUM(SUNLIGHTREADABILITY_ERROR_CODES, ULONG, SUNLIGHTREADABILITY_SUCCESS = 0,
          SUNLIGHTREADABILITY_GET_FAILED = 1, SUNLIGHTREADABILITY_SET_FAILED = 2,
          SUNLIGHTREADABILITY_NOT_SUPPORTED = 4);

// The codes of a feature's own enumeration, by meaning.
template <class Codes>
struct PowerFeatureCodes {
  // Lets code templated on a feature's code type report a failure without knowing the
  // enumeration's prefix. The casts go by number, so they depend on every feature enumeration
  // keeping the same layout; a renumbered one would still compile and report the wrong code.
  static constexpr Codes kGetFailed = static_cast<Codes>(1);
  static constexpr Codes kSetFailed = static_cast<Codes>(2);
  static constexpr Codes kNotSupported = static_cast<Codes>(4);
  // Has a named enumerator only for graphics P-state, display power saving and refresh rate
  // switching. The other feature enumerations stop at 4, so this constant has no meaning for them.
  static constexpr Codes kInvalidValue = static_cast<Codes>(8);
};

// ---- member shapes ------------------------------------------------------------------
// Each is a template over the member's identity (FamilyMember) on
// FamilyInterface, so every member is declared by its table row.

// The plain switch.
// clang-format off
#define OVRA_IPOWERFEATURE_MEMBERS(MEMBER)                                                         \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerState"))           \
  MEMBER(Method, Supported, (OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported), 3,       \
         "Supported", Arg("ePowerState"), Arg("pSupported"))                                       \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 4, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 4, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)
// clang-format on

template <class Member>
struct IPowerFeature : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IPOWERFEATURE_MEMBERS)

 protected:
  // Protected and not virtual, so deleting through an interface pointer does not compile. Clients
  // end their use with Release, and the implementing class can still be destroyed as usual.
  ~IPowerFeature() = default;
};

// A switch with a level, Error between MaxLevel and MinLevel (the graphics P-state).
// clang-format off
#define OVRA_IPOWERLEVELFEATURE_MEMBERS(MEMBER)                                                    \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerPower"))           \
  MEMBER(Method, Supported, (OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported), 3,       \
         "Supported", Arg("ePowerState"), Arg("pSupported"))                                       \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 4, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 4, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(PropGet, get_Level, (ULONG* level), 5, "Level")                                           \
  MEMBER(PropPut, put_Level, (ULONG level), 5, "Level", Arg("Level"))                              \
  MEMBER(PropGet, get_MaxLevel, (ULONG* max_level), 6, "MaxLevel")                                 \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 7)                                                   \
  MEMBER(PropGet, get_MinLevel, (ULONG* min_level), 8, "MinLevel")
// clang-format on

template <class Member>
struct IPowerLevelFeature : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IPOWERLEVELFEATURE_MEMBERS)

 protected:
  ~IPowerLevelFeature() = default;
};

// A switch with a level, Error before the level (display power saving).
// clang-format off
#define OVRA_IPOWERLEVELFEATUREERRORFIRST_MEMBERS(MEMBER)                                          \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerState"))           \
  MEMBER(Method, Supported, (OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported), 3,       \
         "Supported", Arg("ePowerState"), Arg("pSupported"))                                       \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 4, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 4, "ENABLE", Arg("ENABLE"))                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)                                                   \
  MEMBER(PropGet, get_Level, (ULONG* level), 6, "Level")                                           \
  MEMBER(PropPut, put_Level, (ULONG level), 6, "Level", Arg("Level"))                              \
  MEMBER(PropGet, get_MaxLevel, (ULONG* max_level), 7, "MaxLevel")                                 \
  MEMBER(PropGet, get_MinLevel, (ULONG* min_level), 8, "MinLevel")
// clang-format on

template <class Member>
struct IPowerLevelFeatureErrorFirst : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IPOWERLEVELFEATUREERRORFIRST_MEMBERS)

 protected:
  ~IPowerLevelFeatureErrorFirst() = default;
};

// A switch with a refresh rate chosen from the driver's list.
// clang-format off
#define OVRA_IPOWERREFRESHRATEFEATURE_MEMBERS(MEMBER)                                              \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerState"))           \
  MEMBER(Method, Supported, (OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported), 3,       \
         "Supported", Arg("ePowerState"), Arg("pSupported"))                                       \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 4, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 4, "ENABLE", Arg("ENABLE"))                   \
  /* The rates kept by the last Get, as a new VT_UI4 array up to the first 0; no array when        \
   * none are kept. */                                                                             \
  MEMBER(PropGet, get_DisplayRefreshRateList, (SAFEARRAY** rates), 7, "DisplayRefreshRateList",    \
         Arg("DisplayRefreshRateList").Array(VT_UI4))                                              \
  MEMBER(PropGet, get_RefreshRate, (ULONG* rate), 8, "RefreshRate")                                \
  MEMBER(PropPut, put_RefreshRate, (ULONG rate), 8, "RefreshRate", Arg("RefreshRate"))             \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 10)
// clang-format on

template <class Member>
struct IPowerRefreshRateFeature : FamilyInterface<Member> {
  OVRA_DECLARE_MEMBERS(OVRA_IPOWERREFRESHRATEFEATURE_MEMBERS)

 protected:
  ~IPowerRefreshRateFeature() = default;
};

// ---- the family table ---------------------------------------------------------------
// One row per feature, in the container's property order (also its vtable
// order):
//   X(shape, interface, IID, Error enumeration,
//     container DISPID, property, getter, putter,
//     bit (OVRA_POWER_FEATURES and the record's feature masks), the container's Error code,
//     step of the container's Set)
// The class is the one in the class list whose default interface the row names.
#define OVRA_POWER_FEATURE_TABLE(X)                                                                \
  X(IPowerFeature, ISmart2dDisplayTechnology, "{38B9B0D6-2950-4943-AA1E-255D884DD96F}",            \
    SMART2DDISPLAYTECHNOLOGY_ERROR_CODES, 5, Smart2dDisplayTechnology,                             \
    get_Smart2dDisplayTechnology, put_Smart2dDisplayTechnology, PowerSmart2dDisplayTechnology,     \
    POWER_SMART2DDISPLAYTECHNOLOGY_FAILED, 1)                                                      \
  X(IPowerLevelFeature, IGraphicsPState, "{39C1C10A-69EA-4972-8687-862CBE926033}",                 \
    GRAPHICSPSTATE_ERROR_CODES, 6, GraphicsPState, get_GraphicsPState, put_GraphicsPState,         \
    PowerGraphicsPState, POWER_GRAPHICSPSTATE_FAILED, 4)                                           \
  X(IPowerFeature, IRapidMemoryManagement, "{69D100F3-6FE8-4B17-88B3-1C8E034C890E}",               \
    RAPIDMEMORYMANAGEMENT_ERROR_CODES, 7, RapidMemoryManagement, get_RapidMemoryManagement,        \
    put_RapidMemoryManagement, PowerRapidMemoryManagement, POWER_RAPIDMEMORYMANAGEMENT_FAILED, 2)  \
  X(IPowerLevelFeatureErrorFirst, IDisplayPowerSavingTechnology,                                   \
    "{9A134549-4E2A-48D1-937F-FF93232ADD59}", DISPLAYPOWERSAVINGTECHNOLOGY_ERROR_CODES, 8,         \
    DisplayPowerSavingTechnology, get_DisplayPowerSavingTechnology,                                \
    put_DisplayPowerSavingTechnology, PowerDisplayPowerSavingTechnology,                           \
    POWER_DISPLAYPOWERSAVINGTECHNOLOGY_FAILED, 3)                                                  \
  X(IPowerFeature, IAutomaticDisplayBrightness, "{9AAA79AF-3610-4493-B73A-18D1C50B8544}",          \
    AUTOMATICDISPLAYBRIGHTNESS_ERROR_CODES, 9, AutomaticDisplayBrightness,                         \
    get_AutomaticDisplayBrightness, put_AutomaticDisplayBrightness,                                \
    PowerAutomaticDisplayBrightness, POWER_AUTOMATICDISPLAYBRIGHTNESS_FAILED, 0)                   \
  X(IPowerFeature, IPanelSelfRefresh, "{3E7BC10D-7C16-4799-87F7-C416A6AB1334}",                    \
    PANELSELFREFRESH_ERROR_CODES, 10, PanelSelfRefresh, get_PanelSelfRefresh,                      \
    put_PanelSelfRefresh, PowerPanelSelfRefresh, POWER_PANELSELFREFRESH_FAILED, 6)                 \
  X(IPowerRefreshRateFeature, IDisplayRefreshRateSwitching,                                        \
    "{C7210BBE-AFD8-4721-B811-67CDD64C2657}", DISPLAYREFRESHRATESWITCHING_ERROR_CODES, 11,         \
    DisplayRefreshRateSwitching, get_DisplayRefreshRateSwitching, put_DisplayRefreshRateSwitching, \
    PowerDisplayRefreshRateSwitching, POWER_DISPLAYREFRESHRATESWITCHING_FAILED, 9)                 \
  X(IPowerFeature, IGraphicsRenderStandby, "{16C58B9B-5760-457A-81FA-26357B1EDBCB}",               \
    GRAPHICSRENDERSTANDBY_ERROR_CODES, 12, GraphicsRenderStandby, get_GraphicsRenderStandby,       \
    put_GraphicsRenderStandby, PowerGraphicsRenderStandby, POWER_GRAPHICSRENDERSTANDBY_FAILED, 5)  \
  X(IPowerFeature, IDynamicFrameRateControl, "{32DFA7B1-E78B-4AEE-AE0A-B663336A486B}",             \
    DYNAMICFRAMERATECONTROL_ERROR_CODES, 13, DynamicFrameRateControl, get_DynamicFrameRateControl, \
    put_DynamicFrameRateControl, PowerDynamicFrameRateControl,                                     \
    POWER_DYNAMICFRAMERATECONTROL_FAILED, 7)                                                       \
  X(IPowerFeature, ISunlightReadAbility, "{BCDF4151-A1CF-4534-BA5B-1B3B5F9FD80B}",                 \
    SUNLIGHTREADABILITY_ERROR_CODES, 14, SunlightReadAbility, get_SunlightReadAbility,             \
    put_SunlightReadAbility, PowerSunlightReadAbility, POWER_SUNLIGHTREADABILITY_FAILED, 8)

// Each row declares its interface: `using IPanelSelfRefresh = IPowerFeature<...>;`.
#define OVRA_POWER_FEATURE_INTERFACE(Shape, Interface, Iid, Codes, ...) \
  using Interface = Shape<FamilyMember<Iid, #Interface, Codes>>;
OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_INTERFACE)
#undef OVRA_POWER_FEATURE_INTERFACE

// A row as a type, for the loops over the family.
template <class I, OVRA_POWER_FEATURES Bit, POWER_FEATURE_ERROR_CODES ContainerCode, int SetStep>
struct PowerFeatureRow {
  using Interface = I;
  static constexpr ULONG kBit = Bit;
  static constexpr POWER_FEATURE_ERROR_CODES kContainerCode = ContainerCode;
  static constexpr int kSetStep = SetStep;
};

#define OVRA_POWER_FEATURE_ROW_TYPE(Shape, Interface, Iid, Codes, Dispid, Property, Getter, \
                                    Putter, Bit, ContainerCode, SetStep)                    \
  PowerFeatureRow<Interface, Bit, ContainerCode, SetStep>{},
// The rows in table order.
using PowerFeatureTable = decltype(std::tuple{
    OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_ROW_TYPE)});
#undef OVRA_POWER_FEATURE_ROW_TYPE

// The container: its own members, the two properties of every table row, then
// the test control.
// clang-format off
#define OVRA_IPOWERFEATURES_MEMBERS(MEMBER)                                                        \
  /* Get and Set start from a clear Error; Set writes every feature in one record and returns      \
   * the write's result. */                                                                        \
  MEMBER(Method, Get, (OVRA_POWER_STATE_DATA power_state), 1, "Get", Arg("ePowerState"))           \
  MEMBER(Method, Set, (OVRA_POWER_STATE_DATA power_state), 2, "Set", Arg("ePowerState"))           \
  MEMBER(Method, SupportedFeatures, (OVRA_POWER_STATE_DATA power_state, ULONG* features), 3,       \
         "SupportedFeatures", Arg("ePowerState"), Arg("pSupportedFeatures"))                       \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)
// clang-format on

// clang-format off
#define OVRA_IPOWERFEATURES_CONTROL_MEMBERS(MEMBER)                                                \
  /* The driver setting "FeatureTestControl"; failures add POWER_FEATURE_CONTROL_FAILED. */        \
  MEMBER(Method, SetControl, (ULONG feature_control), 15, "SetControl", Arg("dwFeature"))          \
  MEMBER(Method, GetControl, (ULONG* feature_control), 16, "GetControl", Arg("pFeature"))
// clang-format on

struct IPowerFeatures : IDispatch {
  static constexpr IID kIid = MakeGuid("{87179068-227C-4457-8A8C-2F4A0FE45277}");
  static constexpr std::string_view kName = "IPowerFeatures";
  using Base = IDispatch;
  using Codes = POWER_FEATURE_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IPOWERFEATURES_MEMBERS)
  // get_Smart2dDisplayTechnology, put_Smart2dDisplayTechnology ... as the table lists them.
#define OVRA_POWER_FEATURE_PROPERTY(Shape, Interface, Iid, Codes, Dispid, Property, Getter, \
                                    Putter, ...)                                            \
  virtual HRESULT Getter(Interface** feature) = 0;                                          \
  virtual HRESULT Putter(Interface* feature) = 0;
  OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_PROPERTY)
#undef OVRA_POWER_FEATURE_PROPERTY
  OVRA_DECLARE_MEMBERS(OVRA_IPOWERFEATURES_CONTROL_MEMBERS)

 protected:
  ~IPowerFeatures() = default;
};

}  // namespace ovra
