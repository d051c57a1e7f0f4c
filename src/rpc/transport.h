// The Unix-socket transport of the local server: a listening socket in the
// private runtime directory, non-blocking connections driven by the server's
// own loop, the peer-credential check and the handshake; and the blocking
// client-side connection of the client library.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "com/hresult.h"
#include "platform/event_loop.h"
#include "rpc/reply_spin.h"
#include "rpc/wire_format.h"

namespace ovra::rpc {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Reads the credentials of the process at the other end of a connected
// socket; false when they cannot be had. Replaceable so tests can fake a peer.
using PeerCredentialsReader = std::function<bool(int fd, PeerCredentials* peer)>;

// The kernel's record of the peer (SO_PEERCRED).
bool ReadSocketPeerCredentials(int fd, PeerCredentials* peer);
// Only this process's own user, or root, may talk to it.
bool IsTrustedPeer(const PeerCredentials& peer);

// S_OK when dir is a directory owned by this process's user that no one else
// may enter (no group or other permissions); E_ACCESSDENIED otherwise, or the
// error of stat. *error says what was wrong.
HRESULT CheckPrivateDirectory(const std::string& dir, std::string* error);

// Returned by Listen when another server already holds the socket.
inline constexpr HRESULT kServerAlreadyListening = MakeHResult(0x800700B7);  // ERROR_ALREADY_EXISTS
// A refusal for load (too many connections, too many bytes held): the server
// is there, and may take the connection a moment later.
inline constexpr HRESULT kServerTooBusy = HRESULT_FROM_WIN32(RPC_S_SERVER_TOO_BUSY);

struct TransportOptions {
  std::uint32_t max_frame_payload = kMaxFramePayload;
  // A connection whose unsent output passes this is closed: its client has
  // stopped reading and must not hold the server's memory. Room for two
  // frames of the maximum size, so one large reply never trips it.
  std::size_t max_output_bytes = 2 * (kMaxFramePayload + kFrameHeaderSize);
  // Bytes read from, and frames served of, one connection per wake-up, so one
  // busy client cannot keep the loop from the others. Frames past the bound
  // wait in its buffer or its socket for the next turn.
  std::size_t max_read_per_event = 256 * 1024;
  std::size_t max_frames_per_event = 32;
  // Connections that finished their handshake: a slot is taken at the end of
  // the handshake, so connections that never finish it keep nobody out.
  std::size_t max_connections = 256;
  // Connections still in their handshake. A new one past this closes the
  // oldest with kServerTooBusy: a client's handshake takes a round trip, so
  // peers that only connect cannot hold the door shut.
  std::size_t max_handshakes = 64;
  // Bytes held for all connections together: input that is not a whole frame
  // yet and output not yet sent. Unfinished input may take three quarters of
  // it; past that the connection whose input it is ends with
  // kServerTooBusy. The last quarter is kept for replies and handshakes: a
  // reply that would pass the whole is answered with that error.
  std::size_t max_buffered_bytes = 4 * (kMaxFramePayload + kFrameHeaderSize);
  // A connection must finish its handshake within handshake_timeout_ms, and a
  // frame it has begun within frame_timeout_ms of the last completed one, or it
  // is closed with RPC_E_TIMEOUT: idle peers hold no connection slot or buffer.
  int handshake_timeout_ms = 5000;
  int frame_timeout_ms = 30000;
  PeerCredentialsReader peer_credentials = ReadSocketPeerCredentials;
};

using ConnectionId = std::uint64_t;

// What the server does with its connections (the stub layer implements it).
class ConnectionHandler {
 public:
  virtual ~ConnectionHandler() = default;
  // A connection passed the peer check and the handshake.
  virtual void OnConnected(ConnectionId connection, const PeerCredentials& peer) = 0;
  // A frame after the handshake; answer with TransportServer::Send.
  virtual void OnFrame(ConnectionId connection, const Frame& frame) = 0;
  // The connection is gone, for whatever reason: release what it held. Called
  // once for every connection that was reported by OnConnected.
  virtual void OnDisconnected(ConnectionId connection) = 0;
};

// The server's side. It runs no thread: its descriptors (the listener, the
// timer of the connections' deadlines, every connection) are watched by the
// message loop of the thread that calls Listen, in the one set that loop waits
// in, so a wake-up costs what is ready, not what is connected. Handler
// callbacks come from inside that loop. Listen, Stop and the destructor run on
// that thread.
class TransportServer {
 public:
  // handler must outlive the server.
  explicit TransportServer(ConnectionHandler* handler, TransportOptions options = {});
  ~TransportServer();
  TransportServer(const TransportServer&) = delete;
  TransportServer& operator=(const TransportServer&) = delete;

