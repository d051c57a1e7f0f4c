// Display.RestoreDefault: which display it keeps, the single-display desktop
// it applies through the configuration object, and the color defaults it
// restores through the color objects, in order, as a script would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display.h"
#include "com/variant.h"
#include "display/display.h"
#include "display/display_classes.h"
#include "display_fakes.h"

namespace ovra::testing {
namespace {

// A color object as RestoreDefault sees it: named members, a Default of 7,
// children for Brightness, Contrast and Gamma. Every access joins the log.
class RecordingColorObject final : public ComObject<RecordingColorObject, IDispatch> {
 public:
  static constexpr bool kLocksServer = false;
  // The log is borrowed and must outlive the object. Children get the same pointer, so the calls
  // of a whole object tree land in one list in the order they were made.
  RecordingColorObject(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return TYPE_E_LIBNOTREGISTERED; }
  // There is no fixed table of names: each lookup appends the name and returns its position
  // counted from 1, so any name resolves. Looking up Get and then Brightness gives 1 and 2, and
  // asking for Get again gives 3. Ids hold only for the object that gave them out. Narrowing to
  // char assumes ASCII names.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    std::string name;
    for (const char16_t* c = names[0]; *c; ++c) name.push_back(static_cast<char>(*c));
    members_.push_back(name);
    ids[0] = static_cast<DISPID>(members_.size());
    return S_OK;
  }
  // The flags decide the branch: a property put first, then a method, and what is left is a
  // property read. Puts and method calls write a log line; reads write none. A method must have at
  // least one argument, because the first one is logged as the display id.
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT*) override {
    const std::string member = members_.at(static_cast<std::size_t>(dispid - 1));
    const std::string path = name_ + "." + member;
    if (flags & DISPATCH_PROPERTYPUT) {
      Variant value;
      // Converting to a 4-byte integer makes the log text independent of the variant type the
      // caller used, so the expected lines can be compared as plain strings.
      VariantChangeType(value.Get(), &params->rgvarg[0], 0, VT_I4);
      log_->push_back(path + "=" + std::to_string(value->lVal));
      return S_OK;
    }
    if (flags & DISPATCH_METHOD) {
      log_->push_back(path + "(" + std::to_string(params->rgvarg[0].ulVal) + ")");
      return S_OK;
    }
    if (member == "Default") {
      result->vt = VT_I4;
      result->lVal = 7;
      return S_OK;
    }
    // The child is named by its full path, which is how nested puts get their log text: Brightness
    // read from ColorCurves, then Red put to 7, logs ColorCurves.Brightness.Red=7. Detach hands
    // the reference to the caller.
    auto child = MakeComObject<RecordingColorObject>(path, log_);
    result->vt = VT_DISPATCH;
    result->pdispVal = child.Detach();
    return S_OK;
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  std::vector<std::string> members_;
};

class RestoreDefaultTest : public DisplayObjectTest {
 protected:
  // The configuration classes are the real ones, so the desktop step runs through them down to the
  // fake accessor. The color classes are left out here; a test that wants them calls
  // RegisterColorObjects.
  void SetUp() override {
    DisplayObjectTest::SetUp();
    for (const char* name : {"DisplayConfiguration", "DisplayConfigDetails",
                             "DisplayBasicModeDetails", "CollageDetails"}) {
      RegisterClass(FindClassInfo(name)->clsid, FindCreator(name));
    }
    display_ = MakeComObject<CDisplay>();
  }
  static Creator FindCreator(std::string_view name) {
    for (const ClassCreatorRow& row : DisplayClassCreators())
      if (row.registered_name == name) return row.create;
    return nullptr;
  }
  // One display is spread over two fakes: the accessor lists its id, while the internal fake holds
  // its type and status. The order of the calls is the order of the list.
  void Connect(ULONG id, OVRA_DISPLAYTYPE type) {
    accessor_->connected_ids.push_back(id);
    internal_->types[id] = type;
    internal_->statuses[id] = ACTIVE;
  }
  void RegisterColorObjects() {
    for (const char* name : {"ColorCurves", "Saturation", "Hue", "WideGamut", "xvYCC", "YCbCr"}) {
      // The name is captured as a pointer, which stays valid because it points to a string
      // literal. Each creation makes a new object, but all of them write to the fixture's log.
      RegisterClass(FindClassInfo(name)->clsid, [this, name](IUnknown*, REFIID iid, void** out) {
        auto object = MakeComObject<RecordingColorObject>(name, &log_);
        return object->QueryInterface(iid, out);
      });
    }
  }
  // Runs RestoreDefault and reads the choice from the configuration that reached the accessor, or
  // returns 0 if none was sent. It expects exactly one, so a test that calls it again must clear
  // configurations_set first.
  ULONG ChosenDisplay() {
    EXPECT_EQ(display_->RestoreDefault(), S_OK);
    if (accessor_->configurations_set.empty()) return 0;
    EXPECT_EQ(accessor_->configurations_set.size(), 1u);
    return accessor_->configurations_set.back().entries[0].display_id;
  }

