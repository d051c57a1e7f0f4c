// The creation sequence for objects the services obtain from class objects:
// CoCreateInstance for IUnknown (no outer object, any context), OleRun, then a
// query for the wanted interface.
#pragma once

#include "com/class_registry.h"
#include "com/comptr.h"

namespace ovra {

// Null when any step fails; the caller tries again on its next use.
template <class I>
ComPtr<I> CreateRunningObject(REFCLSID clsid) {
  ComPtr<IUnknown> unknown;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid())) ||
      !unknown) {
    return nullptr;
  }
  if (FAILED(OleRun(unknown.Get()))) return nullptr;
  ComPtr<I> result;
  if (FAILED(unknown.As(&result))) return nullptr;
  return result;
}

}  // namespace ovra
