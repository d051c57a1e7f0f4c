// The power saving features: the features container IPowerFeatures and its ten
// feature interfaces. Seven features are plain switches and share one member
// shape (IPowerFeature over a member row); the graphics P-state, display power
// saving and refresh rate switching features carry more and have their own.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

// Declares the COM contract for reading and changing a driver's power saving features, separately
// for DC and AC operation. A client takes a feature object from the container and calls that
// feature's own Get or Set, or uses the container's Get and Set to handle the group together. Get
// and Set take only a power state, so the settings themselves pass through the get_ and put_
// properties, and failures are reported as code bits in Error. The plain switches come from one
// template filled by a row of IID, name and code type. The interfaces hold no data, and the order
// of their virtual methods is their binary layout.
OVRA_ENUM(OVRA_POWER_STATE_DATA, LONG,
  PowerStateDC = 1,
  PowerStateAC = 2);

// Each named feature is one bit, so a set of features fits in one ULONG: 33 is 1 + 32, Smart2d
// display technology and panel self refresh. PowerFeaturesMax is no single feature; it sets the
// low sixteen bits, including bits 11 to 15, which have no name here.
OVRA_ENUM(OVRA_POWER_FEATURES, ULONG,
  PowerSmart2dDisplayTechnology = 1,
  PowerGraphicsPState = 2,
  PowerRapidMemoryManagement = 4,
  PowerDisplayPowerSavingTechnology = 8,
  PowerAutomaticDisplayBrightness = 16,
  PowerPanelSelfRefresh = 32,
  PowerDisplayRefreshRateSwitching = 64,
  PowerGraphicsRenderStandby = 128,
  PowerDynamicFrameRateControl = 256,
  PowerSunlightReadAbility = 512,
  PowerPerceivedVisualQualityController = 1024,
  PowerFeaturesMax = 65535);

// The bits from 1 to 1024 match OVRA_POWER_FEATURES value for value, so a failure bit can be
// compared directly with a feature bit. An Error of 130 is 128 + 2: graphics render standby and
// graphics P-state failed. Keep the two enumerations in step when adding a feature. 2048 has no
// counterpart there, because it concerns the test control and not a feature.
OVRA_ENUM(POWER_FEATURE_ERROR_CODES, ULONG,
  POWER_FEATURE_SUCCESS = 0,
  POWER_SMART2DDISPLAYTECHNOLOGY_FAILED = 1,
  POWER_GRAPHICSPSTATE_FAILED = 2,
  POWER_RAPIDMEMORYMANAGEMENT_FAILED = 4,
  POWER_DISPLAYPOWERSAVINGTECHNOLOGY_FAILED = 8,
  POWER_AUTOMATICDISPLAYBRIGHTNESS_FAILED = 16,
  POWER_PANELSELFREFRESH_FAILED = 32,
  POWER_DISPLAYREFRESHRATESWITCHING_FAILED = 64,
  POWER_GRAPHICSRENDERSTANDBY_FAILED = 128,
  POWER_DYNAMICFRAMERATECONTROL_FAILED = 256,
  POWER_SUNLIGHTREADABILITY_FAILED = 512,
  POWER_PERCEIVEDVISUALQUALITYCONTROLLER_FAILED = 1024,
  POWER_FEATURE_CONTROL_FAILED = 2048);

// Values a client combines into the test-control mask; passed through unchecked.
OVRA_ENUM(POWER_FEATURE_CONTROL, ULONG,
  ENABLE_ALL_PC_FEATURES = 0,
  DISABLE_C3SR_RMPM = 1,
  DISABLE_FBC_S2DDT = 2,
  DISABLE_GSV_DFGT = 4,
  DISABLE_BLC = 8,
  DISABLE_BIA_DPST = 16,
  DISABLE_ALS = 32);

