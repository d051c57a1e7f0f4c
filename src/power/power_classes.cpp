// The creators of the power root, power features container, power plan and
// the power feature classes, one per row of the family table.
#include "power/power_classes.h"

#include <array>
#include <tuple>

#include "power/power.h"
#include "power/power_features.h"

namespace ovra {

namespace {

// The root, the container and the plan, then every row of the family table.
template <class... Features>
consteval auto CreatorsOf(std::tuple<Features...>*) {
  return std::to_array<ClassCreatorRow>({
      {"Power", &CreateComInstance<CPower>},
      {"PowerConservation", &CreateComInstance<CPowerFeatures>},
      {"PowerPlan", &CreateComInstance<CPowerPlan>},
      {ClassOfInterface(Features::Interface::kName).name,
       &CreateComInstance<PowerFeatureClass<Features>>}...,
  });
}

}  // namespace

std::span<const ClassCreatorRow> PowerClassCreators() {
  static constexpr auto kCreators = CreatorsOf(static_cast<PowerFeatureTable*>(nullptr));
  return kCreators;
}

}  // namespace ovra
