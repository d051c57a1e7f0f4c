// The mode list objects: the modes of a display alone or within a proposed
// configuration, and the driver's custom modes and detailed timings.
#pragma once

#include <string_view>

#include "api/display_configuration.h"
#include "com/dispatch_map.h"

namespace ovra {

// Declares the contract between clients and the mode list. Each interface keeps its members in one
// row list, where a row holds the call kind, signature, dispatch number and script name. A client
// fills a custom mode or timing object through its puts, then hands it to IDisplayModeList;
// queries come back as arrays of mode objects, and failure detail is read through Error. In the
// error codes 16, 32 and 64 each have two names, one for proposed configurations and one for
// custom modes, so such a code can only be told apart by the call that preceded it.
OVRA_ENUM(DISPLAY_MODELIST_ERROR_CODES, ULONG, DISPLAY_MODELIST_SUCCESS = 0,
          DISPLAY_MODELIST_GET_FAILED = 1, DISPLAY_MODELIST_DISPLAY_NOT_IN_CONFIG = 2,
          DISPLAY_MODELIST_CUSTOMMODE_EXISTING_DETAIL_MODE = 8,
          DISPLAY_MODELIST_IN_CONFIGURATION_DISPLAYSARRAY_EMPTY = 16,
          DISPLAY_MODELIST_CUSTOMMODE_OUT_OF_BW_LIMIT = 16,
          DISPLAY_MODELIST_IN_CONFIGURATION_EXCEEDED_MAX_SUPPORTED_ACTIVE_DISPLAYS = 32,
          DISPLAY_MODELIST_CUSTOMMODE_INSUFFICIENT_MEMORY = 32,
          DISPLAY_MODELIST_IN_CONFIGURATION_UNKNOWN_CONFIG = 64,
          DISPLAY_MODELIST_CUSTOMMODE_INVALID_LFP_RR = 64,
          DISPLAY_MODELIST_INVALID_DEVICE_TYPE = 128,
          DISPLAY_MODELIST_INTERLACED_NOT_SUPPORTED = 256,
          DISPLAY_MODELIST_INVALID_INPUT_PARAMETER = 512,
          DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE = 1024,
          DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL = 2048);

// The type of TimingStandard on IDisplayCustomMode. Clients see the plain LONG, so an existing
// number must keep its meaning; a new standard needs an unused value.
OVRA_ENUM(CUSTOMMODE_TIMING_STANDARD, LONG, OVRA_TIMING_STANDARD_GTF = 0,
          OVRA_TIMING_STANDARD_CVT = 1, OVRA_TIMING_STANDARD_CVT_RB = 2,
          OVRA_TIMING_STANDARD_CEA_861 = 3);

// The Type argument of GetCustomModes. The values are consecutive choices and not bits: BASIC_MODE
// | ADVANCE_MODE is 0 | 1 = 1, which is just ADVANCE_MODE, so asking for both kinds takes
// ALL_MODES.
OVRA_ENUM(CUSTOM_MODE_TYPE, LONG, BASIC_MODE = 0, ADVANCE_MODE = 1, ALL_MODES = 2);

// clang-format off
#define OVRA_IDISPLAYMODEDETAILS_MEMBERS(MEMBER)                                                   \
  /* An empty reference is first filled with a new DisplayBasicModeDetails. */                     \
  MEMBER(PropGet, get_BasicModeDetails, (IDisplayBasicModeDetails** mode), 1, "BasicModeDetails")  \
  MEMBER(PropPut, put_BasicModeDetails, (IDisplayBasicModeDetails* mode), 1, "BasicModeDetails",   \
         Arg("BasicModeDetails"))                                                                  \
  /* MODE_ROTATION and MODE_SCALING bit sets. */                                                   \
  MEMBER(PropGet, get_SupportedRotations, (ULONG* rotations), 2, "SupportedRotations")             \
  MEMBER(PropPut, put_SupportedRotations, (ULONG rotations), 2, "SupportedRotations",              \
         Arg("SupportedRotations"))                                                                \
  MEMBER(PropGet, get_SupportedScalings, (ULONG* scalings), 3, "SupportedScalings")                \
  MEMBER(PropPut, put_SupportedScalings, (ULONG scalings), 3, "SupportedScalings",                 \
         Arg("SupportedScalings"))
// clang-format on

struct IDisplayModeDetails : IDispatch {
  // The identity clients pass to QueryInterface. By COM's rules it stands for one fixed vtable
  // layout, so adding, removing or reordering rows calls for a new interface with a new IID, or
  // clients built earlier would call the wrong slot.
  static constexpr IID kIid = MakeGuid("{2E6E9884-01CB-4910-9C0A-49BF05BEB982}");
  // The Modes rows of GetSupportedModesFor and GetSupportedModesInConfigFor spell this same string
  // as their element type, so the three must change together.
  static constexpr std::string_view kName = "IDisplayModeDetails";
  using Base = IDispatch;

