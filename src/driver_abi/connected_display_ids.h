// Reading the connected-display list: the entries a reader may look at, which
// are never more than the record holds, whatever its count says.
#pragma once

#include <span>

#include "driver_abi/connected_display_list.h"

namespace ovra {

inline std::span<const LeU32> ConnectedDisplayIds(const ConnectedDisplayListRecord& list) {
  const ULONG count = list.count.Get();
  const std::size_t used = count < kMaxConnectedDisplays ? count : kMaxConnectedDisplays;
  return std::span<const LeU32>(list.display_ids.items, used);
}

}  // namespace ovra
