// What identifies one driver call beyond its operation code: the fields that
// fault rules match on and that the journal records.
#pragma once

#include <optional>
#include <string>

#include "com/types.h"

namespace ovra::kit {

enum class CallKind { kRead, kWrite };

inline const char* CallKindName(CallKind kind) {
  return kind == CallKind::kRead ? "read" : "write";
}

struct CallKeys {
  std::optional<ULONG> display_id;
  std::optional<ULONG> selector;
  std::optional<std::u16string> name;  // setting name
  std::optional<ULONG> power_source;
  std::optional<ULONG> request_kind;
  std::optional<ULONG> block;  // EDID block number
};

}  // namespace ovra::kit