  // Listens at socket_path, whose directory must be private (CheckPrivateDirectory).
  // A stale socket left by a dead server is replaced; a live one gives
  // kServerAlreadyListening. A lock file beside the socket (socket_path + ".lock")
  // makes two servers racing for the same path end with one listening.
  // A socket at the path that accepts connections while nobody holds the lock
  // (a service manager's, see ListenOn) is not replaced either.
  HRESULT Listen(const std::string& socket_path, std::string* error);
  // Serves on a listening Unix socket made by someone else (a service manager
  // that passed it): checked and locked as Listen does, taken over (closed on
  // Stop), and its path left in place on Stop. E_INVALIDARG for a descriptor
  // that is not a listening stream socket bound to a path.
  HRESULT ListenOn(int listen_fd, std::string* error);
  // Closes every connection (OnDisconnected for each) and the listener, and
  // removes the socket.
  void Stop();

  // One wait of this thread's watched descriptors and the handling of what is
  // ready, for tests and for loops that take no messages. False when the wait
  // failed.
  bool PollOnce(int timeout_ms);

  // Queues a frame and writes what the socket takes now; a reply to a frame
  // read together with the next one goes out with that one's reply. False
  // when the connection is unknown or closing, or when this frame passed its
  // output bound (the connection is then closed).
  bool Send(ConnectionId connection, MessageType type, std::uint32_t request_id,
            std::span<const std::uint8_t> payload);
  // Sends an Error frame (HRESULT and message).
  bool SendError(ConnectionId connection, std::uint32_t request_id, HRESULT hr,
                 std::string_view message);
  void Close(ConnectionId connection);

  // Connections open, in their handshake or after it.
  std::size_t connection_count() const;
  // What the connections hold now (see TransportOptions::max_buffered_bytes).
  std::size_t buffered_bytes() const { return buffered_bytes_; }
  // Of that, unfinished input.
  std::size_t input_bytes() const { return input_bytes_; }
  std::optional<PeerCredentials> PeerOf(ConnectionId connection) const;
  int listen_fd() const { return listen_fd_; }
  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  // Listen's and ListenOn's common end: the watches of the listener, the
  // timer and the backlog.
  HRESULT StartServing(int listen_fd, int lock_fd, const std::string& socket_path,
                       std::string* error);

  // The watches' callbacks (with Accept): each an entry point.
  void OnTimerReady();
  void OnBacklogReady();
  void OnConnectionReady(ConnectionId id, short revents);
  void Accept();
  void Refuse(int fd, HRESULT hr, std::string_view message);
  // Closes the oldest connection still in its handshake once they are
  // max_handshakes, so the one just accepted has its turn.
  void MakeRoomForHandshake();
  std::size_t CountInState(bool ready) const;
  void ReadFrom(Connection& connection);
  // Serves the whole frames the connection's decoder holds, up to the
  // per-wake-up bound; false when the bound stopped it.
  bool DeliverBuffered(Connection& connection, std::size_t* served);
  void Deliver(Connection& connection, const Frame& frame);
  void Flush(Connection& connection);
  // Watches for POLLOUT while output is pending; gives the buffer back once sent.
  void UpdateOutput(Connection& connection);
  // Puts the connection on the backlog, served at the next wake-up.
  void Postpone(Connection& connection);
  void ServeBacklog();
  bool Queue(Connection& connection, MessageType type, std::uint32_t request_id,
             std::span<const std::uint8_t> payload);
  void MarkClosed(Connection& connection);
  // Sends an Error frame about the connection itself, then closes it.
  void CloseWith(Connection& connection, HRESULT hr, std::string_view message);
  // Brings buffered_bytes_ up to date with what the connection holds.
  void Account(Connection& connection);
  void ExpireDeadlines();
  // Sets a connection's deadline; the timer is armed again when it is earlier.
  void SetDeadline(Connection& connection, Clock::time_point when);
  // Arms the timer for the earliest deadline.
  void ArmTimer();
  // Reaps closed connections and re-arms the timer, at the outermost entry point.
  void Settle();
  void Reap();
  Connection* Find(ConnectionId id) const;

