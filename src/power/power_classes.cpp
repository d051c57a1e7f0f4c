// The creators of the power root, power features and power plan classes.
#include "power/power_classes.h"

namespace ovra {

// Rows as {"RegisteredName", &CreateComInstance<CClass>}.
std::span<const ClassCreatorRow> PowerClassCreators() { return {}; }

}  // namespace ovra
