// The server's side of the object protocol: a stub table per connection that
// holds the objects handed out to that client, and the handler that serves
// every request of a connection on the server's main thread, one at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/comptr.h"
#include "com/dispatch.h"
#include "rpc/messages.h"
#include "rpc/transport.h"

namespace ovra::rpc {

// What the server host offers to the server-level requests. Implemented by the
// host (status window, broadcasts); called on the main thread.
class ServerHostHooks {
 public:
  virtual ~ServerHostHooks() = default;
  // The lines of the status window's list box.
  virtual std::vector<std::string> StatusLines() = 0;
  // The server's process, start, machine profile, log and its last errors.
  virtual ServerInfo Info() = 0;
  // Posts the status window's OK command; the server ends once its loop has
  // handled it.
  virtual HRESULT PostOkCommand() = 0;
  // Broadcasts a device-change or display-change notification.
  virtual HRESULT Notify(Notification what) = 0;
};

// The objects one connection holds. A reference stands for one interface
// pointer (the one calls go through) and carries the number of counts the
// client owns on it; the same pointer exported twice gets the same reference.
class StubTable : public ObjectReferenceMapper {
 public:
  StubTable() = default;
  StubTable(const StubTable&) = delete;
  StubTable& operator=(const StubTable&) = delete;
  ~StubTable() override;

  // Hands one count on the object to the client.
  HRESULT ExportObject(IUnknown* object, REFIID iid, ObjectRef* ref) override;
  // Lends the object of ref for the duration of a call: CO_E_OBJNOTCONNECTED
  // for an unknown reference, E_NOINTERFACE when it does not answer iid.
  HRESULT ImportObject(ObjectRef ref, REFIID iid, void** object) override;

  // The pointer calls on ref go through, or null for an unknown reference.
  IUnknown* Find(ObjectRef ref) const;
  // IDispatch of the reference; CO_E_OBJNOTCONNECTED, or E_NOINTERFACE for an
  // object that has none.
  HRESULT FindDispatch(ObjectRef ref, IDispatch** dispatch) const;
  // Exports an interface pointer the caller got for iid from QueryInterface.
  HRESULT ExportInterface(IUnknown* interface_pointer, REFIID iid, ObjectRef* ref);

  // CO_E_OBJNOTCONNECTED for an unknown reference; E_INVALIDARG for a count of
  // 0, for more counts than the client holds (Release) or an overflow (AddRef).
  HRESULT AddRef(ObjectRef ref, std::uint32_t count);
  HRESULT Release(ObjectRef ref, std::uint32_t count);

  // Drops every reference (the connection is gone).
  void Clear();
  std::size_t size() const { return entries_.size(); }
  // Counts the client holds on ref; 0 for an unknown one.
  std::uint32_t CountOf(ObjectRef ref) const;
  // The reference of an exported interface pointer; 0 when it is not exported.
  ObjectRef RefOf(IUnknown* pointer) const;

 private:
  struct Entry {
    ComPtr<IUnknown> pointer;    // the interface calls go through
    ComPtr<IDispatch> dispatch;  // null when the object has no IDispatch
    std::uint32_t count = 0;
  };

  std::map<ObjectRef, Entry> entries_;
  ObjectRef next_ref_ = 1;
};

// Serves the requests of every connection of a transport. Object creation
// goes through the process's own resumed class objects only.
class BatchResults;

class ObjectServer : public ConnectionHandler {
 public:
  // hooks may be null (the server-level requests then fail with E_NOTIMPL).
  explicit ObjectServer(ServerHostHooks* hooks) : hooks_(hooks) {}
  ~ObjectServer() override;
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // The transport replies go out on; set before the first connection.
  void SetTransport(TransportServer* transport) { transport_ = transport; }
  void SetHooks(ServerHostHooks* hooks) { hooks_ = hooks; }

  void OnConnected(ConnectionId connection, const PeerCredentials& peer) override;
  void OnFrame(ConnectionId connection, const Frame& frame) override;
  void OnDisconnected(ConnectionId connection) override;

  // The stub table of a connection, or null (tests look inside).
  const StubTable* TableOf(ConnectionId connection) const;
  std::size_t connection_count() const { return tables_.size(); }

 private:
  // Each request's server: S_OK with *reply filled (whose own hr may fail),
  // or a failure that goes back as an Error frame with *error.
  HRESULT CreateInstance(StubTable& table, const CreateInstanceRequest& request,
                         ReferenceReply* reply, std::string* error);
  HRESULT QueryInterface(StubTable& table, const QueryInterfaceRequest& request,
                         ReferenceReply* reply, std::string* error);
  HRESULT GetIDsOfNames(StubTable& table, const GetIDsOfNamesRequest& request,
                        GetIDsOfNamesReply* reply, std::string* error);
  HRESULT Invoke(StubTable& table, InvokeRequest& request, InvokeReply* reply, std::string* error);
  HRESULT GetTypeInfo(StubTable& table, const GetTypeInfoRequest& request, GetTypeInfoReply* reply,
                      std::string* error);

  // What a request comes to: its reply, or an Error with its message.
  struct Answer {
    MessageType type = MessageType::kError;
    std::vector<std::uint8_t> payload;  // the reply's; empty for an Error
    HRESULT hr = S_OK;                  // the reply's own hr, or the Error's
    std::string error;
    ObjectRef result_object = 0;      // the object the reply hands out (batches name it)
    std::vector<ObjectRef> exported;  // the counts the reply gave, to take back if unsent
  };

  // Serves one request; batch is set for a call inside a batch.
  Answer ServeRequest(StubTable& table, MessageType type, std::span<const std::uint8_t> payload,
                      BatchResults* batch);
  // Decodes the request, runs handler and encodes its reply.
  template <class Request, class Reply, class Handler>
  Answer Serve(StubTable& table, MessageType type, std::span<const std::uint8_t> payload,
               BatchResults* batch, Handler&& handler);
  void ServeBatch(ConnectionId connection, StubTable& table, const Frame& frame);

  void SendAnswer(ConnectionId connection, const Frame& request, const Answer& answer);
  void SendError(ConnectionId connection, const Frame& request, HRESULT hr,
                 const std::string& message);

  ServerHostHooks* hooks_;
  TransportServer* transport_ = nullptr;
  std::map<ConnectionId, std::unique_ptr<StubTable>> tables_;
  // The storage the next reply is encoded into: the last one's, sent.
  static constexpr std::size_t kKeptReplyCapacity = 64 * 1024;
  std::vector<std::uint8_t> reply_storage_;
};

}  // namespace ovra::rpc
