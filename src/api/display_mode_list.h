// IDisplayModeList: the mode list object.
// Declared only as far as its parent needs to hold and hand it out; the
// members come together with the object itself.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

struct IDisplayModeList : IDispatch {
  static constexpr IID kIid = MakeGuid("{408AFAAD-0777-4326-B79A-F8EBB88B5348}");
  static constexpr std::string_view kName = "IDisplayModeList";
  using Base = IDispatch;

 protected:
  ~IDisplayModeList() = default;
};

}  // namespace ovra
