// The conventions every feature object shares, exercised once through the root
// and display objects: child identity, put and null put, failed child creation,
// missing services, the display-ID check and Error masks.
#include "feature/feature_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/type_library.h"
#include "api/zendor.h"
#include "display/display.h"
#include "display/information.h"
#include "display_fakes.h"

namespace ovra::testing {
namespace {

class ConventionsTest : public DisplayObjectTest {
 protected:
  void SetUp() override {
    DisplayObjectTest::SetUp();
    zendor_ = Create<IZendor>(ClassIdOf("Zendor"));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use zendor_
    // without checking it.
    ASSERT_TRUE(zendor_);
  }
  // The first call makes the root create its display child. Later calls give the same object with
  // one more reference, so bits left in its Error stay visible between calls.
  ComPtr<IDisplay> Display() {
    ComPtr<IDisplay> display;
    EXPECT_EQ(zendor_->get_Display(display.Put()), S_OK);
    return display;
  }
  ULONG ErrorOf(IDisplay* display) {
    // A start value that no test expects, so a getter that returns S_OK without writing shows up.
    ULONG error = 0xDEAD;
    EXPECT_EQ(display->get_Error(&error), S_OK);
    return error;
  }

  ComPtr<IZendor> zendor_;
};

// Reads one root child as IUnknown and checks it answers the expected interface.
struct RootChildRow {
  const char* property;
  // On success the caller owns one reference to the child and has to release it.
  std::function<HRESULT(IZendor*, IUnknown**)> read;
  IID iid;
};

template <class I>
RootChildRow RootChild(const char* property, HRESULT (IZendor::*getter)(I**)) {
  return {property,
          [getter](IZendor* zendor, IUnknown** out) {
            I* child = nullptr;
            HRESULT hr = (zendor->*getter)(&child);
            *out = child;
            return hr;
          },
          IidOf<I>()};
}

TEST_F(ConventionsTest, RootChildrenAreCreatedOnceAndKept) {
  const RootChildRow rows[] = {
      RootChild("Display", &IZendor::get_Display),
      RootChild("Video", &IZendor::get_Video),
      RootChild("D3D", &IZendor::get_D3D),
      RootChild("Power", &IZendor::get_Power),
      RootChild("Utilities", &IZendor::get_Utilities),
      RootChild("Information", &IZendor::get_Information),
  };
  auto other_root = Create<IZendor>(ClassIdOf("Zendor"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.property);
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    IUnknown* other = nullptr;
    ASSERT_EQ(row.read(zendor_.Get(), &first), S_OK);
    ASSERT_EQ(row.read(zendor_.Get(), &second), S_OK);
    ASSERT_EQ(row.read(other_root.Get(), &other), S_OK);
    ASSERT_NE(first, nullptr);
    // All three references are still held here, so no address can have been reused and comparing
    // pointers compares objects. A second root has its own children.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    ComPtr<IUnknown> asked;
    EXPECT_EQ(first->QueryInterface(row.iid, asked.PutVoid()), S_OK);
    first->Release();
    second->Release();
    other->Release();
  }
}

TEST_F(ConventionsTest, RootChildIsAnOrdinaryInstanceOfItsClass) {
  int created = 0;
  // The root already exists from SetUp when this factory replaces the registered one. That it
  // still runs shows that the child is created on first read and through the class registration; a
  // count of 1 after two reads shows that it is kept.
  RegisterClass(ClassIdOf("Display"), [&created](IUnknown* outer, REFIID iid, void** out) {
    ++created;
    return CreateComInstance<CDisplay>(outer, iid, out);
  });
  auto display = Display();
  Display();
  EXPECT_EQ(created, 1);
}

TEST_F(ConventionsTest, PutReplacesTheChildAndNullPutEmptiesTheSlot) {
  auto display = Display();
  ComPtr<IDisplayColor> first;
  ASSERT_EQ(display->get_Color(first.Put()), S_OK);
  ASSERT_TRUE(first);

  auto mine = Create<IDisplayColor>(ClassIdOf("DisplayColor"));
  ASSERT_EQ(display->put_Color(mine.Get()), S_OK);
  ComPtr<IDisplayColor> read;
  ASSERT_EQ(display->get_Color(read.Put()), S_OK);
  EXPECT_EQ(read.Get(), mine.Get());

  // Null is accepted and empties the slot, and the next read creates a new child. first and mine
  // are still held, so the new object cannot share an address with either.
  ASSERT_EQ(display->put_Color(nullptr), S_OK);
  ComPtr<IDisplayColor> fresh;
  ASSERT_EQ(display->get_Color(fresh.Put()), S_OK);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.Get(), mine.Get());
  EXPECT_NE(fresh.Get(), first.Get());
}

TEST_F(ConventionsTest, ChildThatCannotBeCreatedGivesTheFailureAndNull) {
  UnregisterClass(ClassIdOf("DisplayColor"));
  auto display = Display();
  // A non-null start value proves that the failing getter itself writes null.
  IDisplayColor* color = reinterpret_cast<IDisplayColor*>(0x1);
  EXPECT_EQ(display->get_Color(&color), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(color, nullptr);

  // The factory's own failure code has to come back unchanged, not replaced by a general one.
  RegisterClass(ClassIdOf("DisplayColor"), [](IUnknown*, REFIID, void** out) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  });
  EXPECT_EQ(display->get_Color(&color), E_OUTOFMEMORY);
  EXPECT_EQ(color, nullptr);

  // The slot stayed empty, so the next read tries again.
  RegisterClass(ClassIdOf("DisplayColor"), [](IUnknown* outer, REFIID iid, void** out) {
    return CreateComInstance<FakeChild<IDisplayColor>>(outer, iid, out);
  });
  ComPtr<IDisplayColor> created;
  EXPECT_EQ(display->get_Color(created.Put()), S_OK);
  EXPECT_TRUE(created);
}

TEST_F(ConventionsTest, RootAnswersErrorInfoSupportOnlyForItsOwnInterface) {
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(zendor_.As(&support), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IZendor::kIid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDisplay::kIid), S_FALSE);
  // Even IDispatch, which the root also serves, gets S_FALSE.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::kIid), S_FALSE);
}

