// IZendor: the root object a client creates first; one child per feature area.
#pragma once

#include <string_view>

#include "api/d3d.h"
#include "api/display.h"
#include "api/information.h"
#include "api/power.h"
#include "api/utilities.h"
#include "api/video.h"
#include "com/dispatch_map.h"

namespace ovra {

// Hands out the feature-area objects through six read-only properties, each returning an interface
// pointer through its out parameter, so one created object leads to all six areas.
struct IZendor : IDispatch {
  static constexpr IID kIid = MakeGuid("{C110BFC4-C089-45DC-B3DE-FA549D5EC9D0}");
  static constexpr std::string_view kName = "IZendor";
  using Base = IDispatch;

  virtual HRESULT get_Display(IDisplay** display) = 0;
  virtual HRESULT get_Video(IVideo** video) = 0;
  virtual HRESULT get_D3D(ID3D** d3d) = 0;
  virtual HRESULT get_Power(IPower** power) = 0;
  virtual HRESULT get_Utilities(IOvraUtilities** utilities) = 0;
  virtual HRESULT get_Information(IInformation** information) = 0;

 protected:
  // Protected and non-virtual: deleting through an IZendor pointer doesn't compile, which leaves
  // the object's lifetime to Release.
  ~IZendor() = default;
};

}  // namespace ovra
