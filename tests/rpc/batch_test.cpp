// Batches: several calls in one frame, a call naming the object an earlier call
// of the same batch returned, served in order as if each came alone.
#include "rpc_server_fixture.h"

namespace ovra::rpc::testing {
namespace {

// These go over the wire as they are, with no name lookup first, so they must agree with the
// DISPIDs of the sample class on the server. Several tests read "Level" by name afterwards, which
// would disagree if kLevel were wrong.
constexpr DISPID kLevel = 1;
constexpr DISPID kChild = 3;
constexpr DISPID kFail = 6;
constexpr DISPID kLevelOf = 10;

// Payloads of the calls of one batch, kept alive while the batch is sent.
class BatchBuilder {
 public:
  // Returns the call's position in the batch, counted from 0. BatchResultRef takes this number to
  // name the call's result, so calls must be added in the order in which they are to run.
  std::uint32_t Add(MessageType type, std::vector<std::uint8_t> payload) {
    payloads_.push_back(std::move(payload));
    types_.push_back(type);
    return static_cast<std::uint32_t>(types_.size() - 1);
  }
  // Takes a message still to be encoded; a payload that is already bytes picks the overload above,
  // since a non-template is preferred when both match. No object mapper is passed, so an object
  // argument is written by hand where a test needs one.
  template <class Request>
  std::uint32_t Add(MessageType type, const Request& request) {
    std::vector<std::uint8_t> payload;
    EXPECT_EQ(EncodeMessage(request, nullptr, &payload), S_OK);
    return Add(type, std::move(payload));
  }
  std::uint32_t Get(ObjectRef ref, DISPID dispid) {
    return Add(MessageType::kInvoke, InvokeRequest{ref, dispid, DISPATCH_PROPERTYGET});
  }
  // A property put marks its value with the named argument DISPID_PROPERTYPUT, the Automation
  // convention that tells the new value apart from index arguments.
  std::uint32_t Put(ObjectRef ref, DISPID dispid, ULONG value) {
    InvokeRequest request{ref, dispid, DISPATCH_PROPERTYPUT};
    request.args.push_back({Variant::FromULong(value), false});
    request.named_args.push_back(DISPID_PROPERTYPUT);
    return Add(MessageType::kInvoke, request);
  }
  std::uint32_t Call(ObjectRef ref, DISPID dispid) {
    return Add(MessageType::kInvoke, InvokeRequest{ref, dispid, DISPATCH_METHOD});
  }

  // Pairs types and payloads by position, which works because the byte overload of Add pushes to
  // both vectors and nothing removes from either.
  std::vector<BatchItem> Items() const {
    std::vector<BatchItem> items;
    for (std::size_t i = 0; i < types_.size(); ++i) items.push_back({types_[i], payloads_[i]});
    return items;
  }

 private:
  std::vector<MessageType> types_;
  std::vector<std::vector<std::uint8_t>> payloads_;
};

class BatchTest : public RpcServerTest {
 protected:
  // A batch addresses objects by their server reference and not through a proxy, so the tests need
  // the number behind the proxy.
  ObjectRef SampleRef(const ComPtr<IDispatch>& sample) { return session_->RefOf(sample.Get()); }

  // The reply of item `index`, decoded; fails the test on an Error item.
  template <class Reply>
  Reply ReplyOf(const std::vector<Frame>& replies, std::size_t index) {
    // A function that returns a value cannot use ASSERT, so a bad index is reported and then
    // stepped round; the caller gets a default Reply instead of a read past the end.
    Reply reply;
    EXPECT_LT(index, replies.size());
    if (index < replies.size()) {
      EXPECT_EQ(session_->DecodeReply(replies[index], &reply), S_OK) << session_->last_error();
    }
    return reply;
  }

