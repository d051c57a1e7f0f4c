// The video quality features and their container: film mode detection, noise
// reduction, sharpness, skin tone and contrast enhancement, image stabilization.
// The members differ in their switch (ENABLE or a FeatureValue mode), their
// level and their member order; skin tone and contrast enhancement share one
// shape and are one family template.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

// Declares the abstract COM interfaces for the video quality features and for the container that
// hands them out. A client takes a feature from IVideoQuality, puts its values and calls Set on
// the feature or on the container. Switches are either a VARIANT_BOOL or an enumerated mode;
// levels are doubles with a default, a range and a step. Failures are read as a bit mask through
// Error. Method order is the vtable layout and differs between otherwise similar interfaces, so it
// must not be evened out.
OVRA_ENUM(DEFAULT_FEATURE_VALUE, LONG,
  DISABLE = 0,
  ENABLE = 1);

OVRA_ENUM(FEATURE_SETTINGS, LONG,
  APPLICATION_SETTINGS = 0,
  DRIVER_AUTOMATIC_SETTINGS = 1,
  DRIVER_CUSTOM_SETTINGS = 2);

// Folds two component settings, Mode and Reduction, into one number: 0 leaves the choice to the
// application, 1 and 2 are automatic, 3 and 4 custom, and among 1 to 4 the odd values are partial
// and the even ones full. In FEATURE_SETTINGS 2 means custom, but here it is automatic with full
// reduction, so a cast between the two changes the meaning.
OVRA_ENUM(NOISE_REDUCTION_FEATURE_SETTINGS, LONG,
  NOISE_REDUCTION_APPLICATION_SETTINGS = 0,
  DRIVER_AUTOMATIC_SETTINGS_PARTIAL_REDUCTION = 1,
  DRIVER_AUTOMATIC_SETTINGS_FULL_REDUCTION = 2,
  DRIVER_CUSTOM_SETTINGS_PARTIAL_REDUCTION = 3,
  DRIVER_CUSTOM_SETTINGS_FULL_REDUCTION = 4);

// Single bits that can be combined: a failed sharpness set with unsupported noise reduction reads
// 512 + 1024 = 1536. The two groups list the features in different orders, so no fixed shift leads
// from a SET_FAILED bit to its NOT_SUPPORTED bit: noise reduction goes from 256 to 1024, film mode
// detection from 16 to 32768. Invalid input has one bit for all features.
OVRA_ENUM(VIDEO_QUALITY_ERROR_CODES, ULONG,
  VIDEO_QUALITY_SUCCESS = 0,
  VIDEO_QUALITY_FMD_SET_FAILED = 16,
  VIDEO_QUALITY_IS_SET_FAILED = 32,
  VIDEO_QUALITY_STE_SET_FAILED = 64,
  VIDEO_QUALITY_ACE_SET_FAILED = 128,
  VIDEO_QUALITY_NR_SET_FAILED = 256,
  VIDEO_QUALITY_SHARPNESS_SET_FAILED = 512,
  VIDEO_QUALITY_NR_NOT_SUPPORTED = 1024,
  VIDEO_QUALITY_SHARPNESS_NOT_SUPPORTED = 2048,
  VIDEO_QUALITY_ACE_NOT_SUPPORTED = 4096,
  VIDEO_QUALITY_STE_NOT_SUPPORTED = 8192,
  VIDEO_QUALITY_IS_NOT_SUPPORTED = 16384,
  VIDEO_QUALITY_FMD_NOT_SUPPORTED = 32768,
  VIDEO_QUALITY_INVALID_INPUT = 65536);

// Every getter of a cached value reads the component anew (no Refresh) and
// stores what it read; property puts change only the cache, and Set validates
// and writes it. A feature the driver does not support reports its
// NOT_SUPPORTED bit and leaves the output untouched.

struct IFilmModeDetection : IDispatch {
  static constexpr IID kIid = MakeGuid("{E2A24FCB-AE9E-4EAB-A9BD-BDB983FC8551}");
  static constexpr std::string_view kName = "IFilmModeDetection";
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  // VARIANT_TRUE is -1, while ENABLE in DEFAULT_FEATURE_VALUE is 1. Test this value against zero
  // and do not compare it directly with what get_Default returns.
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~IFilmModeDetection() = default;
};

// Has the same methods as IFilmModeDetection, but the switch comes before Get and Set, as in
// OVRA_VSC_IMAGE_STABILIZATION. The vtables are not interchangeable: the slot that is Get there is
// get_ENABLE here.
struct IImageStabilization : IDispatch {
  static constexpr IID kIid = MakeGuid("{5DD0AADA-B484-4376-A577-185D3451D0D5}");
  static constexpr std::string_view kName = "IImageStabilization";
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) = 0;
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~IImageStabilization() = default;
};

// A switch and a level: skin tone and contrast enhancement.
template <class Member>
struct IVideoEnhancement : IDispatch {
  // The row supplies only the identity, so both instantiations share one layout yet have different
  // IIDs. They are also distinct C++ types, so passing one where the other is expected does not
  // compile.
  static constexpr IID kIid = Member::kIid;
  static constexpr std::string_view kName = Member::kName;
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_ENABLE(VARIANT_BOOL* enable) = 0;
  virtual HRESULT put_ENABLE(VARIANT_BOOL enable) = 0;
  virtual HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) = 0;
  // Because an unsupported feature leaves the output untouched, a caller should initialise its
  // variable and check Supported or Error before using the value.
  virtual HRESULT get_Value(double* value) = 0;
  virtual HRESULT put_Value(double value) = 0;
  virtual HRESULT get_DefaultLevel(double* level) = 0;
  virtual HRESULT get_Minimum(double* minimum) = 0;
  virtual HRESULT get_Maximum(double* maximum) = 0;
  virtual HRESULT get_Step(double* step) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~IVideoEnhancement() = default;
};

