// The creators of the the 3D setting and its shared component classes.
#include "d3d/d3d_classes.h"

namespace ovra {

// Rows as {"RegisteredName", &CreateComInstance<CClass>}.
std::span<const ClassCreatorRow> D3DClassCreators() { return {}; }

}  // namespace ovra
