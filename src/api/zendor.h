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

// clang-format off
#define OVRA_IZENDOR_MEMBERS(MEMBER)                                                               \
  MEMBER(PropGet, get_Display, (IDisplay** display), 1, "Display")                                 \
  MEMBER(PropGet, get_Video, (IVideo** video), 2, "Video")                                         \
  MEMBER(PropGet, get_D3D, (ID3D** d3d), 3, "D3D")                                                 \
  MEMBER(PropGet, get_Power, (IPower** power), 4, "Power")                                         \
  MEMBER(PropGet, get_Utilities, (IOvraUtilities** utilities), 5, "Utilities")                     \
  MEMBER(PropGet, get_Information, (IInformation** information), 6, "Information")
// clang-format on

struct IZendor : IDispatch {
  // Clients match on this value and not on the name, so it has to stay the same as long as the
  // member list does.
  static constexpr IID kIid = MakeGuid("{C110BFC4-C089-45DC-B3DE-FA549D5EC9D0}");
  static constexpr std::string_view kName = "IZendor";
  using Base = IDispatch;

  // All six rows are getters without a put, numbered 1 to 6. Each hands out a child interface
  // through a double pointer, and by COM convention the caller releases that reference.
  OVRA_DECLARE_MEMBERS(OVRA_IZENDOR_MEMBERS)

 protected:
  // Keeps the root from being deleted through an IZendor pointer; clients drop it with Release.
  ~IZendor() = default;
};

}  // namespace ovra
