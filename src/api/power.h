// IPower: the power root.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IPower : IDispatch {
  static constexpr IID kIid = MakeGuid("{0654B289-C64B-41CC-81EE-763169979924}");
  static constexpr std::string_view kName = "IPower";
  using Base = IDispatch;

 protected:
  ~IPower() = default;
};

}  // namespace ovra
