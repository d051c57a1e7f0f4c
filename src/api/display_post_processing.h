// IDisplayPostProcessing: the display post-processing container (outside the type library).
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IDisplayPostProcessing : IDispatch {
  static constexpr IID kIid = MakeGuid("{0EB72FFE-A861-4B15-BE34-81DD54DC7DD3}");
  static constexpr std::string_view kName = "IDisplayPostProcessing";
  using Base = IDispatch;

 protected:
  ~IDisplayPostProcessing() = default;
};

}  // namespace ovra
