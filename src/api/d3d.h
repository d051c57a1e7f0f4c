// ID3D: the 3D root.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct ID3D : IDispatch {
  static constexpr IID kIid = MakeGuid("{E4AA7EA9-212D-42AB-9392-EC79AC034594}");
  static constexpr std::string_view kName = "ID3D";
  using Base = IDispatch;

 protected:
  ~ID3D() = default;
};

}  // namespace ovra
