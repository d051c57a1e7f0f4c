// The component operation lists as the simulated components answer them, and
// each level property of the color and scaling features reaching its own
// component operations.
#include <gtest/gtest.h>

#include <sstream>

#include "com/variant.h"
#include "power/type_library_pin.h"
#include "video_fixture.h"

namespace ovra::testing {
namespace {

// Checks the video settings components in two ways. One test prints the whole operation table as
// text and compares it with a pinned file. The others walk two tables, features with their levels
// and properties with their operation suffixes, and combine them into names, so a row added to
// either table widens the reads checked. Reads are compared with the simulation's call list and
// its machine's numbers, while puts are compared with snapshots taken before the first put and
// after the object's Set.
std::string_view KindName(VscOperationKind kind) {
  // Indexed by the enumerator's number, so the order here must follow VscOperationKind, and a kind
  // past the last entry would read outside the array.
  static constexpr std::string_view kNames[] = {
      "Refresh",      "Apply",     "Supported", "GetLong",      "PutLong",
      "LongDefault",  "GetLevel",  "PutLevel",  "LevelDefault", "LevelMinimum",
      "LevelMaximum", "LevelStep", "NotCalled"};
  return kNames[static_cast<std::size_t>(kind)];
}

// Every component with its IDs and its operations in vtable order: the
// positions the server calls and the simulated components answer.
TEST(VideoComponentsTest, OperationListsAreAsPinned) {
  std::ostringstream dump;
  for (const VideoSettingsComponentInfo& info : kVideoSettingsComponents) {
    dump << "component " << info.name << " " << FormatGuid(info.clsid) << " "
         << FormatGuid(info.iid) << "\n";
    // The index is printed too, so an operation inserted or moved changes the text of those after
    // it as well.
    for (std::size_t i = 0; i < info.operations.size(); ++i) {
      const VscOperationInfo& operation = info.operations[i];
      dump << "  " << i << " " << operation.name << " " << KindName(operation.kind);
      if (!operation.quantity.empty()) dump << " " << operation.quantity;
      dump << "\n";
    }
  }
  ExpectPinnedText(dump.str(), PinBeside("video_components.pin"), "the component lists");
}

// A feature of levels: its class, its component and its levels' names.
struct LevelFeature {
  std::string_view name;
  std::string_view component;
  std::vector<std::string> levels;
  int asks;  // how often one property read asks the component
};
const LevelFeature kLevelFeatures[] = {
    {"StandardColorCorrection",
     "VscStandardColorCorrection",
     {"Brightness", "Contrast", "Hue", "Saturation"},
     2},
    {"TotalColorCorrection",
     "VscTotalColorCorrection",
     {"Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"},
     2},
    {"VideoScaling",
     "VscScaling",
     {"VerticalCrop", "UniformScaleRegion", "HorizontalStretchFactor"},
     1},
};

// A level property of the feature's interface and the component operation
// behind it, by the suffixes of their names.
struct LevelProperty {
  std::string_view property;   // "Minimum": get_RedMinimum
  std::string_view operation;  // "Minimum": get_RedMinimum of the component
  // Picks the number to expect from a level's state, so one row fixes both the call and its
  // answer.
  double sim::LevelState::*field;
};
constexpr LevelProperty kLevelProperties[] = {
    {"Value", "", &sim::LevelState::value},
    {"DefaultLevel", "Default", &sim::LevelState::default_value},
    {"Minimum", "Minimum", &sim::LevelState::minimum},
    {"Maximum", "Maximum", &sim::LevelState::maximum},
    {"Step", "Step", &sim::LevelState::step},
};

class LevelPropertiesTest : public VideoTest {
 protected:
  // Widens the name character by character, which is right for ASCII names only. A failed lookup
  // is recorded as a test failure, but the caller still goes on with the returned ID.
  DISPID DispidOf(IDispatch* object, const std::string& name) {
    std::u16string text(name.begin(), name.end());
    LPOLESTR names[] = {text.data()};
    DISPID dispid = DISPID_UNKNOWN;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid), S_OK) << name;
    return dispid;
  }
  HRESULT GetProperty(IDispatch* object, const std::string& name, double* value) {
    DISPPARAMS params{};
    Variant result;
    const HRESULT hr = object->Invoke(DispidOf(object, name), GUID_NULL, 0, DISPATCH_PROPERTYGET,
                                      &params, result.Get(), nullptr, nullptr);
    // Any other result type leaves the caller's number untouched, so the caller's preset shows
    // that nothing usable came back.
    if (SUCCEEDED(hr) && result->vt == VT_R8) *value = result->dblVal;
    return hr;
  }
  HRESULT PutProperty(IDispatch* object, const std::string& name, double value) {
    Variant argument = Variant::FromDouble(value);
    // Automation requires the new value of a property put to be a named argument with this ID,
    // hence one argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument.Get(), &named, 1, 1};
    return object->Invoke(DispidOf(object, name), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params,
                          nullptr, nullptr, nullptr);
  }
  // The conventions' machine with every field of every level apart from every other.
  static sim::VideoSettingsMachine DistinctLevels() {
    sim::VideoSettingsMachine machine = sim::ConventionMachine();
    double base = 0;
    for (auto& [component, state] : machine.components) {
      for (auto& [quantity, level] : state.levels) {
        base += 10;
        // The first level gets 12, 13, 9, 15 and 14, the second 22, 23, 19, 25 and 24. The offsets
        // span less than the step of 10, so no number occurs twice, even across components.
        level = {base + 2, base + 3, base - 1, base + 5, base + 4, std::nullopt};
      }
    }
    return machine;
  }
};

