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

// clang-format off
#define OVRA_IFAKELEAF_MEMBERS(MEMBER)                                                             \
  MEMBER(PropGet, get_Red, (LONG* value), 1, "Red")                                                \
  MEMBER(PropPut, put_Red, (LONG value), 1, "Red", Arg("Red"))                                     \
  MEMBER(PropGet, get_Mode, (FAKE_MODE* value), 2, "Mode")                                         \
  MEMBER(PropPut, put_Mode, (FAKE_MODE value), 2, "Mode", Arg("Mode"))                             \
  MEMBER(PropGet, get_Name, (BSTR* value), 3, "Name")                                              \
  MEMBER(Method, Fail, (), 4, "Fail")                                                              \
  MEMBER(PropGet, get_Level, (ULONG* value), 5, "Level")                                           \
  MEMBER(PropPut, put_Level, (ULONG value), 5, "Level", Arg("Level"))
// clang-format on

struct IFakeLeaf : IDispatch {
  static constexpr IID kIid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0001}");
  static constexpr std::string_view kName = "IFakeLeaf";
  using Base = IDispatch;
  OVRA_DECLARE_MEMBERS(OVRA_IFAKELEAF_MEMBERS)

 protected:
  ~IFakeLeaf() = default;
};

OVRA_DISPATCH_MAP(IFakeLeaf, OVRA_DISPATCH_ROWS(OVRA_IFAKELEAF_MEMBERS));

// clang-format off
#define OVRA_IFAKEDISPLAY_MEMBERS(MEMBER)                                                          \
  MEMBER(Method, GetConnectedDisplays, (SAFEARRAY** displays), 1, "GetConnectedDisplays",          \
         Arg("ConnectedDisplays").Array(VT_DISPATCH, "IConnectedDisplays"))                        \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 2)                                                   \
  MEMBER(Method, GetEDID, (ULONG display_id, ULONG block, SAFEARRAY** edid), 3, "GetEDID",         \
         Arg("DisplayID"), Arg("BlockNumber"), Arg("EDID").Array(VT_UI1))
// clang-format on

struct IFakeDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0002}");
  static constexpr std::string_view kName = "IFakeDisplay";
  using Base = IDispatch;
  using Codes = FAKEDISPLAY_ERROR_CODES;
  OVRA_DECLARE_MEMBERS(OVRA_IFAKEDISPLAY_MEMBERS)

 protected:
  ~IFakeDisplay() = default;
};

OVRA_DISPATCH_MAP(IFakeDisplay, OVRA_DISPATCH_ROWS(OVRA_IFAKEDISPLAY_MEMBERS));

// clang-format off
#define OVRA_IFAKEROOT_MEMBERS(MEMBER)                                                             \
  MEMBER(PropGet, get_Display, (IFakeDisplay** display), 1, "Display")                             \
  MEMBER(PropGet, get_Leaf, (IFakeLeaf** leaf), 2, "Leaf")                                         \
  MEMBER(PropPutRef, putref_Leaf, (IFakeLeaf* leaf), 2, "Leaf", Arg("Leaf"))                       \
  MEMBER(Method, Sum, (SAFEARRAY* bytes, ULONG* total), 3, "Sum", Arg("Bytes").Array(VT_UI1),      \
         Arg("Total"))                                                                             \
  MEMBER(Method, Double, (SAFEARRAY** values), 4, "Double", Arg("Values").Array(VT_UI4).InOut())   \
  MEMBER(PropGet, get_Supported, (ULONG display_id, VARIANT_BOOL* supported), 5, "Supported",      \
         Arg("DisplayID"))                                                                         \
  MEMBER(Method, Corner, (SAFEARRAY* grid, LONG* value), 6, "Corner", Arg("Grid").Array(VT_I4),    \
         Arg("Value"))                                                                             \
  MEMBER(Method, Join, (SAFEARRAY* words, BSTR* joined), 7, "Join", Arg("Words").Array(VT_BSTR),   \
         Arg("Joined"))                                                                            \
  MEMBER(Method, GetPair, (ULONG seed, LONG* first, LONG* second), 8, "GetPair", Arg("Seed"),      \
         Arg("First").Out(), Arg("Second").Out())                                                  \
  MEMBER(Method, Children, (SAFEARRAY** leaves), 9, "Children",                                    \
         Arg("Leaves").Array(VT_DISPATCH, "IFakeLeaf"))                                            \
  MEMBER(Method, Matrix, (SAFEARRAY** values), 10, "Matrix", Arg("Values").Array(VT_R8))           \
  MEMBER(PropGet, get_Label, (ULONG index, BSTR* label), 11, "Label", Arg("Index"))                \
  MEMBER(PropPut, put_Label, (ULONG index, BSTR label), 11, "Label", Arg("Index"), Arg("Label"))   \
  MEMBER(Method, VarType, (VARIANT value, LONG* vt), 12, "VarType", Arg("Value"), Arg("Type"))     \
  MEMBER(Method, Increment, (LONG* counter), 13, "Increment", Arg("Counter").InOut())              \
  MEMBER(Method, Nothing, (), 14, "Nothing")
// clang-format on

struct IFakeRoot : IDispatch {
  static constexpr IID kIid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0003}");
  static constexpr std::string_view kName = "IFakeRoot";
  using Base = IDispatch;
  OVRA_DECLARE_MEMBERS(OVRA_IFAKEROOT_MEMBERS)

 protected:
  ~IFakeRoot() = default;
};

OVRA_DISPATCH_MAP(IFakeRoot, OVRA_DISPATCH_ROWS(OVRA_IFAKEROOT_MEMBERS));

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