TEST_F(ConventionsTest, MissingServicesEndTheCallWithEPointerAndLeaveErrorAlone) {
  accessor_->connected_ids = {0x1000};
  auto display = Display();
  // A bit that none of the calls below clears.
  ASSERT_EQ(display->SetMonitorPowerState(0x1000, static_cast<MONITOR_POWER_STATE>(7)), S_OK);
  ASSERT_EQ(ErrorOf(display.Get()), ULONG{DISPLAY_MONITOR_POWER_INVALID_STATE});

  // The services go away only after the error bit is set. Each call below has to return E_POINTER
  // and leave Error at 4096, with no bit cleared or added.
  RemoveServices();
  SAFEARRAY* array = nullptr;
  MONITOR_POWER_STATE state = MONITOR_ON;
  struct Row {
    const char* call;
    std::function<HRESULT()> run;
  };
  const Row rows[] = {
      {"GetEDID", [&] { return display->GetEDID(0x1000, 0, &array); }},
      {"GetConnectedDisplays", [&] { return display->GetConnectedDisplays(&array); }},
      {"GetMonitorPowerState", [&] { return display->GetMonitorPowerState(0x1000, &state); }},
      {"SetMonitorPowerState", [&] { return display->SetMonitorPowerState(0x1000, MONITOR_OFF); }},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.run(), E_POINTER) << row.call;
    EXPECT_EQ(array, nullptr) << row.call;
    EXPECT_EQ(ErrorOf(display.Get()), ULONG{DISPLAY_MONITOR_POWER_INVALID_STATE}) << row.call;
  }
  // The out value is untouched on failure. The zero count below also covers the first call with
  // state 7, which was refused before it reached the accessor.
  EXPECT_EQ(state, MONITOR_ON);
  EXPECT_EQ(accessor_->CallsOf("SetMonitorPowerState"), 0);
}

TEST_F(ConventionsTest, ProviderWithoutTheInstanceProviderClassIsEPointerToo) {
  auto display = Display();
  // Unregistered once the display exists, so the failure arises inside GetEDID. It shows in the
  // return value alone, with no bit in Error.
  UnregisterClass(CLSID_InstanceProvider);
  SAFEARRAY* edid = nullptr;
  EXPECT_EQ(display->GetEDID(0x1000, 0, &edid), E_POINTER);
  EXPECT_EQ(ErrorOf(display.Get()), 0u);
}