TEST_F(LevelPropertiesTest, EachReadAsksItsOwnOperationAndHandsOutItsAnswer) {
  const sim::VideoSettingsMachine machine = DistinctLevels();
  UseMachine(machine);
  for (const LevelFeature& feature : kLevelFeatures) {
    auto object = Create<IDispatch>(feature.name);
    ASSERT_TRUE(object);
    for (const std::string& level : feature.levels) {
      for (const LevelProperty& property : kLevelProperties) {
        const std::string name = level + std::string(property.property);
        SCOPED_TRACE(name);
        ClearCalls();
        // No level holds -1, as the smallest number handed out is 9.
        double value = -1;
        ASSERT_EQ(GetProperty(object.Get(), name, &value), S_OK);
        const std::string call =
            std::string(feature.component) + ".get_" + level + std::string(property.operation);
        // Builds the expected list by repetition: with asks at 2, RedMinimum must yield
        // VscTotalColorCorrection.get_RedMinimum twice and no other call.
        EXPECT_EQ(Calls(), std::vector<std::string>(feature.asks, call));
        EXPECT_EQ(value, machine.components.at(std::string(feature.component)).levels.at(level).*
                             property.field);
      }
    }
  }
}

TEST_F(LevelPropertiesTest, EachValuePutReachesItsOwnLevel) {
  for (const LevelFeature& feature : kLevelFeatures) {
    SCOPED_TRACE(feature.name);
    auto object = Create<IDispatch>(feature.name);
    ASSERT_TRUE(object);
    const sim::ComponentState before =
        simulation()->Snapshot().components.at(std::string(feature.component));
    for (std::size_t i = 0; i < feature.levels.size(); ++i) {
      const std::string& level = feature.levels[i];
      // Adding the index keeps levels with equal minimums apart: three that start at 0 get 1, 2
      // and 3, so swapped levels would show.
      ASSERT_EQ(PutProperty(object.Get(), level + "Value", before.levels.at(level).minimum + 1 + i),
                S_OK);
    }
    DISPPARAMS none{};
    // The state is compared only after Set, so this test doesn't tell whether a put alone already
    // reaches the component.
    ASSERT_EQ(object->Invoke(DispidOf(object.Get(), "Set"), GUID_NULL, 0, DISPATCH_METHOD, &none,
                             nullptr, nullptr, nullptr),
              S_OK);
    const sim::ComponentState after =
        simulation()->Snapshot().components.at(std::string(feature.component));
    for (std::size_t i = 0; i < feature.levels.size(); ++i) {
      const std::string& level = feature.levels[i];
      EXPECT_EQ(after.levels.at(level).value, before.levels.at(level).minimum + 1 + i) << level;
    }
  }
}

}  // namespace
}  // namespace ovra::testing
