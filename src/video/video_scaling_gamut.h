// Video scaling, gamut compression and the video gamut container.
#pragma once

#include <array>

#include "api/video.h"
#include "api/video_components.h"
#include "video/video_feature.h"

namespace ovra {

class CVideoScaling : public VideoFeatureObject<CVideoScaling, IVideoScaling, IVscScaling> {
 public:
  CVideoScaling() : VideoFeatureObject(CLSID_VscScaling) {}

  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override;
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Default(DEFAULT_FEATURE_VALUE* value) override;
  // The level properties, each answered from its level's row of kLevels.
  HRESULT get_VerticalCropValue(double* out) override {
    return ReadLevelOf(kVerticalCrop, kValue, out);
  }
  HRESULT put_VerticalCropValue(double value) override { return PutLevelOf(kVerticalCrop, value); }
  HRESULT get_VerticalCropDefaultLevel(double* out) override {
    return ReadLevelOf(kVerticalCrop, kDefaultLevel, out);
  }
  HRESULT get_VerticalCropMinimum(double* out) override {
    return ReadLevelOf(kVerticalCrop, kMinimum, out);
  }
  HRESULT get_VerticalCropMaximum(double* out) override {
    return ReadLevelOf(kVerticalCrop, kMaximum, out);
  }
  HRESULT get_VerticalCropStep(double* out) override {
    return ReadLevelOf(kVerticalCrop, kStep, out);
  }
  HRESULT get_UniformScaleRegionValue(double* out) override {
    return ReadLevelOf(kUniformScaleRegion, kValue, out);
  }
  HRESULT put_UniformScaleRegionValue(double value) override {
    return PutLevelOf(kUniformScaleRegion, value);
  }
  HRESULT get_UniformScaleRegionDefaultLevel(double* out) override {
    return ReadLevelOf(kUniformScaleRegion, kDefaultLevel, out);
  }
  HRESULT get_UniformScaleRegionMinimum(double* out) override {
    return ReadLevelOf(kUniformScaleRegion, kMinimum, out);
  }
  HRESULT get_UniformScaleRegionMaximum(double* out) override {
    return ReadLevelOf(kUniformScaleRegion, kMaximum, out);
  }
  HRESULT get_UniformScaleRegionStep(double* out) override {
    return ReadLevelOf(kUniformScaleRegion, kStep, out);
  }
  HRESULT get_HorizontalStretchFactorValue(double* out) override {
    return ReadLevelOf(kHorizontalStretchFactor, kValue, out);
  }
  HRESULT put_HorizontalStretchFactorValue(double value) override {
    return PutLevelOf(kHorizontalStretchFactor, value);
  }
  HRESULT get_HorizontalStretchFactorDefaultLevel(double* out) override {
    return ReadLevelOf(kHorizontalStretchFactor, kDefaultLevel, out);
  }
  HRESULT get_HorizontalStretchFactorMinimum(double* out) override {
    return ReadLevelOf(kHorizontalStretchFactor, kMinimum, out);
  }
  HRESULT get_HorizontalStretchFactorMaximum(double* out) override {
    return ReadLevelOf(kHorizontalStretchFactor, kMaximum, out);
  }
  HRESULT get_HorizontalStretchFactorStep(double* out) override {
    return ReadLevelOf(kHorizontalStretchFactor, kStep, out);
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }

 private:
  using enum LevelField;
  using Component = IVscScaling;
  enum Level : std::size_t { kVerticalCrop, kUniformScaleRegion, kHorizontalStretchFactor };
  // One row per level, in the order of Level.
  static constexpr std::array<LevelOperations<Component>, 3> kLevels = {{
      {&Component::get_VerticalCrop, &Component::put_VerticalCrop,
       &Component::get_VerticalCropDefault, &Component::get_VerticalCropMinimum,
       &Component::get_VerticalCropMaximum, &Component::get_VerticalCropStep},
      {&Component::get_UniformScaleRegion, &Component::put_UniformScaleRegion,
       &Component::get_UniformScaleRegionDefault, &Component::get_UniformScaleRegionMinimum,
       &Component::get_UniformScaleRegionMaximum, &Component::get_UniformScaleRegionStep},
      {&Component::get_HorizontalStretchFactor, &Component::put_HorizontalStretchFactor,
       &Component::get_HorizontalStretchFactorDefault,
       &Component::get_HorizontalStretchFactorMinimum,
       &Component::get_HorizontalStretchFactorMaximum, &Component::get_HorizontalStretchFactorStep},
  }};

  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_SCALING_NOT_SUPPORTED, kLevels[index], field,
                             levels_[index], out);
  }
  HRESULT PutLevelOf(std::size_t index, double value) {
    levels_[index].value = value;
    return S_OK;
  }
  HRESULT ReadEnable();
  HRESULT ReadDefault();

  bool enable_ = false;
  DEFAULT_FEATURE_VALUE default_ = DISABLE;
  std::array<VideoLevel, 3> levels_{};
};

class CGamutCompression
    : public VideoFeatureObject<CGamutCompression, IGamutCompression, IVscGamutCompression> {
 public:
  CGamutCompression() : VideoFeatureObject(CLSID_VscGamutCompression) {}

  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_FeatureSettings(GAMUT_COMPRESSION_SETTINGS* settings) override;
  HRESULT put_FeatureSettings(GAMUT_COMPRESSION_SETTINGS settings) override {
    feature_settings_ = settings;
    return S_OK;
  }
  HRESULT get_DefaultFeatureSettings(GAMUT_COMPRESSION_SETTINGS* settings) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }

 private:
  HRESULT ReadSettings(bool default_value, GAMUT_COMPRESSION_SETTINGS* settings);

  GAMUT_COMPRESSION_SETTINGS feature_settings_ = DISABLE_GAMUT_COMPRESSION;
  GAMUT_COMPRESSION_SETTINGS default_feature_settings_ = DISABLE_GAMUT_COMPRESSION;
};

class CVideoGamut : public ComObject<CVideoGamut, DispatchImpl<IVideoGamut>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override { return compression_.SetIfSupported(); }
  HRESULT get_GamutCompression(IGamutCompression** feature) override {
    return compression_.Get(feature);
  }
  HRESULT put_GamutCompression(IGamutCompression* feature) override {
    return compression_.Put(feature);
  }
  HRESULT get_Error(ULONG* error) override {
    return HandOut(ExistingChildErrors(compression_), error);
  }
  HRESULT get_SupportedFeatures(ULONG* features) override;

 private:
  VideoFeatureSlot<IGamutCompression> compression_{ClassIdOf("GamutCompression")};
  ULONG supported_features_ = 0;
};

}  // namespace ovra
