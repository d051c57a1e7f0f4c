// The table of saved state sections.
#include "components/driver/saved_state.h"

namespace ovra::sim {

std::span<const SavedStateSection> SavedStateSections() {
  // Rows as {"section", &SaveX, &LoadX}; each area keeps its functions in its
  // own file. None yet: the named settings are saved by the store itself.
  return {};
}

}  // namespace ovra::sim
