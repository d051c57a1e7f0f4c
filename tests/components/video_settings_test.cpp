// The simulated video settings components: the conventions against the
// operation lists, staged puts, the profile's video section, the state file
// and the in-process library.
#include "components/video_settings/video_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "com/class_registry.h"
#include "com/comptr.h"
#include "components/kit/json.h"
#include "sim_test_support.h"

namespace ovra::sim {
namespace {

// Returns a reference into the component table itself, so a test can keep it for its whole length.
// A component or operation name that matches nothing marks the test as failed, and the caller then
// goes on with an empty operation.
const VscOperationInfo& OperationOf(std::string_view component, std::string_view name) {
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
    if (info.name != component) continue;
    for (const VscOperationInfo& op : info.operations) {
      if (op.name == name) return op;
    }
  }
  // ADD_FAILURE records the failure without returning. The fatal ASSERT macros need a void
  // function, and this one has to return a reference.
  ADD_FAILURE() << component << "." << name;
  // Static, because the reference returned here must still be valid after the call ends.
  static const VscOperationInfo none{};
  return none;
}

// Checks the two tables against each other in both directions: an operation may not name a
// quantity its component's convention lacks, and a convention may not hold a quantity that no
// operation reaches.
TEST(VideoSettingsTest, EveryOperationHasItsQuantityAndEveryQuantityIsReached) {
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
    SCOPED_TRACE(info.name);
    const ComponentConvention* convention = FindComponentConvention(info.name);
    // Fatal, because the pointer is dereferenced straight after.
    ASSERT_NE(convention, nullptr);
    std::set<std::string_view> known;
    for (const SettingConvention& s : convention->settings) known.insert(s.quantity);
    for (const LevelConvention& l : convention->levels) known.insert(l.quantity);
    std::set<std::string_view> reached;
    VideoSettingsSimulation simulation(ConventionMachine(), "");
    for (const VscOperationInfo& op : info.operations) {
      // An operation that names no quantity is neither looked up in the convention nor performed.
      if (op.quantity.empty()) continue;
      EXPECT_TRUE(known.count(op.quantity)) << op.name;
      reached.insert(op.quantity);
      // Each read answers.
      if (op.kind == VscOperationKind::kGetLong || op.kind == VscOperationKind::kLongDefault) {
        // The out parameter has to have the type the operation kind works with: LONG for kGetLong
        // and kLongDefault, double for the remaining reads. The two put kinds count as reached but
        // are not performed, since they take a value instead of answering one.
        LONG value = -99;
        EXPECT_EQ(simulation.Perform(info.name, op, &value), S_OK) << op.name;
      } else if (op.kind != VscOperationKind::kPutLong && op.kind != VscOperationKind::kPutLevel) {
        double value = -99;
        EXPECT_EQ(simulation.Perform(info.name, op, &value), S_OK) << op.name;
      }
    }
    // Comparing whole sets also catches the opposite gap, a setting or level in the convention for
    // which the component has no operation.
    EXPECT_EQ(reached, known);
  }
  // The loop starts from the component table and so cannot notice a convention that belongs to no
  // component. Comparing the counts does.
  EXPECT_EQ(std::size(kVideoSettingsComponents), VideoComponentConventions().size());
}

