// Stub tables and the request handler of the local server.
#include "rpc/object_server.h"

#include <limits>
#include <utility>

#include "com/bstr.h"
#include "com/class_registry.h"
#include "com/typeinfo.h"

namespace ovra::rpc {

namespace {

// Serves each client's requests against a table of the objects that client holds, which lasts from
// OnConnected to OnDisconnected. OnFrame finds the table, ServeRequest picks the message types and
// the handler, and Serve decodes the request, runs the handler and encodes the reply into an
// Answer. A batch sends each call down the same path, with BatchResults letting a call name an
// object that an earlier one returned. Two kinds of failure stay apart: a handler that returns a
// failure causes an Error reply, while a failing COM call is reported in the hr of a normal reply.
std::string UnknownReference(ObjectRef ref) {
  return "object reference " + std::to_string(ref) + " is not held by this connection";
}

// Forwards exports to the table and remembers them, so the counts of a reply
// that cannot be encoded after all are taken back.
class RecordingMapper : public ObjectReferenceMapper {
 public:
  // The table is borrowed and must outlive the mapper.
  explicit RecordingMapper(StubTable* table) : table_(table) {}
  // An object exported twice is listed twice, because each export added a count of its own.
  HRESULT ExportObject(IUnknown* object, REFIID iid, ObjectRef* ref) override {
    HRESULT hr = table_->ExportObject(object, iid, ref);
    if (SUCCEEDED(hr)) exported_.push_back(*ref);
    return hr;
  }
  // An import adds no count to the table, so there is nothing to remember.
  HRESULT ImportObject(ObjectRef ref, REFIID iid, void** object) override {
    return table_->ImportObject(ref, iid, object);
  }
  // Releases one count per remembered export, which can drop an entry from the table altogether.
  // Clearing the list makes a second call do nothing.
  void TakeBack() {
    for (ObjectRef ref : exported_) table_->Release(ref, 1);
    exported_.clear();
  }
  const std::vector<ObjectRef>& exported() const { return exported_; }

