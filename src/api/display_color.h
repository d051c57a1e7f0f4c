// IDisplayColor: the display color container.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IDisplayColor : IDispatch {
  static constexpr IID kIid = MakeGuid("{8F3614B5-40EF-4B6B-A2AF-BE28F4417CEA}");
  static constexpr std::string_view kName = "IDisplayColor";
  using Base = IDispatch;

 protected:
  ~IDisplayColor() = default;
};

}  // namespace ovra
