// The color objects on the built-in simulated machine, through the real
// services: a fixture that registers the driver component, the services and
// every color class as class objects, so the objects reach each other and the
// driver through their normal creation paths.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/class_registry.h"
#include "com/object.h"
#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "feature/feature_object.h"
#include "support/class_objects.h"

namespace ovra::testing {

class ColorTest : public ::testing::Test {
 protected:
  static constexpr ULONG kPanel = sim::kDefaultPanelId;
  static constexpr ULONG kTv = sim::kDefaultTvId;            // HDMI, xvYCC
  static constexpr ULONG kMonitor = sim::kDefaultMonitorId;  // DisplayPort, no narrow gamut
  static constexpr ULONG kUnknownDisplay = 0x00030900;

  void SetUp() override;
  void TearDown() override;

  void RegisterClass(const CLSID& clsid, Creator creator) {
    classes_.Register(clsid, std::move(creator));
  }

  template <class I>
  ComPtr<I> Create(std::string_view registered_name) {
    ComPtr<I> object;
    const ClassInfo* info = FindClassInfo(registered_name);
    EXPECT_NE(info, nullptr) << registered_name;
    if (!info) return object;
    EXPECT_EQ(CoCreateInstance(info->clsid, nullptr, CLSCTX_ALL, IidOf<I>(), object.PutVoid()),
              S_OK);
    return object;
  }

  // The driver's calls of one operation since the journal was last cleared.
  std::vector<sim::JournalEntry> Calls(ULONG operation, kit::CallKind kind) const;
  // The operation codes called, in order, among `operations`.
  std::vector<ULONG> Sequence(std::initializer_list<ULONG> operations) const;
  void Fail(ULONG operation, kit::CallKind kind, HRESULT result, BYTE status,
            std::optional<unsigned> times = 1);
  // The stored "<id>ColorEx" record of a display; zero when there is none.
  ColorCurvesRecord StoredColor(ULONG display_id) const;
  void StoreColor(ULONG display_id, const ColorCurvesRecord& record);
  void ForgetStoredColor(ULONG display_id);
  sim::Display DisplayState(ULONG display_id) const;
  void SetDriverSetting(ULONG selector, std::u16string name, ULONG value);
  // A desktop color default in the settings key (each test has its own registry).
  void SetDesktopDefault(std::string_view name, DWORD value);
  void SetDesktopDefault(std::string_view name, std::string_view text);
  void ClearDesktopDefault(std::string_view name);

  std::unique_ptr<sim::SimulatedDriver> driver_;

 private:
  ClassObjects classes_;
  ComPtr<IUnknown> provider_;
  std::filesystem::path home_;
};

template <class I>
ULONG ErrorOf(I* object) {
  ULONG error = 0;
  EXPECT_EQ(object->get_Error(&error), S_OK);
  return error;
}

}  // namespace ovra::testing
