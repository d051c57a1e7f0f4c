// Stubs and proxies in one process: a client session calling the sample class
// through a real socket served by an endpoint on its own message loop.
#include <sys/socket.h>
#include <unistd.h>

#include "rpc_server_fixture.h"

namespace ovra::rpc::testing {
namespace {

// Wraps the caller's BSTR variable without taking it over. The callee may replace the string
// behind the pointer, so the caller must keep the variable alive during the call and free whatever
// it holds afterwards.
Variant FromBstrRef(BSTR* text) {
  Variant v;
  v->vt = VT_BYREF | VT_BSTR;
  v->pbstrVal = text;
  return v;
}

// Encodes without an object mapper, for requests that go out on a raw connection and name objects
// by number.
std::vector<std::uint8_t> Encode(const auto& message) {
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(EncodeMessage(message, nullptr, &payload), S_OK);
  return payload;
}

// Two exports of one pointer share a reference with count 2, and adding 3 makes 5. Releasing 6 is
// refused and takes nothing away, so releasing 5 afterwards still succeeds, empties the table and
// lets go of the object.
TEST(StubTableTest, CountsReferencesPerPointer) {
  CountingObject object;
  StubTable table;
  ObjectRef first = 0;
  ObjectRef second = 0;
  ASSERT_EQ(table.ExportObject(&object, IDispatch::kIid, &first), S_OK);
  ASSERT_EQ(table.ExportObject(&object, IDispatch::kIid, &second), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(table.CountOf(first), 2u);
  EXPECT_EQ(table.AddRef(first, 3), S_OK);
  EXPECT_EQ(table.Release(first, 6), E_INVALIDARG) << "more than the client holds";
  EXPECT_EQ(table.Release(first, 0), E_INVALIDARG);
  // The next number was never handed out, so it is reported as not connected, unlike a bad count
  // on a reference that exists.
  EXPECT_EQ(table.Release(first + 1, 1), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(table.Release(first, 5), S_OK);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(object.refs(), 0u) << "the table let go of the object";
}

TEST(StubTableTest, ClearReleasesEverything) {
  CountingObject a;
  CountingObject b;
  StubTable table;
  ObjectRef ref = 0;
  table.ExportObject(&a, IDispatch::kIid, &ref);
  table.ExportObject(&b, IUnknown::kIid, &ref);
  // Shows that the table did hold references; without this the zeros after Clear would prove
  // nothing.
  EXPECT_GT(a.refs() + b.refs(), 0u);
  table.Clear();
  EXPECT_EQ(a.refs(), 0u);
  EXPECT_EQ(b.refs(), 0u);
}

TEST_F(RpcServerTest, PropertiesByNameThroughTheProxy) {
  ComPtr<IDispatch> sample = CreateSample();
  ASSERT_TRUE(sample);
  // Written as "level" and read back as "Level": the name lookup ignores case.
  ASSERT_EQ(CallByName(sample.Get(), "level", DISPATCH_PROPERTYPUT, {Variant::FromULong(42)}),
            S_OK);
  Variant level;
  ASSERT_EQ(CallByName(sample.Get(), "Level", DISPATCH_PROPERTYGET, {}, &level), S_OK);
  EXPECT_EQ(level->vt, VT_UI4);
  EXPECT_EQ(level->ulVal, 42u);
  Variant name;
  ASSERT_EQ(CallByName(sample.Get(), "Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  ASSERT_EQ(name->vt, VT_BSTR);
  // The name ends in a character outside ASCII, here as its two UTF-8 bytes, so the check also
  // covers the conversion to and from a BSTR.
  EXPECT_EQ(Utf8FromBstr(name->bstrVal), "sample \xC3\xA9");
}

TEST_F(RpcServerTest, ArraysAndRecordsCrossWithTheirShape) {
  ComPtr<IDispatch> sample = CreateSample();
  Variant bytes;
  ASSERT_EQ(CallByName(sample.Get(), "Fill", DISPATCH_METHOD, {Variant::FromULong(4)}, &bytes),
            S_OK);
  ASSERT_EQ(bytes->vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(SafeArrayElementCount(bytes->parray), 4u);
  BYTE* data = nullptr;
  // Access locks the array's data until SafeArrayUnaccessData, so the bytes are copied out and
  // compared in between.
  ASSERT_EQ(SafeArrayAccessData(bytes->parray, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(std::vector<BYTE>(data, data + 4), (std::vector<BYTE>{1, 2, 3, 4}));
  SafeArrayUnaccessData(bytes->parray);

  Variant grid;
  ASSERT_EQ(CallByName(sample.Get(), "Grid", DISPATCH_METHOD, {}, &grid), S_OK);
  ASSERT_EQ(grid->vt, VT_ARRAY | VT_I4);
  ASSERT_EQ(SafeArrayGetDim(grid->parray), 2u);
  // A lower bound of -1 shows that the bounds of each dimension cross, not only the element
  // counts. The element at (3, 0) is then looked up by those bounds.
  LONG low = 0;
  SafeArrayGetLBound(grid->parray, 2, &low);
  EXPECT_EQ(low, -1);
  LONG indices[2] = {3, 0};
  LONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(grid->parray, indices, &value), S_OK);
  EXPECT_EQ(value, 30);

  Variant point;
  ASSERT_EQ(CallByName(sample.Get(), "GetPoint", DISPATCH_METHOD, {}, &point), S_OK);
  ASSERT_EQ(point->vt, VT_RECORD);
  // Points into memory that the variant holds, so `point` must outlive it.
  const auto* record = static_cast<const TestPoint*>(point->record.pvRecord);
  EXPECT_EQ(record->x, 3);
  EXPECT_EQ(record->y, -4);
  EXPECT_EQ(record->weight, 0.5);
  EXPECT_EQ(record->visible, VARIANT_TRUE);
}

TEST_F(RpcServerTest, ByReferenceArgumentsAreWrittenBack) {
  ComPtr<IDispatch> sample = CreateSample();
  SAFEARRAY* values = SafeArrayCreateVector(VT_UI4, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    ULONG v = static_cast<ULONG>(i + 1);
    SafeArrayPutElement(values, &i, &v);
  }
  Variant by_ref;
  by_ref->vt = VT_BYREF | VT_ARRAY | VT_UI4;
  // Refers to the local variable and not to the array itself, so the call may put another array in
  // its place. The results are therefore read through `values` after the call: 1, 2, 3 become 2,
  // 4, 6.
  by_ref->pparray = &values;
  ASSERT_EQ(CallByName(sample.Get(), "Double", DISPATCH_METHOD, {by_ref}), S_OK);
  ULONG doubled[3] = {};
  for (LONG i = 0; i < 3; ++i) SafeArrayGetElement(values, &i, &doubled[i]);
  EXPECT_EQ(doubled[0], 2u);
  EXPECT_EQ(doubled[2], 6u);
  SafeArrayDestroy(values);

  // The answer is one character longer than the input, so `text` may hold a different string after
  // the call. That string is the one to free, and no copy of the old pointer may be used.
  BSTR text = BstrFromUtf8("hey");
  ASSERT_EQ(CallByName(sample.Get(), "Shout", DISPATCH_METHOD, {FromBstrRef(&text)}), S_OK);
  EXPECT_EQ(Utf8FromBstr(text), "hey!");
  SysFreeString(text);

  // A script's by-reference VARIANT.
  Variant inner = Variant::FromUtf8("ho");
  Variant variant_ref;
  variant_ref->vt = VT_BYREF | VT_VARIANT;
  // The outer variant only points at `inner`, which must live through the call and receives the
  // new string.
  variant_ref->pvarVal = inner.Get();
  ASSERT_EQ(CallByName(sample.Get(), "Shout", DISPATCH_METHOD, {variant_ref}), S_OK);
  ASSERT_EQ(inner->vt, VT_BSTR);
  EXPECT_EQ(Utf8FromBstr(inner->bstrVal), "ho!");
}

// One failing call on the sample, made by member name. The rows differ in where the failure
// arises: in the name lookup, in the arguments or in the member itself.
struct ErrorCase {
  const char* name;
  std::string_view member;
  WORD flags;
  std::vector<Variant> args;
  HRESULT expected;
};

TEST_F(RpcServerTest, ErrorsCrossAsTheirHResults) {
  ComPtr<IDispatch> sample = CreateSample();
  const ErrorCase cases[] = {
      {"failing method", "Fail", DISPATCH_METHOD, {}, E_POINTER},
      {"wrong argument type",
       "Level",
       DISPATCH_PROPERTYPUT,
       {Variant::FromUtf8("many")},
       DISP_E_TYPEMISMATCH},
      {"missing argument", "Fill", DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
      {"unknown name", "NoSuchMember", DISPATCH_METHOD, {}, DISP_E_UNKNOWNNAME},
  };
  for (const ErrorCase& row : cases) {
    EXPECT_EQ(CallByName(sample.Get(), row.member, row.flags, row.args), row.expected) << row.name;
  }
  // Calling by number skips the name lookup, so the unknown member is reported by the invocation,
  // with a different code than the unknown name above.
  EXPECT_EQ(CallById(sample.Get(), 999, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
  // The connection is still good after all of them.
  Variant name;
  EXPECT_EQ(CallByName(sample.Get(), "Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
}

// Encoding a reply that holds an object counts a reference for the client. If that reply then
// cannot be sent, the client never learns of the reference and could not release it, so the server
// must take it back: the child's count is 1 before the failed call and must be 1 after it.
TEST_F(RpcServerTest, AReplyThatCannotCrossGivesItsCountsBack) {
  ComPtr<IDispatch> sample = CreateSample();
  Variant child;
  ASSERT_EQ(CallByName(sample.Get(), "Child", DISPATCH_PROPERTYGET, {}, &child), S_OK);
  ComPtr<IDispatch> proxy;
  // Asking for kProxyIid gives the proxy as such, which is how the test learns the server's
  // reference number. The pointer is dropped again at once, since only the number is needed.
  ASSERT_EQ(child->pdispVal->QueryInterface(DispatchProxy::kProxyIid, proxy.PutVoid()), S_OK);
  const ObjectRef child_ref = static_cast<DispatchProxy*>(proxy.Get())->ref();
  proxy.Reset();
  ASSERT_EQ(ServerCountOf(child_ref), 1u);

  Variant value;
  EXPECT_EQ(CallByName(sample.Get(), "Unsendable", DISPATCH_METHOD, {}, &value), DISP_E_BADVARTYPE);
  // After the failure the caller's result must be empty, with nothing half decoded left in it.
  EXPECT_EQ(value->vt, VT_EMPTY);
  EXPECT_FALSE(session_->last_error().empty());
  EXPECT_EQ(ServerCountOf(child_ref), 1u) << "the count of the reply that was not sent is back";
}

TEST_F(RpcServerTest, ThreadsShareTheSessionOneCallAtATime) {
  ComPtr<IDispatch> sample = CreateSample();
  constexpr int kThreads = 4;
  constexpr int kCalls = 40;
  std::vector<std::thread> threads;
  // One slot per thread, each written only by its owner and read after the joins, so no lock is
  // needed.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing `t` while the
    // thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        Variant child;
        Variant bytes;
        // Each thread asks for an array of its own size, thread 0 for one byte and thread 3 for
        // four, so a reply delivered to the wrong thread would show as a wrong length.
        if (FAILED(CallByName(sample.Get(), "Child", DISPATCH_PROPERTYGET, {}, &child)) ||
            FAILED(CallByName(sample.Get(), "Fill", DISPATCH_METHOD,
                              {Variant::FromULong(static_cast<ULONG>(t + 1))}, &bytes)) ||
            SafeArrayElementCount(bytes->parray) != static_cast<ULONG>(t + 1))
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  // Every child was held by a variant local to one pass of the loop, so the sample's is the only
  // proxy that may remain.
  EXPECT_EQ(session_->proxy_count(), 1u) << "every child proxy was released but the sample";
}

// The id belongs to no class the server offers. The creation fails with the usual COM code and
// leaves the caller's pointer null.
TEST_F(RpcServerTest, UnknownClassIsNotRegistered) {
  ComPtr<IDispatch> object;
  EXPECT_EQ(session_->CreateInstance(MakeGuid("{8D2F41A0-6C3B-4E7A-9B51-0E2C7D9A4BFF}"),
                                     IDispatch::kIid, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
}

// Each fetch of the child adds one to the server's count, but the client makes a single proxy for
// it. Two fetches therefore give one pointer and a server count of 2, and the proxy must give back
// both when its last client reference goes.
TEST_F(RpcServerTest, ChildObjectsBecomeProxiesWithOneIdentity) {
  ComPtr<IDispatch> sample = CreateSample();
  Variant first;
  Variant second;
  ASSERT_EQ(CallByName(sample.Get(), "Child", DISPATCH_PROPERTYGET, {}, &first), S_OK);
  ASSERT_EQ(CallByName(sample.Get(), "Child", DISPATCH_PROPERTYGET, {}, &second), S_OK);
  ASSERT_EQ(first->vt, VT_DISPATCH);
  ASSERT_TRUE(first->pdispVal);
  EXPECT_EQ(first->pdispVal, second->pdispVal) << "one proxy per server object";
  ComPtr<IDispatch> proxy;
  ASSERT_EQ(first->pdispVal->QueryInterface(DispatchProxy::kProxyIid, proxy.PutVoid()), S_OK);
  const ObjectRef child_ref = static_cast<DispatchProxy*>(proxy.Get())->ref();
  proxy.Reset();
  EXPECT_EQ(ServerCountOf(child_ref), 2u);

  // The level is set through the child's proxy, and LevelOf then reads it on the server from the
  // argument. Getting 7 back shows that both reached the same object.
  ASSERT_EQ(CallByName(first->pdispVal, "Level", DISPATCH_PROPERTYPUT, {Variant::FromULong(7)}),
            S_OK);
  // A proxy passed back is the server's own object again.
  Variant level;
  ASSERT_EQ(CallByName(sample.Get(), "LevelOf", DISPATCH_METHOD, {first}, &level), S_OK);
  EXPECT_EQ(level->ulVal, 7u);

  // Both variants hold the same proxy, so only the second Clear ends it.
  first.Clear();
  second.Clear();
  // Releases otherwise wait for a next request, and ServerCountOf is not relied on to send one.
  session_->FlushReleases();
  EXPECT_TRUE(WaitUntil([&] { return ServerCountOf(child_ref) == 0; }))
      << "the last release gives both counts back";
}

TEST_F(RpcServerTest, ReleasesAndDisconnectFreeServerObjects) {
  // The counts below are exact, so objects left from an earlier test must be gone first.
  ASSERT_TRUE(WaitUntil([] { return CRemoteSample::Live() == 0; }));
  ComPtr<IDispatch> sample = CreateSample();
  EXPECT_EQ(CRemoteSample::Live(), 1);
  sample.Reset();
  // The release rides ahead of the next request, in its frame: served before
  // the request is answered.
  EXPECT_EQ(CRemoteSample::Live(), 1);
  std::vector<std::string> lines;
  // Any request would do; this one creates no objects that would disturb the count.
  ASSERT_EQ(session_->GetStatusLines(&lines), S_OK);
  EXPECT_EQ(CRemoteSample::Live(), 0) << "release crossed the wire with the next request";

  ComPtr<IDispatch> kept = CreateSample();
  Variant child;
  ASSERT_EQ(CallByName(kept.Get(), "Child", DISPATCH_PROPERTYGET, {}, &child), S_OK);
  auto other = Connect();
  ASSERT_TRUE(other);
  ComPtr<IDispatch> elsewhere;
  ASSERT_EQ(other->CreateInstance(kRemoteSampleClsid, IDispatch::kIid, elsewhere.PutVoid()), S_OK);
  // Three objects: the kept sample, its child, and the sample of the second client.
  EXPECT_EQ(CRemoteSample::Live(), 3);

  // The first client goes away without releasing: its connection's table does
  // it, and the other client's object stays.
  session_->Disconnect();
  // The kept sample and its child go, which leaves the second client's object. The server notices
  // the closed connection in its own time, hence the wait.
  EXPECT_TRUE(WaitUntil([] { return CRemoteSample::Live() == 1; }))
      << "a closed connection releases everything it held";
  Variant level;
  // A proxy outlives its session. Calls on it fail with a clear code, while the other session's
  // proxy still works.
  EXPECT_EQ(CallByName(kept.Get(), "Level", DISPATCH_PROPERTYGET, {}, &level), RPC_E_DISCONNECTED);
  EXPECT_EQ(CallByName(elsewhere.Get(), "Level", DISPATCH_PROPERTYGET, {}, &level), S_OK);
  // Releasing the proxies after the disconnect is allowed; the server has already freed their
  // objects, as the count above showed.
  child.Clear();
  kept.Reset();
}

TEST_F(RpcServerTest, RemoteQueryInterfaceReachesTheOtherInterface) {
  // Registers the facades for both typed interfaces before the first query that needs one; the
  // call to get_Extra below goes through such a vtable.
  DualFacadeOf<IRemoteSample>::Register();
  DualFacadeOf<ISampleExtra>::Register();
  ComPtr<IDispatch> sample = CreateSample();
  ComPtr<ISampleExtra> extra;
  ASSERT_EQ(sample->QueryInterface(ISampleExtra::kIid, extra.PutVoid()), S_OK);
  // Through the vtable of the interface asked for, and by DISPID through its
  // IDispatch: DISPID 1 is Level on IRemoteSample and Extra on ISampleExtra.
  ULONG extra_value = 0;
  ASSERT_EQ(extra->get_Extra(&extra_value), S_OK);
  EXPECT_EQ(extra_value, 77u);
  Variant value;
  ASSERT_EQ(CallById(extra.Get(), 1, DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value->ulVal, 77u);
  ComPtr<IRemoteSample> same;
  ASSERT_EQ(sample->QueryInterface(IRemoteSample::kIid, same.PutVoid()), S_OK);
  // COM identity: two interface pointers belong to the same object exactly when their IUnknown
  // pointers are equal, so that is what is compared.
  ComPtr<IUnknown> a, b;
  same->QueryInterface(IUnknown::kIid, a.PutVoid());
  sample->QueryInterface(IUnknown::kIid, b.PutVoid());
  EXPECT_EQ(a.Get(), b.Get()) << "the same server pointer is the same proxy";
  ComPtr<IDispatch> none;
  EXPECT_EQ(
      sample->QueryInterface(MakeGuid("{8D2F41A0-6C3B-4E7A-9B51-0E2C7D9A4BEE}"), none.PutVoid()),
      E_NOINTERFACE);
}

// The description comes from the server through the proxy, and the member Fill is checked closely
// because it has both an input and a returned array.
TEST_F(RpcServerTest, TypeInformationDescribesTheInterface) {
  ComPtr<IDispatch> sample = CreateSample();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(sample->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  const InterfaceDescription* description = info->Describe();
  ASSERT_TRUE(description);
  EXPECT_EQ(description->name, "IRemoteSample");
  EXPECT_EQ(description->iid, IRemoteSample::kIid);
  bool found = false;
  for (const MemberDescription& member : description->members) {
    if (member.name == "Fill") {
      found = true;
      // The return value counts as a parameter here: the size comes first, and the byte array
      // follows as the retval.
      ASSERT_EQ(member.params.size(), 2u);
      EXPECT_EQ(member.params[1].type.vt, VT_ARRAY | VT_UI1);
      EXPECT_EQ(member.params[1].direction, ParamDirection::kRetval);
    }
  }
  EXPECT_TRUE(found);
  // Only index 0 is valid. This comes after the last use of `description`, because `info` is
  // offered for overwriting here.
  EXPECT_EQ(sample->GetTypeInfo(1, LOCALE_USER_DEFAULT, info.Put()), DISP_E_BADINDEX);
}

// Each answer is compared with the fixed values that the test host supplies, so a field lost or
// swapped on the way would show.
TEST_F(RpcServerTest, ServerLevelRequestsReachTheHost) {
  std::vector<std::string> lines;
  ASSERT_EQ(session_->GetStatusLines(&lines), S_OK);
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second line"}));
  ServerInfo info;
  ASSERT_EQ(session_->GetServerInfo(&info), S_OK);
  EXPECT_EQ(info.process_id, 42u);
  EXPECT_EQ(info.start_time, 1700000000);
  EXPECT_EQ(info.machine_profile, "/profiles/tv.json");
  EXPECT_EQ(info.log_file, "/state/ovraSDK.log");
  EXPECT_EQ(info.driver_component,
            "Linux Driver Interface Component (/opt/ovra/libovra_linux_driver.so)");
  EXPECT_EQ(info.driver_source, "kernel: /sys, /dev");
  EXPECT_EQ(info.recent_errors, (std::vector<std::string>{"first error", "second error"}));
  // The test host does not end on a Shutdown, so the Notify that follows on the same session must
  // still be answered.
  EXPECT_EQ(session_->Shutdown(), S_OK);
  EXPECT_EQ(session_->Notify(Notification::kDisplayChange), S_OK);
  // The hooks are called from the server's side while the test runs on its own thread, so their
  // records are read under their mutex.
  std::lock_guard lock(hooks_.mutex);
  EXPECT_EQ(hooks_.ok_commands, 1);
  EXPECT_EQ(hooks_.notified, (std::vector<Notification>{Notification::kDisplayChange}));
}

// Requests the client library never sends: each gets an error reply, and the
// connection keeps serving.
struct BadRequest {
  const char* name;
  MessageType type;
  std::vector<std::uint8_t> payload;
  HRESULT expected;
};

TEST_F(RpcServerTest, BadRequestsGetClearErrors) {
  ComPtr<IDispatch> sample = CreateSample();
  auto connection = ConnectRaw();
  ASSERT_TRUE(connection);
  // A valid request cut three bytes short, so that decoding fails near its end and not at the
  // first field.
  std::vector<std::uint8_t> truncated = Encode(InvokeRequest{1, 1, DISPATCH_PROPERTYGET});
  truncated.resize(truncated.size() - 3);
  const BadRequest cases[] = {
      {"unknown request type", static_cast<MessageType>(0x0077), {}, E_NOTIMPL},
      {"truncated Invoke", MessageType::kInvoke, truncated, RPC_E_INVALID_DATA},
      {"Invoke on an unknown reference", MessageType::kInvoke,
       Encode(InvokeRequest{999, 1, DISPATCH_PROPERTYGET}), CO_E_OBJNOTCONNECTED},
      {"argument naming an unknown reference", MessageType::kInvoke,
       [] {
         // An Invoke with one object argument, written by hand so that the argument can name
         // reference 4242, for which no proxy exists.
         ByteWriter out;
         out.U64(1);
         out.I32(10);
         out.U16(DISPATCH_METHOD);
         out.U32(LOCALE_USER_DEFAULT);
         out.U32(1);
         out.U8(0);
         out.U16(VT_DISPATCH);
         out.U64(4242);
         out.U32(0);
         return out.Take();
       }(),
       CO_E_OBJNOTCONNECTED},
      {"Release of an unknown reference", MessageType::kRelease,
       Encode(ReferenceCountRequest{999, 1}), CO_E_OBJNOTCONNECTED},
      {"second Hello", MessageType::kHello, Encode(HelloMessage{}), E_NOTIMPL},
      {"trailing bytes", MessageType::kGetStatusLines, {1, 2, 3}, RPC_E_INVALID_DATA},
      {"unknown notification", MessageType::kNotify, {9, 0}, RPC_E_INVALID_DATA},
  };
  for (const BadRequest& row : cases) {
    Frame reply;
    std::string error;
    // Call returns the HRESULT carried by the error reply, so each row's expected value is the
    // server's own answer. The connection is shared by all rows and must survive each of them.
    EXPECT_EQ(connection->Call(row.type, row.payload, &reply, &error, 10000), row.expected)
        << row.name;
    EXPECT_FALSE(error.empty()) << row.name;
    EXPECT_TRUE(connection->connected()) << row.name;
  }
  // References of one connection mean nothing on another.
  Frame reply;
  // A client may release only what its own connection was given. Were the reference honoured here,
  // the sample held by the other session could lose its object; the read of its name below shows
  // that it did not.
  EXPECT_EQ(connection->Call(MessageType::kRelease, Encode(ReferenceCountRequest{1, 1}), &reply,
                             nullptr, 10000),
            CO_E_OBJNOTCONNECTED);
  Variant name;
  EXPECT_EQ(CallByName(sample.Get(), "Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
}

TEST_F(RpcServerTest, BrokenStreamsAreClosedWhileOthersAreServed) {
  ComPtr<IDispatch> sample = CreateSample();
  // One client stalls halfway through a header, another announces a frame
  // larger than the maximum.
  auto stalled = ConnectRaw();
  auto oversized = ConnectRaw();
  ASSERT_TRUE(stalled && oversized);
  // Fewer bytes than a header has, and nothing follows, so the server can neither read this frame
  // nor reject it.
  const std::uint8_t half_header[] = {0x10, 0x00, 0x00};
  ASSERT_EQ(::send(stalled->fd(), half_header, sizeof half_header, MSG_NOSIGNAL), 3);
  // Starts from a properly encoded header and then overwrites only its first four bytes, the
  // length, so that nothing else in it is wrong.
  const std::vector<std::uint8_t> huge =
      EncodeFrame(MessageType::kInvoke, 5, std::vector<std::uint8_t>{});
  std::vector<std::uint8_t> header(huge.begin(), huge.begin() + kFrameHeaderSize);
  header[0] = 0xFF, header[1] = 0xFF, header[2] = 0xFF, header[3] = 0x7F;
  ASSERT_EQ(::send(oversized->fd(), header.data(), header.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(header.size()));

  Frame frame;
  std::string error;
  // The oversized frame is answered from its header alone, as no payload is ever sent. The error
  // carries request id 0 and not the 5 of the frame, and the connection is closed right after it.
  ASSERT_EQ(oversized->Receive(&frame, 10000, &error), S_OK);
  EXPECT_EQ(frame.type, MessageType::kError);
  EXPECT_EQ(frame.request_id, 0u);
  EXPECT_EQ(oversized->Receive(&frame, 10000, &error), RPC_E_DISCONNECTED);

  Variant level;
  // The first client is still stalled at this point, so this answer shows that the server does not
  // wait for it.
  EXPECT_EQ(CallByName(sample.Get(), "Level", DISPATCH_PROPERTYGET, {}, &level), S_OK)
      << "a stalled client does not hold the others up";
}

// The uid is the one the server is made to believe the client has; the expected result is that of
// connecting.
struct PeerCase {
  const char* name;
  uid_t uid;
  HRESULT expected;
};

TEST_F(RpcServerTest, OnlyTheSameUserOrRootGetsIn) {
  // When the tests run as root, the first two rows are the same case and the third uses uid 1, so
  // the expected results still hold.
  const PeerCase cases[] = {
      {"same user", ::geteuid(), S_OK},
      {"root", 0, S_OK},
      {"another user", ::geteuid() + 1, RPC_E_ACCESS_DENIED},
  };
  for (const PeerCase& row : cases) {
    // The fixture's session belongs to the server about to be replaced, so it goes first.
    session_.reset();
    TransportOptions options;
    const uid_t uid = row.uid;
    // Reads the real credentials and replaces only the uid, so one process can pose as different
    // users while the rest of the check works on true data.
    options.peer_credentials = [uid](int fd, PeerCredentials* peer) {
      if (!ReadSocketPeerCredentials(fd, peer)) return false;
      peer->uid = uid;
      return true;
    };
    StartServer(options);
    ASSERT_EQ(server_->start_result(), S_OK) << row.name;
    // Starts as a failure that no row expects, so a result that was never set cannot pass.
    HRESULT hr = E_FAIL;
    auto connection = ConnectRaw(&hr);
    EXPECT_EQ(hr, row.expected) << row.name;
    // A refused client must get no connection object at all, not just an error code.
    EXPECT_EQ(connection != nullptr, row.expected == S_OK) << row.name;
  }
}

}  // namespace
}  // namespace ovra::rpc::testing