  // Row order is vtable order. IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so
  // get_BasicModeDetails sits in slot 7 and put_SupportedScalings, the sixth row, in slot 12. A
  // get and its put share one dispatch number, as Automation expects of a property; the invoke
  // flags tell them apart.
  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYMODEDETAILS_MEMBERS)

 protected:
  // Protected, so deleting through an interface pointer does not compile and clients must end
  // their use with Release. Not virtual, because a virtual destructor would add an entry to the
  // vtable that COM clients know nothing of.
  ~IDisplayModeDetails() = default;
};

// clang-format off
#define OVRA_IDISPLAYCUSTOMMODE_MEMBERS(MEMBER)                                                    \
  MEMBER(PropGet, get_UnderScan, (float* underscan), 1, "UnderScan")                               \
  MEMBER(PropPut, put_UnderScan, (float underscan), 1, "UnderScan", Arg("UnderScan"))              \
  MEMBER(PropGet, get_TimingStandard, (CUSTOMMODE_TIMING_STANDARD* standard), 2,                   \
         "TimingStandard")                                                                         \
  MEMBER(PropPut, put_TimingStandard, (CUSTOMMODE_TIMING_STANDARD standard), 2, "TimingStandard",  \
         Arg("TimingStandard"))                                                                    \
  MEMBER(PropGet, get_ModeDetails, (IDisplayBasicModeDetails** mode), 3, "ModeDetails")            \
  MEMBER(PropPut, put_ModeDetails, (IDisplayBasicModeDetails* mode), 3, "ModeDetails",             \
         Arg("ModeDetails"))                                                                       \
  MEMBER(PropGet, get_MaximumUnderScan, (double* maximum), 4, "MaximumUnderScan")                  \
  MEMBER(PropGet, get_MinimumUnderScan, (double* minimum), 5, "MinimumUnderScan")
// clang-format on

struct IDisplayCustomMode : IDispatch {
  // Identifies the kind of object that AddCustomMode takes as its CustomMode argument.
  static constexpr IID kIid = MakeGuid("{9DB50DBA-BBBE-462B-AA3B-C12177AD1D18}");
  static constexpr std::string_view kName = "IDisplayCustomMode";
  using Base = IDispatch;

  // UnderScan is a float while its two limits are read-only doubles, so comparing them needs care
  // at the edges: 0.1 stored as a float widens to about 0.1000000015, which is greater than a
  // double limit of 0.1. ModeDetails carries the basic mode as an object of its own, the same
  // interface that GetCustomModes returns in its array.
  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYCUSTOMMODE_MEMBERS)

 protected:
  ~IDisplayCustomMode() = default;
};