  // The HRESULT and message of an Error item.
  ErrorReply ErrorOf(const Frame& reply) {
    // Decodes the payload directly instead of through DecodeReply, because here the error is the
    // expected content and the test wants its code and text.
    ErrorReply error;
    EXPECT_EQ(reply.type, MessageType::kError);
    EXPECT_EQ(DecodeMessage(reply.payload, nullptr, &error), S_OK);
    return error;
  }
};

// The calls get the indexes 0 (Child), 1 (put Level 7 on that child), 2 (get its Level) and 3
// (LevelOf with the child as argument). Both 2 and 3 must answer 7, which proves that each
// reference reached the object that call 0 returned.
TEST_F(BatchTest, ACallNamesTheObjectAnEarlierCallReturned) {
  ComPtr<IDispatch> sample = CreateSample();
  const ObjectRef root = SampleRef(sample);
  ASSERT_NE(root, 0u);

  BatchBuilder batch;
  const std::uint32_t child = batch.Get(root, kChild);
  batch.Put(BatchResultRef(child), kLevel, 7);
  const std::uint32_t level = batch.Get(BatchResultRef(child), kLevel);
  // An object argument may name a result too.
  {
    // Written field by field because the client has no proxy yet for an object that only comes
    // into being while the batch runs, so no Variant could hold it. The order is reference,
    // DISPID, flags, locale, arguments, named arguments.
    ByteWriter out;
    out.U64(root);
    out.I32(kLevelOf);
    out.U16(DISPATCH_METHOD);
    out.U32(LOCALE_USER_DEFAULT);
    out.U32(1);  // one argument, VT_DISPATCH naming call `child`'s result
    // Argument flags: 0 means not by reference.
    out.U8(0);
    out.U16(VT_DISPATCH);
    out.U64(BatchResultRef(child));
    // No named arguments.
    out.U32(0);
    batch.Add(MessageType::kInvoke, out.Take());
  }
  std::vector<Frame> replies;
  ASSERT_EQ(session_->CallBatch(BatchMode::kStopAtFailure, batch.Items(), &replies), S_OK)
      << session_->last_error();
  ASSERT_EQ(replies.size(), 4u);
  InvokeReply got_child = ReplyOf<InvokeReply>(replies, child);
  ASSERT_EQ(got_child.result->vt, VT_DISPATCH);
  EXPECT_EQ(ReplyOf<InvokeReply>(replies, 1).hr, S_OK);
  EXPECT_EQ(ReplyOf<InvokeReply>(replies, level).result->ulVal, 7u);
  EXPECT_EQ(ReplyOf<InvokeReply>(replies, 3).result->ulVal, 7u);

  // The child the batch handed out is a proxy the client owns, as if got alone.
  Variant again;
  // Decoding the reply made the proxy, and got_child owns it, so it must stay in scope until this
  // call is done.
  ASSERT_EQ(CallByName(got_child.result->pdispVal, "Level", DISPATCH_PROPERTYGET, {}, &again),
            S_OK);
  EXPECT_EQ(again->ulVal, 7u);
}

TEST_F(BatchTest, StopAtFailureRunsNothingAfterTheFailedCallAndRunAllRunsEverything) {
  ComPtr<IDispatch> sample = CreateSample();
  const ObjectRef root = SampleRef(sample);
  struct Case {
    BatchMode mode;
    std::size_t replies;
    ULONG level_after;
  };
  // Level is set to 1, Fail fails, then Level would be set to 2. Stopping at the failure gives two
  // replies, the failed one included, and leaves Level at 1; running all gives three replies and
  // Level 2.
  const Case cases[] = {{BatchMode::kStopAtFailure, 2, 1}, {BatchMode::kRunAll, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    BatchBuilder batch;
    batch.Put(root, kLevel, 1);
    batch.Call(root, kFail);
    batch.Put(root, kLevel, 2);
    std::vector<Frame> replies;
    // A failing call does not fail the batch: CallBatch still returns S_OK and the failure is
    // found in that call's own reply.
    ASSERT_EQ(session_->CallBatch(c.mode, batch.Items(), &replies), S_OK);
    ASSERT_EQ(replies.size(), c.replies);
    EXPECT_EQ(ReplyOf<InvokeReply>(replies, 1).hr, E_POINTER);
    Variant level;
    ASSERT_EQ(CallByName(sample.Get(), "Level", DISPATCH_PROPERTYGET, {}, &level), S_OK);
    EXPECT_EQ(level->ulVal, c.level_after);
  }
}

TEST_F(BatchTest, CallsThatCannotBeServedAreErrorItemsAndTheConnectionStays) {
  ComPtr<IDispatch> sample = CreateSample();
  const ObjectRef root = SampleRef(sample);
  std::vector<std::uint8_t> inner_batch;
  {
    BatchRequest nested;
    std::vector<std::uint8_t> get;
    // The nested batch holds a call that would be valid alone, so its refusal can only come from
    // the nesting.
    EncodeMessage(InvokeRequest{root, kLevel, DISPATCH_PROPERTYGET}, nullptr, &get);
    nested.calls.push_back({MessageType::kInvoke, get});
    EncodeMessage(nested, nullptr, &inner_batch);
  }
  struct Case {
    const char* name;
    std::function<void(BatchBuilder&)> add;
    HRESULT expected;
    const char* says;
  };
  // In the first row the put gets index 0 and returns no object, so the get that names it fails
  // while the put itself takes effect. In the second row the batch has one call, index 0, so index
  // 5 never ran.
  const Case cases[] = {
      {"a result of a call that returned no object",
       [&](BatchBuilder& b) { b.Get(BatchResultRef(b.Put(root, kLevel, 3)), kLevel); },
       CO_E_OBJNOTCONNECTED, "returned no object"},
      {"a result of a call that has not run",
       [&](BatchBuilder& b) { b.Get(BatchResultRef(5), kLevel); }, CO_E_OBJNOTCONNECTED,
       "has not run"},
      {"a batch inside a batch", [&](BatchBuilder& b) { b.Add(MessageType::kBatch, inner_batch); },
       E_NOTIMPL, "cannot hold a Batch"},
      {"a Hello", [&](BatchBuilder& b) { b.Add(MessageType::kHello, HelloMessage{}); }, E_NOTIMPL,
       "cannot hold a Hello"},
      {"an unknown reference", [&](BatchBuilder& b) { b.Get(999, kLevel); }, CO_E_OBJNOTCONNECTED,
       "not held"},
      {"a truncated call",
       [&](BatchBuilder& b) {
         // Two bytes cannot even hold the 64-bit reference an Invoke starts with.
         b.Add(MessageType::kInvoke, std::vector<std::uint8_t>{1, 2});
       },
       RPC_E_INVALID_DATA, "malformed Invoke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchBuilder batch;
    c.add(batch);
    std::vector<Frame> replies;
    // Run-all mode keeps an earlier call from hiding the one under test. That one is the last in
    // each batch, so its reply is the last too.
    ASSERT_EQ(session_->CallBatch(BatchMode::kRunAll, batch.Items(), &replies), S_OK);
    ASSERT_FALSE(replies.empty());
    const ErrorReply error = ErrorOf(replies.back());
    EXPECT_EQ(error.hr, c.expected);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
  Variant level;
  // 3 is the value put by the first row. Reading it through the original session shows that the
  // connection outlived all the refusals and that the valid put was carried out.
  EXPECT_EQ(CallByName(sample.Get(), "Level", DISPATCH_PROPERTYGET, {}, &level), S_OK);
  EXPECT_EQ(level->ulVal, 3u);
}

TEST_F(BatchTest, AMalformedBatchIsAnErrorFrame) {
  // A raw connection lets the test send payloads of its own making.
  auto connection = ConnectRaw();
  ASSERT_TRUE(connection);
  std::vector<std::uint8_t> empty;
  EncodeMessage(BatchRequest{BatchMode::kRunAll, {}}, nullptr, &empty);
  std::vector<std::uint8_t> unknown_mode = empty;
  unknown_mode[0] = 9;
  std::vector<std::uint8_t> overlong{0, 0, 0, 0, 1, 0, 0, 0, 0x15, 0, 0xFF, 0xFF, 0, 0};
  // A batch without calls is refused just like a damaged one. All three payloads use one
  // connection, so the second and third also show that it still answers after a refusal.
  for (const auto& payload : {empty, unknown_mode, overlong}) {
    Frame reply;
    std::string error;
    EXPECT_EQ(connection->Call(MessageType::kBatch, payload, &reply, &error, 10000),
              RPC_E_INVALID_DATA);
    EXPECT_NE(error.find("malformed Batch"), std::string::npos) << error;
    EXPECT_TRUE(connection->connected());
  }
}

TEST_F(BatchTest, ReleasesWaitForTheNextRequestAndGoAheadOfIt) {
  // Objects of an earlier test may still be on their way out on the server, and the exact counts
  // below need a start from zero.
  ASSERT_TRUE(WaitUntil([] { return CRemoteSample::Live() == 0; }));
  ComPtr<IDispatch> sample = CreateSample();
  Variant child;
  ASSERT_EQ(CallByName(sample.Get(), "Child", DISPATCH_PROPERTYGET, {}, &child), S_OK);
  ASSERT_EQ(CRemoteSample::Live(), 2);
  // Clearing the child and resetting the sample only queue their releases, so the live count stays
  // at 2 until another request leaves.
  child.Clear();
  sample.Reset();
  EXPECT_EQ(CRemoteSample::Live(), 2) << "no frame of their own";
  ComPtr<IDispatch> other = CreateSample();
  EXPECT_EQ(CRemoteSample::Live(), 1) << "both released before the creation was answered";

  other.Reset();
  // With no further request to carry the last release, it has to be flushed. The test then polls
  // instead of reading the count at once.
  session_->FlushReleases();
  EXPECT_TRUE(WaitUntil([] { return CRemoteSample::Live() == 0; }));
}

TEST_F(BatchTest, AResultReferenceNamesTheCallersCallWithReleasesWaiting) {
  ComPtr<IDispatch> sample = CreateSample();
  const ObjectRef root = SampleRef(sample);
  // Each pass leaves a fresh release waiting before its batch, so both modes are tested with one
  // in the queue.
  for (const BatchMode mode : {BatchMode::kRunAll, BatchMode::kStopAtFailure}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Variant gone;
    ASSERT_EQ(CallByName(sample.Get(), "Child", DISPATCH_PROPERTYGET, {}, &gone), S_OK);
    gone.Clear();  // its release waits for the next request

    BatchBuilder batch;
    batch.Put(root, kLevel, 5);
    const std::uint32_t child = batch.Get(root, kChild);
    const std::uint32_t level = batch.Get(BatchResultRef(child), kLevel);
    std::vector<Frame> replies;
    ASSERT_EQ(session_->CallBatch(mode, batch.Items(), &replies), S_OK) << session_->last_error();
    // Three calls give three replies; the release sent along with them must not add one of its
    // own.
    ASSERT_EQ(replies.size(), 3u);
    // A waiting release counted among the calls would make `child` name the put.
    EXPECT_EQ(ReplyOf<InvokeReply>(replies, child).result->vt, VT_DISPATCH);
    EXPECT_EQ(ReplyOf<InvokeReply>(replies, level).hr, S_OK);
  }
}

}  // namespace
}  // namespace ovra::rpc::testing