// Every feature's enumeration has the same values under its own prefix: get
// failed 1, set failed 2, not supported 4, and for the three features with a
// level or rate an invalid value 8.
OVRA_ENUM(SMART2DDISPLAYTECHNOLOGY_ERROR_CODES, ULONG,
  SMART2DDISPLAYTECHNOLOGY_SUCCESS = 0,
  SMART2DDISPLAYTECHNOLOGY_GET_FAILED = 1,
  SMART2DDISPLAYTECHNOLOGY_SET_FAILED = 2,
  SMART2DDISPLAYTECHNOLOGY_NOT_SUPPORTED = 4);
// The codes are separate bits so that several can stand in one Error value: 10 is 8 + 2, an
// invalid level together with a failed set.
OVRA_ENUM(GRAPHICSPSTATE_ERROR_CODES, ULONG,
  GRAPHICSPSTATE_SUCCESS = 0,
  GRAPHICSPSTATE_GET_FAILED = 1,
  GRAPHICSPSTATE_SET_FAILED = 2,
  GRAPHICSPSTATE_NOT_SUPPORTED = 4,
  GRAPHICSPSTATE_INVALID_LEVEL = 8);
OVRA_ENUM(RAPIDMEMORYMANAGEMENT_ERROR_CODES, ULONG,
  RAPIDMEMORYMANAGEMENT_SUCCESS = 0,
  RAPIDMEMORYMANAGEMENT_GET_FAILED = 1,
  RAPIDMEMORYMANAGEMENT_SET_FAILED = 2,
  RAPIDMEMORYMANAGEMENT_NOT_SUPPORTED = 4);
OVRA_ENUM(DISPLAYPOWERSAVINGTECHNOLOGY_ERROR_CODES, ULONG,
  DISPLAYPOWERSAVINGTECHNOLOGY_SUCCESS = 0,
  DISPLAYPOWERSAVINGTECHNOLOGY_GET_FAILED = 1,
  DISPLAYPOWERSAVINGTECHNOLOGY_SET_FAILED = 2,
  DISPLAYPOWERSAVINGTECHNOLOGY_NOT_SUPPORTED = 4,
  DISPLAYPOWERSAVINGTECHNOLOGY_INVALID_LEVEL = 8);
OVRA_ENUM(AUTOMATICDISPLAYBRIGHTNESS_ERROR_CODES, ULONG,
  AUTOMATICDISPLAYBRIGHTNESS_SUCCESS = 0,
  AUTOMATICDISPLAYBRIGHTNESS_GET_FAILED = 1,
  AUTOMATICDISPLAYBRIGHTNESS_SET_FAILED = 2,
  AUTOMATICDISPLAYBRIGHTNESS_NOT_SUPPORTED = 4);
OVRA_ENUM(PANELSELFREFRESH_ERROR_CODES, ULONG,
  PANELSELFREFRESH_SUCCESS = 0,
  PANELSELFREFRESH_GET_FAILED = 1,
  PANELSELFREFRESH_SET_FAILED = 2,
  PANELSELFREFRESH_NOT_SUPPORED = 4);
// Bit 8 keeps the position it has in the two level features but is named for a refresh rate, so
// generic code should reach it through PowerFeatureCodes and not by name.
OVRA_ENUM(DISPLAYREFRESHRATESWITCHING_ERROR_CODES, ULONG,
  DISPLAYREFRESHRATESWITCHING_SUCCESS = 0,
  DISPLAYREFRESHRATESWITCHING_GET_FAILED = 1,
  DISPLAYREFRESHRATESWITCHING_SET_FAILED = 2,
  DISPLAYREFRESHRATESWITCHING_NOT_SUPPORTED = 4,
  DISPLAYREFRESHRATESWITCHING_INVALID_REFRESHRATE = 8);
OVRA_ENUM(GRAPHICSRENDERSTANDBY_ERROR_CODES, ULONG,
  GRAPHICSRENDERSTANDBY_SUCCESS = 0,
  GRAPHICSRENDERSTANDBY_GET_FAILED = 1,
  GRAPHICSRENDERSTANDBY_SET_FAILED = 2,
  GRAPHICSRENDERSTANDBY_NOT_SUPPORTED = 4);