// clang-format off
#define OVRA_IDISPLAYCUSTOMTIMING_MEMBERS(MEMBER)                                                  \
  MEMBER(PropGet, get_ColorBPP, (MODE_BPP* value), 1, "ColorBPP")                                  \
  MEMBER(PropPut, put_ColorBPP, (MODE_BPP value), 1, "ColorBPP", Arg("ColorBPP"))                  \
  MEMBER(PropGet, get_HorizontalFrontPorch, (ULONG* value), 2, "HorizontalFrontPorch")             \
  MEMBER(PropPut, put_HorizontalFrontPorch, (ULONG value), 2, "HorizontalFrontPorch",              \
         Arg("HorizontalFrontPorch"))                                                              \
  MEMBER(PropGet, get_HorizontalBackPorch, (ULONG* value), 3, "HorizontalBackPorch")               \
  MEMBER(PropPut, put_HorizontalBackPorch, (ULONG value), 3, "HorizontalBackPorch",                \
         Arg("HorizontalBackPorch"))                                                               \
  MEMBER(PropGet, get_HorizontalSyncWidth, (ULONG* value), 4, "HorizontalSyncWidth")               \
  MEMBER(PropPut, put_HorizontalSyncWidth, (ULONG value), 4, "HorizontalSyncWidth",                \
         Arg("HorizontalSyncWidth"))                                                               \
  MEMBER(PropGet, get_HorizontalActivePixels, (ULONG* value), 5, "HorizontalActivePixels")         \
  MEMBER(PropPut, put_HorizontalActivePixels, (ULONG value), 5, "HorizontalActivePixels",          \
         Arg("HorizontalActivePixels"))                                                            \
  MEMBER(PropGet, get_HorizontalSyncPolarity, (VARIANT_BOOL* value), 6, "HorizontalSyncPolarity")  \
  MEMBER(PropPut, put_HorizontalSyncPolarity, (VARIANT_BOOL value), 6, "HorizontalSyncPolarity",   \
         Arg("HorizontalSyncPolarity"))                                                            \
  MEMBER(PropGet, get_HorizontalScanRate, (float* value), 7, "HorizontalScanRate")                 \
  MEMBER(PropPut, put_HorizontalScanRate, (float value), 7, "HorizontalScanRate",                  \
         Arg("HorizontalScanRate"))                                                                \
  MEMBER(PropGet, get_VerticalFrontPorh, (ULONG* value), 8, "VerticalFrontPorh")                   \
  MEMBER(PropPut, put_VerticalFrontPorh, (ULONG value), 8, "VerticalFrontPorh",                    \
         Arg("VerticalFrontPorh"))                                                                 \
  MEMBER(PropGet, get_VerticalBackPorch, (ULONG* value), 9, "VerticalBackPorch")                   \
  MEMBER(PropPut, put_VerticalBackPorch, (ULONG value), 9, "VerticalBackPorch",                    \
         Arg("VerticalBackPorch"))                                                                 \
  MEMBER(PropGet, get_VerticalSyncWidth, (ULONG* value), 10, "VerticalSyncWidth")                  \
  MEMBER(PropPut, put_VerticalSyncWidth, (ULONG value), 10, "VerticalSyncWidth",                   \
         Arg("VerticalSyncWidth"))                                                                 \
  MEMBER(PropGet, get_VerticalActiveLines, (ULONG* value), 11, "VerticalActiveLines")              \
  MEMBER(PropPut, put_VerticalActiveLines, (ULONG value), 11, "VerticalActiveLines",               \
         Arg("VerticalActiveLines"))                                                               \
  MEMBER(PropGet, get_VerticalSyncPolarity, (VARIANT_BOOL* value), 12, "VerticalSyncPolarity")     \
  MEMBER(PropPut, put_VerticalSyncPolarity, (VARIANT_BOOL value), 12, "VerticalSyncPolarity",      \
         Arg("VerticalSyncPolarity"))                                                              \
  /* Kept as a whole number: a put truncates toward zero. */                                       \
  MEMBER(PropGet, get_VerticalScanRate, (float* value), 13, "VerticalScanRate")                    \
  MEMBER(PropPut, put_VerticalScanRate, (float value), 13, "VerticalScanRate",                     \
         Arg("VerticalScanRate"))                                                                  \
  MEMBER(PropGet, get_PixelClock, (float* value), 14, "PixelClock")                                \
  MEMBER(PropPut, put_PixelClock, (float value), 14, "PixelClock", Arg("PixelClock"))              \
  MEMBER(PropGet, get_Interlaced, (VARIANT_BOOL* value), 15, "Interlaced")                         \
  MEMBER(PropPut, put_Interlaced, (VARIANT_BOOL value), 15, "Interlaced", Arg("Interlaced"))
// clang-format on

struct IDisplayCustomTiming : IDispatch {
  // Shared by both directions of the timing calls: AddCustomTiming takes this interface and
  // GetCustomTiming hands one back.
  static constexpr IID kIid = MakeGuid("{3ED54498-F0C0-445A-A148-F2D7E2B2BCB9}");
  static constexpr std::string_view kName = "IDisplayCustomTiming";
  using Base = IDispatch;