 private:
  StubTable* table_;
  std::vector<ObjectRef> exported_;
};

// Converts the text and frees it in one go, leaving a null pointer behind. A null BSTR gives an
// empty string, and SysFreeString accepts null.
std::string TakeBstr(BSTR* text) {
  std::string utf8 = *text ? Utf8FromBstr(*text) : std::string();
  SysFreeString(*text);
  *text = nullptr;
  return utf8;
}

}  // namespace

// ---------------------------------------------------------------------------
// StubTable

StubTable::~StubTable() { Clear(); }

// Refuses null arguments before the pointer is used; callers of ExportInterface check theirs
// themselves.
HRESULT StubTable::ExportObject(IUnknown* object, REFIID iid, ObjectRef* ref) {
  if (!object || !ref) return E_POINTER;
  return ExportInterface(object, iid, ref);
}

// Hands the client one count on the pointer, reusing its entry if there is one. Entries are
// matched by pointer value, so two interfaces of one object at different addresses get separate
// references. The iid matters only when an entry is made, and pointer must really be that
// interface, as it may be cast by it.
HRESULT StubTable::ExportInterface(IUnknown* pointer, REFIID iid, ObjectRef* ref) {
  for (auto& [id, entry] : entries_) {
    if (entry.pointer.Get() == pointer) {
      // At 4294967295 the increment would wrap to 0, and the entry would look unused while the
      // client still held it.
      if (entry.count == std::numeric_limits<std::uint32_t>::max()) return E_OUTOFMEMORY;
      ++entry.count;
      *ref = id;
      return S_OK;
    }
  }
  Entry entry;
  // The entry holds one COM reference of its own, however many counts the client has.
  entry.pointer = ComPtr<IUnknown>(pointer);
  if (iid == IDispatch::kIid) {
    entry.dispatch = ComPtr<IDispatch>(static_cast<IDispatch*>(pointer));
  } else {
    ComPtr<IDispatch> primary;
    // The HRESULT can be ignored because primary stays null when the object has no IDispatch. The
    // entry is then valid but cannot be invoked.
    pointer->QueryInterface(IDispatch::kIid, primary.PutVoid());
    // The cast in this branch is right only for interfaces derived from IDispatch, which having a
    // description is taken to show. IUnknown is left out because it has no Invoke to call.
    if (primary && static_cast<IUnknown*>(primary.Get()) != pointer && iid != IUnknown::kIid &&
        FindInterfaceDescription(iid) != nullptr) {
      // A dual interface of its own: calls go through its vtable, not the
      // object's primary IDispatch.
      entry.dispatch = ComPtr<IDispatch>(static_cast<IDispatch*>(pointer));
    } else {
      entry.dispatch = std::move(primary);
    }
  }
  // This first count belongs to the client that receives the reference. next_ref_ only goes up, so
  // a released number is not given to another object.
  entry.count = 1;
  *ref = next_ref_++;
  entries_.emplace(*ref, std::move(entry));
  return S_OK;
}

HRESULT StubTable::ImportObject(ObjectRef ref, REFIID iid, void** object) {
  *object = nullptr;
  auto it = entries_.find(ref);
  if (it == entries_.end()) return CO_E_OBJNOTCONNECTED;
  // Asking the object itself could yield its primary IDispatch instead of the dual interface
  // chosen at export, so the stored pointer is used.
  if (iid == IDispatch::kIid && it->second.dispatch) {
    *object = it->second.dispatch.Get();
    // The caller gets a reference to release, as it would from the QueryInterface below.
    it->second.dispatch->AddRef();
    return S_OK;
  }
  return it->second.pointer->QueryInterface(iid, object);
}

// The pointer is borrowed: no reference is added, and it may dangle once the entry is released.
IUnknown* StubTable::Find(ObjectRef ref) const {
  auto it = entries_.find(ref);
  return it == entries_.end() ? nullptr : it->second.pointer.Get();
}

// The two failures mean different things to the handlers: CO_E_OBJNOTCONNECTED, for a reference
// not in the table, becomes an Error reply, while E_NOINTERFACE goes into the reply's hr. On
// success the caller owns a reference, which keeps the object alive even if its entry goes during
// the call.
HRESULT StubTable::FindDispatch(ObjectRef ref, IDispatch** dispatch) const {
  *dispatch = nullptr;
  auto it = entries_.find(ref);
  if (it == entries_.end()) return CO_E_OBJNOTCONNECTED;
  if (!it->second.dispatch) return E_NOINTERFACE;
  return it->second.dispatch.CopyTo(dispatch);
}

HRESULT StubTable::AddRef(ObjectRef ref, std::uint32_t count) {
  auto it = entries_.find(ref);
  if (it == entries_.end()) return CO_E_OBJNOTCONNECTED;
  // Subtracting on the right avoids an overflow in the test itself. With 4294967290 held, adding 5
  // just reaches the maximum and passes; adding 6 is refused and changes nothing.
  if (count == 0 || it->second.count > std::numeric_limits<std::uint32_t>::max() - count)
    return E_INVALIDARG;
  it->second.count += count;
  return S_OK;
}

HRESULT StubTable::Release(ObjectRef ref, std::uint32_t count) {
  auto it = entries_.find(ref);
  if (it == entries_.end()) return CO_E_OBJNOTCONNECTED;
  // Releasing more than is held is refused as a whole: with 2 held, a count of 3 leaves the 2 in
  // place.
  if (count == 0 || count > it->second.count) return E_INVALIDARG;
  it->second.count -= count;
  if (it->second.count == 0) {
    // Out of the table before the object goes, in case its destruction calls back.
    Entry gone = std::move(it->second);
    // The erased entry has already been emptied; the COM references go when the local leaves this
    // block.
    entries_.erase(it);
  }
  return S_OK;
}

// Swapping the entries out first means that an object whose destruction calls back finds an empty
// table, not a map halfway through its own destruction.
void StubTable::Clear() {
  std::map<ObjectRef, Entry> gone;
  gone.swap(entries_);
  gone.clear();
}

// Looks for the exact pointer, as ExportInterface does, and returns 0 when the table does not hold
// it.
ObjectRef StubTable::RefOf(IUnknown* pointer) const {
  for (const auto& [id, entry] : entries_)
    if (entry.pointer.Get() == pointer) return id;
  return 0;
}

std::uint32_t StubTable::CountOf(ObjectRef ref) const {
  auto it = entries_.find(ref);
  return it == entries_.end() ? 0 : it->second.count;
}

// ---------------------------------------------------------------------------
// ObjectServer

ObjectServer::~ObjectServer() {
  // As in StubTable::Clear, the map is emptied before any object goes, so a callback finds no
  // tables.
  std::map<ConnectionId, std::unique_ptr<StubTable>> gone;
  gone.swap(tables_);
}

// Each connection starts with an empty table, so a reference means something only on the
// connection that received it.
void ObjectServer::OnConnected(ConnectionId connection, const PeerCredentials&) {
  tables_[connection] = std::make_unique<StubTable>();
}

void ObjectServer::OnDisconnected(ConnectionId connection) {
  auto it = tables_.find(connection);
  if (it == tables_.end()) return;
  // The table leaves the map before its objects are released, so a callback during their
  // destruction cannot reach it through the server.
  std::unique_ptr<StubTable> gone = std::move(it->second);
  tables_.erase(it);
  gone.reset();  // releases everything the client held
}

const StubTable* ObjectServer::TableOf(ConnectionId connection) const {
  auto it = tables_.find(connection);
  return it == tables_.end() ? nullptr : it->second.get();
}

// The type decides here, not the hr: a normal reply with a failing HRESULT still goes out as that
// reply. Error answers carry their text in answer.error and have no payload yet. Without a
// transport nothing is sent.
void ObjectServer::SendAnswer(ConnectionId connection, const Frame& request, const Answer& answer) {
  if (answer.type == MessageType::kError) {
    SendError(connection, request, answer.hr, answer.error);
  } else if (transport_) {
    transport_->Send(connection, answer.type, request.request_id, answer.payload);
  }
}

void ObjectServer::SendError(ConnectionId connection, const Frame& request, HRESULT hr,
                             const std::string& message) {
  if (transport_) transport_->SendError(connection, request.request_id, hr, message);
}

// The objects the calls of one batch returned, by call index, and the mapper
// its calls decode their object arguments with.
class BatchResults : public ObjectReferenceMapper {
 public:
  explicit BatchResults(StubTable* table) : table_(table) {}

