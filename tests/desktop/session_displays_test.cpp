// Session outputs matched to the kernel's connectors (by EDID, then by name and
// the names X drivers give them) and the IDs of outputs the kernel does not show.
#include "components/linux_driver/session_displays.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace ovra::linux_driver {
namespace {

// The laptop tree: eDP-1 (0x40e01), DP-1 (0x30a01) and HDMI-A-1 (0x30b01) connected.
DrmTree LaptopTree() {
  return ReadDrmTree(std::filesystem::path(OVRA_LINUX_TREES_DIR) / "laptop/sys/class/drm");
}

std::vector<std::uint8_t> KernelEdid(const DrmConnector& c) {
  std::ifstream file(c.folder / "edid", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

session::SessionOutput Output(std::string name, std::vector<std::uint8_t> edid = {},
                              bool connected = true) {
  session::SessionOutput out;
  out.name = std::move(name);
  out.edid = std::move(edid);
  out.connected = connected;
  return out;
}

TEST(SessionDisplays, MatchByEdidThenNameElseAnIdFromTheName) {
  const DrmTree tree = LaptopTree();
  ASSERT_TRUE(tree.problem.empty()) << tree.problem;
  std::vector<std::uint8_t> dp_edid;
  for (const DrmConnector& c : tree.connectors)
    if (ConnectorLabel(c.name) == "DP-1") dp_edid = KernelEdid(c);
  ASSERT_FALSE(dp_edid.empty());
  struct Case {
    session::SessionOutput output;
    ULONG id;
    bool kernel;
  } cases[] = {
      {Output("eDP-1"), 0x40e01, true},               // the kernel's own name (Wayland compositors)
      {Output("HDMI-1"), 0x30b01, true},              // X's modesetting driver
      {Output("HDMI-A-0"), 0x30b01, true},            // amdgpu counts from 0
      {Output("DisplayPort-0"), 0x30a01, true},       // ... and spells DisplayPort out
      {Output("Monitor-X", dp_edid), 0x30a01, true},  // any name, the same EDID
      {Output("DUMMY1"), 0x30f01, false},             // Xorg's dummy driver
      {Output("HEADLESS-2"), 0x30f02, false},         // wlroots' headless backend
      {Output("Meta-0"), 0x30f00, false},             // Mutter's virtual monitors
      {Output("HDMI-A-2"), 0x30b02, false},           // a kernel name the tree does not show
  };
  for (const Case& c : cases) {
    const auto displays = MatchSessionOutputs(tree, {c.output}, KernelEdid);
    ASSERT_EQ(displays.size(), 1u) << c.output.name;
    EXPECT_EQ(displays[0].display_id, c.id) << c.output.name;
    EXPECT_EQ(displays[0].connector != nullptr, c.kernel) << c.output.name;
  }
}

TEST(SessionDisplays, OneConnectorForOneOutputAndDisconnectedOnesLeftOut) {
  const DrmTree tree = LaptopTree();
  const auto displays = MatchSessionOutputs(
      tree, {Output("HDMI-1"), Output("HDMI-A-1"), Output("DP-1", {}, false)}, KernelEdid);
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].display_id, 0x30b01u);
  EXPECT_NE(displays[0].connector, nullptr);
  EXPECT_EQ(displays[1].connector, nullptr) << "HDMI-A-1 was taken by HDMI-1";
}

}  // namespace
}  // namespace ovra::linux_driver