  // Fifteen get and put pairs with no gaps, so the get for dispatch number n is in slot 7 + 2(n -
  // 1) and its put follows: VerticalScanRate, number 13, has slots 31 and 32. Since that rate is
  // kept whole, putting 59.94 reads back as 59, and a timing copied through this interface loses
  // the fraction. Scripts bind by the quoted names, so each spelling, VerticalFrontPorh included,
  // is part of the contract. The polarities and Interlaced are VARIANT_BOOL, whose true is -1 and
  // not 1.
  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYCUSTOMTIMING_MEMBERS)

 protected:
  ~IDisplayCustomTiming() = default;
};

// clang-format off
#define OVRA_IDISPLAYMODELIST_MEMBERS(MEMBER)                                                      \
  /* New VT_DISPATCH arrays of IDisplayModeDetails; none (and a bit) on failure. */                \
  MEMBER(Method, GetSupportedModesFor, (ULONG display_id, SAFEARRAY** modes), 1,                   \
         "GetSupportedModesFor", Arg("DisplayID"),                                                 \
         Arg("Modes").Array(VT_DISPATCH, "IDisplayModeDetails"))                                   \
  MEMBER(Method, GetSupportedModesInConfigFor, (ULONG display_id,                                  \
                                                IDisplayConfiguration* configuration,              \
                                                SAFEARRAY** modes),                                \
         2, "GetSupportedModesInConfigFor", Arg("DisplayID"), Arg("Configuration"),                \
         Arg("Modes").Array(VT_DISPATCH, "IDisplayModeDetails"))                                   \
  MEMBER(Method, AddCustomMode, (ULONG display_id, IDisplayCustomMode* custom_mode,                \
                                 VARIANT_BOOL force),                                              \
         3, "AddCustomMode", Arg("DisplayID"), Arg("CustomMode"), Arg("bForceModeAddition"))       \
  /* E_POINTER without a timing object. */                                                         \
  MEMBER(Method, AddCustomTiming, (ULONG display_id, IDisplayCustomTiming* custom_timing,          \
                                   VARIANT_BOOL force),                                            \
         4, "AddCustomTiming", Arg("DisplayID"), Arg("CustomTiming"), Arg("bForceModeAddition"))   \
  /* A new VT_DISPATCH array of IDisplayBasicModeDetails. */                                       \
  MEMBER(Method, GetCustomModes, (ULONG display_id, CUSTOM_MODE_TYPE type, SAFEARRAY** modes), 5,  \
         "GetCustomModes", Arg("DisplayID"), Arg("Type"),                                          \
         Arg("Modes").Array(VT_DISPATCH, "IDisplayBasicModeDetails"))                              \
  /* E_FAIL unless a timing object is returned. */                                                 \
  MEMBER(Method, GetCustomTiming, (ULONG display_id, IDisplayBasicModeDetails* mode,               \
                                   IDisplayCustomTiming** timing),                                 \
         6, "GetCustomTiming", Arg("DisplayID"), Arg("Mode"), Arg("CustomTiming"))                 \
  MEMBER(Method, RemoveCustomModes, (ULONG display_id, SAFEARRAY* modes), 7, "RemoveCustomModes",  \
         Arg("DisplayID"), Arg("Modes").Array(VT_DISPATCH, "IDisplayBasicModeDetails"))            \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 8)
// clang-format on

struct IDisplayModeList : IDispatch {
  // The entry point for the other objects in this header: they reach a client, or the driver, as
  // arguments of this interface's methods.
  static constexpr IID kIid = MakeGuid("{408AFAAD-0777-4326-B79A-F8EBB88B5348}");
  static constexpr std::string_view kName = "IDisplayModeList";
  using Base = IDispatch;
  using Codes = DISPLAY_MODELIST_ERROR_CODES;

  // Returned arrays belong to the caller under COM's rules for out parameters; SafeArrayDestroy
  // also releases the VT_DISPATCH elements. Element types differ between calls: the two
  // supported-mode queries give IDisplayModeDetails, while GetCustomModes gives
  // IDisplayBasicModeDetails, the type RemoveCustomModes is described as taking. An entry from a
  // supported-mode query therefore has to be unwrapped through BasicModeDetails before it fits
  // there. Error is a ULONG like the enumeration behind Codes, and comes last, in slot 14.
  OVRA_DECLARE_MEMBERS(OVRA_IDISPLAYMODELIST_MEMBERS)

 protected:
  // Protected access still lets an implementing class destroy this base as part of its own
  // destruction.
  ~IDisplayModeList() = default;
};

}  // namespace ovra
