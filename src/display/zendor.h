// CZendor: the root object; one child per feature area, created on first read.
#pragma once

#include "api/zendor.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CZendor : public ComObject<CZendor, DispatchImpl<IZendor>, ISupportErrorInfo> {
 public:
  HRESULT get_Display(IDisplay** display) override { return display_.Get(display); }
  HRESULT get_Video(IVideo** video) override { return video_.Get(video); }
  HRESULT get_D3D(ID3D** d3d) override { return d3d_.Get(d3d); }
  HRESULT get_Power(IPower** power) override { return power_.Get(power); }
  HRESULT get_Utilities(IOvraUtilities** utilities) override { return utilities_.Get(utilities); }
  HRESULT get_Information(IInformation** information) override {
    return information_.Get(information);
  }

  // S_OK for IZendor, S_FALSE for every other interface; no error
  // information objects are ever set.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  ChildSlot<IDisplay> display_{ClassIdOf("Display")};
  ChildSlot<IVideo> video_{ClassIdOf("Video")};
  ChildSlot<ID3D> d3d_{ClassIdOf("D3D")};
  ChildSlot<IPower> power_{ClassIdOf("Power")};
  ChildSlot<IOvraUtilities> utilities_{ClassIdOf("OvraUtilities")};
  ChildSlot<IInformation> information_{ClassIdOf("Information")};
};

}  // namespace ovra
