// A small in-process object tree for the script tests: a root with a display
// container, a leaf with properties of enumeration type, methods with byte
// arrays, [in, out] and [out] parameters, a parameterized property, and the
// providers ovractl is bound to (root, instances, server control).
#pragma once

#include <string>
#include <vector>

#include "api/classes.h"
#include "api/connected_displays.h"
#include "com/dispatch_rows.h"
#include "com/object.h"
#include "tools/script/root_provider.h"
#include "tools/script/server_control.h"

namespace ovra {

OVRA_DISPATCH_MAP_ELSEWHERE(IConnectedDisplays);

OVRA_ENUM(FAKE_MODE, LONG, FAKE_MODE_OFF = 0, FAKE_MODE_ON = 1, FAKE_MODE_AUTO = 2);
// The bits of IFakeDisplay.Error.
OVRA_ENUM(FAKEDISPLAY_ERROR_CODES, ULONG, FAKE_SUCCESS = 0, FAKE_LIST_FAILED = 1,
          FAKE_EDID_FAILED = 8, FAKE_INVALID_DISPLAY_ID = 8192);
// Flags with one member of two bits, and plain codes that overlap.
OVRA_ENUM(FAKE_FLAG_CODES, ULONG, FAKE_FLAG_NONE = 0, FAKE_FLAG_ONE = 1,
          FAKE_FLAG_PAIR = 0x80000200, FAKE_FLAG_HIGH = 0x400);
OVRA_ENUM(FAKE_PLAIN_CODES, ULONG, FAKE_PLAIN_NONE = 0, FAKE_PLAIN_ONE = 1, FAKE_PLAIN_TWO = 2,
          FAKE_PLAIN_THREE = 3);

struct IFakeLeaf : IDispatch {
  static constexpr IID kIid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0001}");
  static constexpr std::string_view kName = "IFakeLeaf";
  using Base = IDispatch;
  virtual HRESULT get_Red(LONG* value) = 0;
  virtual HRESULT put_Red(LONG value) = 0;
  virtual HRESULT get_Mode(FAKE_MODE* value) = 0;
  virtual HRESULT put_Mode(FAKE_MODE value) = 0;
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT Fail() = 0;
  virtual HRESULT get_Level(ULONG* value) = 0;
  virtual HRESULT put_Level(ULONG value) = 0;

 protected:
  ~IFakeLeaf() = default;
};

OVRA_DISPATCH_MAP(IFakeLeaf, PropGet<&IFakeLeaf::get_Red>(1, "Red"),
                  PropPut<&IFakeLeaf::put_Red>(1, "Red", Arg("Red")),
                  PropGet<&IFakeLeaf::get_Mode>(2, "Mode"),
                  PropPut<&IFakeLeaf::put_Mode>(2, "Mode", Arg("Mode")),
                  PropGet<&IFakeLeaf::get_Name>(3, "Name"), Method<&IFakeLeaf::Fail>(4, "Fail"),
                  PropGet<&IFakeLeaf::get_Level>(5, "Level"),
                  PropPut<&IFakeLeaf::put_Level>(5, "Level", Arg("Level")));

struct IFakeDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0002}");
  static constexpr std::string_view kName = "IFakeDisplay";
  using Base = IDispatch;
  using Codes = FAKEDISPLAY_ERROR_CODES;
  virtual HRESULT GetConnectedDisplays(SAFEARRAY** displays) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT GetEDID(ULONG display_id, ULONG block, SAFEARRAY** edid) = 0;

 protected:
  ~IFakeDisplay() = default;
};

OVRA_DISPATCH_MAP(IFakeDisplay,
                  Method<&IFakeDisplay::GetConnectedDisplays>(
                      1, "GetConnectedDisplays",
                      Arg("ConnectedDisplays").Array(VT_DISPATCH, "IConnectedDisplays")),
                  ErrorGet<&IFakeDisplay::get_Error>(2),
                  Method<&IFakeDisplay::GetEDID>(3, "GetEDID", Arg("DisplayID"), Arg("BlockNumber"),
                                                 Arg("EDID").Array(VT_UI1)));

