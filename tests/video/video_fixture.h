// The fixture of the video object tests: the video classes and the eleven
// components registered as class objects, the components answering from an
// in-process simulation whose machine a test may change before it creates its
// objects, and the simulation's list of calls to check what reached them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/video.h"
#include "com/class_registry.h"
#include "com/object.h"
#include "components/video_settings/video_settings.h"
#include "feature/feature_object.h"
#include "support/class_objects.h"
#include "video/video_classes.h"

namespace ovra::testing {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMachine(sim::ConventionMachine());
    for (const ClassCreatorRow& row : VideoClassCreators()) Register(row.clsid, row.create);
    for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
      const CLSID clsid = info.clsid;
      Register(clsid, [this, clsid](IUnknown*, REFIID iid, void** out) {
        return sim::CreateVideoSettingsComponent(simulation(), clsid, iid, out);
      });
    }
  }
  void TearDown() override { class_objects_.RevokeAll(); }

  // Components created from now on answer from a simulation of `machine`;
  // those created before keep theirs.
  void UseMachine(sim::VideoSettingsMachine machine) {
    simulations_.push_back(std::make_unique<sim::VideoSettingsSimulation>(std::move(machine), ""));
  }
  // The default machine with only these components supported.
  static sim::VideoSettingsMachine SupportingOnly(const std::vector<std::string>& components) {
    sim::VideoSettingsMachine machine = sim::ConventionMachine();
    for (auto& [name, state] : machine.components) {
      state.supported = std::find(components.begin(), components.end(), name) != components.end();
    }
    return machine;
  }
  sim::VideoSettingsSimulation* simulation() { return simulations_.back().get(); }

  // Registers (or replaces) the class object of a CLSID.
  void Register(const CLSID& clsid, Creator creator) {
    class_objects_.Register(clsid, std::move(creator));
  }

  template <class I>
  ComPtr<I> Create(std::string_view registered_name) {
    ComPtr<I> object;
    const ClassInfo* info = FindClassInfo(registered_name);
    EXPECT_NE(info, nullptr) << registered_name;
    if (!info) return object;
    EXPECT_EQ(CreateRunningObject(info->clsid, IidOf<I>(), object.PutVoid()), S_OK)
        << registered_name;
    return object;
  }

  // The calls that reached the components since the last ClearCalls, as
  // "VscSharpness.put_Mode(3)"; with `writes_only`, puts and Apply alone.
  std::vector<std::string> Calls(bool writes_only = false) {
    std::vector<std::string> calls;
    for (const sim::VideoSettingsCall& call : simulation()->Calls()) {
      const bool write = call.operation.starts_with("put_") || call.operation == "Apply";
      if (writes_only && !write) continue;
      calls.push_back(call.component + "." + call.operation +
                      (call.argument.empty() ? "" : "(" + call.argument + ")"));
    }
    return calls;
  }
  void ClearCalls() { simulation()->ClearCalls(); }
  std::size_t CountCalls(const std::string& component, const std::string& operation) {
    std::size_t count = 0;
    for (const sim::VideoSettingsCall& call : simulation()->Calls()) {
      count += call.component == component && call.operation == operation;
    }
    return count;
  }

 private:
  std::vector<std::unique_ptr<sim::VideoSettingsSimulation>> simulations_;
  ClassObjects class_objects_;
};

template <class I>
ULONG ErrorOf(const ComPtr<I>& object) {
  ULONG error = 0xDEAD;
  EXPECT_EQ(object->get_Error(&error), S_OK);
  return error;
}

}  // namespace ovra::testing
