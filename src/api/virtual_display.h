// IVirtualDisplay: the virtual display object.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IVirtualDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{B617152A-BAE4-4E33-BDC4-8EB03C4ED817}");
  static constexpr std::string_view kName = "IVirtualDisplay";
  using Base = IDispatch;

 protected:
  ~IVirtualDisplay() = default;
};

}  // namespace ovra
