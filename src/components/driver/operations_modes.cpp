// The simulated driver's operations for the mode table, rotations, scalings and custom modes.
#include "components/driver/operation_table.h"

namespace ovra::sim {

// Rows as Row<Record, ReadHandler, WriteHandler, KeyReader>(kCodeOperation).
std::span<const OperationRow> ModeOperations() { return {}; }

}  // namespace ovra::sim
