// The creators of the 3D root and application optimal mode classes.
#include "d3d/d3d_classes.h"

#include "d3d/d3d.h"

namespace ovra {

std::span<const ClassCreatorRow> D3DClassCreators() {
  static constexpr ClassCreatorRow kCreators[] = {
      {"D3D", &CreateComInstance<CD3D>},
      {"ApplicationOptimalMode", &CreateComInstance<CApplicationOptimalMode>},
  };
  return kCreators;
}

}  // namespace ovra
