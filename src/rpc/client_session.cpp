// ClientSession: the requests of the client library and the proxy table.
#include "rpc/client_session.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "com/bstr.h"
#include "com/dispatch_map.h"
#include "com/result.h"
#include "com/safearray.h"
#include "rpc/dispatch_proxy.h"

namespace ovra::rpc {

namespace {

// Type information that arrived over the wire; it owns its description.
class RemoteTypeInfo : public ComObject<RemoteTypeInfo, ITypeInfo> {
 public:
  static constexpr bool kLocksServer = false;
  explicit RemoteTypeInfo(std::shared_ptr<const InterfaceDescription> description)
      : description_(std::move(description)) {}
  // The pointer is borrowed: it stays valid while the caller keeps its reference on this object,
  // which shares ownership of the description.
  const InterfaceDescription* Describe() override { return description_.get(); }

 private:
  std::shared_ptr<const InterfaceDescription> description_;
};

// Bytes a by-reference argument of type vt points at; 0 when it cannot be
// written back in place.
std::size_t ByRefSize(VARTYPE vt) {
  // The array flag is tested first: an argument of VT_ARRAY | VT_BSTR points at one SAFEARRAY
  // pointer, whatever the type of its elements.
  if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
  if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN) return ElementSizeOf(vt);
  return ScalarSizeOf(vt);
}

// Stores the server's new value of a by-reference argument where the caller's
// argument points, freeing what was there, as a local callee would.
HRESULT WriteBack(VARIANT& argument, Variant& value) {
  const VARTYPE target = static_cast<VARTYPE>(argument.vt & ~VT_BYREF);
  // A by-reference VARIANT takes a value of any type, so the new one moves in whole, without the
  // conversion the typed targets below need.
  if (target == VT_VARIANT) {
    if (!argument.pvarVal) return E_POINTER;
    VariantClear(argument.pvarVal);
    *argument.pvarVal = value.Detach();
    return S_OK;
  }
  const std::size_t size = ByRefSize(target);
  if (size == 0 || !argument.byref) return DISP_E_BADVARTYPE;
  Variant converted;
  VARIANT* fresh = value.Get();
  // The caller's storage has a fixed type, so a differing value is converted first: a VT_I4 for a
  // VT_BYREF | VT_BSTR argument becomes a string. Nothing of the caller's has been freed yet, so a
  // failed conversion leaves the argument as it was.
  if (fresh->vt != target) {
    OVRA_TRY(VariantChangeType(converted.Get(), value.Get(), 0, target));
    fresh = converted.Get();
  }
  // The caller's current bytes are dressed up as a VARIANT of the target type, so that
  // VariantClear frees a string or array, or releases an interface, and does nothing for a plain
  // number.
  VARIANT old;
  VariantInit(&old);
  old.vt = target;
  std::memcpy(&old.llVal, argument.byref, size);
  VariantClear(&old);
  // Detach hands ownership to the caller's storage; otherwise the destructor of value or converted
  // would free what the argument now points at.
  VARIANT taken = fresh == value.Get() ? value.Detach() : converted.Detach();
  std::memcpy(argument.byref, &taken.llVal, size);
  return S_OK;
}

// By COM convention a null BSTR reads as an empty string, so empty text needs no allocation.
BSTR BstrOrNull(const std::string& text) { return text.empty() ? nullptr : BstrFromUtf8(text); }

// Each thread has its own string, so it is set and read without a lock and a failure on one thread
// does not replace the message of another.
thread_local std::string t_last_error;

}  // namespace

std::string LastClientError() { return t_last_error; }
void SetLastClientError(std::string message) { t_last_error = std::move(message); }

// The constructor is private, which rules out make_shared. A session has to be owned by a
// shared_ptr, because ImportObject hands shared_from_this() to every new proxy.
std::shared_ptr<ClientSession> ClientSession::Create(std::unique_ptr<ClientConnection> connection,
                                                     int call_timeout_ms) {
  return std::shared_ptr<ClientSession>(new ClientSession(std::move(connection), call_timeout_ms));
}

