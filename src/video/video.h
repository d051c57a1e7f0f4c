// CVideo: the video root, which fans Get and Set out to its four containers
// and folds their supported features and Error masks.
#pragma once

#include "api/video.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CVideo : public ComObject<CVideo, DispatchImpl<IVideo>> {
 public:
  HRESULT get_Quality(IVideoQuality** quality) override { return quality_.Get(quality); }
  HRESULT put_Quality(IVideoQuality* quality) override { return quality_.Put(quality); }
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_Scaling(IVideoScaling** scaling) override { return scaling_.Get(scaling); }
  HRESULT put_Scaling(IVideoScaling* scaling) override { return scaling_.Put(scaling); }
  HRESULT get_Gamut(IVideoGamut** gamut) override { return gamut_.Get(gamut); }
  HRESULT put_Gamut(IVideoGamut* gamut) override { return gamut_.Put(gamut); }
  HRESULT get_SupportedFeatures(ULONG* features) override;
  HRESULT get_Color(IVideoColor** color) override { return color_.Get(color); }
  HRESULT put_Color(IVideoColor* color) override { return color_.Put(color); }
  HRESULT Get() override;
  HRESULT Set() override;

 private:
  // Reads the four partial masks; E_POINTER when a container is missing.
  HRESULT UpdateMasks();

  ChildSlot<IVideoColor> color_{ClassIdOf("VideoColor")};
  ChildSlot<IVideoQuality> quality_{ClassIdOf("VideoQuality")};
  ChildSlot<IVideoScaling> scaling_{ClassIdOf("VideoScaling")};
  ChildSlot<IVideoGamut> gamut_{ClassIdOf("VideoGamut")};
  ULONG color_mask_ = 0;
  ULONG quality_mask_ = 0;
  ULONG scaling_mask_ = 0;
  ULONG gamut_mask_ = 0;
};

}  // namespace ovra
