// IS3D: the stereoscopic 3D object.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IS3D : IDispatch {
  static constexpr IID kIid = MakeGuid("{A848FD78-EB81-4444-B1EC-87207D2BC2A9}");
  static constexpr std::string_view kName = "IS3D";
  using Base = IDispatch;

 protected:
  ~IS3D() = default;
};

}  // namespace ovra
