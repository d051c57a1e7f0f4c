// A script value: a VARIANT together with the type its member declared, so an
// enumeration value can be shown by its member name.
#pragma once

#include <string>

#include "com/typeinfo.h"
#include "com/variant.h"

namespace ovra::script {

// An owned copy of a TypeDescription (whose name is a view into a library).
struct DeclaredType {
  VARTYPE vt = VT_EMPTY;  // VT_EMPTY: nothing declared
  std::string name;       // enumeration, record or interface name, when there is one
  const EnumDescription* codes = nullptr;  // an Error mask: the enumeration of its values

  static DeclaredType From(const TypeDescription& type) {
    return {type.vt, std::string(type.type_name)};
  }
};

struct Value {
  Variant variant;
  DeclaredType type;
};

}  // namespace ovra::script
