// Calls on the real object tree across the wire: by name and by DISPID,
// child objects, arrays, errors as HRESULTs, type information, notifications.
#include <algorithm>

#include "api/connected_displays.h"
#include "api/display.h"
#include "api/zendor.h"
#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// Checks the displays as a name-bound caller would: each step goes through Call, which looks the
// name up and then invokes the DISPID it got. The id read from an entry is fed back into GetEDID,
// so the two members also have to agree on what an id means.
TEST_F(E2eTest, ConnectedDisplaysAndTheirEdidsCrossTheWire) {
  ComPtr<IDispatch> root = CreateZendor();
  ASSERT_TRUE(root);
  Variant display;
  ASSERT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);
  ASSERT_EQ(display->vt, VT_DISPATCH);
  ASSERT_TRUE(display->pdispVal);

  Variant list;
  ASSERT_EQ(Call(display->pdispVal, "GetConnectedDisplays", DISPATCH_METHOD, {}, &list), S_OK);
  ASSERT_EQ(list->vt, VT_ARRAY | VT_DISPATCH);
  const ULONG count = SafeArrayElementCount(list->parray);
  // An empty array would let the loop below pass without checking anything, so the count is
  // asserted first.
  ASSERT_GT(count, 0u) << "the built-in machine has displays";
  for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
    IDispatch* entry = nullptr;
    ASSERT_EQ(SafeArrayGetElement(list->parray, &i, &entry), S_OK);
    // The element comes with a reference of its own. Attach takes that one over without adding
    // another, so it is released at the end of each pass, also when an ASSERT leaves the test
    // early.
    ComPtr<IDispatch> held = ComPtr<IDispatch>::Attach(entry);
    ASSERT_TRUE(held) << "entry " << i;
    Variant id;
    ASSERT_EQ(Call(held.Get(), "DisplayID", DISPATCH_PROPERTYGET, {}, &id), S_OK);
    ASSERT_EQ(id->vt, VT_UI4);
    Variant edid;
    // Arguments are written in call order, the display id and then 0; Call reverses them, because
    // Invoke expects the last argument first in rgvarg.
    ASSERT_EQ(Call(display->pdispVal, "GetEDID", DISPATCH_METHOD,
                   {Variant::FromULong(id->ulVal), Variant::FromULong(0)}, &edid),
              S_OK);
    ASSERT_EQ(edid->vt, VT_ARRAY | VT_UI1) << "display " << id->ulVal;
    // The copy below reads eight bytes without a check of its own, so this must stay ahead of it.
    ASSERT_GE(SafeArrayElementCount(edid->parray), 8u);
    BYTE* bytes = nullptr;
    ASSERT_EQ(SafeArrayAccessData(edid->parray, reinterpret_cast<void**>(&bytes)), S_OK);
    // The bytes are copied out while the array is locked, and compared only after the unlock.
    // Nothing between the two calls can leave the test with the array still locked.
    const std::vector<BYTE> header(bytes, bytes + 8);
    SafeArrayUnaccessData(edid->parray);
    // Every EDID starts with this fixed eight-byte pattern, whichever display it describes.
    EXPECT_EQ(header, (std::vector<BYTE>{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}))
        << "display " << id->ulVal;
  }
}

