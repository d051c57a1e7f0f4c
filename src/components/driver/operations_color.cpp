// The simulated driver's operations for gamma ramps, color settings, gamut and YCbCr.
#include "components/driver/operation_table.h"

namespace ovra::sim {

// Rows as Row<Record, ReadHandler, WriteHandler, KeyReader>(kCodeOperation).
std::span<const OperationRow> ColorOperations() { return {}; }

}  // namespace ovra::sim