// A put changes a staged copy, and reads go on answering the applied value. With 50 applied, a put
// of 80 still reads 50; Refresh drops the 80; a second put of 80 followed by Apply reads 80.
TEST(VideoSettingsTest, PutsAreStagedUntilApplyAndDroppedByRefresh) {
  VideoSettingsSimulation simulation(ConventionMachine(), "");
  const auto& put = OperationOf("VscSharpness", "put_Value");
  const auto& get = OperationOf("VscSharpness", "get_Value");
  const auto& apply = OperationOf("VscSharpness", "Apply");
  const auto& refresh = OperationOf("VscSharpness", "Refresh");
  // Both start at something other than the expected 50 and 0, so an out parameter that is never
  // written makes the checks fail.
  double value = 0;
  LONG status = -1;
  ASSERT_EQ(simulation.Perform("VscSharpness", put, 80.0), S_OK);
  ASSERT_EQ(simulation.Perform("VscSharpness", get, &value), S_OK);
  EXPECT_EQ(value, 50);
  ASSERT_EQ(simulation.Perform("VscSharpness", refresh, &status), S_OK);
  // This Apply tells a dropped put from a hidden one: were 80 still staged after the Refresh, it
  // would be committed here and the next read would give 80.
  ASSERT_EQ(simulation.Perform("VscSharpness", apply, &status), S_OK);
  ASSERT_EQ(simulation.Perform("VscSharpness", get, &value), S_OK);
  EXPECT_EQ(value, 50);
  ASSERT_EQ(simulation.Perform("VscSharpness", put, 80.0), S_OK);
  ASSERT_EQ(simulation.Perform("VscSharpness", apply, &status), S_OK);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(simulation.Perform("VscSharpness", get, &value), S_OK);
  EXPECT_EQ(value, 80);
}

// The refusal comes from the put itself and not from a later Apply. Levels are passed as double
// and settings as LONG, which is why the integers are written LONG{4} and LONG{0}.
TEST(VideoSettingsTest, ValuesTheComponentDoesNotAcceptAreRefused) {
  VideoSettingsSimulation simulation(ConventionMachine(), "");
  EXPECT_EQ(simulation.Perform("VscSharpness", OperationOf("VscSharpness", "put_Value"), 100.5),
            E_INVALIDARG);
  // One past the highest mode known to work: the profile test below sets mode 3 for sharpness and
  // has 4 rejected.
  EXPECT_EQ(simulation.Perform("VscSharpness", OperationOf("VscSharpness", "put_Mode"), LONG{4}),
            E_INVALIDARG);
  // Zero is not a valid value for this setting, so a new setting cannot be assumed to accept it.
  EXPECT_EQ(simulation.Perform("VscInputRange", OperationOf("VscInputRange", "put_Range"), LONG{0}),
            E_INVALIDARG);
  LONG value = 0;
  // This operation is in the component's list, or OperationOf would fail the test, yet performing
  // it answers E_NOTIMPL.
  EXPECT_EQ(simulation.Perform("VscSharpness", OperationOf("VscSharpness", "NotCalled1"), &value),
            E_NOTIMPL);
  // The cast gives the null pointer a type, so that the call is resolved as a LONG read. A missing
  // out parameter is answered with an error instead of being written through.
  EXPECT_EQ(simulation.Perform("VscSharpness", OperationOf("VscSharpness", "get_Mode"),
                               static_cast<LONG*>(nullptr)),
            E_POINTER);
}

// A fault carries the component, the operation, the result to return, the status to hand out and
// how many times it applies.
TEST(VideoSettingsTest, FaultsAnswerInPlaceOfTheOperation) {
  VideoSettingsSimulation simulation(ConventionMachine(), "");
  simulation.AddFault({"VscScaling", "Apply", S_OK, 5, 2});
  // A count of -1 does not run out, as the three reads below show. It is also what a profile fault
  // gets when it leaves "times" out.
  simulation.AddFault({"VscScaling", "get_VerticalCrop", E_HANDLE, 0, -1});
  LONG status = 0;
  const auto& apply = OperationOf("VscScaling", "Apply");
  // The fault answers status 5 twice. The third Apply finds it used up and reports its own status,
  // 0.
  for (LONG expected : {5, 5, 0}) {
    ASSERT_EQ(simulation.Perform("VscScaling", apply, &status), S_OK);
    EXPECT_EQ(status, expected);
  }
  double value = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(
        simulation.Perform("VscScaling", OperationOf("VscScaling", "get_VerticalCrop"), &value),
        E_HANDLE);
  }
}

