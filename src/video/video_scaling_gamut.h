// Video scaling, gamut compression and the video gamut container.
#pragma once

#include <array>

#include "api/video.h"
#include "api/video_components.h"
#include "video/video_feature.h"

namespace ovra {

// The levels of video scaling, one row each: its index, its six properties (value,
// value put, default, minimum, maximum, step), then the component's six operations
// that answer them (video/video_feature.h).
// clang-format off
#define OVRA_VIDEO_SCALING_LEVELS(LEVEL)                                                           \
  LEVEL(kVerticalCrop,                                                                             \
        get_VerticalCropValue, put_VerticalCropValue, get_VerticalCropDefaultLevel,                \
        get_VerticalCropMinimum, get_VerticalCropMaximum, get_VerticalCropStep,                    \
        get_VerticalCrop, put_VerticalCrop, get_VerticalCropDefault, get_VerticalCropMinimum,      \
        get_VerticalCropMaximum, get_VerticalCropStep)                                             \
  LEVEL(kUniformScaleRegion,                                                                       \
        get_UniformScaleRegionValue, put_UniformScaleRegionValue,                                  \
        get_UniformScaleRegionDefaultLevel, get_UniformScaleRegionMinimum,                         \
        get_UniformScaleRegionMaximum, get_UniformScaleRegionStep,                                 \
        get_UniformScaleRegion, put_UniformScaleRegion, get_UniformScaleRegionDefault,             \
        get_UniformScaleRegionMinimum, get_UniformScaleRegionMaximum, get_UniformScaleRegionStep)  \
  LEVEL(kHorizontalStretchFactor,                                                                  \
        get_HorizontalStretchFactorValue, put_HorizontalStretchFactorValue,                        \
        get_HorizontalStretchFactorDefaultLevel, get_HorizontalStretchFactorMinimum,               \
        get_HorizontalStretchFactorMaximum, get_HorizontalStretchFactorStep,                       \
        get_HorizontalStretchFactor, put_HorizontalStretchFactor,                                  \
        get_HorizontalStretchFactorDefault, get_HorizontalStretchFactorMinimum,                    \
        get_HorizontalStretchFactorMaximum, get_HorizontalStretchFactorStep)
// clang-format on

class CVideoScaling : public VideoFeatureObject<CVideoScaling, IVideoScaling, IVscScaling> {
 public:
  CVideoScaling() : VideoFeatureObject(CLSID_VscScaling) {}

  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override;
  // Only VARIANT_TRUE, which is -1, switches the feature on; a caller passing 1 switches it off.
  // The put changes the cached flag alone and calls nothing on the component.
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) override;
  // The level properties, six per row of OVRA_VIDEO_SCALING_LEVELS.
  OVRA_VIDEO_SCALING_LEVELS(OVRA_VIDEO_LEVEL_PROPERTIES)
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }

 private:
  using enum LevelField;
  using Component = IVscScaling;
  // The indices and kLevels expand from the same rows, so an index and its operations stay in step
  // when a row is added or moved. The enumeration is unscoped so that its names convert to
  // std::size_t without a cast.
  enum Level : std::size_t { OVRA_VIDEO_SCALING_LEVELS(OVRA_VIDEO_LEVEL_INDEX) };
  // std::to_array takes the length from the table, and levels_ takes its own from here, so a new
  // row needs no count changed by hand.
  static constexpr auto kLevels = std::to_array<LevelOperations<Component>>(
      {OVRA_VIDEO_SCALING_LEVELS(OVRA_VIDEO_LEVEL_OPERATIONS)});

  // One index picks both the operations and the cached level, so the two arrays must keep the same
  // order. The index is not range checked and has to come from Level.
  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_SCALING_NOT_SUPPORTED, kLevels[index], field,
                             levels_[index], out);
  }
  // Stores the value as given and answers S_OK whatever it is: neither the limits nor support for
  // the feature is looked at here.
  HRESULT PutLevelOf(std::size_t index, double value) {
    levels_[index].value = value;
    return S_OK;
  }
  // Neither reader has an out parameter: the HRESULT is all the caller gets back directly.
  HRESULT ReadEnable();
  HRESULT ReadDefault();

  bool enable_ = false;
  DEFAULT_FEATURE_VALUE default_ = DISABLE;
  // Parallel to kLevels, one cached level per row, value-initialized at construction.
  std::array<VideoLevel, kLevels.size()> levels_{};
};

// Unlike video scaling, this feature has no switch and no levels: a single enumeration carries
// both whether compression is on and how it works.
class CGamutCompression
    : public VideoFeatureObject<CGamutCompression, IGamutCompression, IVscGamutCompression> {
 public:
  CGamutCompression() : VideoFeatureObject(CLSID_VscGamutCompression) {}

  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_FeatureSettings(GAMUT_COMPRESSION_SETTINGS* settings) override;
  // Accepts any value, even one outside the enumeration, and keeps it in the cache without a call
  // to the component.
  HRESULT put_FeatureSettings(GAMUT_COMPRESSION_SETTINGS settings) override {
    feature_settings_ = settings;
    return S_OK;
  }
  HRESULT get_DefaultFeatureSettings(GAMUT_COMPRESSION_SETTINGS* settings) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }

 private:
  // One reader takes both the current and the default setting, told apart by the flag, and writes
  // through the pointer, so the caller chooses where the result lands.
  HRESULT ReadSettings(bool default_value, GAMUT_COMPRESSION_SETTINGS* settings);

  // Both settings start as disabled, which is what a new object holds before anything has been
  // read or put.
  GAMUT_COMPRESSION_SETTINGS feature_settings_ = DISABLE_GAMUT_COMPRESSION;
  GAMUT_COMPRESSION_SETTINGS default_feature_settings_ = DISABLE_GAMUT_COMPRESSION;
};

// A container of one feature: its slot does the work of getting, putting and setting, and the
// container keeps no copy of the feature's settings.
class CVideoGamut : public ComObject<CVideoGamut, DispatchImpl<IVideoGamut>> {
 public:
  HRESULT Get() override;
  // The slot's result is returned unchanged; nothing is recorded in the container when it fails.
  HRESULT Set() override { return compression_.SetIfSupported(); }
  HRESULT get_GamutCompression(IGamutCompression** feature) override {
    return compression_.Get(feature);
  }
  HRESULT put_GamutCompression(IGamutCompression* feature) override {
    return compression_.Put(feature);
  }
  // The container has no error mask of its own. The mask is taken from the child at the time of
  // the call, so it follows what the child reports then.
  HRESULT get_Error(ULONG* error) override {
    return HandOut(ExistingChildErrors(compression_), error);
  }
  HRESULT get_SupportedFeatures(ULONG* features) override;

 private:
  VideoFeatureSlot<IGamutCompression> compression_{ClassIdOf("GamutCompression")};
  ULONG supported_features_ = 0;
};

}  // namespace ovra
