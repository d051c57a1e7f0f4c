// The one way to end a function on a failed step: OVRA_TRY(expr) returns the
// HRESULT of `expr` from the calling function when it failed.
#pragma once

#include "com/hresult.h"

// Ends the calling function with the HRESULT of `expr` when it failed.
#define OVRA_TRY(expr)                                             \
  do {                                                             \
    const ::ovra::HRESULT ovra_try_result_ = (expr);               \
    if (::ovra::FAILED(ovra_try_result_)) return ovra_try_result_; \
  } while (0)