ClientSession::ClientSession(std::unique_ptr<ClientConnection> connection, int call_timeout_ms)
    : connection_(std::move(connection)), call_timeout_ms_(call_timeout_ms) {
  // The pid is copied so that it can still be read after Disconnect. The timeout also bounds
  // writing, as a server that stops reading could otherwise block a call before its wait for the
  // answer begins. With a null connection, requests fail with RPC_E_DISCONNECTED.
  if (connection_) {
    server_pid_ = connection_->server_pid();
    connection_->set_write_timeout(call_timeout_ms);
  }
}

// Waits for a call in progress on another thread, since calls hold mutex_ until they are answered;
// the new limit applies from the next one.
void ClientSession::set_call_timeout(int timeout_ms) {
  std::lock_guard lock(mutex_);
  call_timeout_ms_ = timeout_ms;
  if (connection_) connection_->set_write_timeout(timeout_ms);
}

// Every proxy holds a shared_ptr to its session, so no proxy is left when this runs. Releases
// still waiting are dropped with the connection, whose end makes the server let go of everything
// it held.
ClientSession::~ClientSession() = default;

// Holds mutex_ from encoding to decoding, so requests of several threads go out one after another
// and each reads its own reply. The mutex must be recursive: decoding enters ImportObject and Send
// may enter CallBatch, and both lock it again. The reply's own hr field is left to the caller;
// S_OK here means that a reply arrived and was decoded.
template <class Request, class Reply>
HRESULT ClientSession::Call(MessageType type, const Request& request, Reply* reply) {
  std::lock_guard lock(mutex_);
  if (!connection_ || !connection_->connected()) {
    last_error_ = "not connected to the server";
    return RPC_E_DISCONNECTED;
  }
  std::vector<std::uint8_t> payload;
  // Passing this as the mapper turns proxies among the arguments into references through
  // ExportObject. An object that is not a proxy of this session fails here, before anything is
  // sent.
  HRESULT hr = EncodeMessage(request, this, &payload);
  if (FAILED(hr)) {
    last_error_ = "the " + MessageTypeName(type) + " request holds a value that cannot cross (" +
                  FormatHResult(hr) + ")";
    return hr;
  }
  Frame frame;
  std::string error;
  hr = Send(type, payload, &frame, &error);
  if (FAILED(hr)) {
    last_error_ = error;
    SetLastClientError(error);
    return hr;
  }
  hr = DecodeMessage(frame.payload, this, reply, &error);
  if (FAILED(hr)) {
    last_error_ = "malformed " + MessageTypeName(frame.type) + ": " + error;
    return hr;
  }
  return S_OK;
}

std::string ClientSession::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

std::size_t ClientSession::frames_sent() const {
  std::lock_guard lock(mutex_);
  return frames_sent_;
}

std::size_t ClientSession::proxy_count() const {
  std::lock_guard lock(mutex_);
  return proxies_.size();
}

// The proxy table is kept, since proxies may still be alive; each removes its own entry when it is
// destroyed, and Forget then queues nothing because there is no connection.
void ClientSession::Disconnect() {
  std::lock_guard lock(mutex_);
  connection_.reset();
}

