// The client's side of one connection to the local server: the calls the
// proxies make, the server-level requests, and the table of live proxies that
// turns object references in replies into proxies and proxies in arguments
// back into references.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "com/dispatch.h"
#include "rpc/messages.h"
#include "rpc/transport.h"

namespace ovra::rpc {

class DispatchProxy;

// What went wrong in this thread's last failed request to a server
// (activation, a control call, a call through a proxy), for messages.
std::string LastClientError();
void SetLastClientError(std::string message);

// How long a call waits for the server's answer unless told otherwise. A
// stopped or wedged server then ends the call with RPC_E_TIMEOUT.
inline constexpr int kDefaultCallTimeoutMs = 30000;

class ClientSession : public ObjectReferenceMapper,
                      public std::enable_shared_from_this<ClientSession> {
 public:
  // Takes over a connected, handshaken connection. Calls wait call_timeout_ms
  // for their answers (< 0: for ever).
  static std::shared_ptr<ClientSession> Create(std::unique_ptr<ClientConnection> connection,
                                               int call_timeout_ms = kDefaultCallTimeoutMs);
  ~ClientSession() override;
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // A new object of the server's class, as a proxy answering IDispatch.
  // REGDB_E_CLASSNOTREG when the server does not serve the class.
  HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** out);

  // Server-level requests.
  HRESULT GetStatusLines(std::vector<std::string>* lines);
  HRESULT GetServerInfo(ServerInfo* info);
  // Posts the status window's OK command. With wait_ms >= 0, then waits that
  // long for the server to close the connection (it does when its loop ends);
  // RPC_E_TIMEOUT when it did not.
  HRESULT Shutdown(int wait_ms = -1);
  HRESULT Notify(Notification what);

  // The proxies' calls on the object `ref` stands for.
  HRESULT QueryInterface(ObjectRef ref, REFIID iid, void** out);
  HRESULT GetIDsOfNames(ObjectRef ref, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
  HRESULT Invoke(ObjectRef ref, DISPID dispid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep_info, UINT* arg_err);
  HRESULT GetTypeInfo(ObjectRef ref, ITypeInfo** info);

  // Several requests in one frame (docs/wire-protocol.md, "Batches"): one
  // reply per call that ran, in order, each of its call's reply type or
  // kError (an ErrorReply). BatchResultRef(k) in a call names the object call
  // k of `calls` returned. Releases still waiting go first: ahead of a single
  // run-all call in its frame, else in a frame of their own posted before.
  HRESULT CallBatch(BatchMode mode, std::span<const BatchItem> calls, std::vector<Frame>* replies);
  // A request's payload for a batch, with this session's proxies as references.
  template <class Request>
  HRESULT EncodeRequest(const Request& request, std::vector<std::uint8_t>* payload) {
    std::lock_guard lock(mutex_);
    return EncodeMessage(request, this, payload);
  }
  // A reply of a batch, its objects as this session's proxies; an Error item
  // comes back as its HRESULT with last_error() set.
  template <class Reply>
  HRESULT DecodeReply(const Frame& reply, Reply* out) {
    std::lock_guard lock(mutex_);
    return DecodeItem(reply, [&](std::span<const std::uint8_t> payload, std::string* error) {
      return DecodeMessage(payload, this, out, error);
    });
  }
  // Releases wait for the next request up to this many, then go on their own;
  // a batch leaves room for them beside kMaxBatchCalls less this many calls.
  static constexpr std::size_t kMaxPendingReleases = 64;
  // Sends the releases that wait for the next request now (posted: nothing
  // waits for their answer). A release otherwise goes ahead of the next
  // request, in its frame, or once kMaxPendingReleases wait.
  void FlushReleases();
  // The reference a proxy of this session stands for; 0 for anything else.
  ObjectRef RefOf(IDispatch* proxy);

  // A proxy as the interface iid: IUnknown and IDispatch as they are, a dual
  // interface through its registered facade (com/dual_facade.h), whose vtable
  // calls the proxy's Invoke. E_NOINTERFACE for an interface without a facade.
  static HRESULT AsInterface(IDispatch* proxy, REFIID iid, void** out);

  // Closes the connection; the server releases everything it held, and the
  // proxies still alive fail with RPC_E_DISCONNECTED.
  void Disconnect();
  // False once the server has gone (checked without blocking).
  bool IsAlive();
  pid_t server_pid() const { return server_pid_; }
  void set_call_timeout(int timeout_ms);
  // What went wrong in the last failed call, for messages.
  std::string last_error() const;
  // Live proxies (tests check that releases crossed).
  std::size_t proxy_count() const;
  // Request frames this session has sent, posted ones included (tests count
  // the round trips of a command).
  std::size_t frames_sent() const;

  // ObjectReferenceMapper: a reference in a reply becomes a proxy that owns
  // its count; a proxy of this session in an argument is lent by reference.
  HRESULT ExportObject(IUnknown* object, REFIID iid, ObjectRef* ref) override;
  HRESULT ImportObject(ObjectRef ref, REFIID iid, void** object) override;

 private:
  friend class DispatchProxy;
  ClientSession(std::unique_ptr<ClientConnection> connection, int call_timeout_ms);

  // Sends request, waits for its reply and decodes it. Transport failures and
  // Error frames come back as their HRESULT, with last_error_ set.
  template <class Request, class Reply>
  HRESULT Call(MessageType type, const Request& request, Reply* reply);
  // Called by a proxy's destructor, under mutex_: gives its counts back with
  // the next request.
  void Forget(DispatchProxy* proxy, ObjectRef ref, std::uint32_t counts);
  void PostPendingReleases();
  // Sends one request, behind the releases still waiting when there are any.
  HRESULT Send(MessageType type, std::span<const std::uint8_t> payload, Frame* reply,
               std::string* error);
  HRESULT DecodeItem(
      const Frame& reply,
      const std::function<HRESULT(std::span<const std::uint8_t>, std::string*)>& decode);

  mutable std::recursive_mutex mutex_;
  std::unique_ptr<ClientConnection> connection_;
  std::map<ObjectRef, DispatchProxy*> proxies_;
  // Releases not sent yet: they ride with the next request, ahead of it.
  std::vector<ReferenceCountRequest> pending_releases_;
  std::string last_error_;
  pid_t server_pid_ = 0;
  int call_timeout_ms_;
  std::size_t frames_sent_ = 0;
};

}  // namespace ovra::rpc
