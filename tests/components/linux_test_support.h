// The fixture of the Linux driver's tests: a copy of a fake kernel tree
// (tests/data/linux), a driver on it with a fake KMS, and the lines it logs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/status_log.h"
#include "components/linux_driver/device_access.h"
#include "components/linux_driver/kms_source.h"
#include "components/linux_driver/linux_driver.h"
#include "driver_abi/connected_display_ids.h"
#include "driver_abi/edid_record.h"
#include "driver_abi/operations.h"
#include "sim_test_support.h"

namespace ovra::linux_driver::test_support {

using sim::testing::ReadFile;
using sim::testing::ReadRecord;
using sim::testing::TempDir;
using sim::testing::WriteFile;
using sim::testing::WriteRecord;

namespace ids {
// Display IDs of the fake trees' connectors.
constexpr ULONG kLaptopPanel = 0x00040E01;    // card0-eDP-1
constexpr ULONG kLaptopMonitor = 0x00030A01;  // card0-DP-1
constexpr ULONG kLaptopEmptyDp = 0x00030A02;  // card0-DP-2, disconnected
constexpr ULONG kLaptopTv = 0x00030B01;       // card0-HDMI-A-1
constexpr ULONG kDesktopLeft = 0x00030A01;    // card0-DP-1
constexpr ULONG kDesktopRight = 0x00030A02;   // card0-DP-2
constexpr ULONG kDesktopAnalog = 0x01010101;  // card1-VGA-1
}  // namespace ids

// KMS state given per device node; a node without state cannot be read.
class FakeKms : public KmsSource {
 public:
  bool ReadCard(const std::filesystem::path& device, KmsCard& card, std::string& problem) override {
    ++reads[device.filename().string()];
    const auto it = cards.find(device.filename().string());
    if (it == cards.end()) {
      problem = AccessProblem(DeviceKind::kDrmNode, device, EACCES);
      return false;
    }
    card = it->second;
    return true;
  }
  std::map<std::string, KmsCard> cards;  // by node name ("card0")
  std::map<std::string, int> reads;
};

inline KmsConnector Lit(std::string label, std::uint16_t w, std::uint16_t h, std::uint16_t rate,
                        std::int32_t x, std::int32_t y) {
  KmsConnector c;
  c.label = std::move(label);
  c.current = KmsMode{w, h, rate, false, true};
  c.modes = {*c.current};
  c.x = x;
  c.y = y;
  return c;
}

class LinuxDriverTest : public ::testing::Test {
 protected:
  LinuxDriverTest() {
    SetStatusLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  ~LinuxDriverTest() override { SetStatusLogSink(nullptr); }

  // A copy of a fake tree, and a driver on it (settings under the temp home).
  void UseTree(const std::string& tree) {
    root_ = home_.path() / "root";
    std::filesystem::remove_all(root_);
    std::filesystem::copy(
        std::filesystem::path(OVRA_LINUX_TREES_DIR) / tree, root_,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    Restart();
  }

  void Restart() {
    auto kms = std::make_unique<FakeKms>();
    if (kms_) *kms = *kms_;
    kms_ = kms.get();
    LinuxDriverOptions options;
    options.roots.root = root_;
    options.state_file = LinuxDriverStateFile(home_.path());
    options.kms = std::move(kms);
    driver_.reset();
    driver_ = std::make_unique<LinuxDriver>(std::move(options));
  }

  std::filesystem::path Connector(const std::string& name) {
    return root_ / "sys/class/drm" / name;
  }

  std::vector<ULONG> ConnectedIds() {
    ConnectedDisplayListRecord list{};
    EXPECT_EQ(ReadRecord(*driver_, kConnectedDisplayListOperation, list), S_OK);
    const auto ids = ConnectedDisplayIds(list);
    return std::vector<ULONG>(ids.begin(), ids.end());
  }

  EdidRecord Edid(ULONG id, ULONG block, HRESULT expected) {
    EdidRecord r{};
    r.display_id = id;
    r.block_number = block;
    EXPECT_EQ(ReadRecord(*driver_, kEdidOperation, r), expected)
        << std::hex << id << " block " << block;
    return r;
  }

  bool Logged(std::string_view text) const {
    for (const std::string& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TempDir home_;
  std::filesystem::path root_;
  FakeKms* kms_ = nullptr;
  std::unique_ptr<LinuxDriver> driver_;
  std::vector<std::string> log_;
};

}  // namespace ovra::linux_driver::test_support
