// IVideo: the video root.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IVideo : IDispatch {
  static constexpr IID kIid = MakeGuid("{54109C82-18F5-4087-9E59-8D54AC2CC013}");
  static constexpr std::string_view kName = "IVideo";
  using Base = IDispatch;

 protected:
  ~IVideo() = default;
};

}  // namespace ovra
