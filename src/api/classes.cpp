// Lookups in the class list.
#include "api/classes.h"

#include "com/typeinfo.h"

namespace ovra {

// Scans kClassList in order, so the first match wins; the result points into the list itself. Null
// when no name matches.
const ClassInfo* FindClassInfo(std::string_view name) {
  for (const ClassInfo& info : kClassList) {
    if (NamesEqual(info.name, name)) return &info;
  }
  return nullptr;
}

const ClassInfo* FindClassInfo(const CLSID& clsid) {
  for (const ClassInfo& info : kClassList) {
    if (info.clsid == clsid) return &info;
  }
  return nullptr;
}

}  // namespace ovra
