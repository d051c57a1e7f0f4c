// CDisplayModeList and the objects it hands out or takes: CDisplayModeDetails
// (a mode with its rotations and scalings), CDisplayCustomMode (a basic custom
// mode) and CDisplayCustomTiming (a detailed timing).
#pragma once

#include "api/display_mode_list.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CDisplayModeDetails
    : public ComObject<CDisplayModeDetails, DispatchImpl<IDisplayModeDetails>> {
 public:
  // The child slot can create the mode object on a read, so a caller may get a fresh object with
  // default values and not only one that was stored.
  HRESULT get_BasicModeDetails(IDisplayBasicModeDetails** mode) override { return mode_.Get(mode); }
  HRESULT put_BasicModeDetails(IDisplayBasicModeDetails* mode) override { return mode_.Put(mode); }
  HRESULT get_SupportedRotations(ULONG* value) override { return HandOut(rotations_, value); }
  HRESULT put_SupportedRotations(ULONG value) override { return Keep(rotations_, value); }
  HRESULT get_SupportedScalings(ULONG* value) override { return HandOut(scalings_, value); }
  HRESULT put_SupportedScalings(ULONG value) override { return Keep(scalings_, value); }

 private:
  ChildSlot<IDisplayBasicModeDetails> mode_{ClassIdOf("DisplayBasicModeDetails")};
  // Both masks are plain values filled in by DescribeModes. Zero can mean that nothing is
  // supported or that the driver did not answer the query.
  ULONG rotations_ = 0;
  ULONG scalings_ = 0;
};

class CDisplayCustomMode : public ComObject<CDisplayCustomMode, DispatchImpl<IDisplayCustomMode>> {
 public:
  // These limits are for callers to query. put_UnderScan does not enforce them; AddCustomMode
  // tests the value against a constant of its own, so a change here has to be made there too.
  static constexpr double kMaximumUnderScan = 15.0;
  static constexpr double kMinimumUnderScan = 0.0;

  HRESULT get_UnderScan(float* value) override { return HandOut(underscan_, value); }
  HRESULT put_UnderScan(float value) override { return Keep(underscan_, value); }
  HRESULT get_TimingStandard(CUSTOMMODE_TIMING_STANDARD* value) override {
    return HandOut(standard_, value);
  }
  HRESULT put_TimingStandard(CUSTOMMODE_TIMING_STANDARD value) override {
    return Keep(standard_, value);
  }
  // Hands out the kept object, or none.
  HRESULT get_ModeDetails(IDisplayBasicModeDetails** mode) override;
  HRESULT put_ModeDetails(IDisplayBasicModeDetails* mode) override {
    // Null empties the reference. AddCustomMode then finds nothing to add and returns S_OK.
    mode_ = ComPtr<IDisplayBasicModeDetails>(mode);
    return S_OK;
  }
  HRESULT get_MaximumUnderScan(double* value) override { return HandOut(kMaximumUnderScan, value); }
  HRESULT get_MinimumUnderScan(double* value) override { return HandOut(kMinimumUnderScan, value); }

 private:
  float underscan_ = 0.0f;
  // The default is also the one standard that AddCustomMode accepts for an embedded DisplayPort.
  CUSTOMMODE_TIMING_STANDARD standard_ = OVRA_TIMING_STANDARD_GTF;
  // A plain reference, not a child slot, so reading it does not create a mode object. That lets
  // AddCustomMode recognise a custom mode that was never given its details.
  ComPtr<IDisplayBasicModeDetails> mode_;
};