TEST(VideoSettingsTest, AppliedValuesSurviveARestartAndADamagedFileIsSetAside) {
  testing::TempDir home;
  const auto file = VideoSettingsStateFile(home.path());
  {
    // The block destroys this simulation before the next one opens the same file, so the value
    // checked there can have come from the file alone.
    VideoSettingsSimulation simulation(ConventionMachine(), file);
    LONG status = 0;
    ASSERT_EQ(simulation.Perform("VscNoiseReduction", OperationOf("VscNoiseReduction", "put_Mode"),
                                 LONG{3}),
              S_OK);
    ASSERT_EQ(
        simulation.Perform("VscNoiseReduction", OperationOf("VscNoiseReduction", "Apply"), &status),
        S_OK);
  }
  {
    std::string warning;
    VideoSettingsSimulation simulation(ConventionMachine(), file, &warning);
    EXPECT_TRUE(warning.empty()) << warning;
    // The convention machine's own mode is 2, as the damaged file shows further down, so 3 proves
    // that the file was read.
    EXPECT_EQ(simulation.Snapshot().components.at("VscNoiseReduction").settings.at("Mode").value,
              3);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read. The text is valid JSON with the expected shape; what makes it damaged
  // is mode 9.
  std::ofstream(file) << R"({"version": 1, "components": {"noiseReduction": {"mode": 9}}})";
  std::string warning;
  VideoSettingsSimulation simulation(ConventionMachine(), file, &warning);
  EXPECT_NE(warning.find("noiseReduction.mode"), std::string::npos) << warning;
  // Back to the machine's 2. The 3 applied earlier is gone, because the file that held it was
  // overwritten.
  EXPECT_EQ(simulation.Snapshot().components.at("VscNoiseReduction").settings.at("Mode").value, 2);
  bool set_aside = false;
  // The set-aside name goes on after this prefix, so the directory is searched instead of testing
  // for one exact name.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    set_aside = set_aside || entry.path().filename().string().starts_with("state.json.bad.");
  }
  EXPECT_TRUE(set_aside);

  // A file too large to read is set aside too, not overwritten by the next Apply.
  std::filesystem::remove_all(file.parent_path());
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{}";
  // One byte over the limit, the smallest size that is refused.
  std::filesystem::resize_file(file, kit::kMaxJsonText + 1);
  std::string too_large;
  VideoSettingsSimulation after(ConventionMachine(), file, &too_large);
  EXPECT_NE(too_large.find("larger than 16 MiB"), std::string::npos) << too_large;
  EXPECT_NE(too_large.find("state.json.bad."), std::string::npos) << too_large;
  // The file was moved, not copied, and starting the simulation does not write a new one in its
  // place.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(VideoSettingsTest, TheProfilesVideoSectionSetsSupportValuesAndFaults) {
  // The profile names components and fields without the Vsc prefix and with a small first letter,
  // so "inputRange" has to come back as VscInputRange. The machine passed in supplies whatever the
  // section does not mention.
  const auto read = ReadVideoProfile(R"({"displays": [], "video": {
      "sharpness": {"supported": false, "mode": {"value": 3}, "value": {"value": 10, "default": 10, "maximum": 20, "step": 2}},
      "faults": [{"component": "inputRange", "operation": "Refresh", "status": 1, "times": 1},
                 {"component": "scaling", "operation": "put_Enable", "hresult": "E_ACCESSDENIED"}]}})",
                                     ConventionMachine());
  ASSERT_TRUE(read.machine) << read.error;
  const ComponentState& sharpness = read.machine->components.at("VscSharpness");
  EXPECT_FALSE(sharpness.supported);
  EXPECT_EQ(sharpness.settings.at("Mode").value, 3);
  EXPECT_EQ(sharpness.levels.at("Value").maximum, 20);
  EXPECT_EQ(sharpness.levels.at("Value").step, 2);
  ASSERT_EQ(read.machine->faults.size(), 2u);
  EXPECT_EQ(read.machine->faults[0].component, "VscInputRange");
  EXPECT_EQ(read.machine->faults[0].times, 1);
  EXPECT_EQ(read.machine->faults[1].result, E_ACCESSDENIED);
  // This entry gives no "times", so the fault lasts.
  EXPECT_EQ(read.machine->faults[1].times, -1);
}

