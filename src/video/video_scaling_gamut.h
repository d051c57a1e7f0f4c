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
  OVRA_VIDEO_LEVEL_PROPERTIES(VerticalCrop, kVerticalCrop)
  OVRA_VIDEO_LEVEL_PROPERTIES(UniformScaleRegion, kUniformScaleRegion)
  OVRA_VIDEO_LEVEL_PROPERTIES(HorizontalStretchFactor, kHorizontalStretchFactor)
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) override { return ReportSupported(supported); }

 private:
  using Component = IVscScaling;
  enum Level : std::size_t { kVerticalCrop, kUniformScaleRegion, kHorizontalStretchFactor };
  static constexpr std::array<LevelOperations<Component>, 3> kLevels = {
      OVRA_LEVEL_OPERATIONS(Component, VerticalCrop),
      OVRA_LEVEL_OPERATIONS(Component, UniformScaleRegion),
      OVRA_LEVEL_OPERATIONS(Component, HorizontalStretchFactor)};

  HRESULT ReadLevelOf(std::size_t index, LevelField field, double* out) {
    return ReadLevelProperty(component_, error_, VIDEO_SCALING_NOT_SUPPORTED, kLevels[index], field,
                             levels_[index], out);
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
