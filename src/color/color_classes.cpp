// The creators of the desktop color: curves, gamma tables, hue and saturation, gamut, matrix, post-processing classes.
#include "color/color_classes.h"

namespace ovra {

// Rows as {"RegisteredName", &CreateComInstance<CClass>}.
std::span<const ClassCreatorRow> ColorClassCreators() { return {}; }

}  // namespace ovra
