// CQVLRegistry: the settings registry service. Plain registry values at a key
// of the caller's choice, named driver settings through the driver accessor,
// and the desktop color defaults of the settings key. Keeps no state.
#pragma once

#include "api/internal/qvl_registry.h"
#include "com/internal_dispatch.h"
#include "com/object.h"

namespace ovra {

// Declares the COM object behind IQVLRegistry. InternalDispatchImpl supplies the dispatch side,
// and the methods here override the interface one for one, so a changed signature stops the build.
// Results come back through the pointer argument, while the HRESULT tells whether the call worked.
class CQVLRegistry : public ComObject<CQVLRegistry, InternalDispatchImpl<IQVLRegistry>> {
 public:
  HRESULT ReadDwordValue(ULONG root, BSTR sub_key, BSTR value_name, DWORD* value) override;
  HRESULT WriteDwordValue(ULONG root, BSTR sub_key, BSTR value_name, ULONG value) override;
  // Float values cross the interface as DOUBLE in both directions.
  HRESULT ReadFloatValue(ULONG root, BSTR sub_key, BSTR value_name, DOUBLE* value) override;
  HRESULT WriteFloatValue(ULONG root, BSTR sub_key, BSTR value_name, DOUBLE value) override;
  // Signed counterpart of WriteDwordValue; this class declares no matching signed read.
  HRESULT WriteLongValue(ULONG root, BSTR sub_key, BSTR value_name, LONG value) override;
  // VARIANT_BOOL holds -1 for true, so a caller tests against VARIANT_FALSE rather than comparing
  // with 1.
  HRESULT GetSupportedDPP(VARIANT_BOOL* supported) override;
  HRESULT GetEnabledDPP(VARIANT_BOOL* enabled) override;
  HRESULT GetEnabledManualMode(VARIANT_BOOL* enabled) override;
  HRESULT GetAmbientKelvin(LONG* kelvin) override;
  HRESULT GetAmbientLux(LONG* lux) override;
  HRESULT GetBrightness(LONG* brightness) override;
  HRESULT GetSkinTone(LONG* skin_tone) override;
  HRESULT GetSupportedCustomLUT(VARIANT_BOOL* supported) override;
  HRESULT GetCustomLUTDepth(LONG* depth) override;
  HRESULT SetEnabledDPP(VARIANT_BOOL enabled) override;
  HRESULT SetEnabledManualMode(VARIANT_BOOL enabled) override;
  HRESULT SetAmbientKelvin(LONG kelvin) override;
  HRESULT SetAmbientLux(LONG lux) override;
  HRESULT SetBrightness(LONG brightness) override;
  HRESULT SetSkinTone(LONG skin_tone) override;
  HRESULT GetCustomLUTVersion(LONG* version) override;
  HRESULT SetSkinToneValue(LONG skin_tone) override;
  HRESULT GetHueDefault(LONG* hue) override;
  // The caller supplies the record to be filled; SetColorEx takes the same record as const and so
  // leaves it unchanged.
  HRESULT GetColorEx(ULONG display_id, ColorCurvesRecord* color) override;
  HRESULT GetSaturationDefault(LONG* saturation) override;
  HRESULT GetBrightnessDefault(LONG* brightness) override;
  HRESULT GetContrastDefault(LONG* contrast) override;
  HRESULT GetGammaDefault(LONG* gamma) override;
  HRESULT SetColorEx(ULONG display_id, const ColorCurvesRecord* color) override;
  HRESULT GetNumGammaBits(LONG* bits) override;
};

}  // namespace ovra
