// The simulated driver's operations for audio, stereo 3D, HDMI, AUX, I2C and virtual displays.
#include "components/driver/operation_table.h"

namespace ovra::sim {

// Rows as Row<Record, ReadHandler, WriteHandler, KeyReader>(kCodeOperation).
std::span<const OperationRow> LinkOperations() { return {}; }

}  // namespace ovra::sim
