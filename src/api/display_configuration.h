// IDisplayConfiguration: the desktop configuration object.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IDisplayConfiguration : IDispatch {
  static constexpr IID kIid = MakeGuid("{7788DE1C-AEF0-4539-91A1-E19EF8695DCE}");
  static constexpr std::string_view kName = "IDisplayConfiguration";
  using Base = IDispatch;

 protected:
  ~IDisplayConfiguration() = default;
};

}  // namespace ovra