  // Must be called once for each call that ran, with 0 if it returned no object, because the
  // position in the list is the call's index.
  void Add(ObjectRef result_object) { objects_.push_back(result_object); }

  // A batch result reference becomes the reference of the object its call
  // returned; any other reference stays as it is.
  HRESULT Resolve(ObjectRef* ref, std::string* error) const {
    if ((*ref & kBatchResultBit) == 0) return S_OK;
    // What remains is the index of the call: kBatchResultBit | 2 names the object of the third
    // call.
    const ObjectRef index = *ref & ~kBatchResultBit;
    if (index >= objects_.size() || objects_[index] == 0) {
      *error = index >= objects_.size()
                   ? "batch call " + std::to_string(index) + " has not run before this one"
                   : "batch call " + std::to_string(index) + " returned no object";
      return CO_E_OBJNOTCONNECTED;
    }
    *ref = objects_[index];
    return S_OK;
  }

  // Completes the interface; Serve decodes through this class but encodes replies through a
  // RecordingMapper.
  HRESULT ExportObject(IUnknown* object, REFIID iid, ObjectRef* ref) override {
    return table_->ExportObject(object, iid, ref);
  }
  // ref is a copy, so resolving it does not touch the request. The error text is dropped, as the
  // interface passes back only an HRESULT.
  HRESULT ImportObject(ObjectRef ref, REFIID iid, void** object) override {
    std::string error;
    if (HRESULT hr = Resolve(&ref, &error); FAILED(hr)) {
      *object = nullptr;
      return hr;
    }
    return table_->ImportObject(ref, iid, object);
  }