TEST_F(ConventionsTest, InvalidDisplayIdSetsOnlyTheInvalidBitAndAsksNothingElse) {
  accessor_->connected_ids = {0x1000, 0x30200};
  auto display = Display();
  SAFEARRAY* edid = nullptr;
  // 0x30201 differs from a connected ID by one, so a near match is not enough. A bad ID is no
  // failure of the call: it returns S_OK with a null array, and the caller has to read Error to
  // learn of it.
  ASSERT_EQ(display->GetEDID(0x30201, 0, &edid), S_OK);
  EXPECT_EQ(edid, nullptr);
  EXPECT_EQ(ErrorOf(display.Get()), ULONG{DISPLAY_INVALID_DISPLAY_ID});
  EXPECT_EQ(accessor_->CallsOf("GetEdidBlock"), 0);
  EXPECT_EQ(accessor_->CallsOf("GetConnectedDisplayList"), 1);
}

TEST_F(ConventionsTest, DisplayCheckIgnoresTheListStatusButNotAFailedRead) {
  accessor_->connected_ids = {0x1000};
  // This is the status inside the returned list, which the check does not look at; list_result,
  // set further down, is the result of the read itself. With E_FAIL there, the ID counts as not
  // connected although it is still in the list.
  accessor_->list_status = 1;
  accessor_->edid_blocks[0x1000] = {};
  auto display = Display();
  SAFEARRAY* edid = nullptr;
  ASSERT_EQ(display->GetEDID(0x1000, 0, &edid), S_OK);
  ASSERT_NE(edid, nullptr);
  SafeArrayDestroy(edid);
  EXPECT_EQ(ErrorOf(display.Get()), 0u);

  accessor_->list_result = E_FAIL;
  ASSERT_EQ(display->GetEDID(0x1000, 0, &edid), S_OK);
  EXPECT_EQ(ErrorOf(display.Get()), ULONG{DISPLAY_INVALID_DISPLAY_ID});
}

TEST_F(ConventionsTest, DisplayCheckLooksAtNoMoreThan35Entries) {
  for (ULONG i = 0; i < 35; ++i) accessor_->connected_ids.push_back(0x100 + i);
  accessor_->list_count_override = 36;  // the count claims one entry more than the record holds
  // The IDs run from 0x100 to 0x122. This is the one at index 34, the last that may match, so a
  // limit set one too low would fail the test.
  accessor_->edid_blocks[0x100 + 34] = {};
  auto display = Display();
  SAFEARRAY* edid = nullptr;
  ASSERT_EQ(display->GetEDID(0x100 + 34, 0, &edid), S_OK);
  ASSERT_NE(edid, nullptr);
  SafeArrayDestroy(edid);
  // Nothing past the record is read (the sanitizers would see it), and 0 is no entry.
  ASSERT_EQ(display->GetEDID(0, 0, &edid), S_OK);
  EXPECT_EQ(ErrorOf(display.Get()), ULONG{DISPLAY_INVALID_DISPLAY_ID});
}

TEST(ErrorMaskTest, ClearAddAndAssign) {
  ErrorMask<DISPLAY_ERROR_CODES> mask;
  EXPECT_EQ(mask.Value(), 0u);
  mask.Add(DISPLAY_GET_EDID_FAILED);
  mask.Add(DISPLAY_INVALID_DISPLAY_ID);
  mask.Add(DISPLAY_COLOR_ERROR);
  EXPECT_EQ(mask.Value(), 8u | 8192u | 2u);
  // Clear takes several bits at once and leaves the others: 8202 less 8 and 8192 is 2.
  mask.Clear(DISPLAY_GET_EDID_FAILED, DISPLAY_INVALID_DISPLAY_ID);
  EXPECT_EQ(mask.Value(), 2u);
  EXPECT_TRUE(mask.Has(DISPLAY_COLOR_ERROR));
  // Assign replaces the whole mask, so the colour bit is lost and the value is 4096, not 4098. It
  // returns S_OK, which lets a method end with it.
  EXPECT_EQ(mask.Assign(DISPLAY_MONITOR_POWER_INVALID_STATE), S_OK);
  EXPECT_EQ(mask.Value(), 4096u);
  ULONG reported = 0;
  EXPECT_EQ(mask.Report(&reported), S_OK);
  EXPECT_EQ(reported, 4096u);
  EXPECT_EQ(mask.Report(nullptr), E_POINTER);
}