  ConnectionHandler* handler_;
  TransportOptions options_;
  int listen_fd_ = -1;
  int lock_fd_ = -1;
  bool owns_socket_path_ = true;  // Listen bound it: Stop removes it
  int timer_fd_ = -1;
  // Readable while the backlog is not empty, so the loop comes back for it.
  int backlog_fd_ = -1;
  // The watches of the three above, in the order listener, timer, backlog.
  WatchId watches_[3] = {0, 0, 0};
  std::optional<Clock::time_point> timer_armed_;
  bool timer_dirty_ = false;           // a deadline earlier than the armed one was set
  bool reap_due_ = false;              // a connection was closed
  std::vector<ConnectionId> backlog_;  // connections with frames left unserved
  bool backlog_signalled_ = false;     // backlog_fd_ is readable
  Frame frames_[2];  // the frame being served and the one after it, buffers reused
  std::string socket_path_;
  std::size_t buffered_bytes_ = 0;
  std::size_t input_bytes_ = 0;
  ConnectionId next_id_ = 1;
  std::map<ConnectionId, std::unique_ptr<Connection>> connections_;
  int busy_ = 0;  // nesting of entry points; closed connections are reaped at 0
};

struct ClientOptions {
  std::uint32_t max_frame_payload = kMaxFramePayload;
  int handshake_timeout_ms = 10000;
  // The server is checked as the server checks its clients.
  PeerCredentialsReader peer_credentials = ReadSocketPeerCredentials;
  // The most a call polls for its reply before it blocks, in microseconds
  // (0: never); < 0 takes OVRA_CLIENT_SPIN_US. Spinning is left off where
  // spin_check says it could take the server's CPU.
  int reply_spin_us = -1;
  SpinCheck spin_check = SpinLeavesServerCpu;
};

// The client library's connection: blocking calls, one at a time.
class ClientConnection {
 public:
  // Connects, checks the server's credentials and runs the handshake. Failures:
  // RPC_E_DISCONNECTED (no server there, or it went away), RPC_E_ACCESS_DENIED
  // (refused, or a server of another user), RPC_E_VERSION_MISMATCH,
  // RPC_E_TIMEOUT, RPC_E_INVALID_DATA; *error says more.
  static HRESULT Connect(const std::string& socket_path, const ClientOptions& options,
                         std::unique_ptr<ClientConnection>* out, std::string* error);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Sends a request and waits for the frame answering it; frames answering
  // other requests (posted ones) are dropped. An Error frame becomes its
  // HRESULT with *error set to its message. timeout_ms < 0 waits for ever.
  HRESULT Call(MessageType type, std::span<const std::uint8_t> payload, Frame* reply,
               std::string* error = nullptr, int timeout_ms = -1);
  // Sends a request without waiting for its answer (releases, for example);
  // a server that takes nothing within the write timeout ends the connection.
  HRESULT Post(MessageType type, std::span<const std::uint8_t> payload,
               std::uint32_t* request_id = nullptr);
  // The next frame from the server.
  HRESULT Receive(Frame* frame, int timeout_ms, std::string* error = nullptr);

  bool connected() const { return fd_ >= 0; }
  pid_t server_pid() const { return server_pid_; }
  // "the server (pid 1234 at /run/user/1000/ovra/ovraSDK.sock)", for messages.
  std::string ServerIdentity() const;
  // How long Post waits for the server to take a request; < 0 for ever.
  void set_write_timeout(int timeout_ms) { write_timeout_ms_ = timeout_ms; }
  int fd() const { return fd_; }
  // The spin cap calls use (0 when they block at once).
  int reply_spin_us() const { return spin_.cap_us(); }

 private:
  // A receive's spin: how long to poll before the first blocking wait, and
  // whether the data came during it.
  struct SpinWait {
    std::chrono::nanoseconds budget{0};
    ReplySpin::Outcome outcome = ReplySpin::Outcome::kNotTried;
  };
  // A time limit whose clock is read only once something has to wait: most
  // calls are answered before then and read no clock at all.
  class Deadline {
   public:
    explicit Deadline(int timeout_ms) : timeout_ms_(timeout_ms) {}
    // Milliseconds left, for poll; -1 without a limit. The first call starts the clock.
    int RemainingMs();
    int timeout_ms() const { return timeout_ms_; }

   private:
    int timeout_ms_;
    std::optional<std::chrono::steady_clock::time_point> at_;
  };

  ClientConnection(int fd, std::uint32_t max_frame_payload, std::string socket_path);
  HRESULT Receive(Frame* frame, Deadline& deadline, SpinWait* spin, std::string* error);
  // recv without blocking until it gives something other than EAGAIN or the
  // budget is spent; false then (errno EAGAIN).
  bool SpinRecv(std::span<std::uint8_t> buffer, std::chrono::nanoseconds budget, ssize_t* got);
  HRESULT Write(std::span<const std::uint8_t> bytes, int timeout_ms);
  void Disconnect();

  int fd_;
  FrameDecoder decoder_;
  std::vector<std::uint8_t> outgoing_;  // the frame being sent, its buffer reused
  std::uint32_t next_request_id_ = 1;
  pid_t server_pid_ = 0;
  std::string socket_path_;
  int write_timeout_ms_ = -1;
  ReplySpin spin_;
  // Sharing a CPU with the server, the server mostly runs, and answers, while
  // this client is still in its send: the reply is read before any wait.
  bool read_first_ = false;
};

}  // namespace ovra::rpc