class CDisplayCustomTiming
    : public ComObject<CDisplayCustomTiming, DispatchImpl<IDisplayCustomTiming>> {
 public:
  HRESULT get_ColorBPP(MODE_BPP* value) override { return HandOut(bpp_, value); }
  HRESULT put_ColorBPP(MODE_BPP value) override { return Keep(bpp_, value); }
  HRESULT get_HorizontalFrontPorch(ULONG* value) override { return HandOut(h_front_, value); }
  HRESULT put_HorizontalFrontPorch(ULONG value) override { return Keep(h_front_, value); }
  HRESULT get_HorizontalBackPorch(ULONG* value) override { return HandOut(h_back_, value); }
  HRESULT put_HorizontalBackPorch(ULONG value) override { return Keep(h_back_, value); }
  HRESULT get_HorizontalSyncWidth(ULONG* value) override { return HandOut(h_sync_, value); }
  HRESULT put_HorizontalSyncWidth(ULONG value) override { return Keep(h_sync_, value); }
  HRESULT get_HorizontalActivePixels(ULONG* value) override { return HandOut(h_active_, value); }
  HRESULT put_HorizontalActivePixels(ULONG value) override { return Keep(h_active_, value); }
  HRESULT get_HorizontalSyncPolarity(VARIANT_BOOL* value) override {
    return HandOut(h_polarity_, value);
  }
  HRESULT put_HorizontalSyncPolarity(VARIANT_BOOL value) override {
    return Keep(h_polarity_, value);
  }
  HRESULT get_HorizontalScanRate(float* value) override { return HandOut(h_scan_rate_, value); }
  HRESULT put_HorizontalScanRate(float value) override { return Keep(h_scan_rate_, value); }
  HRESULT get_VerticalFrontPorh(ULONG* value) override { return HandOut(v_front_, value); }
  HRESULT put_VerticalFrontPorh(ULONG value) override { return Keep(v_front_, value); }
  HRESULT get_VerticalBackPorch(ULONG* value) override { return HandOut(v_back_, value); }
  HRESULT put_VerticalBackPorch(ULONG value) override { return Keep(v_back_, value); }
  HRESULT get_VerticalSyncWidth(ULONG* value) override { return HandOut(v_sync_, value); }
  HRESULT put_VerticalSyncWidth(ULONG value) override { return Keep(v_sync_, value); }
  HRESULT get_VerticalActiveLines(ULONG* value) override { return HandOut(v_active_, value); }
  HRESULT put_VerticalActiveLines(ULONG value) override { return Keep(v_active_, value); }
  HRESULT get_VerticalSyncPolarity(VARIANT_BOOL* value) override {
    return HandOut(v_polarity_, value);
  }
  HRESULT put_VerticalSyncPolarity(VARIANT_BOOL value) override { return Keep(v_polarity_, value); }
  HRESULT get_VerticalScanRate(float* value) override { return HandOut(v_scan_rate_, value); }
  HRESULT put_VerticalScanRate(float value) override;
  HRESULT get_PixelClock(float* value) override { return HandOut(pixel_clock_, value); }
  HRESULT put_PixelClock(float value) override { return Keep(pixel_clock_, value); }
  HRESULT get_Interlaced(VARIANT_BOOL* value) override { return HandOut(interlaced_, value); }
  HRESULT put_Interlaced(VARIANT_BOOL value) override { return Keep(interlaced_, value); }

 private:
  MODE_BPP bpp_ = BPP_32_BIT;
  ULONG h_front_ = 0, h_back_ = 0, h_sync_ = 0, h_active_ = 0;
  ULONG v_front_ = 0, v_back_ = 0, v_sync_ = 0, v_active_ = 0;
  VARIANT_BOOL h_polarity_ = VARIANT_FALSE;
  VARIANT_BOOL v_polarity_ = VARIANT_FALSE;
  VARIANT_BOOL interlaced_ = VARIANT_FALSE;
  float h_scan_rate_ = 0.0f;
  float pixel_clock_ = 0.0f;
  float v_scan_rate_ = 0;  // whole Hz
};

// The methods share error_ and clear just the bits they deal with themselves. A failed
// GetSupportedModesFor, for example, leaves its bit set through a later AddCustomMode, so a caller
// should look at the bits that belong to the call just made.
class CDisplayModeList : public ComObject<CDisplayModeList, DispatchImpl<IDisplayModeList>> {
 public:
  HRESULT GetSupportedModesFor(ULONG display_id, SAFEARRAY** modes) override;
  // Lists the modes left to one display while the others in the configuration keep theirs. The
  // configuration is only read, and neither its Get nor its Set is called.
  HRESULT GetSupportedModesInConfigFor(ULONG display_id, IDisplayConfiguration* configuration,
                                       SAFEARRAY** modes) override;
  HRESULT AddCustomMode(ULONG display_id, IDisplayCustomMode* custom_mode,
                        VARIANT_BOOL force) override;
  // Unlike AddCustomMode, this rejects a null object with E_POINTER. A display type or an
  // interlaced timing that is not allowed is reported through Error with S_OK.
  HRESULT AddCustomTiming(ULONG display_id, IDisplayCustomTiming* custom_timing,
                          VARIANT_BOOL force) override;
  HRESULT GetCustomModes(ULONG display_id, CUSTOM_MODE_TYPE type, SAFEARRAY** modes) override;
  // The mode must match one the driver lists as custom; otherwise the call returns E_FAIL and no
  // timing is handed out.
  HRESULT GetCustomTiming(ULONG display_id, IDisplayBasicModeDetails* mode,
                          IDisplayCustomTiming** timing) override;
  // The modes go to the driver in one request after every element has been read, so an unusable
  // element prevents the whole removal.
  HRESULT RemoveCustomModes(ULONG display_id, SAFEARRAY* modes) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  // A failed AddCustomMode call as its Error bit (none for unknown codes).
  void AddDriverRefusal(ULONG driver_error);

  ErrorMask<IDisplayModeList::Codes> error_;
};

}  // namespace ovra
