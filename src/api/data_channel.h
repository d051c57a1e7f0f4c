// IDataChannel: the data channel container.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IDataChannel : IDispatch {
  static constexpr IID kIid = MakeGuid("{0532F81B-1F91-47EC-99B0-F36CDDB23CC1}");
  static constexpr std::string_view kName = "IDataChannel";
  using Base = IDispatch;

 protected:
  ~IDataChannel() = default;
};

}  // namespace ovra