 private:
  StubTable* table_;
  std::vector<ObjectRef> objects_;
};

namespace {

// The object a reply hands out, which later calls of a batch may name.
template <class Reply>
ObjectRef ResultObject(const StubTable&, const Reply&) {
  // 0 stands for no object, which Resolve reports if a later call names this one. Replies without
  // an overload of their own end up here.
  return 0;
}
ObjectRef ResultObject(const StubTable&, const ReferenceReply& reply) {
  return SUCCEEDED(reply.hr) ? reply.ref : 0;
}
// Works only after the reply has been encoded, since that is what puts the result object into the
// table. Before that, RefOf could return 0 for a new object.
ObjectRef ResultObject(const StubTable& table, const InvokeReply& reply) {
  const VARIANT* result = reply.result.Get();
  if (FAILED(reply.hr)) return 0;
  if (result->vt == VT_DISPATCH && result->pdispVal) return table.RefOf(result->pdispVal);
  if (result->vt == VT_UNKNOWN && result->punkVal) return table.RefOf(result->punkVal);
  return 0;
}

}  // namespace

// The common course of a request. Until the reply has been encoded, each return leaves the answer
// an Error with its hr and text, and the type is switched to the reply's only at the end.
template <class Request, class Reply, class Handler>
ObjectServer::Answer ObjectServer::Serve(StubTable& table, MessageType type,
                                         std::span<const std::uint8_t> payload, BatchResults* batch,
                                         Handler&& handler) {
  Answer answer;
  Request request;
  std::string error;
  // In a batch the object arguments may name earlier results, so they are imported through
  // BatchResults.
  ObjectReferenceMapper* mapper = batch ? static_cast<ObjectReferenceMapper*>(batch) : &table;
  answer.hr = DecodeMessage(payload, mapper, &request, &error);
  if (FAILED(answer.hr)) {
    answer.error = "malformed " + MessageTypeName(type) + " request: " + error;
    return answer;
  }
  // Compiled only for requests that have a ref field. It covers the target of the call, whereas
  // object arguments were already resolved during decoding.
  if constexpr (requires { request.ref; }) {
    if (batch) {
      answer.hr = batch->Resolve(&request.ref, &answer.error);
      if (FAILED(answer.hr)) return answer;
    }
  }
  Reply reply;
  answer.hr = handler(request, &reply, &error);
  // A failure here means that the request could not be served. The result of the COM call itself
  // is in reply.hr and does not end up here.
  if (FAILED(answer.hr)) {
    answer.error = error.empty() ? FormatHResult(answer.hr) : error;
    return answer;
  }
  RecordingMapper exports(&table);
  // Takes over the buffer kept from an earlier reply to save an allocation; OnFrame puts it back
  // after sending.
  answer.payload = std::move(reply_storage_);
  answer.hr = EncodeMessage(reply, &exports, &answer.payload);
  if (FAILED(answer.hr)) {
    // The client will not learn these references, so it could never release the counts.
    exports.TakeBack();
    answer.error = "the " + MessageTypeName(ReplyTypeOf(type)) +
                   " holds a value that cannot cross the wire (" + FormatHResult(answer.hr) + ")";
    return answer;
  }
  answer.type = ReplyTypeOf(type);
  // From here on hr is the call's own result, which lets a batch stop at a failing reply that was
  // delivered normally.
  answer.hr = reply.hr;
  answer.result_object = ResultObject(table, reply);
  answer.exported = exports.exported();
  return answer;
}

void ObjectServer::OnFrame(ConnectionId connection, const Frame& frame) {
  auto it = tables_.find(connection);
  // A frame from a connection without a table is dropped without an answer.
  if (it == tables_.end()) return;
  StubTable& table = *it->second;
  if (frame.type == MessageType::kBatch) {
    ServeBatch(connection, table, frame);
    return;
  }
  // With no batch to resolve it, a reference that has kBatchResultBit set is looked up in the
  // table as it stands.
  Answer answer = ServeRequest(table, frame.type, frame.payload, nullptr);
  SendAnswer(connection, frame, answer);
  // The next reply is written into this one's storage, unless it grew large.
  if (answer.payload.capacity() <= kKeptReplyCapacity) reply_storage_ = std::move(answer.payload);
}

void ObjectServer::ServeBatch(ConnectionId connection, StubTable& table, const Frame& frame) {
  BatchRequest request;
  std::string error;
  // No mapper is needed, because the batch body holds its calls as raw bytes; their objects are
  // imported when each call is decoded.
  if (HRESULT hr = DecodeMessage(frame.payload, nullptr, &request, &error); FAILED(hr)) {
    SendError(connection, frame, hr, "malformed Batch request: " + error);
    return;
  }
  BatchResults results(&table);
  // Owns the reply bytes until the batch reply has been encoded, since its items only view them.
  std::vector<Answer> answers;
  answers.reserve(request.calls.size());
  // The reply's header, then per reply its type, length and bytes.
  std::size_t reply_size = 8;
  for (const BatchItem& call : request.calls) {
    Answer answer;
    // Refused per call rather than for the whole batch, so in kRunAll mode the other calls still
    // run.
    if (call.type == MessageType::kBatch || call.type == MessageType::kHello) {
      answer.hr = E_NOTIMPL;
      answer.error = "a batch cannot hold a " + MessageTypeName(call.type) + " request";
    } else {
      answer = ServeRequest(table, call.type, call.payload, &results);
    }
    if (answer.type == MessageType::kError) {
      // A single request gets its error body from the transport's SendError; inside a batch it has
      // to be written here, as an item needs bytes.
      EncodeMessage(ErrorReply{answer.hr, answer.error}, nullptr, &answer.payload);
    }
    // Both kinds of failure stop the batch: a call that could not be served and a normal reply
    // with a failing hr.
    bool stop = request.mode == BatchMode::kStopAtFailure &&
                (answer.type == MessageType::kError || FAILED(answer.hr));
    // The 6 is the item's type and length. A StatusReply of 4 bytes as the first item brings the
    // size from 8 to 18.
    if (reply_size + 6 + answer.payload.size() > kMaxFramePayload) {
      // The call ran, but its reply cannot go: its counts are taken back and
      // the batch ends here, whatever its mode.
      for (ObjectRef ref : answer.exported) table.Release(ref, 1);
      Answer too_large;
      too_large.type = MessageType::kError;
      too_large.hr = E_OUTOFMEMORY;
      EncodeMessage(
          ErrorReply{too_large.hr, "the batch's replies exceed the maximum frame payload"}, nullptr,
          &too_large.payload);
      answer = std::move(too_large);
      stop = true;
    }
    reply_size += 6 + answer.payload.size();
    // Added for failed calls too, so that later indexes still match.
    results.Add(answer.result_object);
    answers.push_back(std::move(answer));
    if (stop) break;
  }
  BatchReply reply;
  reply.replies.reserve(answers.size());
  // Iterates by reference, since the items view the payload of each answer; views into a copy
  // would dangle after its round.
  for (const Answer& answer : answers) reply.replies.push_back({answer.type, answer.payload});
  std::vector<std::uint8_t> payload;
  // reply.hr stays S_OK even if calls failed; the failures are in the items.
  EncodeMessage(reply, nullptr, &payload);
  if (transport_)
    transport_->Send(connection, ReplyTypeOf(MessageType::kBatch), frame.request_id, payload);
}

ObjectServer::Answer ObjectServer::ServeRequest(StubTable& table, MessageType type,
                                                std::span<const std::uint8_t> payload,
                                                BatchResults* batch) {
  // The reply struct given to Serve in each case must be the one the client decodes for
  // ReplyTypeOf(type), because the answer goes out under that type.
  switch (type) {
    case MessageType::kCreateInstance:
      return Serve<CreateInstanceRequest, ReferenceReply>(
          table, type, payload, batch, [&](auto& request, auto* reply, std::string* error) {
            return CreateInstance(table, request, reply, error);
          });
    case MessageType::kQueryInterface:
      return Serve<QueryInterfaceRequest, ReferenceReply>(
          table, type, payload, batch, [&](auto& request, auto* reply, std::string* error) {
            return QueryInterface(table, request, reply, error);
          });
    case MessageType::kAddRef:
    case MessageType::kRelease:
      return Serve<ReferenceCountRequest, StatusReply>(
          table, type, payload, batch,
          [&](const ReferenceCountRequest& request, StatusReply* reply, std::string* error) {
            // Tested first so that an unknown reference becomes an Error reply, while a bad count
            // on a known one comes back as E_INVALIDARG in a StatusReply.
            if (!table.Find(request.ref)) {
              *error = UnknownReference(request.ref);
              return CO_E_OBJNOTCONNECTED;
            }
            reply->hr = type == MessageType::kAddRef ? table.AddRef(request.ref, request.count)
                                                     : table.Release(request.ref, request.count);
            return S_OK;
          });
    case MessageType::kGetIDsOfNames:
      return Serve<GetIDsOfNamesRequest, GetIDsOfNamesReply>(
          table, type, payload, batch, [&](auto& request, auto* reply, std::string* error) {
            return GetIDsOfNames(table, request, reply, error);
          });
    case MessageType::kInvoke:
      return Serve<InvokeRequest, InvokeReply>(table, type, payload, batch,
                                               [&](auto& request, auto* reply, std::string* error) {
                                                 return Invoke(table, request, reply, error);
                                               });
    case MessageType::kGetTypeInfo:
      return Serve<GetTypeInfoRequest, GetTypeInfoReply>(
          table, type, payload, batch, [&](auto& request, auto* reply, std::string* error) {
            return GetTypeInfo(table, request, reply, error);
          });
    case MessageType::kGetStatusLines:
      return Serve<GetStatusLinesRequest, GetStatusLinesReply>(
          table, type, payload, batch, [&](auto&, GetStatusLinesReply* reply, std::string*) {
            // Without hooks the client still gets a normal reply, with E_NOTIMPL in it.
            if (!hooks_)
              reply->hr = E_NOTIMPL;
            else
              reply->lines = hooks_->StatusLines();
            return S_OK;
          });
    case MessageType::kGetServerInfo:
      return Serve<GetServerInfoRequest, GetServerInfoReply>(
          table, type, payload, batch, [&](auto&, GetServerInfoReply* reply, std::string*) {
            if (!hooks_)
              reply->hr = E_NOTIMPL;
            else
              reply->info = hooks_->Info();
            return S_OK;
          });
    case MessageType::kShutdown:
      return Serve<ShutdownRequest, StatusReply>(
          table, type, payload, batch, [&](auto&, StatusReply* reply, std::string*) {
            reply->hr = hooks_ ? hooks_->PostOkCommand() : E_NOTIMPL;
            return S_OK;
          });
    case MessageType::kNotify:
      return Serve<NotifyRequest, StatusReply>(
          table, type, payload, batch,
          [&](const NotifyRequest& request, StatusReply* reply, std::string*) {
            reply->hr = hooks_ ? hooks_->Notify(request.what) : E_NOTIMPL;
            return S_OK;
          });
    default: {
      // Also reached by a Hello, or by a reply type sent as a request.
      Answer answer;
      answer.hr = E_NOTIMPL;
      answer.error = "unknown request " + MessageTypeName(type);
      return answer;
    }
  }
}

HRESULT ObjectServer::CreateInstance(StubTable& table, const CreateInstanceRequest& request,
                                     ReferenceReply* reply, std::string*) {
  // Only the classes this server has registered and resumed; never an
  // in-process component or another local server.
  if (!IsClassObjectAvailable(request.clsid)) {
    // Returning S_OK with the failure in reply->hr makes this a ReferenceReply, not an Error.
    reply->hr = REGDB_E_CLASSNOTREG;
    return S_OK;
  }
  ComPtr<IUnknown> object;
  reply->hr =
      CoCreateInstance(request.clsid, nullptr, CLSCTX_LOCAL_SERVER, request.iid, object.PutVoid());
  // A success without a pointer is turned into a failure, so that a null pointer does not get into
  // the table.
  if (SUCCEEDED(reply->hr) && !object) reply->hr = E_POINTER;
  if (FAILED(reply->hr)) return S_OK;
  // The table takes its own reference, so the object outlives the local pointer released on
  // return.
  reply->hr = table.ExportInterface(object.Get(), request.iid, &reply->ref);
  return S_OK;
}

HRESULT ObjectServer::QueryInterface(StubTable& table, const QueryInterfaceRequest& request,
                                     ReferenceReply* reply, std::string* error) {
  IUnknown* object = table.Find(request.ref);
  if (!object) {
    *error = UnknownReference(request.ref);
    return CO_E_OBJNOTCONNECTED;
  }
  ComPtr<IUnknown> answer;
  reply->hr = object->QueryInterface(request.iid, answer.PutVoid());
  if (SUCCEEDED(reply->hr) && !answer) reply->hr = E_NOINTERFACE;
  if (FAILED(reply->hr)) return S_OK;
  // If the answer is a pointer the client already holds, it gets the same reference with one more
  // count and must release both.
  reply->hr = table.ExportInterface(answer.Get(), request.iid, &reply->ref);
  return S_OK;
}

HRESULT ObjectServer::GetIDsOfNames(StubTable& table, const GetIDsOfNamesRequest& request,
                                    GetIDsOfNamesReply* reply, std::string* error) {
  ComPtr<IDispatch> dispatch;
  HRESULT hr = table.FindDispatch(request.ref, dispatch.Put());
  if (hr == CO_E_OBJNOTCONNECTED) {
    *error = UnknownReference(request.ref);
    return hr;
  }
  // Filled in advance, so the reply has one DISPID per name even if the object has no IDispatch or
  // leaves some untouched.
  reply->dispids.assign(request.names.size(), DISPID_UNKNOWN);
  if (FAILED(hr)) {
    reply->hr = hr;
    return S_OK;
  }
  std::vector<std::u16string> names;
  std::vector<LPOLESTR> pointers;
  names.reserve(request.names.size());
  for (const std::string& name : request.names) names.push_back(Utf16FromUtf8(name));
  // Done in a second pass, once names has stopped growing: short strings store their characters
  // inside themselves, so moving them would leave the pointers dangling.
  for (std::u16string& name : names) pointers.push_back(name.data());
  reply->hr =
      dispatch->GetIDsOfNames(GUID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                              request.lcid, reply->dispids.data());
  return S_OK;
}

HRESULT ObjectServer::Invoke(StubTable& table, InvokeRequest& request, InvokeReply* reply,
                             std::string* error) {
  // Holding a reference of its own keeps the object alive for the whole call, even if its table
  // entry is released meanwhile.
  ComPtr<IDispatch> dispatch;
  HRESULT hr = table.FindDispatch(request.ref, dispatch.Put());
  if (hr == CO_E_OBJNOTCONNECTED) {
    *error = UnknownReference(request.ref);
    return hr;
  }
  if (FAILED(hr)) {
    reply->hr = hr;
    return S_OK;
  }

  // By-reference arguments point into the decoded values, which the callee
  // then writes as it would a local caller's storage. A value of a type the
  // callee cannot name (nothing yet, or a record) goes as a VARIANT.
  std::vector<VARIANT> arguments(request.args.size());
  for (std::size_t i = 0; i < request.args.size(); ++i) {
    VARIANT* value = request.args[i].value.Get();
    if (!request.args[i].by_ref) {
      // A plain copy that shares any string or object with the request, which remains the owner;
      // the arguments array must not be cleared.
      arguments[i] = *value;
      continue;
    }
    VariantInit(&arguments[i]);
    if (value->vt == VT_EMPTY || value->vt == VT_RECORD) {
      arguments[i].vt = VT_BYREF | VT_VARIANT;
      arguments[i].pvarVal = value;
    } else {
      // A VT_I4 value (3) becomes VT_BYREF | VT_I4 (0x4003), and the callee writes through the
      // pointer into the request's own value.
      arguments[i].vt = static_cast<VARTYPE>(VT_BYREF | value->vt);
      // The members of the union share one address, so this is also where lVal or bstrVal lies.
      arguments[i].byref = &value->llVal;
    }
  }
  DISPPARAMS params;
  params.rgvarg = arguments.empty() ? nullptr : arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  params.rgdispidNamedArgs = request.named_args.empty() ? nullptr : request.named_args.data();
  params.cNamedArgs = static_cast<UINT>(request.named_args.size());

  EXCEPINFO exception;
  UINT arg_error = 0;
  reply->hr = dispatch->Invoke(request.dispid, GUID_NULL, request.lcid, request.flags, &params,
                               reply->result.Get(), &exception, &arg_error);
  reply->arg_error = arg_error;
  reply->exception.code = exception.wCode;
  reply->exception.scode = exception.scode;
  // Strings the callee put into EXCEPINFO belong to the caller, so they are freed as they are
  // converted. The help file is not part of the reply and is just freed.
  reply->exception.source = TakeBstr(&exception.bstrSource);
  reply->exception.description = TakeBstr(&exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // A failed call sends back neither a result nor by-reference values, but the exception and
  // arg_error filled in above still go.
  if (FAILED(reply->hr)) {
    reply->result.Clear();
    return S_OK;
  }
  for (std::size_t i = 0; i < request.args.size(); ++i) {
    if (!request.args[i].by_ref) continue;
    ByRefResult& back = reply->by_ref_results.emplace_back();
    // The position in the request, not among the by-reference arguments: if only the second of two
    // is by reference, the single result has index 1.
    back.index = static_cast<std::uint32_t>(i);
    // Swapping moves the value without copying it and leaves the empty one in the request, so each
    // is freed once.
    std::swap(*back.value.Get(), *request.args[i].value.Get());
  }
  return S_OK;
}

HRESULT ObjectServer::GetTypeInfo(StubTable& table, const GetTypeInfoRequest& request,
                                  GetTypeInfoReply* reply, std::string* error) {
  ComPtr<IDispatch> dispatch;
  HRESULT hr = table.FindDispatch(request.ref, dispatch.Put());
  if (hr == CO_E_OBJNOTCONNECTED) {
    *error = UnknownReference(request.ref);
    return hr;
  }
  if (FAILED(hr)) {
    reply->hr = hr;
    return S_OK;
  }
  ComPtr<ITypeInfo> info;
  reply->hr = dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put());
  if (SUCCEEDED(reply->hr) && !info) reply->hr = E_POINTER;
  if (FAILED(reply->hr)) return S_OK;
  // The pointer is borrowed from info. The deleter below frees nothing; it merely holds info until
  // the last copy of the reply's pointer is gone.
  const InterfaceDescription* description = info->Describe();
  if (!description) {
    // The reply then has no description, and the encoder writes an empty one in its place.
    reply->hr = TYPE_E_ELEMENTNOTFOUND;
    return S_OK;
  }
  // The description lives as long as its type information.
  reply->description = std::shared_ptr<const InterfaceDescription>(
      description, [info](const InterfaceDescription*) {});
  return S_OK;
}

}  // namespace ovra::rpc