bool ClientSession::IsAlive() {
  std::lock_guard lock(mutex_);
  if (!connection_ || !connection_->connected()) return false;
  // The server sends nothing unasked, so anything readable now is its end.
  pollfd entry{connection_->fd(), POLLIN, 0};
  // A zero timeout makes poll return at once. 0 means nothing is readable, the normal state of an
  // idle connection; a failure of poll itself says nothing about the server and counts as alive
  // too.
  if (::poll(&entry, 1, 0) <= 0) return true;
  if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  char byte;
  // Peeking leaves the byte for the next reader, which matters when it belongs to the unread
  // answer of a posted batch. recv gives 0 at the end of the stream and -1 on an error, and both
  // mean the server is gone.
  return ::recv(connection_->fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

HRESULT ClientSession::ExportObject(IUnknown* object, REFIID, ObjectRef* ref) {
  ComPtr<IDispatch> proxy;
  // kProxyIid is answered by proxies alone and yields their IDispatch pointer, which is what makes
  // the cast below valid.
  if (FAILED(object->QueryInterface(DispatchProxy::kProxyIid, proxy.PutVoid())) || !proxy)
    return E_NOTIMPL;  // a local object cannot be called from the server
  auto* ours = static_cast<DispatchProxy*>(proxy.Get());
  // References are numbered per connection, so one from another session could name a different
  // object here. The reference is lent: no count changes, and the caller has to keep the proxy
  // alive while the request is under way.
  if (ours->session() != this) return E_INVALIDARG;
  *ref = ours->ref();
  return S_OK;
}

HRESULT ClientSession::ImportObject(ObjectRef ref, REFIID iid, void** object) {
  std::lock_guard lock(mutex_);
  *object = nullptr;
  // One proxy stands for one reference. If the server sends reference 7 twice, the second arrival
  // raises wire_counts_ from 1 to 2, and the proxy's end gives both back in a single release.
  auto it = proxies_.find(ref);
  if (it != proxies_.end()) {
    // Another count on an object this process already has a proxy for.
    ++it->second->wire_counts_;
    return it->second->QueryInterface(iid, object);
  }
  ComPtr<DispatchProxy> proxy = MakeComObject<DispatchProxy>(shared_from_this(), ref);
  if (!proxy) return E_OUTOFMEMORY;
  // The table holds a plain pointer, so it does not keep the proxy alive. If QueryInterface fails
  // below, the local ComPtr destroys the proxy, and Forget removes this entry and queues the count
  // for return.
  proxies_[ref] = proxy.Get();
  return proxy->QueryInterface(iid, object);
}

void ClientSession::Forget(DispatchProxy* proxy, ObjectRef ref, std::uint32_t counts) {
  std::lock_guard lock(mutex_);
  auto it = proxies_.find(ref);
  // The entry goes even when the connection is closed, or the table would keep a dangling pointer.
  // One that names another proxy is left alone.
  if (it != proxies_.end() && it->second == proxy) proxies_.erase(it);
  if (!connection_ || !connection_->connected() || counts == 0) return;
  pending_releases_.push_back(ReferenceCountRequest{ref, counts});
  // A client that lets go of many objects without calling gives them back
  // in one posted batch, so the server does not keep them for long.
  if (pending_releases_.size() >= kMaxPendingReleases) PostPendingReleases();
}

void ClientSession::FlushReleases() {
  std::lock_guard lock(mutex_);
  PostPendingReleases();
}

void ClientSession::PostPendingReleases() {
  if (pending_releases_.empty() || !connection_ || !connection_->connected()) return;
  // Holds the encoded releases until the batch is encoded, because the batch items refer to these
  // bytes without owning them.
  std::vector<std::vector<std::uint8_t>> payloads(pending_releases_.size());
  BatchRequest batch;
  batch.mode = BatchMode::kRunAll;
  for (std::size_t i = 0; i < pending_releases_.size(); ++i) {
    EncodeMessage(pending_releases_[i], nullptr, &payloads[i]);
    batch.calls.push_back({MessageType::kRelease, payloads[i]});
  }
  pending_releases_.clear();
  std::vector<std::uint8_t> payload;
  EncodeMessage(batch, nullptr, &payload);
  // Nothing waits for the answer, which the next call skips.
  ++frames_sent_;
  connection_->Post(MessageType::kBatch, payload);
}

HRESULT ClientSession::Send(MessageType type, std::span<const std::uint8_t> payload, Frame* reply,
                            std::string* error) {
  // With nothing waiting, the request travels as a plain frame. Otherwise it becomes the last item
  // of a batch: three waiting releases and one GetTypeInfo make one frame of four items, and one
  // round trip.
  if (pending_releases_.empty()) {
    ++frames_sent_;
    return connection_->Call(type, payload, reply, error, call_timeout_ms_);
  }
  const BatchItem call{type, payload};
  std::vector<Frame> replies;
  OVRA_TRY(CallBatch(BatchMode::kRunAll, std::span<const BatchItem>(&call, 1), &replies));
  if (replies.empty()) {
    *error = "a batch reply without the reply of its last call";
    return RPC_E_INVALID_DATA;
  }
  *reply = std::move(replies.back());
  // Inside a batch a failed call comes back as an Error item, so it is unpacked here to give Call
  // the same result as a plain frame. An Error that carries a success code becomes E_FAIL, or Call
  // would decode its payload as the expected reply.
  if (reply->type != MessageType::kError) return S_OK;
  ErrorReply failure;
  if (FAILED(DecodeMessage(reply->payload, nullptr, &failure, error))) return RPC_E_INVALID_DATA;
  *error = failure.message;
  return FAILED(failure.hr) ? failure.hr : E_FAIL;
}

HRESULT ClientSession::CallBatch(BatchMode mode, std::span<const BatchItem> calls,
                                 std::vector<Frame>* replies) {
  std::lock_guard lock(mutex_);
  replies->clear();
  if (!connection_ || !connection_->connected()) {
    last_error_ = "not connected to the server";
    return RPC_E_DISCONNECTED;
  }
  if (mode == BatchMode::kStopAtFailure || calls.size() > 1) {
    // A failing release must not stop the caller's calls, and riding ahead of
    // several calls they would count among the calls a BatchResultRef names:
    // releases then go in a batch of their own, posted just before.
    PostPendingReleases();
  }
  // Waiting releases go first; their replies are not the caller's.
  std::vector<std::vector<std::uint8_t>> release_payloads(pending_releases_.size());
  BatchRequest batch;
  batch.mode = mode;
  for (std::size_t i = 0; i < pending_releases_.size(); ++i) {
    EncodeMessage(pending_releases_[i], nullptr, &release_payloads[i]);
    batch.calls.push_back({MessageType::kRelease, release_payloads[i]});
  }
  // Saved before the list is cleared, to tell the releases' replies from the caller's further
  // down.
  const std::size_t releases = pending_releases_.size();
  pending_releases_.clear();
  batch.calls.insert(batch.calls.end(), calls.begin(), calls.end());
  std::vector<std::uint8_t> payload;
  EncodeMessage(batch, nullptr, &payload);
  Frame frame;
  std::string error;
  ++frames_sent_;
  HRESULT hr = connection_->Call(MessageType::kBatch, payload, &frame, &error, call_timeout_ms_);
  if (FAILED(hr)) {
    last_error_ = error;
    SetLastClientError(error);
    return hr;
  }
  BatchReply reply;
  hr = DecodeMessage(frame.payload, nullptr, &reply, &error);
  // A batch that stops at a failure may hold fewer replies than calls, but there must be one for
  // each release. With 3 releases and 1 call, 3 or 4 replies are accepted, and the loop below
  // returns only the one at index 3.
  if (FAILED(hr) || reply.replies.size() < releases || reply.replies.size() > batch.calls.size()) {
    last_error_ = FAILED(hr) ? "malformed Batch reply: " + error
                             : "a Batch reply with " + std::to_string(reply.replies.size()) +
                                   " replies for " + std::to_string(batch.calls.size()) + " calls";
    return RPC_E_INVALID_DATA;
  }
  for (std::size_t i = releases; i < reply.replies.size(); ++i) {
    Frame& item = replies->emplace_back();
    item.type = reply.replies[i].type;
    item.request_id = frame.request_id;
    item.payload.assign(reply.replies[i].payload.begin(), reply.replies[i].payload.end());
  }
  // The replies are filled in even when this is a failure, so the caller can see which calls ran.
  return reply.hr;
}

// The decoder comes in as a function, so this body is shared by all instances of DecodeReply,
// which hold mutex_ around it. Error items are handled before decode is called, as their payload
// has a layout of its own.
HRESULT ClientSession::DecodeItem(
    const Frame& reply,
    const std::function<HRESULT(std::span<const std::uint8_t>, std::string*)>& decode) {
  std::string error;
  if (reply.type == MessageType::kError) {
    ErrorReply failure;
    if (FAILED(DecodeMessage(reply.payload, nullptr, &failure, &error))) {
      last_error_ = "malformed Error: " + error;
      return RPC_E_INVALID_DATA;
    }
    last_error_ = failure.message;
    return FAILED(failure.hr) ? failure.hr : E_FAIL;
  }
  HRESULT hr = decode(reply.payload, &error);
  if (FAILED(hr)) last_error_ = "malformed " + MessageTypeName(reply.type) + ": " + error;
  return hr;
}

ObjectRef ClientSession::RefOf(IDispatch* proxy) {
  ObjectRef ref = 0;
  if (!proxy || FAILED(ExportObject(proxy, IDispatch::kIid, &ref))) return 0;
  return ref;
}

HRESULT ClientSession::CreateInstance(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ReferenceReply reply;
  OVRA_TRY(Call(MessageType::kCreateInstance, CreateInstanceRequest{clsid, iid}, &reply));
  if (FAILED(reply.hr)) return reply.hr;
  if (reply.ref == 0) return E_POINTER;
  ComPtr<IDispatch> proxy;
  // The object is imported as IDispatch first, which gives the count in the reply an owner. If
  // AsInterface then fails, the proxy's destruction queues that count for return to the server.
  OVRA_TRY(ImportObject(reply.ref, IDispatch::kIid, proxy.PutVoid()));
  return AsInterface(proxy.Get(), iid, out);
}

HRESULT ClientSession::QueryInterface(ObjectRef ref, REFIID iid, void** out) {
  ReferenceReply reply;
  OVRA_TRY(Call(MessageType::kQueryInterface, QueryInterfaceRequest{ref, iid}, &reply));
  if (FAILED(reply.hr)) return reply.hr;
  if (reply.ref == 0) return E_NOINTERFACE;
  ComPtr<IDispatch> proxy;
  OVRA_TRY(ImportObject(reply.ref, IDispatch::kIid, proxy.PutVoid()));
  return AsInterface(proxy.Get(), iid, out);
}

HRESULT ClientSession::AsInterface(IDispatch* proxy, REFIID iid, void** out) {
  // Other interfaces must not go to the proxy's QueryInterface: it would ask the server again and
  // come back here without end.
  if (iid == IUnknown::kIid || iid == IDispatch::kIid) return proxy->QueryInterface(iid, out);
  DualFacadeFactory facade = FindDualFacade(iid);
  if (!facade) return E_NOINTERFACE;
  return facade(proxy, out);
}

HRESULT ClientSession::GetIDsOfNames(ObjectRef ref, LPOLESTR* names, UINT count, LCID lcid,
                                     DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  GetIDsOfNamesRequest request;
  request.ref = ref;
  request.lcid = lcid;
  for (UINT i = 0; i < count; ++i) {
    if (!names[i]) return E_POINTER;
    request.names.push_back(Utf8FromUtf16(names[i]));
  }
  GetIDsOfNamesReply reply;
  OVRA_TRY(Call(MessageType::kGetIDsOfNames, request, &reply));
  // Checked before copying, since ids has room for count entries and each must match its name. The
  // copy precedes the return of reply.hr, so a failed lookup still delivers the IDs the server
  // sent.
  if (reply.dispids.size() != count) {
    last_error_ = "GetIDsOfNames reply with " + std::to_string(reply.dispids.size()) +
                  " DISPIDs for " + std::to_string(count) + " names";
    return RPC_E_INVALID_DATA;
  }
  for (UINT i = 0; i < count; ++i) ids[i] = reply.dispids[i];
  return reply.hr;
}

HRESULT ClientSession::Invoke(ObjectRef ref, DISPID dispid, LCID lcid, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info,
                              UINT* arg_err) {
  if (!params) return E_POINTER;
  if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_POINTER;
  InvokeRequest request;
  request.ref = ref;
  request.dispid = dispid;
  request.flags = flags;
  request.lcid = lcid;
  request.args.resize(params->cArgs);
  for (UINT i = 0; i < params->cArgs; ++i) {
    const VARIANT& argument = params->rgvarg[i];
    // VariantCopyInd sends the value behind the pointer, so the by-reference mark is kept
    // separately: VT_BYREF | VT_I4 crosses as a VT_I4 with by_ref set. Arguments keep their order
    // in rgvarg, so an index from the server fits the caller's array unchanged.
    request.args[i].by_ref = (argument.vt & VT_BYREF) != 0;
    HRESULT hr = VariantCopyInd(request.args[i].value.Get(), &argument);
    if (FAILED(hr)) {
      if (arg_err) *arg_err = i;
      return hr;
    }
  }
  request.named_args.assign(params->rgdispidNamedArgs,
                            params->rgdispidNamedArgs + params->cNamedArgs);

  InvokeReply reply;
  OVRA_TRY(Call(MessageType::kInvoke, request, &reply));
  if (arg_err && (reply.hr == DISP_E_TYPEMISMATCH || reply.hr == DISP_E_PARAMNOTFOUND ||
                  reply.hr == DISP_E_OVERFLOW))
    *arg_err = reply.arg_error;
  if (excep_info && reply.hr == DISP_E_EXCEPTION) {
    *excep_info = EXCEPINFO{};
    excep_info->wCode = reply.exception.code;
    excep_info->scode = reply.exception.scode;
    excep_info->bstrSource = BstrOrNull(reply.exception.source);
    excep_info->bstrDescription = BstrOrNull(reply.exception.description);
  }
  if (FAILED(reply.hr)) return reply.hr;
  for (ByRefResult& back : reply.by_ref_results) {
    // The index comes from the server and is checked before it is used: with two arguments, 2 is
    // already out of range. Arguments written back earlier in the loop keep their new values.
    if (back.index >= params->cArgs || !(params->rgvarg[back.index].vt & VT_BYREF)) {
      last_error_ = "the server wrote back argument " + std::to_string(back.index) +
                    ", which was not passed by reference";
      return RPC_E_INVALID_DATA;
    }
    HRESULT hr = WriteBack(params->rgvarg[back.index], back.value);
    if (FAILED(hr)) {
      if (arg_err) *arg_err = back.index;
      return hr;
    }
  }
  // Ownership passes to the caller. The old content of *result is overwritten without being
  // cleared, so it must not hold anything that needs freeing.
  if (result) *result = reply.result.Detach();
  return reply.hr;
}

HRESULT ClientSession::GetTypeInfo(ObjectRef ref, ITypeInfo** info) {
  GetTypeInfoReply reply;
  OVRA_TRY(Call(MessageType::kGetTypeInfo, GetTypeInfoRequest{ref}, &reply));
  if (FAILED(reply.hr)) return reply.hr;
  if (!reply.description) return TYPE_E_ELEMENTNOTFOUND;
  // The description is now held locally, so reading it through Describe needs no further request.
  ComPtr<RemoteTypeInfo> remote = MakeComObject<RemoteTypeInfo>(std::move(reply.description));
  if (!remote) return E_OUTOFMEMORY;
  *info = remote.Detach();
  return S_OK;
}

HRESULT ClientSession::GetStatusLines(std::vector<std::string>* lines) {
  if (!lines) return E_POINTER;
  GetStatusLinesReply reply;
  OVRA_TRY(Call(MessageType::kGetStatusLines, GetStatusLinesRequest{}, &reply));
  *lines = std::move(reply.lines);
  return reply.hr;
}

HRESULT ClientSession::GetServerInfo(ServerInfo* info) {
  if (!info) return E_POINTER;
  GetServerInfoReply reply;
  HRESULT hr = Call(MessageType::kGetServerInfo, GetServerInfoRequest{}, &reply);
  if (FAILED(hr)) return hr;
  *info = std::move(reply.info);
  return reply.hr;
}

HRESULT ClientSession::Shutdown(int wait_ms) {
  StatusReply reply;
  OVRA_TRY(Call(MessageType::kShutdown, ShutdownRequest{}, &reply));
  if (FAILED(reply.hr) || wait_ms < 0) return reply.hr;
  std::lock_guard lock(mutex_);
  // Frames that still arrive are read and discarded; the end of the connection is the success
  // waited for. mutex_ stays held, so other threads' requests wait meanwhile.
  for (;;) {
    Frame frame;
    std::string error;
    HRESULT hr = connection_->Receive(&frame, wait_ms, &error);
    if (hr == RPC_E_DISCONNECTED) return S_OK;
    if (hr == RPC_E_TIMEOUT) {
      last_error_ = "the server did not end in time";
      return hr;
    }
    if (FAILED(hr)) return S_OK;  // the stream ended badly: the server is gone all the same
  }
}

HRESULT ClientSession::Notify(Notification what) {
  StatusReply reply;
  OVRA_TRY(Call(MessageType::kNotify, NotifyRequest{what}, &reply));
  return reply.hr;
}

}  // namespace ovra::rpc
