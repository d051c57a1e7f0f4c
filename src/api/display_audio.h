// IDisplayAudio: the display audio object.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IDisplayAudio : IDispatch {
  static constexpr IID kIid = MakeGuid("{8F7705B6-75DC-4347-8B9C-80D945F156C9}");
  static constexpr std::string_view kName = "IDisplayAudio";
  using Base = IDispatch;

 protected:
  ~IDisplayAudio() = default;
};

}  // namespace ovra
