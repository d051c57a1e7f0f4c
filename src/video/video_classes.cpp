// The creators of the video root, quality features, color, scaling and gamut classes.
#include "video/video_classes.h"

namespace ovra {

// Rows as {"RegisteredName", &CreateComInstance<CClass>}.
std::span<const ClassCreatorRow> VideoClassCreators() { return {}; }

}  // namespace ovra