OVRA_ENUM(DYNAMICFRAMERATECONTROL_ERROR_CODES, ULONG,
  DYNAMICFRAMERATECONTROL_SUCCESS = 0,
  DYNAMICFRAMERATECONTROL_GET_FAILED = 1,
  DYNAMICFRAMERATECONTROL_SET_FAILED = 2,
  DYNAMICFRAMERATECONTROL_NOT_SUPPORTED = 4);
OVRA_ENUM(SUNLIGHTREADABILITY_ERROR_CODES, ULONG,
  SUNLIGHTREADABILITY_SUCCESS = 0,
  SUNLIGHTREADABILITY_GET_FAILED = 1,
  SUNLIGHTREADABILITY_SET_FAILED = 2,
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

// The plain switch: one member row per feature.
template <class Member>
struct IPowerFeature : IDispatch {
  // Taken from the row, so each instantiation is a distinct interface with its own identity
  // although the methods are the same. Two rows sharing an IID would make QueryInterface unable to
  // tell their features apart.
  static constexpr IID kIid = Member::kIid;
  static constexpr std::string_view kName = Member::kName;
  using Base = IDispatch;
  using Codes = typename Member::Codes;

  // IDispatch fills the first seven vtable slots, three from IUnknown and four of its own, so
  // counting from 0 Get is slot 7 and get_Error is slot 12. Compiled clients call by slot number;
  // inserting, removing or reordering a virtual method sends them to the wrong one.
  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  // Asks about one power state, so an answer for AC says nothing about DC. The HRESULT tells how
  // the call went; the answer itself is in the out parameter.
  virtual HRESULT Supported(OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported) = 0;
  // VARIANT_BOOL is a 16-bit Automation type in which true is -1 and false is 0. Compare with
  // VARIANT_FALSE; a test for equality with 1 misses a true value.
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  // Protected and not virtual, so deleting through an interface pointer does not compile. Clients
  // end their use with Release, and the implementing class can still be destroyed as usual.
  ~IPowerFeature() = default;
};

// Produces the three members IPowerFeature reads from its parameter: kIid, kName and Codes. The
// struct is left without its closing semicolon, which each use supplies. A new plain switch needs
// a row here and an alias below.
#define OVRA_POWER_FEATURE_ROW(Row, Iid, Name, CodesType) \
  struct Row {                                            \
    static constexpr IID kIid = MakeGuid(Iid);            \
    static constexpr std::string_view kName = Name;       \
    using Codes = CodesType;                              \
  }

// The string is the public interface name, which differs from the row's own type name. The IID is
// the identity clients ask for, so it has to stay fixed once they are built against it.
OVRA_POWER_FEATURE_ROW(Smart2dDisplayTechnologyRow, "{38B9B0D6-2950-4943-AA1E-255D884DD96F}",
                       "ISmart2dDisplayTechnology", SMART2DDISPLAYTECHNOLOGY_ERROR_CODES);
OVRA_POWER_FEATURE_ROW(RapidMemoryManagementRow, "{69D100F3-6FE8-4B17-88B3-1C8E034C890E}",
                       "IRapidMemoryManagement", RAPIDMEMORYMANAGEMENT_ERROR_CODES);
OVRA_POWER_FEATURE_ROW(AutomaticDisplayBrightnessRow, "{9AAA79AF-3610-4493-B73A-18D1C50B8544}",
                       "IAutomaticDisplayBrightness", AUTOMATICDISPLAYBRIGHTNESS_ERROR_CODES);
OVRA_POWER_FEATURE_ROW(PanelSelfRefreshRow, "{3E7BC10D-7C16-4799-87F7-C416A6AB1334}",
                       "IPanelSelfRefresh", PANELSELFREFRESH_ERROR_CODES);
OVRA_POWER_FEATURE_ROW(GraphicsRenderStandbyRow, "{16C58B9B-5760-457A-81FA-26357B1EDBCB}",
                       "IGraphicsRenderStandby", GRAPHICSRENDERSTANDBY_ERROR_CODES);
OVRA_POWER_FEATURE_ROW(DynamicFrameRateControlRow, "{32DFA7B1-E78B-4AEE-AE0A-B663336A486B}",
                       "IDynamicFrameRateControl", DYNAMICFRAMERATECONTROL_ERROR_CODES);
OVRA_POWER_FEATURE_ROW(SunlightReadAbilityRow, "{BCDF4151-A1CF-4534-BA5B-1B3B5F9FD80B}",
                       "ISunlightReadAbility", SUNLIGHTREADABILITY_ERROR_CODES);

#undef OVRA_POWER_FEATURE_ROW

using ISmart2dDisplayTechnology = IPowerFeature<Smart2dDisplayTechnologyRow>;
using IRapidMemoryManagement = IPowerFeature<RapidMemoryManagementRow>;
using IAutomaticDisplayBrightness = IPowerFeature<AutomaticDisplayBrightnessRow>;
using IPanelSelfRefresh = IPowerFeature<PanelSelfRefreshRow>;
using IGraphicsRenderStandby = IPowerFeature<GraphicsRenderStandbyRow>;
using IDynamicFrameRateControl = IPowerFeature<DynamicFrameRateControlRow>;
using ISunlightReadAbility = IPowerFeature<SunlightReadAbilityRow>;

// Begins with the same five methods as IPowerFeature but is an unrelated type. From slot 12 the
// layouts part: get_Level is there in this interface, get_Error in the plain switch, so a pointer
// to one must not be cast to the other.
struct IGraphicsPState : IDispatch {
  static constexpr IID kIid = MakeGuid("{39C1C10A-69EA-4972-8687-862CBE926033}");
  static constexpr std::string_view kName = "IGraphicsPState";
  using Base = IDispatch;
  using Codes = GRAPHICSPSTATE_ERROR_CODES;

  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Supported(OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Level(ULONG* level) = 0;
  virtual HRESULT put_Level(ULONG level) = 0;
  virtual HRESULT get_MaxLevel(ULONG* max_level) = 0;
  // Slot 15, between the two limits. Grouping get_MinLevel with get_MaxLevel would look tidier but
  // would move both methods for compiled clients.
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_MinLevel(ULONG* min_level) = 0;

 protected:
  ~IGraphicsPState() = default;
};

// Offers the same members as IGraphicsPState in another order: get_Error comes first at slot 12
// and the level methods take 13 to 16. Shared code therefore has to be templated on the interface
// type and cannot rely on a common layout.
struct IDisplayPowerSavingTechnology : IDispatch {
  static constexpr IID kIid = MakeGuid("{9A134549-4E2A-48D1-937F-FF93232ADD59}");
  static constexpr std::string_view kName = "IDisplayPowerSavingTechnology";
  using Base = IDispatch;
  using Codes = DISPLAYPOWERSAVINGTECHNOLOGY_ERROR_CODES;

  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Supported(OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Level(ULONG* level) = 0;
  virtual HRESULT put_Level(ULONG level) = 0;
  virtual HRESULT get_MaxLevel(ULONG* max_level) = 0;
  virtual HRESULT get_MinLevel(ULONG* min_level) = 0;

 protected:
  ~IDisplayPowerSavingTechnology() = default;
};

// Works with a refresh rate in place of a level and has no minimum or maximum; the choices come as
// a list. That list comes from the last Get, so call Get for the wanted power state before reading
// it.
struct IDisplayRefreshRateSwitching : IDispatch {
  static constexpr IID kIid = MakeGuid("{C7210BBE-AFD8-4721-B811-67CDD64C2657}");
  static constexpr std::string_view kName = "IDisplayRefreshRateSwitching";
  using Base = IDispatch;
  using Codes = DISPLAYREFRESHRATESWITCHING_ERROR_CODES;

  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  virtual HRESULT Supported(OVRA_POWER_STATE_DATA power_state, VARIANT_BOOL* supported) = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  // The rates kept by the last Get, as a new VT_UI4 array up to the first 0;
  // no array when none are kept.
  virtual HRESULT get_DisplayRefreshRateList(SAFEARRAY** rates) = 0;
  virtual HRESULT get_RefreshRate(ULONG* rate) = 0;
  virtual HRESULT put_RefreshRate(ULONG rate) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IDisplayRefreshRateSwitching() = default;
};

struct IPowerFeatures : IDispatch {
  static constexpr IID kIid = MakeGuid("{87179068-227C-4457-8A8C-2F4A0FE45277}");
  static constexpr std::string_view kName = "IPowerFeatures";
  using Base = IDispatch;
  using Codes = POWER_FEATURE_ERROR_CODES;

  // Get and Set start from a clear Error; Set writes every feature in one
  // record and returns the write's result.
  virtual HRESULT Get(OVRA_POWER_STATE_DATA power_state) = 0;
  // Because one record carries all the features, a client that wants to change a single one should
  // call Get for the same power state first, or use that feature's own Set.
  virtual HRESULT Set(OVRA_POWER_STATE_DATA power_state) = 0;
  // Returns one mask for the given power state, where the feature interfaces answer one at a time
  // through Supported.
  virtual HRESULT SupportedFeatures(OVRA_POWER_STATE_DATA power_state, ULONG* features) = 0;
  // Describes the latest container Get or Set, since both start by clearing it; read it before the
  // next such call.
  virtual HRESULT get_Error(ULONG* error) = 0;
  // The twenty feature accessors fill slots 11 to 30 as get and put pairs, so a new pair placed
  // among them would shift SetControl and GetControl from 31 and 32. By COM convention, the caller
  // releases the pointer a getter hands out.
  virtual HRESULT get_Smart2dDisplayTechnology(ISmart2dDisplayTechnology** feature) = 0;
  virtual HRESULT put_Smart2dDisplayTechnology(ISmart2dDisplayTechnology* feature) = 0;
  virtual HRESULT get_GraphicsPState(IGraphicsPState** feature) = 0;
  virtual HRESULT put_GraphicsPState(IGraphicsPState* feature) = 0;
  virtual HRESULT get_RapidMemoryManagement(IRapidMemoryManagement** feature) = 0;
  virtual HRESULT put_RapidMemoryManagement(IRapidMemoryManagement* feature) = 0;
  virtual HRESULT get_DisplayPowerSavingTechnology(IDisplayPowerSavingTechnology** feature) = 0;
  virtual HRESULT put_DisplayPowerSavingTechnology(IDisplayPowerSavingTechnology* feature) = 0;
  virtual HRESULT get_AutomaticDisplayBrightness(IAutomaticDisplayBrightness** feature) = 0;
  virtual HRESULT put_AutomaticDisplayBrightness(IAutomaticDisplayBrightness* feature) = 0;
  virtual HRESULT get_PanelSelfRefresh(IPanelSelfRefresh** feature) = 0;
  virtual HRESULT put_PanelSelfRefresh(IPanelSelfRefresh* feature) = 0;
  virtual HRESULT get_DisplayRefreshRateSwitching(IDisplayRefreshRateSwitching** feature) = 0;
  virtual HRESULT put_DisplayRefreshRateSwitching(IDisplayRefreshRateSwitching* feature) = 0;
  virtual HRESULT get_GraphicsRenderStandby(IGraphicsRenderStandby** feature) = 0;
  virtual HRESULT put_GraphicsRenderStandby(IGraphicsRenderStandby* feature) = 0;
  virtual HRESULT get_DynamicFrameRateControl(IDynamicFrameRateControl** feature) = 0;
  virtual HRESULT put_DynamicFrameRateControl(IDynamicFrameRateControl* feature) = 0;
  virtual HRESULT get_SunlightReadAbility(ISunlightReadAbility** feature) = 0;
  virtual HRESULT put_SunlightReadAbility(ISunlightReadAbility* feature) = 0;
  // The driver setting "FeatureTestControl"; failures add POWER_FEATURE_CONTROL_FAILED.
  virtual HRESULT SetControl(ULONG feature_control) = 0;
  // The mask covers the whole driver setting and takes no power state. Its bits are disable flags,
  // so 0 leaves everything enabled and 24 is 8 + 16, DISABLE_BLC with DISABLE_BIA_DPST.
  virtual HRESULT GetControl(ULONG* feature_control) = 0;

 protected:
  ~IPowerFeatures() = default;
};

}  // namespace ovra
