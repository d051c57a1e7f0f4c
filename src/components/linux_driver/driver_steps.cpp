// The shared steps of the operations; see driver_steps.h.
#include "components/linux_driver/driver_steps.h"

#include "components/linux_driver/device_access.h"
#include "components/linux_driver/drm_tree.h"

namespace ovra::linux_driver {

// Helpers that refuse an unsupported request with its reason logged, and that lead from a display
// ID to its connector folder or from a connector name to its KMS state. The ID is decoded rather
// than looked up, and the connection status is read afresh on each call.
HRESULT NotSupported(LinuxDriver::State& state, DriverHeader& header, const std::string& reason) {
  state.LogOnce(reason);
  return Refuse(header, kDriverErrorNotSupported, E_NOTIMPL);
}

std::optional<std::filesystem::path> ConnectedFolder(const LinuxDriver::State& state,
                                                     ULONG display_id) {
  const auto name = ConnectorOfDisplayId(display_id);
  if (!name) return std::nullopt;
  std::filesystem::path folder = ConnectorFolder(state.roots.Drm(), *name);
  // A status file that cannot be read gives an empty string, so a vanished connector counts as not
  // connected.
  if (ReadAttribute(folder / "status") != "connected") return std::nullopt;
  return folder;
}

std::filesystem::path DeviceNodeOf(const LinuxDriver::State& state, unsigned card) {
  return state.roots.Dev() / "dri" / ("card" + std::to_string(card));
}

std::optional<KmsConnector> ReadKmsConnector(LinuxDriver::State& state, const ConnectorName& name,
                                             std::string& problem) {
  KmsCard card;
  if (!state.kms->ReadCard(DeviceNodeOf(state, name.card), card, problem)) return std::nullopt;
  const std::string label = ConnectorLabel(name);
  // The card was already chosen by its node, so the label is enough: for card1-DP-2 this opens
  // dri/card1 and looks for "DP-2".
  for (KmsConnector& c : card.connectors)
    if (c.label == label) return std::move(c);
  problem = "KMS lists no connector " + label + " on card " + std::to_string(name.card);
  return std::nullopt;
}

}  // namespace ovra::linux_driver