struct IFakeRoot : IDispatch {
  static constexpr IID kIid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0003}");
  static constexpr std::string_view kName = "IFakeRoot";
  using Base = IDispatch;
  virtual HRESULT get_Display(IFakeDisplay** display) = 0;
  virtual HRESULT get_Leaf(IFakeLeaf** leaf) = 0;
  virtual HRESULT putref_Leaf(IFakeLeaf* leaf) = 0;
  virtual HRESULT Sum(SAFEARRAY* bytes, ULONG* total) = 0;
  virtual HRESULT Double(SAFEARRAY** values) = 0;
  virtual HRESULT get_Supported(ULONG display_id, VARIANT_BOOL* supported) = 0;
  virtual HRESULT Corner(SAFEARRAY* grid, LONG* value) = 0;
  virtual HRESULT Join(SAFEARRAY* words, BSTR* joined) = 0;
  virtual HRESULT GetPair(ULONG seed, LONG* first, LONG* second) = 0;
  virtual HRESULT Children(SAFEARRAY** leaves) = 0;
  virtual HRESULT Matrix(SAFEARRAY** values) = 0;
  virtual HRESULT get_Label(ULONG index, BSTR* label) = 0;
  virtual HRESULT put_Label(ULONG index, BSTR label) = 0;
  virtual HRESULT VarType(VARIANT value, LONG* vt) = 0;
  virtual HRESULT Increment(LONG* counter) = 0;
  virtual HRESULT Nothing() = 0;

 protected:
  ~IFakeRoot() = default;
};

OVRA_DISPATCH_MAP(IFakeRoot, PropGet<&IFakeRoot::get_Display>(1, "Display"),
                  PropGet<&IFakeRoot::get_Leaf>(2, "Leaf"),
                  PropPutRef<&IFakeRoot::putref_Leaf>(2, "Leaf", Arg("Leaf")),
                  Method<&IFakeRoot::Sum>(3, "Sum", Arg("Bytes").Array(VT_UI1), Arg("Total")),
                  Method<&IFakeRoot::Double>(4, "Double", Arg("Values").Array(VT_UI4).InOut()),
                  PropGet<&IFakeRoot::get_Supported>(5, "Supported", Arg("DisplayID")),
                  Method<&IFakeRoot::Corner>(6, "Corner", Arg("Grid").Array(VT_I4), Arg("Value")),
                  Method<&IFakeRoot::Join>(7, "Join", Arg("Words").Array(VT_BSTR), Arg("Joined")),
                  Method<&IFakeRoot::GetPair>(8, "GetPair", Arg("Seed"), Arg("First").Out(),
                                              Arg("Second").Out()),
                  Method<&IFakeRoot::Children>(9, "Children",
                                               Arg("Leaves").Array(VT_DISPATCH, "IFakeLeaf")),
                  Method<&IFakeRoot::Matrix>(10, "Matrix", Arg("Values").Array(VT_R8)),
                  PropGet<&IFakeRoot::get_Label>(11, "Label", Arg("Index")),
                  PropPut<&IFakeRoot::put_Label>(11, "Label", Arg("Index"), Arg("Label")),
                  Method<&IFakeRoot::VarType>(12, "VarType", Arg("Value"), Arg("Type")),
                  Method<&IFakeRoot::Increment>(13, "Increment", Arg("Counter").InOut()),
                  Method<&IFakeRoot::Nothing>(14, "Nothing"));

// A connected display as the Display object hands it out.
struct FakeDisplayInfo {
  ULONG id;
  OVRA_DISPLAYTYPE type;
  OVRA_DISPLAY_STATUS status;
  std::string model;
  std::string serial;
};

// The fake tree's state, shared by its objects so tests can look and change.
struct FakeTreeState {
  std::vector<FakeDisplayInfo> displays;
  bool connected_displays_fail = false;  // GetConnectedDisplays returns no array, Error bit 1
  ULONG display_error = 0;
  std::vector<std::string> calls;
};

ComPtr<IFakeRoot> MakeFakeRoot(FakeTreeState* state);
ComPtr<IFakeLeaf> MakeFakeLeaf(LONG red);

// The type library of the fake tree (FAKE_MODE and the fake interfaces),
// registered with the runtime on first use.
const TypeLibrary& FakeTypeLibrary();

// The root provider ovractl is bound to in tests.
class FakeRootProvider : public script::RootProvider {
 public:
  explicit FakeRootProvider(FakeTreeState* state) : state_(state) {}
  std::string_view RootName() const override { return "Zendor"; }
  HRESULT CreateRoot(IDispatch** root) override;
  HRESULT CreateInstance(REFCLSID clsid, IDispatch** object) override;

  HRESULT root_failure = S_OK;  // CreateRoot answers this when it is a failure
  int roots_created = 0;
  std::vector<CLSID> instances;

 private:
  FakeTreeState* state_;
};

class FakeServerControl : public script::ServerControl {
 public:
  HRESULT StatusLines(std::vector<std::string>* lines) override;
  HRESULT PostOkCommand() override;
  HRESULT Notify(script::ServerNotification notification) override;
  // Info(start=false) is answered once `connected` is set (a statement
  // reached the server) and is not recorded in calls.
  HRESULT Info(bool start, script::ServerInfo* info) override;
  std::string LastFailure() const override;

  HRESULT failure = S_OK;
  bool connected = false;
  script::ServerInfo info;
  std::string last_failure;
  std::vector<std::string> lines;
  std::vector<std::string> calls;
};

}  // namespace ovra