  ComPtr<CDisplay> display_;
  std::vector<std::string> log_;
};

TEST_F(RestoreDefaultTest, ChoosesByTypeInItsOwnOrderWhateverTheListOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<ULONG, OVRA_DISPLAYTYPE>> displays;
    ULONG chosen;
  };
  const Row rows[] = {
      {"DisplayPort before HDMI",
       {{0x30200, OVRA_DISPLAYTYPE_HDMI}, {0x30300, OVRA_DISPLAYTYPE_DISPLAYPORT}},
       0x30300},
      {"embedded DisplayPort first",
       {{0x10100, OVRA_DISPLAYTYPE_CRT},
        {0x30300, OVRA_DISPLAYTYPE_DISPLAYPORT},
        {0x40100, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT}},
       0x40100},
      {"HDMI before CRT",
       {{0x10100, OVRA_DISPLAYTYPE_CRT}, {0x30200, OVRA_DISPLAYTYPE_HDMI}},
       0x30200},
      {"the first of a type",
       {{0x30300, OVRA_DISPLAYTYPE_DISPLAYPORT}, {0x30400, OVRA_DISPLAYTYPE_DISPLAYPORT}},
       0x30300},
      {"a CRT alone", {{0x10100, OVRA_DISPLAYTYPE_CRT}}, 0x10100},
      {"panel and DVI are never chosen",
       {{0x40100, OVRA_DISPLAYTYPE_LFP}, {0x30500, OVRA_DISPLAYTYPE_DVI}},
       0},
      {"no displays", {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one fixture, so the displays and the configuration of the row before must go
    // first.
    accessor_->connected_ids.clear();
    accessor_->configurations_set.clear();
    for (auto [id, type] : row.displays) Connect(id, type);
    EXPECT_EQ(ChosenDisplay(), row.chosen);
    // The odd starting value makes the check fail if get_Error leaves its argument untouched.
    ULONG error = 0xDEAD;
    display_->get_Error(&error);
    EXPECT_EQ(error, 0u);
  }
  // An empty list is no error, as the last row shows, but a list that cannot be read sets its own
  // bit in Error. The call itself still returns S_OK.
  accessor_->list_result = E_FAIL;
  EXPECT_EQ(display_->RestoreDefault(), S_OK);
  ULONG error = 0;
  display_->get_Error(&error);
  EXPECT_EQ(error, ULONG{DISPLAY_GET_CONNECTED_DISPLAYS_FAILED});
}

TEST_F(RestoreDefaultTest, TheDesktopIsTheChosenDisplayAloneAtItsNativeMode) {
  Connect(0x30200, OVRA_DISPLAYTYPE_HDMI);
  ConnectorInfoRecord connector{};
  connector.display_id = 0x30200;
  connector.preferred_width = 1920;
  connector.preferred_height = 1080;
  // 50 Hz interlaced is an unlikely fallback, so the checks below pass only if the mode really
  // comes from the connector record.
  connector.preferred_refresh_rate = 50;
  connector.preferred_interlaced = 1;
  accessor_->connectors[0x30200] = connector;
  ASSERT_EQ(ChosenDisplay(), 0x30200u);
  const ConfigurationRecord& sent = accessor_->configurations_set.back();
  EXPECT_EQ(sent.display_count, 1u);
  EXPECT_EQ(sent.configuration_type, ULONG{kConfigSingle});
  EXPECT_EQ(sent.entries[0].display_number, 1u);
  EXPECT_EQ(sent.entries[0].width, 1920);
  EXPECT_EQ(sent.entries[0].height, 1080);
  EXPECT_EQ(sent.entries[0].refresh_rate, 50);
  EXPECT_EQ(sent.entries[0].scan_type, ULONG{kScanTypeInterlaced});
  EXPECT_EQ(sent.entries[0].rotation, ULONG{kRecordRotationLandscape});
  EXPECT_EQ(sent.entries[0].scaling, ULONG{kRecordScalingMaintainDisplay});

  // Without the connector record the entry goes without a mode.
  accessor_->connectors.clear();
  // This also ends the life of the record that sent refers to, so sent must not be used from here
  // on.
  accessor_->configurations_set.clear();
  ASSERT_EQ(ChosenDisplay(), 0x30200u);
  EXPECT_EQ(accessor_->configurations_set.back().entries[0].width, 0);
}

// The log is compared as a whole, so a missing, extra or misplaced call fails. Each object is read
// with Get, changed, and written back with Set, all with the same display id in decimal, here
// 197376.
TEST_F(RestoreDefaultTest, ColorDefaultsAreRestoredInOrderOnTheChosenDisplay) {
  RegisterColorObjects();
  Connect(0x30300, OVRA_DISPLAYTYPE_DISPLAYPORT);
  ASSERT_EQ(ChosenDisplay(), 0x30300u);
  const std::string id = std::to_string(0x30300);
  std::vector<std::string> expected = {"ColorCurves.Get(" + id + ")"};
  for (const char* curve : {"Brightness", "Contrast", "Gamma"})
    for (const char* channel : {"Red", "Green", "Blue"})
      expected.push_back(std::string("ColorCurves.") + curve + "." + channel + "=7");
  expected.push_back("ColorCurves.Set(" + id + ")");
  // The 7 is what the fake returns for Default, which shows that these values come from the
  // object. The gamut level 5 and the ENABLE value 0 further down are fixed by RestoreDefault.
  for (const char* name : {"Saturation", "Hue"}) {
    expected.push_back(std::string(name) + ".Get(" + id + ")");
    expected.push_back(std::string(name) + ".Value=7");
    expected.push_back(std::string(name) + ".Set(" + id + ")");
  }
  expected.insert(expected.end(), {"WideGamut.Get(" + id + ")", "WideGamut.ExpansionLevel=5",
                                   "WideGamut.Set(" + id + ")"});
  for (const char* name : {"xvYCC", "YCbCr"}) {
    expected.push_back(std::string(name) + ".Get(" + id + ")");
    expected.push_back(std::string(name) + ".ENABLE=0");
    expected.push_back(std::string(name) + ".Set(" + id + ")");
  }
  EXPECT_EQ(log_, expected);
}

// A DVI display is never chosen, so no configuration is sent, yet the color steps still run with
// id 0. The first and last log lines show that the sequence runs from start to end.
TEST_F(RestoreDefaultTest, WithoutAChoiceTheColorObjectsGetDisplayZero) {
  RegisterColorObjects();
  Connect(0x30500, OVRA_DISPLAYTYPE_DVI);
  ASSERT_EQ(ChosenDisplay(), 0u);
  EXPECT_EQ(accessor_->CallsOf("SetDisplayConfig"), 0);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(), "ColorCurves.Get(0)");
  EXPECT_EQ(log_.back(), "YCbCr.Set(0)");
}

// With no color class registered the desktop step must still go through and RestoreDefault must
// still return S_OK, which ChosenDisplay checks.
TEST_F(RestoreDefaultTest, MissingColorClassesAreSkipped) {
  Connect(0x30300, OVRA_DISPLAYTYPE_DISPLAYPORT);
  EXPECT_EQ(ChosenDisplay(), 0x30300u);
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace ovra::testing