TEST_F(ConventionsTest, ChildErrorIsReadThroughTheVtableWhenTheInterfaceHasOne) {
  accessor_->firmware.gop_active = 0;  // a fresh GOP object reports "not active"
  ChildSlot<IGraphicsOutputProtocol> slot{ClassIdOf("GraphicsOutputProtocol")};
  ErrorMask<DISPLAY_ERROR_CODES> mask;
  // Had this call created the child, the child's not-active error would have set the bit, so
  // folding does not fill an empty slot.
  FoldChildError(mask, slot, DISPLAY_COLOR_ERROR);
  EXPECT_EQ(mask.Value(), 0u) << "an empty slot adds nothing";
  ASSERT_EQ(slot.Ensure(), S_OK);
  EXPECT_EQ(ChildError(slot.Existing()), ULONG{INFORMATION_GOP_NOT_ACTIVE});
  FoldChildError(mask, slot, DISPLAY_COLOR_ERROR);
  // The child's own code is not copied; its error becomes the single bit that the caller chose for
  // it.
  EXPECT_EQ(mask.Value(), ULONG{DISPLAY_COLOR_ERROR});
}

// The root, reached late-bound as a script does, and the library that names it.
TEST_F(ConventionsTest, RootIsReachableByNameThroughTheTypeLibrary) {
  // GetIDsOfNames takes pointers to writable characters, so the name needs a buffer of its own
  // rather than a literal.
  std::u16string name = u"Display";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = 0;
  ASSERT_EQ(zendor_->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid), S_OK);
  EXPECT_EQ(dispid, 1);
  DISPPARAMS none;
  Variant result;
  ASSERT_EQ(zendor_->Invoke(dispid, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Get(),
                            nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result->vt, VT_DISPATCH);
  auto display = Display();
  // The late-bound read gives the same child as get_Display. The cast is there because the variant
  // holds an IDispatch pointer.
  EXPECT_EQ(result->pdispVal, static_cast<IDispatch*>(display.Get()));

  const TypeLibrary& library = OvraSdkTypeLibrary();
  for (const char* interface_name :
       {"IZendor", "IDisplay", "IConnectedDisplays", "IInformation", "IGraphicsOutputProtocol",
        "IVideoBIOS", "ISwitchableGraphics", "IOvraUtilities"}) {
    EXPECT_NE(library.FindInterface(interface_name), nullptr) << interface_name;
  }
  struct Member {
    const char* name;
    // Signed, as UNKNOWN is -1.
    LONG value;
  };
  const Member members[] = {
      {"DISPLAY_INVALID_DISPLAY_ID", 8192},
      {"UNKNOWN", -1},
      {"OVRA_DISPLAYTYPE_HDMI", 8196},
      {"ACTIVE_NON_PRIMARY", 8194},
      {"INFORMATION_GET_CHIPSET_FAILED", 6},
      {"TOTAL_NO_OF_CHIPSET_VALUES", 58},
      {"CPU_TYPE_MEDIA_SERVER", 22},
      {"CPU_TYPE_MAX", 23},
      {"SG_NVIDIA_MUXED", 4},
      {"DYNAMIC_SCHEME", 2},
  };
  for (const auto& member : members) {
    const EnumMember* found = library.FindEnumMember(member.name);
    ASSERT_NE(found, nullptr) << member.name;
    EXPECT_EQ(found->value, member.value) << member.name;
  }
}

TEST_F(ConventionsTest, DisplayMembersCarryTheirDispids) {
  const InterfaceDescription* display = OvraSdkTypeLibrary().FindInterface("IDisplay");
  ASSERT_NE(display, nullptr);
  // Late-bound callers may hold on to these numbers, so a member has to keep its dispid when
  // others are added or moved. The numbers do not follow from the position in the table, which has
  // no entry for 8 or 11.
  const std::pair<const char*, DISPID> expected[] = {
      {"Color", 1},
      {"GetConnectedDisplays", 2},
      {"Error", 3},
      {"Configuration", 4},
      {"GetEDID", 5},
      {"Audio", 6},
      {"Stereoscopic3D", 7},
      {"HDMIFeatures", 9},
      {"ModeList", 10},
      {"DataChannel", 12},
      {"RestoreDefault", 13},
      {"GetMonitorPowerState", 14},
      {"SetMonitorPowerState", 15},
      {"VirtualDisplay", 16},
  };
  for (const auto& [name, dispid] : expected) {
    // The inner loop does not stop at the first hit: should a name stand for more than one member,
    // such as a getter and a putter, each of them must carry the expected dispid.
    bool found = false;
    for (const MemberDescription& member : display->members) {
      if (member.name == name) {
        found = true;
        EXPECT_EQ(member.dispid, dispid) << name;
      }
    }
    EXPECT_TRUE(found) << name;
  }
  for (const MemberDescription& member : display->members) {
    if (member.name == "GetConnectedDisplays") {
      EXPECT_EQ(FormatType(member.params.back().type), "SAFEARRAY(IConnectedDisplays*)");
    }
  }
}

}  // namespace
}  // namespace ovra::testing