struct SkinToneEnhancementRow {
  static constexpr IID kIid = MakeGuid("{20DA2A4D-9A6C-44E6-962D-47E71E372108}");
  // Spelled out here because the alias below gives the template instantiation no name of its own.
  static constexpr std::string_view kName = "ISkinToneEnhancement";
};
struct ContrastEnhancementRow {
  static constexpr IID kIid = MakeGuid("{BACD6CA5-EA0E-4D02-BDAE-1BE3B10C0E68}");
  static constexpr std::string_view kName = "IContrastEnhancement";
};
using ISkinToneEnhancement = IVideoEnhancement<SkinToneEnhancementRow>;
using IContrastEnhancement = IVideoEnhancement<ContrastEnhancementRow>;

struct ISharpness : IDispatch {
  static constexpr IID kIid = MakeGuid("{BDDF6B11-633B-4DCC-8901-FB2D88DE93C5}");
  static constexpr std::string_view kName = "ISharpness";
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_FeatureValue(FEATURE_SETTINGS* value) = 0;
  virtual HRESULT put_FeatureValue(FEATURE_SETTINGS value) = 0;
  virtual HRESULT get_DefaultFeatureValue(FEATURE_SETTINGS* value) = 0;
  virtual HRESULT get_Value(double* value) = 0;
  // By the caching rule above, reading a property back between its put and Set replaces the
  // waiting value with the component's. Finish the puts, call Set, then read.
  virtual HRESULT put_Value(double value) = 0;
  virtual HRESULT get_DefaultLevel(double* level) = 0;
  // Maximum precedes Minimum here, as in OVRA_VSC_SEXTET_MAXIMUM_FIRST and unlike the other level
  // interfaces. Both take a double*, so sorting them into the usual order would compile and swap
  // the two results for clients built against this layout.
  virtual HRESULT get_Maximum(double* maximum) = 0;
  virtual HRESULT get_Minimum(double* minimum) = 0;
  virtual HRESULT get_Step(double* step) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~ISharpness() = default;
};

// Matches ISharpness slot for slot, except that Minimum and Maximum change places and the mode has
// its own enumeration.
struct INoiseReduction : IDispatch {
  static constexpr IID kIid = MakeGuid("{D50E2CB1-C981-4129-8F1C-FBBD869214E0}");
  static constexpr std::string_view kName = "INoiseReduction";
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_FeatureValue(NOISE_REDUCTION_FEATURE_SETTINGS* value) = 0;
  virtual HRESULT put_FeatureValue(NOISE_REDUCTION_FEATURE_SETTINGS value) = 0;
  virtual HRESULT get_DefaultFeatureValue(NOISE_REDUCTION_FEATURE_SETTINGS* value) = 0;
  virtual HRESULT get_Value(double* value) = 0;
  virtual HRESULT put_Value(double value) = 0;
  virtual HRESULT get_DefaultLevel(double* level) = 0;
  virtual HRESULT get_Minimum(double* minimum) = 0;
  virtual HRESULT get_Maximum(double* maximum) = 0;
  virtual HRESULT get_Step(double* step) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~INoiseReduction() = default;
};

// The quality container: fans Get and Set out to the supported features.
struct IVideoQuality : IDispatch {
  static constexpr IID kIid = MakeGuid("{7FADA8DE-AADB-4D7D-A321-76AADC22D946}");
  static constexpr std::string_view kName = "IVideoQuality";
  using Base = IDispatch;
  using Codes = VIDEO_QUALITY_ERROR_CODES;

  // Unsupported features take no part in the fan-out, so the result of this call says nothing
  // about them; get_SupportedFeatures does.
  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_FilmModeDetection(IFilmModeDetection** feature) = 0;
  // Under COM's rules an interface passed in stays the caller's, so an implementation that keeps
  // the pointer has to take its own reference.
  virtual HRESULT put_FilmModeDetection(IFilmModeDetection* feature) = 0;
  virtual HRESULT get_NoiseReduction(INoiseReduction** feature) = 0;
  virtual HRESULT put_NoiseReduction(INoiseReduction* feature) = 0;
  virtual HRESULT get_Sharpness(ISharpness** feature) = 0;
  virtual HRESULT put_Sharpness(ISharpness* feature) = 0;
  virtual HRESULT get_SkinToneEnhancement(ISkinToneEnhancement** feature) = 0;
  virtual HRESULT put_SkinToneEnhancement(ISkinToneEnhancement* feature) = 0;
  virtual HRESULT get_ContrastEnhancement(IContrastEnhancement** feature) = 0;
  virtual HRESULT put_ContrastEnhancement(IContrastEnhancement* feature) = 0;
  virtual HRESULT get_ImageStabilization(IImageStabilization** feature) = 0;
  virtual HRESULT put_ImageStabilization(IImageStabilization* feature) = 0;
  // The OR of the existing features' masks.
  virtual HRESULT get_Error(ULONG* error) = 0;
  // Creates the missing features; bits are added, never removed.
  virtual HRESULT get_SupportedFeatures(ULONG* features) = 0;

 protected:
  ~IVideoQuality() = default;
};

}  // namespace ovra
