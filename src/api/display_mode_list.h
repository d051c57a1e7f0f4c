// The mode list objects: the modes of a display alone or within a proposed
// configuration, and the driver's custom modes and detailed timings.
#pragma once

#include <string_view>

#include "api/display_configuration.h"
#include "com/dispatch_map.h"

namespace ovra {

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

OVRA_ENUM(CUSTOMMODE_TIMING_STANDARD, LONG, OVRA_TIMING_STANDARD_GTF = 0,
          OVRA_TIMING_STANDARD_CVT = 1, OVRA_TIMING_STANDARD_CVT_RB = 2,
          OVRA_TIMING_STANDARD_CEA_861 = 3);

OVRA_ENUM(CUSTOM_MODE_TYPE, LONG, BASIC_MODE = 0, ADVANCE_MODE = 1, ALL_MODES = 2);

struct IDisplayModeDetails : IDispatch {
  static constexpr IID kIid = MakeGuid("{2E6E9884-01CB-4910-9C0A-49BF05BEB982}");
  static constexpr std::string_view kName = "IDisplayModeDetails";
  using Base = IDispatch;

  // An empty reference is first filled with a new DisplayBasicModeDetails.
  virtual HRESULT get_BasicModeDetails(IDisplayBasicModeDetails** mode) = 0;
  virtual HRESULT put_BasicModeDetails(IDisplayBasicModeDetails* mode) = 0;
  // MODE_ROTATION and MODE_SCALING bit sets.
  virtual HRESULT get_SupportedRotations(ULONG* rotations) = 0;
  virtual HRESULT put_SupportedRotations(ULONG rotations) = 0;
  virtual HRESULT get_SupportedScalings(ULONG* scalings) = 0;
  virtual HRESULT put_SupportedScalings(ULONG scalings) = 0;

 protected:
  ~IDisplayModeDetails() = default;
};

struct IDisplayCustomMode : IDispatch {
  static constexpr IID kIid = MakeGuid("{9DB50DBA-BBBE-462B-AA3B-C12177AD1D18}");
  static constexpr std::string_view kName = "IDisplayCustomMode";
  using Base = IDispatch;

  virtual HRESULT get_UnderScan(float* underscan) = 0;
  virtual HRESULT put_UnderScan(float underscan) = 0;
  virtual HRESULT get_TimingStandard(CUSTOMMODE_TIMING_STANDARD* standard) = 0;
  virtual HRESULT put_TimingStandard(CUSTOMMODE_TIMING_STANDARD standard) = 0;
  virtual HRESULT get_ModeDetails(IDisplayBasicModeDetails** mode) = 0;
  virtual HRESULT put_ModeDetails(IDisplayBasicModeDetails* mode) = 0;
  virtual HRESULT get_MaximumUnderScan(double* maximum) = 0;
  virtual HRESULT get_MinimumUnderScan(double* minimum) = 0;

 protected:
  ~IDisplayCustomMode() = default;
};

struct IDisplayCustomTiming : IDispatch {
  static constexpr IID kIid = MakeGuid("{3ED54498-F0C0-445A-A148-F2D7E2B2BCB9}");
  static constexpr std::string_view kName = "IDisplayCustomTiming";
  using Base = IDispatch;

  virtual HRESULT get_ColorBPP(MODE_BPP* value) = 0;
  virtual HRESULT put_ColorBPP(MODE_BPP value) = 0;
  virtual HRESULT get_HorizontalFrontPorch(ULONG* value) = 0;
  virtual HRESULT put_HorizontalFrontPorch(ULONG value) = 0;
  virtual HRESULT get_HorizontalBackPorch(ULONG* value) = 0;
  virtual HRESULT put_HorizontalBackPorch(ULONG value) = 0;
  virtual HRESULT get_HorizontalSyncWidth(ULONG* value) = 0;
  virtual HRESULT put_HorizontalSyncWidth(ULONG value) = 0;
  virtual HRESULT get_HorizontalActivePixels(ULONG* value) = 0;
  virtual HRESULT put_HorizontalActivePixels(ULONG value) = 0;
  virtual HRESULT get_HorizontalSyncPolarity(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_HorizontalSyncPolarity(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HorizontalScanRate(float* value) = 0;
  virtual HRESULT put_HorizontalScanRate(float value) = 0;
  virtual HRESULT get_VerticalFrontPorh(ULONG* value) = 0;
  virtual HRESULT put_VerticalFrontPorh(ULONG value) = 0;
  virtual HRESULT get_VerticalBackPorch(ULONG* value) = 0;
  virtual HRESULT put_VerticalBackPorch(ULONG value) = 0;
  virtual HRESULT get_VerticalSyncWidth(ULONG* value) = 0;
  virtual HRESULT put_VerticalSyncWidth(ULONG value) = 0;
  virtual HRESULT get_VerticalActiveLines(ULONG* value) = 0;
  virtual HRESULT put_VerticalActiveLines(ULONG value) = 0;
  virtual HRESULT get_VerticalSyncPolarity(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_VerticalSyncPolarity(VARIANT_BOOL value) = 0;
  // Kept as a whole number: a put truncates toward zero.
  virtual HRESULT get_VerticalScanRate(float* value) = 0;
  virtual HRESULT put_VerticalScanRate(float value) = 0;
  virtual HRESULT get_PixelClock(float* value) = 0;
  virtual HRESULT put_PixelClock(float value) = 0;
  virtual HRESULT get_Interlaced(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Interlaced(VARIANT_BOOL value) = 0;

 protected:
  ~IDisplayCustomTiming() = default;
};

struct IDisplayModeList : IDispatch {
  static constexpr IID kIid = MakeGuid("{408AFAAD-0777-4326-B79A-F8EBB88B5348}");
  static constexpr std::string_view kName = "IDisplayModeList";
  using Base = IDispatch;
  using Codes = DISPLAY_MODELIST_ERROR_CODES;

  // New VT_DISPATCH arrays of IDisplayModeDetails; none (and a bit) on failure.
  virtual HRESULT GetSupportedModesFor(ULONG display_id, SAFEARRAY** modes) = 0;
  virtual HRESULT GetSupportedModesInConfigFor(ULONG display_id,
                                               IDisplayConfiguration* configuration,
                                               SAFEARRAY** modes) = 0;
  virtual HRESULT AddCustomMode(ULONG display_id, IDisplayCustomMode* custom_mode,
                                VARIANT_BOOL force) = 0;
  // E_POINTER without a timing object.
  virtual HRESULT AddCustomTiming(ULONG display_id, IDisplayCustomTiming* custom_timing,
                                  VARIANT_BOOL force) = 0;
  // A new VT_DISPATCH array of IDisplayBasicModeDetails.
  virtual HRESULT GetCustomModes(ULONG display_id, CUSTOM_MODE_TYPE type, SAFEARRAY** modes) = 0;
  // E_FAIL unless a timing object is returned.
  virtual HRESULT GetCustomTiming(ULONG display_id, IDisplayBasicModeDetails* mode,
                                  IDisplayCustomTiming** timing) = 0;
  virtual HRESULT RemoveCustomModes(ULONG display_id, SAFEARRAY* modes) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IDisplayModeList() = default;
};

}  // namespace ovra
