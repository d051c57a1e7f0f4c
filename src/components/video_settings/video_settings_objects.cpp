// The simulated video settings components as objects: one class per component,
// each generated from the component's operation list.
#include "com/internal_dispatch.h"
#include "com/object.h"
#include "components/video_settings/video_settings.h"

namespace ovra::sim {
namespace {

// The row of operation `name` in a component's list, found at compile time.
template <class I>
consteval std::size_t OperationIndex(std::string_view name) {
  for (std::size_t i = 0; i < std::size(I::kOperations); ++i) {
    if (I::kOperations[i].name == name) return i;
  }
  throw "not an operation of the component";
}

// The simulated component of one interface: every operation of the
// interface's list handed to the simulation with its row. One specialization
// per component, from the component list.
template <class I>
class CSimulatedVideoComponent;

#define OVRA_SIM_VSC_OPERATION_(name, kind, quantity)                                            \
  HRESULT name(VscArgument<VscOperationKind::kind> value) override {                             \
    return simulation_->Perform(kName, Interface::kOperations[OperationIndex<Interface>(#name)], \
                                value);                                                          \
  }

#define OVRA_SIM_VSC_CLASS_(I, Clsid, clsid, iid, OPERATIONS)                    \
  template <>                                                                    \
  class CSimulatedVideoComponent<I> final                                        \
      : public ComObject<CSimulatedVideoComponent<I>, InternalDispatchImpl<I>> { \
   public:                                                                       \
    using Interface = I;                                                         \
    static constexpr std::string_view kName = I::kName.substr(1);                \
    explicit CSimulatedVideoComponent(VideoSettingsSimulation* simulation)       \
        : simulation_(simulation) {}                                             \
    OPERATIONS(OVRA_SIM_VSC_OPERATION_)                                          \
                                                                                 \
   private:                                                                      \
    VideoSettingsSimulation* simulation_;                                        \
  };

OVRA_VIDEO_SETTINGS_COMPONENTS(OVRA_SIM_VSC_CLASS_)

template <class C>
HRESULT Create(VideoSettingsSimulation* simulation, REFIID iid, void** out) {
  auto component = MakeComObject<C>(simulation);
  if (!component) return E_OUTOFMEMORY;
  // QueryInterface gives the caller its reference, and its result is returned as it stands, so an
  // interface the component lacks comes back as that call's failure.
  return component->QueryInterface(iid, out);
}

}  // namespace

HRESULT CreateVideoSettingsComponent(VideoSettingsSimulation* simulation, REFCLSID clsid,
                                     REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!simulation) return E_POINTER;
#define OVRA_SIM_VSC_CREATE_(I, Clsid, clsid_text, iid_text, OPERATIONS) \
  if (clsid == Clsid) return Create<CSimulatedVideoComponent<I>>(simulation, iid, out);
  OVRA_VIDEO_SETTINGS_COMPONENTS(OVRA_SIM_VSC_CREATE_)
#undef OVRA_SIM_VSC_CREATE_
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace ovra::sim