TEST(VideoSettingsTest, ProfileProblemsNameTheirField) {
  struct Row {
    const char* video;
    const char* expected;
  };
  // Column 24 in the first row is where the value starts, not the key: the wrapper {"video": takes
  // 10 columns with its space, and {"sharpnes": with its space takes 13 more. In the third row a
  // minimum of 60 is itself valid but clashes with the machine's value of 50, which the row leaves
  // alone.
  const Row rows[] = {
      {R"({"sharpnes": {}})", "video.sharpnes (line 1, column 24): unknown field"},
      {R"({"sharpness": {"mode": {"value": 4}}})", "video.sharpness.mode.value"},
      {R"({"sharpness": {"value": {"minimum": 60}}})", "the value is outside the limits"},
      {R"({"scaling": {"supported": 1}})", "video.scaling.supported"},
      {R"({"faults": [{"component": "scaling", "operation": "get_Mode"}]})",
       "has no operation \"get_Mode\""},
      {R"({"faults": [{"component": "scaling", "operation": "get_Supported", "status": 2}]})",
       "only Refresh and Apply"},
      {R"({"faults": [{"component": "scaling", "operation": "Apply", "times": 0}]})",
       "video.faults[0].times"},
  };
  for (const Row& row : rows) {
    const auto read =
        ReadVideoProfile(std::string(R"({"video": )") + row.video + "}", ConventionMachine());
    // One bad field means no machine at all, not one with the good fields applied.
    EXPECT_FALSE(read.machine) << row.video;
    EXPECT_NE(read.error.find(row.expected), std::string::npos) << row.video << "\n" << read.error;
  }
}

TEST(VideoSettingsTest, TheBuiltInMachineLacksImageStabilization) {
  const VideoSettingsMachine& machine = DefaultVideoSettingsMachine();
  for (const auto& [name, state] : machine.components) {
    EXPECT_EQ(state.supported, name != "VscImageStabilization") << name;
  }
  // The built-in machine differs from the convention machine here, which starts sharpness at 50.
  EXPECT_EQ(machine.components.at("VscSharpness").levels.at("Value").value, 40);
}

// Goes through the class factories of the built library, as a client would, instead of calling the
// simulation directly.
TEST(VideoSettingsTest, TheLibraryServesEveryComponent) {
  testing::TempDir home;
  // Both variables belong to the whole process and are settled before the library is first asked
  // for a class, so that the environment the test was started in does not decide what it finds.
  setenv("OVRA_HOME", home.path().c_str(), 1);
  unsetenv("OVRA_MACHINE");
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
    SCOPED_TRACE(info.name);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetInprocClassObject(OVRA_SIM_VIDEO_COMPONENT_PATH, info.clsid, IClassFactory::kIid,
                                   factory.PutVoid()),
              S_OK);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, unknown.PutVoid()), S_OK);
    // A raw pointer, because the interface is known here by its run-time iid and not as a C++
    // type.
    void* component = nullptr;
    ASSERT_EQ(unknown->QueryInterface(info.iid, &component), S_OK);
    // QueryInterface added a reference that no ComPtr owns, so it is released by hand. The cast
    // from void* works because a COM interface begins with the IUnknown methods.
    static_cast<IUnknown*>(component)->Release();
  }
  ComPtr<IVscSharpness> sharpness;
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetInprocClassObject(OVRA_SIM_VIDEO_COMPONENT_PATH, CLSID_VscSharpness,
                                 IClassFactory::kIid, factory.PutVoid()),
            S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IVscSharpness::kIid, sharpness.PutVoid()), S_OK);
  double maximum = 0;
  ASSERT_EQ(sharpness->get_ValueMaximum(&maximum), S_OK);
  EXPECT_EQ(maximum, 100);
  void* none = nullptr;
  EXPECT_EQ(
      GetInprocClassObject(OVRA_SIM_VIDEO_COMPONENT_PATH, GUID_NULL, IClassFactory::kIid, &none),
      CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace ovra::sim
