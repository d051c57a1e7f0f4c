// IHDMIFeatures: the HDMI features object.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IHDMIFeatures : IDispatch {
  static constexpr IID kIid = MakeGuid("{E7833287-4EC9-485F-B788-8FD8CE0F17A1}");
  static constexpr std::string_view kName = "IHDMIFeatures";
  using Base = IDispatch;

 protected:
  ~IHDMIFeatures() = default;
};

}  // namespace ovra