TEST_F(E2eTest, ErrorsCrossAsHResults) {
  ComPtr<IDispatch> root = CreateZendor();
  Variant display;
  ASSERT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);
  // The name lookup in Call fails first and its HRESULT is returned as it is, so no Invoke is made
  // here. The next two calls get past the lookup and fail in Invoke.
  EXPECT_EQ(Call(display->pdispVal, "NoSuchMember", DISPATCH_METHOD, {}), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(Call(display->pdispVal, "GetEDID", DISPATCH_METHOD, {Variant::FromULong(1)}),
            DISP_E_BADPARAMCOUNT);
  // The argument count is right this time, so the failure comes from text that cannot be turned
  // into a display id.
  EXPECT_EQ(Call(display->pdispVal, "GetEDID", DISPATCH_METHOD,
                 {Variant::FromUtf8("not a number"), Variant::FromULong(0)}),
            DISP_E_TYPEMISMATCH);
  // The server creates only the classes it serves.
  std::shared_ptr<rpc::ClientSession> session;
  // Asking the session directly bypasses CoCreateInstance, so the refusal checked below is the
  // answer to the session's own request.
  ASSERT_EQ(rpc::GetClientSession(nullptr, &session), S_OK);
  ComPtr<IDispatch> object;
  EXPECT_EQ(session->CreateInstance(MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4CFF}"),
                                    IDispatch::kIid, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
}

TEST_F(E2eTest, TypeInformationNamesTheMembers) {
  ComPtr<IDispatch> root = CreateZendor();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(root->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  const InterfaceDescription* description = info->Describe();
  ASSERT_TRUE(description);
  EXPECT_EQ(description->name, "IZendor");
  std::vector<std::string> names;
  for (const MemberDescription& member : description->members) names.emplace_back(member.name);
  // Only the presence of one member is required; adding or reordering members does not break the
  // test.
  EXPECT_NE(std::find(names.begin(), names.end(), "Display"), names.end());
}

TEST_F(E2eTest, NotificationsReachTheServer) {
  // The root is created before the control is opened because Open fails when no server is running.
  ComPtr<IDispatch> root = CreateZendor();
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  EXPECT_EQ(control.Notify(rpc::Notification::kDeviceChange), S_OK);
  EXPECT_EQ(control.Notify(rpc::Notification::kDisplayChange), S_OK);
  // The server handled them between calls and still answers.
  Variant display;
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);
}

}  // namespace
}  // namespace ovra::e2e

namespace ovra::e2e {
namespace {

// A compiled client: the vtables of the dual interfaces, across the process boundary.
TEST_F(E2eTest, CompiledClientCallsThroughTheVtables) {
  Watchdog watchdog;
  ComPtr<IZendor> root;
  // Asking for IZendor instead of IDispatch makes the calls below plain method calls, with no name
  // lookup and no VARIANT packing by the test.
  ASSERT_EQ(
      CoCreateInstance(ZendorClsid(), nullptr, CLSCTX_LOCAL_SERVER, IZendor::kIid, root.PutVoid()),
      S_OK)
      << rpc::LastClientError();
  ComPtr<IDisplay> display;
  ASSERT_EQ(root->get_Display(display.Put()), S_OK);
  ASSERT_TRUE(display);

  SAFEARRAY* displays = nullptr;
  ASSERT_EQ(display->GetConnectedDisplays(&displays), S_OK);
  ASSERT_NE(displays, nullptr);
  EXPECT_EQ(SafeArrayElementCount(displays), 3u);
  LONG first = 0;
  IDispatch* entry = nullptr;
  ASSERT_EQ(SafeArrayGetElement(displays, &first, &entry), S_OK);
  ComPtr<IConnectedDisplays> connected;
  // The array carries IDispatch pointers, so the typed interface has to be queried for. The query
  // adds a reference held by `connected`, which is why the element and the array can be let go
  // before get_DisplayID is called.
  ASSERT_EQ(QueryInterfaceOf(entry, connected.Put()), S_OK);
  entry->Release();
  SafeArrayDestroy(displays);
  ULONG id = 0;
  ASSERT_EQ(connected->get_DisplayID(&id), S_OK);
  EXPECT_EQ(id, 0x40100u);

  SAFEARRAY* edid = nullptr;
  ASSERT_EQ(display->GetEDID(0x30200, 0, &edid), S_OK);
  ASSERT_NE(edid, nullptr);
  EXPECT_EQ(SafeArrayElementCount(edid), 128u);
  SafeArrayDestroy(edid);

  ASSERT_EQ(display->SetMonitorPowerState(0x30300, MONITOR_OFF), S_OK);
  // Starts as UNKNOWN so that a call which succeeds without writing its result fails the
  // comparison. `error` below starts at 1 for the same reason.
  MONITOR_POWER_STATE state = UNKNOWN;
  ASSERT_EQ(display->GetMonitorPowerState(0x30300, &state), S_OK);
  EXPECT_EQ(state, MONITOR_OFF);
  ULONG error = 1;
  ASSERT_EQ(display->get_Error(&error), S_OK);
  EXPECT_EQ(error, 0u);
}

}  // namespace
}  // namespace ovra::e2e
