// Display post-processing: the container and its four features. These are
// global driver settings reached through the settings registry service; no
// method takes a display ID.
#pragma once

#include "api/display_post_processing.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CAmbientColorControl final
    : public ComObject<CAmbientColorControl, DispatchImpl<IAmbientColorControl>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT Supported(VARIANT_BOOL* supported) override;
  HRESULT get_ManualMode(VARIANT_BOOL* manual_mode) override {
    return HandOut(manual_mode_, manual_mode);
  }
  HRESULT put_ManualMode(VARIANT_BOOL manual_mode) override {
    manual_mode_ = manual_mode;
    return S_OK;
  }
  HRESULT get_AmbientKelvin(ULONG* kelvin) override { return HandOut(kelvin_, kelvin); }
  HRESULT put_AmbientKelvin(ULONG kelvin) override;
  HRESULT get_AmbientLux(ULONG* lux) override { return HandOut(lux_, lux); }
  HRESULT put_AmbientLux(ULONG lux) override;
  HRESULT get_Brightness(ULONG* brightness) override { return HandOut(brightness_, brightness); }
  HRESULT put_Brightness(ULONG brightness) override;
  HRESULT get_SkinTone(ULONG* skin_tone) override { return HandOut(skin_tone_, skin_tone); }
  HRESULT put_SkinTone(ULONG skin_tone) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  // The six reads of Get in their order; the first that fails ends the load.
  HRESULT Load(IQVLRegistry* registry);
  // Refreshes supported_; the read's result.
  HRESULT RefreshSupported(IQVLRegistry* registry);

  // Shared by the bounded puts, Get and Set: while any code is recorded here, Set refuses to
  // write.
  ErrorMask<IAmbientColorControl::Codes> error_;
  // Asked anew by Supported, Get and Set instead of being reused from an earlier call.
  VARIANT_BOOL supported_ = VARIANT_FALSE;
  // No property method reaches this: Set sends back what Load last read, or VARIANT_FALSE if
  // nothing was loaded.
  VARIANT_BOOL enabled_ = VARIANT_FALSE;
  VARIANT_BOOL manual_mode_ = VARIANT_FALSE;
  // Zero lies outside the ranges the put methods accept, so a zero here is either the initial
  // value or one read from the registry.
  ULONG kelvin_ = 0, lux_ = 0, brightness_ = 0, skin_tone_ = 0;
};

// Answers for the support, depth and size of a custom table. Get and Set do not transfer the table
// itself, and the buffer is only held for the client.
class CCustomLUT final : public ComObject<CCustomLUT, DispatchImpl<ICustomLUT>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT Supported(VARIANT_BOOL* supported) override;
  HRESULT get_Depth(ULONG* depth) override;
  HRESULT get_Size(ULONG* size) override;
  // Gives back the client's own pointer, null until put_Buffer has stored one.
  HRESULT get_Buffer(BYTE** buffer) override { return HandOut(buffer_, buffer); }
  // A null pointer: Error becomes DISPLAY_DPP_CORRUPT_BUFFER alone.
  HRESULT put_Buffer(BYTE* buffer) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  ErrorMask<ICustomLUT::Codes> error_;
  // True only when both flags below are; Supported recomputes all three together.
  VARIANT_BOOL supported_ = VARIANT_FALSE;
  VARIANT_BOOL dpp_supported_ = VARIANT_FALSE;
  VARIANT_BOOL lut_supported_ = VARIANT_FALSE;
  VARIANT_BOOL enabled_ = VARIANT_FALSE;
  // The last depth read while the feature was supported; get_Depth hands it out unchanged when
  // support is missing.
  ULONG depth_ = 0;
  BYTE* buffer_ = nullptr;  // the client's, never dereferenced here
};

// Color correction and display sharpness: always supported, nothing to move.
template <class I>
class CPostProcessingSwitch final : public ComObject<CPostProcessingSwitch<I>, DispatchImpl<I>> {
 public:
  HRESULT Get() override { return S_OK; }
  HRESULT Set() override { return S_OK; }
  HRESULT Supported(VARIANT_BOOL* supported) override {
    return HandOut<VARIANT_BOOL>(VARIANT_TRUE, supported);
  }
  HRESULT get_Error(ULONG* error) override { return HandOut<ULONG>(0, error); }
};
using CColorCorrection = CPostProcessingSwitch<IColorCorrection>;
using CDisplaySharpness = CPostProcessingSwitch<IDisplaySharpness>;

class CDisplayPostProcessing final
    : public ComObject<CDisplayPostProcessing, DispatchImpl<IDisplayPostProcessing>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_AmbientColorControl(IAmbientColorControl** ambient) override {
    return ambient_.Get(ambient);
  }
  HRESULT put_AmbientColorControl(IAmbientColorControl* ambient) override {
    return ambient_.Put(ambient);
  }
  HRESULT get_ColorCorrection(IColorCorrection** correction) override {
    return correction_.Get(correction);
  }
  HRESULT put_ColorCorrection(IColorCorrection* correction) override {
    return correction_.Put(correction);
  }
  HRESULT get_DisplaySharpness(IDisplaySharpness** sharpness) override {
    return sharpness_.Get(sharpness);
  }
  HRESULT put_DisplaySharpness(IDisplaySharpness* sharpness) override {
    return sharpness_.Put(sharpness);
  }
  HRESULT get_CustomLUT(ICustomLUT** custom_lut) override { return custom_lut_.Get(custom_lut); }
  HRESULT put_CustomLUT(ICustomLUT* custom_lut) override { return custom_lut_.Put(custom_lut); }
  HRESULT Supported(VARIANT_BOOL* supported) override;
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override { return HandOut(enable_, enable); }
  HRESULT put_ENABLE(VARIANT_BOOL enable) override;

 private:
  // Lets Get and Set share FanOut, and with it the same support check and order of children.
  enum class Step { kGet, kSet };
  HRESULT FanOut(Step step);

  ChildSlot<IAmbientColorControl> ambient_{ClassIdOf("AmbientColorControl")};
  ChildSlot<IColorCorrection> correction_{ClassIdOf("ColorCorrection")};
  ChildSlot<IDisplaySharpness> sharpness_{ClassIdOf("DisplaySharpness")};
  ChildSlot<ICustomLUT> custom_lut_{ClassIdOf("CustomLUT")};
  // The latest answer of each child. FanOut refreshes these four before use and skips a child
  // whose flag is VARIANT_FALSE.
  VARIANT_BOOL ambient_supported_ = VARIANT_FALSE;
  VARIANT_BOOL correction_supported_ = VARIANT_FALSE;
  VARIANT_BOOL sharpness_supported_ = VARIANT_FALSE;
  VARIANT_BOOL custom_lut_supported_ = VARIANT_FALSE;
  // Holds exactly VARIANT_TRUE or VARIANT_FALSE, as put_ENABLE refuses other values. It does not
  // gate Get or Set.
  VARIANT_BOOL enable_ = VARIANT_FALSE;
};

}  // namespace ovra
