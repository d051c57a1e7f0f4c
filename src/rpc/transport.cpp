// Unix-socket transport: listener, server connections, client connection.
#include "rpc/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "com/result.h"
#include "rpc/messages.h"

namespace ovra::rpc {

namespace {

// Carries framed messages over Unix stream sockets, with a server driven by descriptor watches and
// a client that blocks with deadlines. Incoming bytes pass from ReadFrom into a connection's
// decoder; DeliverBuffered takes whole frames out, Deliver hands them to the handler, and replies
// return through Send and Queue. MarkClosed only flags a server connection; Reap frees it once the
// outermost entry point counted in busy_ is done. Work beyond one turn's limits goes to the
// backlog, because the edge-triggered watch would not report it again. A client must finish
// Connect, where the server speaks first, before Call can match replies to requests by id.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bounds one Accept call, refused peers included, so a burst of connects cannot keep established
// connections waiting; clients beyond the 64th stay in the listen queue for a later event.
constexpr int kMaxAcceptsPerEvent = 64;
// A buffer emptied after a large frame gives its memory back.
constexpr std::size_t kKeptCapacity = 1024 * 1024;
// The share of the bytes held for all connections that unfinished input may
// take; the rest stays for replies and handshakes.
constexpr std::size_t kInputShareNumerator = 3;
constexpr std::size_t kInputShareDenominator = 4;

using Clock = std::chrono::steady_clock;

// Reads errno at the moment of the call, so it has to come before anything else that may change
// errno, such as a close on the failure path.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A null error means the caller wants no text, so failure paths can call this without a check of
// their own.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The path must leave room for its terminating zero, which the memset supplies: with Linux's
// 108-byte sun_path, 107 bytes fit and 108 are refused. An empty path is refused as well, since it
// would not name a file.
bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Works on the text alone: "/run/app/s.sock" gives "/run/app", "/s.sock" gives "/", and a bare
// "s.sock" gives ".", the working directory.
std::string ParentDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Builds header and payload as one block for the paths that write an error themselves, past Queue
// and its size limits: refusals before a connection exists and the last frame before a close.
std::vector<std::uint8_t> ErrorFrame(std::uint32_t request_id, HRESULT hr,
                                     std::string_view message) {
  std::vector<std::uint8_t> payload;
  EncodeMessage(ErrorReply{hr, std::string(message)}, nullptr, &payload);
  return EncodeFrame(MessageType::kError, request_id, payload);
}

// Tells the CPU this is a busy wait (less power, the sibling thread runs).
inline void RelaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

// The kernel supplies these values, so the peer cannot choose them in a message. For a connected
// client socket they describe the process that called listen, which is why Connect can use them
// before the server's Hello arrives. A result of unexpected size counts as unknown.
bool ReadSocketPeerCredentials(int fd, PeerCredentials* peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return false;
  peer->pid = credentials.pid;
  peer->uid = credentials.uid;
  peer->gid = credentials.gid;
  return true;
}

// Compares effective user ids: the peer must run as this process's user or as root. Both ends use
// it, Accept for clients and Connect for the server.
bool IsTrustedPeer(const PeerCredentials& peer) { return peer.uid == geteuid() || peer.uid == 0; }

// The directory's permissions decide who can reach or replace the socket and its lock file, so
// this runs before either is touched. stat follows symbolic links, so it is the target directory
// that gets judged.
HRESULT CheckPrivateDirectory(const std::string& dir, std::string* error) {
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) {
    SetError(error, ErrnoText(dir.c_str()));
    return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  }
  if (!S_ISDIR(info.st_mode)) {
    SetError(error, dir + " is not a directory");
    return E_ACCESSDENIED;
  }
  if (info.st_uid != geteuid()) {
    SetError(error, dir + " belongs to uid " + std::to_string(info.st_uid) + ", not to this user");
    return E_ACCESSDENIED;
  }
  // Any group or other bit is enough to refuse: mode 0750 leaves 0050 after the mask and fails,
  // 0700 leaves 0 and passes.
  if (info.st_mode & (S_IRWXG | S_IRWXO)) {
    SetError(error, dir + " is open to other users (it must have mode 0700)");
    return E_ACCESSDENIED;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Server

struct TransportServer::Connection {
  enum class State { kAwaitingHello, kReady };

  Connection(ConnectionId connection_id, int socket_fd, const PeerCredentials& credentials,
             std::uint32_t max_payload)
      : id(connection_id), fd(socket_fd), peer(credentials), decoder(max_payload) {}

  // Output before output_offset has already been sent but not yet erased, so only the tail counts:
  // 100 bytes stored with an offset of 60 leave 40 pending.
  std::size_t pending() const { return output.size() - output_offset; }
  // What this connection adds to the server-wide total: undecoded input plus unsent output.
  // Account copies it into the shared counters.
  std::size_t held() const { return decoder.buffered() + pending(); }

  ConnectionId id;
  // Stays open after the connection is marked closed; Reap closes it after removing its watch.
  int fd;
  PeerCredentials peer;
  FrameDecoder decoder;
  std::vector<std::uint8_t> output;
  std::size_t output_offset = 0;
  // Decides in Deliver whether a frame is taken as the handshake or goes to the handler, and in
  // Send whether frames may go out at all.
  State state = State::kAwaitingHello;
  // Once set, Find no longer returns the connection, though the object lives on until Reap, so
  // code further up the stack may still hold a reference to it.
  bool closed = false;
  WatchId watch = 0;
  bool wants_output = false;  // POLLOUT is in its watch
  // Another whole frame follows the one being served: its reply waits in
  // output and goes out with the next one.
  bool corked = false;
  bool backlogged = false;          // on the backlog, and served from there
  // Kept apart from state so that Reap pairs OnDisconnected with OnConnected exactly: a peer that
  // failed its handshake produces neither.
  bool reported = false;            // OnConnected was called
  bool hung_up = false;             // the watch reported a hang-up or an error
  // Remembers the last figure added to the total, so Account can replace it instead of adding it
  // twice.
  std::size_t accounted = 0;        // its share of buffered_bytes_
  std::size_t accounted_input = 0;  // its share of input_bytes_
  // Until when the handshake, or the frame begun, may take.
  std::optional<Clock::time_point> deadline;
};

// Every entry point holds one; closed connections are removed when the
// outermost returns, so no callback runs on a connection being torn down.
class TransportServerScope {
 public:
  // Calls nest: a handler that calls Send from inside OnFrame raises the count to 2 or more, so
  // Send's own check for 0 fails and the cleanup waits for the outer call.
  explicit TransportServerScope(int* busy) : busy_(busy) { ++*busy_; }
  ~TransportServerScope() { --*busy_; }
  TransportServerScope(const TransportServerScope&) = delete;
  TransportServerScope& operator=(const TransportServerScope&) = delete;

 private:
  int* busy_;
};

TransportServer::TransportServer(ConnectionHandler* handler, TransportOptions options)
    : handler_(handler), options_(std::move(options)) {}

TransportServer::~TransportServer() { Stop(); }

namespace {

// Takes the lock beside the socket (socket_path + ".lock") that makes two
// servers racing for one path end with one listening.
HRESULT TakeServerLock(const std::string& socket_path, int* lock_fd, std::string* error) {
  // The lock file is separate from the socket because the socket file gets unlinked and created
  // anew; the lock file is left in place when the server ends, so that later servers lock the same
  // file.
  const std::string lock_path = socket_path + ".lock";
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, ErrnoText(lock_path.c_str()));
    return E_ACCESSDENIED;
  }
  // The lock lasts as long as the open descriptor, so the kernel drops it when the process dies
  // and no stale lock has to be cleaned up. LOCK_NB makes a second server fail at once instead of
  // waiting for the first to end.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved as a bool before the message is built and the descriptor closed, since both
    // could change it.
    const bool held = errno == EWOULDBLOCK;
    SetError(error,
             held ? "another server is listening at " + socket_path : ErrnoText(lock_path.c_str()));
    close(fd);
    return held ? kServerAlreadyListening : E_FAIL;
  }
  *lock_fd = fd;
  return S_OK;
}

// True when a socket bound to the path listens (the kernel's table of Unix
// sockets says so; connecting to find out would start the server a service
// manager holds it for). With the server lock free, that is such a manager's.
bool SomeoneListensAt(const std::string& socket_path) {
  constexpr unsigned long kAcceptsConnections = 0x10000;  // __SO_ACCEPTCON
  FILE* table = fopen("/proc/net/unix", "re");
  if (table == nullptr) return false;
  char line[4096];
  bool listening = false;
  while (!listening && fgets(line, sizeof line, table) != nullptr) {
    // "Num RefCount Protocol Flags Type St Inode Path"
    unsigned long flags = 0;
    int path_at = 0;
    // The %n offset is not part of sscanf's return value, so a good row returns 1 for the flags
    // alone. path_at stays 0 when the row ends before the path column, and such a row is skipped.
    if (sscanf(line, "%*s %*s %*s %lx %*s %*s %*s %n", &flags, &path_at) < 1 || path_at == 0)
      continue;
    std::string_view path(line + path_at);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
    // Both conditions are needed: the flag is also set on listeners at other paths, and a
    // connected socket accepted from this path shows the same path without the flag.
    listening = (flags & kAcceptsConnections) != 0 && path == socket_path;
  }
  fclose(table);
  return listening;
}

}  // namespace

// The order matters: the directory check comes first, then the lock, and only with the lock held
// is an old socket examined and removed. Without the lock, two starting servers could each unlink
// the socket the other has just bound. Each failure before StartServing closes lock_fd by hand;
// from there on the members own both descriptors.
HRESULT TransportServer::Listen(const std::string& socket_path, std::string* error) {
  if (listen_fd_ >= 0) {
    SetError(error, "already listening at " + socket_path_);
    return E_UNEXPECTED;
  }
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) {
    SetError(error, "socket path is empty or longer than " +
                        std::to_string(sizeof address.sun_path - 1) + " bytes: " + socket_path);
    return E_INVALIDARG;
  }
  OVRA_TRY(CheckPrivateDirectory(ParentDirectory(socket_path), error));
  int lock_fd = -1;
  OVRA_TRY(TakeServerLock(socket_path, &lock_fd, error));

  // With the lock held, a socket already at the path was left by a server that
  // died, or is a service manager's; anything else there is not ours to remove.
  struct stat info {};
  // lstat does not follow links, so a symbolic link at the path is seen as a link, not a socket,
  // and is refused instead of removed.
  if (lstat(socket_path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      SetError(error, socket_path + " exists and is not a socket");
      close(lock_fd);
      return E_ACCESSDENIED;
    }
    if (SomeoneListensAt(socket_path)) {
      SetError(error, "another server is listening at " + socket_path +
                          " (a service manager's socket, which starts the server on demand)");
      close(lock_fd);
      return kServerAlreadyListening;
    }
    // bind fails on a path that already exists, so the leftover socket file has to go first.
    unlink(socket_path.c_str());
  }

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 64) != 0) {
    SetError(error, ErrnoText(socket_path.c_str()));
    if (fd >= 0) close(fd);
    close(lock_fd);
    return E_FAIL;
  }
  // Set before StartServing, because a failure in there runs Stop, which reads this flag to decide
  // whether to unlink the path.
  owns_socket_path_ = true;
  return StartServing(fd, lock_fd, socket_path, error);
}

// Serves on a socket that was bound and set listening elsewhere. Until StartServing is reached a
// failure closes only the lock and leaves listen_fd with the caller; from then on Stop closes it,
// also when StartServing itself fails.
HRESULT TransportServer::ListenOn(int listen_fd, std::string* error) {
  if (listen_fd_ >= 0) {
    SetError(error, "already listening at " + socket_path_);
    return E_UNEXPECTED;
  }
  sockaddr_un address{};
  socklen_t size = sizeof address;
  int type = 0;
  int listening = 0;
  socklen_t int_size = sizeof type;
  socklen_t listening_size = sizeof listening;
  // Each test rules out a descriptor the rest could not serve: not a Unix socket, no name at all
  // (the length ends before sun_path), an abstract name (first byte zero), which has no directory
  // to check, a type other than stream, or a socket that is not listening.
  if (getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sun_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path) ||
      address.sun_path[0] == '\0' ||
      getsockopt(listen_fd, SOL_SOCKET, SO_TYPE, &type, &int_size) != 0 || type != SOCK_STREAM ||
      getsockopt(listen_fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_size) != 0 ||
      listening == 0) {
    SetError(error, "descriptor " + std::to_string(listen_fd) +
                        " is not a listening Unix stream socket with a path");
    return E_INVALIDARG;
  }
  // The length is bounded because a path that fills sun_path completely may have no terminating
  // zero.
  const std::string socket_path(address.sun_path,
                                strnlen(address.sun_path, sizeof address.sun_path));
  OVRA_TRY(CheckPrivateDirectory(ParentDirectory(socket_path), error));
  int lock_fd = -1;
  OVRA_TRY(TakeServerLock(socket_path, &lock_fd, error));
  // Accept loops until accept4 fails, so the listener must not block: on a blocking descriptor the
  // loop would hang after the last waiting client.
  const int flags = fcntl(listen_fd, F_GETFL);
  if (flags < 0 || fcntl(listen_fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      fcntl(listen_fd, F_SETFD, FD_CLOEXEC) != 0) {
    SetError(error, ErrnoText(socket_path.c_str()));
    close(lock_fd);
    return E_FAIL;
  }
  // The path belongs to whoever made the socket; it stays when serving ends.
  owns_socket_path_ = false;
  return StartServing(listen_fd, lock_fd, socket_path, error);
}

HRESULT TransportServer::StartServing(int listen_fd, int lock_fd, const std::string& socket_path,
                                      std::string* error) {
  // The members take over the descriptors before anything can fail, so the failure path below can
  // leave all the closing to Stop.
  listen_fd_ = listen_fd;
  lock_fd_ = lock_fd;
  socket_path_ = socket_path;
  // The listener, the deadline timer and the backlog's signal are watched
  // from now on, each connection from its accept.
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  backlog_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (timer_fd_ >= 0 && backlog_fd_ >= 0) {
    watches_[0] = WatchFileDescriptor(listen_fd_, POLLIN, [this](int, short) { Accept(); });
    watches_[1] = WatchFileDescriptor(timer_fd_, POLLIN, [this](int, short) { OnTimerReady(); });
    watches_[2] =
        WatchFileDescriptor(backlog_fd_, POLLIN, [this](int, short) { OnBacklogReady(); });
  }
  if (timer_fd_ < 0 || backlog_fd_ < 0 || !watches_[0] || !watches_[1] || !watches_[2]) {
    SetError(error, ErrnoText("the server's event set"));
    Stop();
    return E_FAIL;
  }
  return S_OK;
}

// May be called from a handler callback: then busy_ is above 0 and the connections are only marked
// here, to be reaped when the outermost entry point settles. A second call finds the descriptors
// at -1 and the watches at 0 and does nothing more, which lets the destructor call it
// unconditionally.
void TransportServer::Stop() {
  {
    TransportServerScope scope(&busy_);
    for (auto& [id, connection] : connections_) MarkClosed(*connection);
  }
  if (busy_ == 0) Reap();
  // Watches go before their descriptors are closed, so that none is left on a number the system
  // may hand out again.
  for (WatchId& watch : watches_) {
    if (watch) UnwatchFileDescriptor(watch);
    watch = 0;
  }
  for (int* fd : {&timer_fd_, &backlog_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  timer_armed_.reset();
  backlog_.clear();
  backlog_signalled_ = false;
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    // The path is removed while the lock is still held. If the lock went first, a new server could
    // bind the same path in between and lose its socket to this unlink.
    if (owns_socket_path_) unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    close(lock_fd_);
    lock_fd_ = -1;
  }
}

bool TransportServer::PollOnce(int timeout_ms) {
  return ServeWatchedDescriptors(timeout_ms) != FALSE;
}

// Clearing timer_armed_ and setting timer_dirty_ makes ArmTimer look for the next deadline when
// Settle runs, since the one-shot timer has now been used up.
void TransportServer::OnTimerReady() {
  {
    TransportServerScope scope(&busy_);
    std::uint64_t expirations = 0;
    (void)!read(timer_fd_, &expirations, sizeof expirations);
    timer_armed_.reset();
    timer_dirty_ = true;
    ExpireDeadlines();
  }
  if (busy_ == 0) Settle();
}

void TransportServer::OnBacklogReady() {
  {
    TransportServerScope scope(&busy_);
    ServeBacklog();
    // The event counter is read back to zero only when nothing is left to serve. While ids remain,
    // the descriptor stays readable and the loop returns here, after other descriptors have had
    // their chance.
    if (backlog_.empty() && backlog_signalled_) {
      std::uint64_t count = 0;
      (void)!read(backlog_fd_, &count, sizeof count);
      backlog_signalled_ = false;
    }
  }
  if (busy_ == 0) Settle();
}

// The watch passes an id, not a pointer, because the connection may be closed by the time its
// event is served; Find then returns null and the event is dropped.
void TransportServer::OnConnectionReady(ConnectionId id, short revents) {
  {
    TransportServerScope scope(&busy_);
    Connection* connection = Find(id);
    if (!connection) return;
    // Errors and hang-ups are read too: the read reports them. A connection
    // on the backlog has frames of its own waiting: it is read from there,
    // after them and after the others.
    if (revents & (POLLHUP | POLLERR)) connection->hung_up = true;
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !connection->backlogged) ReadFrom(*connection);
    // The read above can close the connection, so this is checked again before writing.
    if ((revents & POLLOUT) && !connection->closed) Flush(*connection);
  }
  if (busy_ == 0) Settle();
}

// Queues the connection once, however often it is asked for. One write to backlog_fd_ wakes the
// loop for the whole backlog; further ids only join the vector until OnBacklogReady has emptied
// it.
void TransportServer::Postpone(Connection& connection) {
  if (connection.backlogged) return;
  connection.backlogged = true;
  backlog_.push_back(connection.id);
  if (!backlog_signalled_) {
    const std::uint64_t one = 1;
    backlog_signalled_ = write(backlog_fd_, &one, sizeof one) == sizeof one;
  }
}

void TransportServer::ServeBacklog() {
  if (backlog_.empty()) return;
  std::vector<ConnectionId> due;
  // Taking the whole list first bounds the pass: a connection that postpones itself again lands in
  // the fresh backlog_ and waits for the next pass, behind the others, instead of being served in
  // an endless loop here.
  due.swap(backlog_);
  for (ConnectionId id : due) {
    Connection* connection = Find(id);
    if (!connection) continue;
    // Cleared before the read, or Postpone would take the connection for one already queued and
    // its remaining frames would not be picked up again.
    connection->backlogged = false;
    ReadFrom(*connection);
  }
}

void TransportServer::Accept() {
  TransportServerScope scope(&busy_);
  for (int i = 0; i < kMaxAcceptsPerEvent; ++i) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    // The peer is checked before a single byte of it is read.
    PeerCredentials peer;
    // The check is a function from the options, so how credentials are obtained can be replaced;
    // IsTrustedPeer is applied to whatever it reports.
    if (!options_.peer_credentials(fd, &peer)) {
      Refuse(fd, RPC_E_ACCESS_DENIED, "connection refused: the peer's credentials are unknown");
      continue;
    }
    if (!IsTrustedPeer(peer)) {
      Refuse(fd, RPC_E_ACCESS_DENIED,
             "connection refused: uid " + std::to_string(peer.uid) + " is not the server's user");
      continue;
    }
    // Runs before the new connection is in the map, so the one closed to make room is an older
    // one, not the newcomer.
    MakeRoomForHandshake();
    const ConnectionId id = next_id_++;
    // Edge-triggered: the loop's next wait does not look at a connection
    // again that was read dry; ReadFrom reads until it is, or postpones.
    const WatchId watch = WatchFileDescriptor(
        fd, POLLIN, [this, id](int, short revents) { OnConnectionReady(id, revents); },
        WatchTrigger::kEdge);
    if (!watch) {
      Refuse(fd, kServerTooBusy, "connection refused: the server cannot watch another connection");
      continue;
    }
    auto connection = std::make_unique<Connection>(id, fd, peer, options_.max_frame_payload);
    Connection& added = *connection;
    added.watch = watch;
    // The handshake clock starts at the accept, and ReadFrom does not move it while the Hello is
    // outstanding, so sending a byte now and then does not extend it.
    SetDeadline(added, Clock::now() + std::chrono::milliseconds(options_.handshake_timeout_ms));
    connections_.emplace(id, std::move(connection));
    std::vector<std::uint8_t> hello;
    EncodeMessage(
        HelloMessage{kProtocolMagic, kProtocolVersion, static_cast<std::uint32_t>(getpid())},
        nullptr, &hello);
    // The server's Hello goes out unasked with request id 0; the client reads it before it sends
    // its own.
    Queue(added, MessageType::kHello, 0, hello);
  }
  // Compares with 1, not 0, because this function's own scope is still alive: 1 means that Accept
  // itself is the outermost entry point.
  if (busy_ == 1) Settle();
}

// Counts open connections on one side of the handshake: true for those past it, false for those
// still waiting. Closed ones not yet reaped are left out, so they take no place from new ones.
std::size_t TransportServer::CountInState(bool ready) const {
  std::size_t count = 0;
  for (const auto& [id, connection] : connections_)
    if (!connection->closed && (connection->state == Connection::State::kReady) == ready) ++count;
  return count;
}

// Limits unfinished handshakes by dropping the oldest instead of refusing the newest, so silent
// peers cannot lock others out. With max_handshakes at 2 and two waiting, the third accept closes
// the first. A setting of 0 counts as 1.
void TransportServer::MakeRoomForHandshake() {
  if (CountInState(false) < std::max<std::size_t>(1, options_.max_handshakes)) return;
  // Ids grow with each accept: the first one waiting is the oldest.
  for (auto& [id, connection] : connections_) {
    if (connection->closed || connection->state == Connection::State::kReady) continue;
    CloseWith(*connection, kServerTooBusy,
              "connection closed: its handshake did not come before " +
                  std::to_string(options_.max_handshakes) + " newer connections");
    return;
  }
}

void TransportServer::Refuse(int fd, HRESULT hr, std::string_view message) {
  // Best effort: the socket buffer of a new connection takes a small frame.
  const auto frame = ErrorFrame(0, hr, message);
  (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
}

// One turn for one connection: serve what is already decoded, check the limits, read another
// chunk, and repeat. It ends when the socket is drained, when a limit postpones the rest to the
// backlog, or when the connection closes.
void TransportServer::ReadFrom(Connection& connection) {
  std::uint8_t chunk[kReadChunk];
  std::size_t total = 0;
  std::size_t served = 0;
  bool drained = false;
  // Whole frames left from an earlier turn go first, in order.
  for (;;) {
    if (!DeliverBuffered(connection, &served)) {
      if (!connection.closed) Postpone(connection);
      break;
    }
    if (connection.closed) return;
    // What is left once the whole frames are served is unfinished input.
    Account(connection);
    // Dividing before multiplying keeps the product from overflowing: a limit of 1000 bytes gives
    // 250 * 3 = 750 for unfinished input. The sum is over all connections, and the one whose read
    // finds it exceeded is closed.
    const std::size_t input_bound =
        options_.max_buffered_bytes / kInputShareDenominator * kInputShareNumerator;
    if (input_bytes_ > input_bound) {
      CloseWith(connection, kServerTooBusy,
                "server busy: it holds " + std::to_string(input_bytes_) +
                    " bytes of unfinished requests (at most " + std::to_string(input_bound) +
                    "; the rest is kept for replies); try again");
      return;
    }
    // A read shorter than the buffer drained the socket for now, and the
    // watch says when more comes, so no recv that only answers EAGAIN. A
    // hang-up it has reported already is read to its end.
    if (drained && !connection.hung_up) break;
    // Checked between reads, so a turn can pass the limit by up to one chunk. With a limit of
    // 100000, the first full chunk of 65536 allows a second; at 131072 the connection is
    // postponed.
    if (total >= options_.max_read_per_event) {
      // More may wait in the socket, which the watch will not report again.
      Postpone(connection);
      break;
    }
    const ssize_t got = recv(connection.fd, chunk, sizeof chunk, 0);
    // Zero means the peer has shut down its sending side. The frames received before it were
    // served at the top of the loop.
    if (got == 0) {
      MarkClosed(connection);
      return;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) MarkClosed(connection);
      break;
    }
    total += static_cast<std::size_t>(got);
    connection.decoder.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)));
    // A full chunk leaves open whether more is waiting, so only a shorter read counts as drained.
    drained = static_cast<std::size_t>(got) < sizeof chunk;
  }
  Account(connection);
  if (connection.closed || connection.state != Connection::State::kReady) return;
  // A frame begun must be finished in time; each whole frame restarts the clock.
  if (connection.decoder.buffered() == 0)
    connection.deadline.reset();
  else if (served > 0 || !connection.deadline)
    SetDeadline(connection, Clock::now() + std::chrono::milliseconds(options_.frame_timeout_ms));
}

// Returns false when this turn's quota of frames is used up, which makes ReadFrom postpone the
// connection, and true otherwise, also after closing it. The quota is shared through served across
// the calls of one turn.
bool TransportServer::DeliverBuffered(Connection& connection, std::size_t* served) {
  const std::size_t bound = std::max<std::size_t>(1, options_.max_frames_per_event);
  if (*served >= bound) return false;
  Frame* current = &frames_[0];
  Frame* next = &frames_[1];
  auto status = connection.decoder.Next(current);
  bool room = true;
  while (status == FrameDecoder::Status::kFrame) {
    room = ++*served < bound;
    // The frame after this one is taken out first, so this one's reply knows
    // whether to wait for the next and go out with it.
    const auto following = room ? connection.decoder.Next(next) : FrameDecoder::Status::kNeedMore;
    connection.corked = following == FrameDecoder::Status::kFrame;
    Deliver(connection, *current);
    connection.corked = false;
    if (connection.closed) return true;
    // Swapping the pointers makes the frame already taken out the current one without copying its
    // payload, and both buffers keep their storage for the frames after it.
    std::swap(current, next);
    status = following;
  }
  for (Frame& frame : frames_)
    if (frame.payload.capacity() > kKeptCapacity) std::vector<std::uint8_t>().swap(frame.payload);
  if (status == FrameDecoder::Status::kError) {
    // The stream cannot be resynchronised: say why, then close.
    CloseWith(connection, RPC_E_INVALID_DATA, connection.decoder.error());
    return true;
  }
  // Replies of frames whose handler sent nothing after them.
  if (connection.pending() > 0 && !connection.wants_output) Flush(connection);
  return room;
}

// Once the connection is ready, frames go straight to the handler. Before that, the one frame
// accepted is a Hello with the right magic and version, and each other case ends in an error frame
// followed by a close.
void TransportServer::Deliver(Connection& connection, const Frame& frame) {
  if (connection.state == Connection::State::kReady) {
    handler_->OnFrame(connection.id, frame);
    return;
  }
  HelloMessage hello;
  std::string problem;
  HRESULT hr = RPC_E_INVALID_DATA;
  if (frame.type != MessageType::kHello) {
    problem = "expected Hello, got " + MessageTypeName(frame.type);
  } else if (FAILED(DecodeMessage(frame.payload, nullptr, &hello, &problem))) {
    problem = "malformed Hello: " + problem;
  } else if (hello.magic != kProtocolMagic) {
    problem = "not a client of this server (bad magic)";
  } else if (hello.version != kProtocolVersion) {
    hr = RPC_E_VERSION_MISMATCH;
    problem = "protocol version " + std::to_string(hello.version) +
              " is not supported (server speaks " + std::to_string(kProtocolVersion) + ")";
  } else if (CountInState(true) >= options_.max_connections) {
    hr = kServerTooBusy;
    problem = "connection refused: too many connections (the server takes " +
              std::to_string(options_.max_connections) + ")";
  } else {
    std::vector<std::uint8_t> reply;
    EncodeMessage(StatusReply{S_OK}, nullptr, &reply);
    // The status is queued before OnConnected runs, so whatever the handler sends from there
    // follows it on the wire. If the reply could not be queued, the connection does not become
    // ready and the handler does not hear of it.
    if (!Queue(connection, ReplyTypeOf(MessageType::kHello), frame.request_id, reply)) return;
    connection.state = Connection::State::kReady;
    connection.deadline.reset();
    connection.reported = true;
    handler_->OnConnected(connection.id, connection.peer);
    return;
  }
  // Carries the Hello's own request id, so the client's Call recognises it as the answer. It is
  // appended behind output already waiting, which keeps the stream in order.
  const auto error = ErrorFrame(frame.request_id, hr, problem);
  connection.output.insert(connection.output.end(), error.begin(), error.end());
  Flush(connection);
  MarkClosed(connection);
}

// Says goodbye with request id 0, which Call accepts in place of the reply it is waiting for. Only
// as much goes out as the socket takes now, since a closed connection is not flushed again.
void TransportServer::CloseWith(Connection& connection, HRESULT hr, std::string_view message) {
  if (connection.closed) return;
  const auto error = ErrorFrame(0, hr, message);
  connection.output.insert(connection.output.end(), error.begin(), error.end());
  Flush(connection);
  MarkClosed(connection);
}

// Returns true when the frame was sent or stored, false when the caller's payload did not go out.
// False does not imply a closed connection: under the server-wide limit the peer gets an error for
// the same request id and the connection continues.
bool TransportServer::Queue(Connection& connection, MessageType type, std::uint32_t request_id,
                            std::span<const std::uint8_t> payload) {
  if (connection.closed) return false;
  if (payload.size() > options_.max_frame_payload ||
      connection.pending() + kFrameHeaderSize + payload.size() > options_.max_output_bytes) {
    // Either the peer stopped reading or the reply cannot be framed; both end
    // the connection rather than grow without bound.
    MarkClosed(connection);
    return false;
  }
  // Error frames are exempt, because the refusal sent in place of a reply must itself get through
  // when the total is exhausted.
  if (buffered_bytes_ + kFrameHeaderSize + payload.size() > options_.max_buffered_bytes &&
      type != MessageType::kError) {
    // The server holds too much for all its clients: this request is answered
    // with the refusal instead, and the connection goes on.
    std::vector<std::uint8_t> refusal;
    EncodeMessage(
        ErrorReply{kServerTooBusy, "server busy: a reply of " + std::to_string(payload.size()) +
                                       " bytes does not fit in what it may hold for its clients"},
        nullptr, &refusal);
    AppendFrame(&connection.output, MessageType::kError, request_id, refusal);
    Flush(connection);
    Account(connection);
    return false;
  }
  std::uint8_t header[kFrameHeaderSize];
  EncodeFrameHeader(type, request_id, static_cast<std::uint32_t>(payload.size()), header);
  std::size_t sent = 0;
  // With wants_output set the socket has already refused bytes, so this frame is only appended and
  // waits for POLLOUT; when corked, it waits for the next reply.
  if (!connection.corked && !connection.wants_output) {
    // What is queued and this frame go out in one call, straight from where
    // they are; only what the socket does not take is copied.
    iovec parts[3];
    std::size_t count = 0;
    const std::size_t queued = connection.pending();
    if (queued > 0) parts[count++] = {connection.output.data() + connection.output_offset, queued};
    parts[count++] = {header, kFrameHeaderSize};
    if (!payload.empty())
      parts[count++] = {const_cast<std::uint8_t*>(payload.data()), payload.size()};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    ssize_t written;
    do {
      written = sendmsg(connection.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      MarkClosed(connection);
      return false;
    }
    sent = written < 0 ? 0 : static_cast<std::size_t>(written);
    // The count is split in stream order: queued bytes first, then the header, then the payload.
    // With 10 bytes queued and 10 + kFrameHeaderSize + 5 written, the queue is finished, the
    // header is out, and the copy below starts at payload byte 5.
    const std::size_t from_queue = std::min(sent, queued);
    connection.output_offset += from_queue;
    sent -= from_queue;
  }
  // A header cut short means no payload byte went out, so the rest of the header is stored and the
  // payload copied from its start.
  if (sent < kFrameHeaderSize) {
    connection.output.insert(connection.output.end(), header + sent, header + kFrameHeaderSize);
    sent = 0;
  } else {
    sent -= kFrameHeaderSize;
  }
  connection.output.insert(connection.output.end(),
                           payload.begin() + static_cast<std::ptrdiff_t>(sent), payload.end());
  // Corked, the next reply or the end of the turn sends it; otherwise the
  // socket has just taken all it would.
  if (!connection.corked) UpdateOutput(connection);
  Account(connection);
  // UpdateOutput can mark the connection closed when its watch cannot be changed, so the result is
  // read only here.
  return !connection.closed;
}

// Sends until everything is out or the socket would block; UpdateOutput then asks for POLLOUT if
// something is left. It takes no notice of corked, so a caller can use it to push out replies that
// were held back.
void TransportServer::Flush(Connection& connection) {
  while (!connection.closed && connection.pending() > 0) {
    const ssize_t sent = send(connection.fd, connection.output.data() + connection.output_offset,
                              connection.pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) MarkClosed(connection);
      break;
    }
    connection.output_offset += static_cast<std::size_t>(sent);
  }
  UpdateOutput(connection);
  Account(connection);
}

// Keeps the watch in step with the queue, touching it only on a change: POLLOUT is wanted just
// while bytes wait. It also reclaims the sent part of the buffer.
void TransportServer::UpdateOutput(Connection& connection) {
  const bool waiting = !connection.closed && connection.pending() > 0;
  if (waiting != connection.wants_output) {
    connection.wants_output = waiting;
    if (!connection.closed &&
        !SetWatchedEvents(connection.watch, waiting ? POLLIN | POLLOUT : POLLIN))
      MarkClosed(connection);
  }
  if (connection.pending() == 0) {
    connection.output.clear();
    if (connection.output.capacity() > kKeptCapacity) connection.output.shrink_to_fit();
    connection.output_offset = 0;
  } else if (connection.output_offset > connection.output.size() / 2) {
    connection.output.erase(
        connection.output.begin(),
        connection.output.begin() + static_cast<std::ptrdiff_t>(connection.output_offset));
    connection.output_offset = 0;
  }
}

// Sends nothing and returns false for an unknown or closed id, or for one whose handshake is not
// done. From inside a handler the cleanup is left to the outer entry point, so a connection that
// closes here is still not freed under its caller.
bool TransportServer::Send(ConnectionId id, MessageType type, std::uint32_t request_id,
                           std::span<const std::uint8_t> payload) {
  bool queued = false;
  {
    TransportServerScope scope(&busy_);
    Connection* connection = Find(id);
    if (connection && connection->state == Connection::State::kReady)
      queued = Queue(*connection, type, request_id, payload);
  }
  if (busy_ == 0) Settle();
  return queued;
}

bool TransportServer::SendError(ConnectionId id, std::uint32_t request_id, HRESULT hr,
                                std::string_view message) {
  std::vector<std::uint8_t> payload;
  EncodeMessage(ErrorReply{hr, std::string(message)}, nullptr, &payload);
  return Send(id, MessageType::kError, request_id, payload);
}

void TransportServer::Close(ConnectionId id) {
  if (Connection* connection = Find(id)) {
    // Replies waiting for the frame after them still go, as far as the socket takes them.
    if (!connection->wants_output) Flush(*connection);
    MarkClosed(*connection);
  }
  if (busy_ == 0) Settle();
}

// Frees nothing, so it can be called while connections_ is being iterated or a Connection
// reference is in use. reap_due_ tells Reap that a search is worthwhile.
void TransportServer::MarkClosed(Connection& connection) {
  if (!connection.closed) reap_due_ = true;
  connection.closed = true;
}

// Takes out the connection's old share and puts in the new: with a total of 500, an old share of
// 100 and 40 held now, the result is 440. Subtracting first cannot go below zero, because the old
// share is part of the total. A closed connection counts as 0.
void TransportServer::Account(Connection& connection) {
  const std::size_t held = connection.closed ? 0 : connection.held();
  const std::size_t input = connection.closed ? 0 : connection.decoder.buffered();
  buffered_bytes_ = buffered_bytes_ - connection.accounted + held;
  input_bytes_ = input_bytes_ - connection.accounted_input + input;
  connection.accounted = held;
  connection.accounted_input = input;
}

void TransportServer::ExpireDeadlines() {
  const auto now = Clock::now();
  for (auto& [id, connection] : connections_) {
    // A deadline equal to now is due. CloseWith only marks the connection, so the map does not
    // change under this loop.
    if (connection->closed || !connection->deadline || *connection->deadline > now) continue;
    const bool greeting = connection->state == Connection::State::kAwaitingHello;
    CloseWith(*connection, RPC_E_TIMEOUT,
              greeting ? "connection closed: no handshake within " +
                             std::to_string(options_.handshake_timeout_ms) + " ms"
                       : "connection closed: a frame was begun and not finished within " +
                             std::to_string(options_.frame_timeout_ms) + " ms");
  }
}

void TransportServer::SetDeadline(Connection& connection, Clock::time_point when) {
  connection.deadline = when;
  // Only a deadline earlier than the armed one calls for a new look; a later one is found when the
  // timer next fires.
  if (!timer_armed_ || when < *timer_armed_) timer_dirty_ = true;
}

void TransportServer::ArmTimer() {
  if (timer_fd_ < 0 || !timer_dirty_) return;
  timer_dirty_ = false;
  std::optional<Clock::time_point> earliest;
  for (const auto& [id, connection] : connections_)
    if (!connection->closed && connection->deadline &&
        (!earliest || *connection->deadline < *earliest))
      earliest = connection->deadline;
  // A timer that fires early finds nothing due and is armed again: only an
  // earlier deadline needs the system call.
  if (!earliest || (timer_armed_ && *timer_armed_ <= *earliest)) return;
  // At least one nanosecond, because an it_value of zero would disarm the timer, and a deadline
  // already past gives a negative wait. 2500000000 ns becomes 2 s and 500000000 ns.
  const auto wait = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::nanoseconds>(*earliest - Clock::now()).count());
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(wait / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(wait % 1000000000);
  if (timerfd_settime(timer_fd_, 0, &when, nullptr) == 0) timer_armed_ = earliest;
}

// Runs at the end of an outermost entry point, when no code further up still holds a Connection
// reference. The timer comes second, so it is set for the connections that remain.
void TransportServer::Settle() {
  Reap();
  ArmTimer();
}

// Frees the closed connections one at a time. The scope keeps calls the handler makes from
// OnDisconnected from starting a second Reap inside this one.
void TransportServer::Reap() {
  if (!reap_due_) return;
  reap_due_ = false;
  TransportServerScope scope(&busy_);
  for (;;) {
    // The search starts over each time because OnDisconnected may close further connections, which
    // leaves no iterator or position to rely on across the callback.
    auto it = connections_.begin();
    while (it != connections_.end() && !it->second->closed) ++it;
    if (it == connections_.end()) return;
    std::unique_ptr<Connection> connection = std::move(it->second);
    // Erased before the callback, so the handler no longer finds this id, while the local pointer
    // keeps the object alive to the end of the pass.
    connections_.erase(it);
    Account(*connection);
    // The watch goes before the descriptor, whose number may be reused as soon as it is closed.
    UnwatchFileDescriptor(connection->watch);
    close(connection->fd);
    if (connection->reported) handler_->OnDisconnected(connection->id);
  }
}

std::size_t TransportServer::connection_count() const {
  std::size_t count = 0;
  for (const auto& [id, connection] : connections_)
    if (!connection->closed) ++count;
  return count;
}

std::optional<PeerCredentials> TransportServer::PeerOf(ConnectionId id) const {
  Connection* connection = Find(id);
  if (!connection) return std::nullopt;
  return connection->peer;
}

// Treats a connection marked closed as gone, though it is still in the map until Reap; callers
// therefore need no check of their own for closed right after a lookup.
TransportServer::Connection* TransportServer::Find(ConnectionId id) const {
  auto it = connections_.find(id);
  if (it == connections_.end() || it->second->closed) return nullptr;
  return it->second.get();
}

// ---------------------------------------------------------------------------
// Client

ClientConnection::ClientConnection(int fd, std::uint32_t max_frame_payload, std::string socket_path)
    : fd_(fd), decoder_(max_frame_payload), socket_path_(std::move(socket_path)) {}

std::string ClientConnection::ServerIdentity() const {
  return "the server (pid " + std::to_string(server_pid_) + " at " + socket_path_ + ")";
}

ClientConnection::~ClientConnection() { Disconnect(); }

// May be called repeatedly. The decoder keeps what it holds, so Receive can still return whole
// frames that arrived before the disconnect.
void ClientConnection::Disconnect() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// On success *out owns a connection past its handshake; on failure it stays null. The handshake
// timeout applies to each step by itself (connecting, the server's Hello, the reply to ours), not
// to their sum.
HRESULT ClientConnection::Connect(const std::string& socket_path, const ClientOptions& options,
                                  std::unique_ptr<ClientConnection>* out, std::string* error) {
  out->reset();
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) {
    SetError(error, "socket path is empty or too long: " + socket_path);
    return E_INVALIDARG;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, ErrnoText("socket"));
    return E_FAIL;
  }
  // A server too busy to accept must not hang the client in connect.
  if (options.handshake_timeout_ms >= 0) {
    // SO_SNDTIMEO also limits a blocking connect on a Unix socket. 2500 ms becomes 2 s and 500000
    // microseconds.
    timeval limit{options.handshake_timeout_ms / 1000,
                  (options.handshake_timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    SetError(error, "no server at " + socket_path + " (" + std::strerror(errno) + ")");
    close(fd);
    return RPC_E_DISCONNECTED;
  }
  // From here waiting is done with poll against a deadline, so send and recv must return at once.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The object owns fd from this line on, so the early returns below close it through the
  // destructor.
  std::unique_ptr<ClientConnection> connection(
      new ClientConnection(fd, options.max_frame_payload, socket_path));

  PeerCredentials peer;
  // Checked before anything from the other side is read, as the server does with its clients.
  if (!options.peer_credentials(fd, &peer) || !IsTrustedPeer(peer)) {
    SetError(error, "the server at " + socket_path + " does not belong to this user");
    return RPC_E_ACCESS_DENIED;
  }
  // The process that listens, until its Hello names itself.
  connection->server_pid_ = peer.pid;

  // The server speaks first, so a refusal arrives before we have sent anything.
  Frame frame;
  OVRA_TRY(connection->Receive(&frame, options.handshake_timeout_ms, error));
  HelloMessage hello;
  std::string problem;
  if (frame.type == MessageType::kError) {
    ErrorReply refusal;
    if (FAILED(DecodeMessage(frame.payload, nullptr, &refusal, &problem))) {
      SetError(error, "malformed error from the server: " + problem);
      return RPC_E_INVALID_DATA;
    }
    SetError(error, refusal.message);
    // An error frame that carries a success code is turned into a failure, so a refusal cannot
    // look like a successful connect.
    return FAILED(refusal.hr) ? refusal.hr : RPC_E_INVALID_DATA;
  }
  if (frame.type != MessageType::kHello ||
      FAILED(DecodeMessage(frame.payload, nullptr, &hello, &problem)) ||
      hello.magic != kProtocolMagic) {
    SetError(error, "the peer at " + socket_path + " does not speak this protocol");
    return RPC_E_INVALID_DATA;
  }
  if (hello.version != kProtocolVersion) {
    SetError(error, "the server speaks protocol version " + std::to_string(hello.version) +
                        ", this client " + std::to_string(kProtocolVersion));
    return RPC_E_VERSION_MISMATCH;
  }
  connection->server_pid_ = static_cast<pid_t>(hello.process_id);

  std::vector<std::uint8_t> payload;
  EncodeMessage(
      HelloMessage{kProtocolMagic, kProtocolVersion, static_cast<std::uint32_t>(getpid())}, nullptr,
      &payload);
  OVRA_TRY(
      connection->Call(MessageType::kHello, payload, &frame, error, options.handshake_timeout_ms));
  StatusReply status;
  if (FAILED(DecodeMessage(frame.payload, nullptr, &status, &problem))) {
    SetError(error, "malformed handshake reply: " + problem);
    return RPC_E_INVALID_DATA;
  }
  if (FAILED(status.hr)) {
    SetError(error, "handshake refused: " + FormatHResult(status.hr));
    return status.hr;
  }
  const int spin_us =
      options.reply_spin_us < 0 ? ReplySpinUsFromEnvironment() : options.reply_spin_us;
  // Without a spin check the CPUs count as shared, which turns spinning off.
  const bool own_cpu = options.spin_check && options.spin_check(peer.pid);
  if (spin_us > 0 && own_cpu) connection->spin_ = ReplySpin(spin_us);
  // On a shared CPU the server may have answered by the time this process runs again, so Receive
  // first tries recv and saves the poll; on separate CPUs it waits first.
  connection->read_first_ = !own_cpu;
  *out = std::move(connection);
  return S_OK;
}

// The clock starts at the first call, not at construction, so a deadline counts from the first
// wait. With 50 ms the first call returns 50 and one 20 ms later 30; once the time is up it
// returns 0, which makes poll only look. A negative timeout gives -1, poll's value for no limit.
int ClientConnection::Deadline::RemainingMs() {
  if (timeout_ms_ < 0) return -1;
  const auto now = std::chrono::steady_clock::now();
  if (!at_) at_ = now + std::chrono::milliseconds(timeout_ms_);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at_ - now);
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One deadline covers the whole buffer, so a server that drains the socket slowly cannot stretch
// the wait with each partial send.
HRESULT ClientConnection::Write(std::span<const std::uint8_t> bytes, int timeout_ms) {
  Deadline deadline(timeout_ms);
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (fd_ < 0) return RPC_E_DISCONNECTED;
    const ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent >= 0) {
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Disconnect();
      return RPC_E_DISCONNECTED;
    }
    pollfd entry{fd_, POLLOUT, 0};
    const int ready = poll(&entry, 1, deadline.RemainingMs());
    if (ready == 0) {
      // Part of a frame may be out: the stream cannot go on.
      Disconnect();
      return RPC_E_TIMEOUT;
    }
    if (ready < 0 && errno != EINTR) return E_FAIL;
  }
  return S_OK;
}

HRESULT ClientConnection::Post(MessageType type, std::span<const std::uint8_t> payload,
                               std::uint32_t* request_id) {
  if (fd_ < 0) return RPC_E_DISCONNECTED;
  // Refused before an id is used or a byte sent, so the connection stays usable after an oversized
  // request.
  if (payload.size() > decoder_.max_payload()) return E_INVALIDARG;
  const std::uint32_t id = next_request_id_++;
  // Skips 0 when the counter wraps: after 4294967295 comes 1.
  if (next_request_id_ == 0) next_request_id_ = 1;  // 0 answers nothing in particular
  if (request_id) *request_id = id;
  AppendFrame(&outgoing_, type, id, payload);
  const HRESULT hr = Write(outgoing_, write_timeout_ms_);
  // Clears the bytes but keeps the storage for the next request, and does so after a failed write
  // too, so an old frame cannot lead the next one.
  outgoing_.clear();
  return hr;
}

HRESULT ClientConnection::Receive(Frame* frame, int timeout_ms, std::string* error) {
  Deadline deadline(timeout_ms);
  return Receive(frame, deadline, nullptr, error);
}

// True means *got holds a final result: bytes, 0 for a closed connection, or -1 with a real error
// in errno. False means the budget ran out. The socket is looked at before the clock, so even a
// tiny budget gets one look.
bool ClientConnection::SpinRecv(std::span<std::uint8_t> buffer, std::chrono::nanoseconds budget,
                                ssize_t* got) {
  const auto deadline = Clock::now() + budget;
  for (;;) {
    // Looks with poll, which takes no lock of the socket, and reads once
    // something is there: a recv that finds nothing takes the lock the
    // server's send of the reply needs.
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, 0) != 0) {
      *got = recv(fd_, buffer.data(), buffer.size(), 0);
      if (*got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
    }
    if (Clock::now() >= deadline) break;
    // A few relaxed spins between system calls.
    for (int i = 0; i < 16; ++i) RelaxCpu();
  }
  errno = EAGAIN;
  return false;
}

// Takes a frame from the decoder if one is complete, and otherwise waits for bytes, feeds them and
// tries again. Because the decoder comes first, several frames received in one read are returned
// one per call without touching the socket.
HRESULT ClientConnection::Receive(Frame* frame, Deadline& deadline, SpinWait* spin,
                                  std::string* error) {
  std::uint8_t chunk[kReadChunk];
  bool read_first = read_first_;
  for (;;) {
    switch (decoder_.Next(frame)) {
      case FrameDecoder::Status::kFrame:
        return S_OK;
      case FrameDecoder::Status::kError:
        SetError(error, decoder_.error());
        Disconnect();
        return RPC_E_INVALID_DATA;
      case FrameDecoder::Status::kNeedMore:
        break;
    }
    if (fd_ < 0) {
      SetError(error, "not connected");
      return RPC_E_DISCONNECTED;
    }
    ssize_t got = -1;
    // Spins at most once per SpinWait: the outcome leaves kNotTried here, and Call passes the same
    // SpinWait to each Receive. A frame that arrives in pieces is therefore waited for in poll
    // after its first piece.
    const bool spun =
        spin && spin->outcome == ReplySpin::Outcome::kNotTried && spin->budget.count() > 0;
    if (spun) {
      spin->outcome = SpinRecv(chunk, spin->budget, &got) ? ReplySpin::Outcome::kCaught
                                                          : ReplySpin::Outcome::kMissed;
    }
    if (!spun && read_first) {
      // One try per call; if it finds nothing, the next round goes to poll instead of looping on
      // recv.
      read_first = false;
      got = recv(fd_, chunk, sizeof chunk, 0);
    } else if (!spun || spin->outcome == ReplySpin::Outcome::kMissed) {
      // Otherwise waits first: the server runs on another CPU and has rarely
      // answered yet, so a recv before the poll would mostly answer EAGAIN.
      pollfd entry{fd_, POLLIN, 0};
      const int ready = poll(&entry, 1, deadline.RemainingMs());
      if (ready == 0) {
        SetError(error, "no answer from " + ServerIdentity() + " within " +
                            std::to_string(deadline.timeout_ms()) + " ms");
        // The connection stays open after this timeout. The late reply is read by a later call,
        // which drops it because its request id does not match.
        return RPC_E_TIMEOUT;
      }
      if (ready < 0) continue;  // EINTR
      got = recv(fd_, chunk, sizeof chunk, 0);
    }
    if (got > 0) {
      decoder_.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      SetError(error, "the server closed the connection");
      Disconnect();
      return RPC_E_DISCONNECTED;
    }
  }
}

// Sends one request and waits for its answer, passing over other frames. The timeout bounds the
// write and the wait for the reply separately, so a call can take up to twice timeout_ms. Failures
// to send, an Error frame and a reply of the wrong type all come back as a failed result.
HRESULT ClientConnection::Call(MessageType type, std::span<const std::uint8_t> payload,
                               Frame* reply, std::string* error, int timeout_ms) {
  std::uint32_t id = 0;
  const int write_timeout = write_timeout_ms_;
  // Post takes no timeout of its own, so this call's limit is lent to it through the member and
  // put back straight after, whether or not the write worked.
  write_timeout_ms_ = timeout_ms;
  HRESULT hr = Post(type, payload, &id);
  write_timeout_ms_ = write_timeout;
  if (FAILED(hr)) {
    SetError(error, hr == E_INVALIDARG    ? "request larger than the maximum frame"
                    : hr == RPC_E_TIMEOUT ? ServerIdentity() + " took no request within " +
                                                std::to_string(timeout_ms) + " ms"
                                          : "the server closed the connection");
    return hr;
  }
  // Timed only for the spin, which sets its budget by the answers' latency.
  const auto sent = spin_.enabled() ? Clock::now() : Clock::time_point();
  // Shared by all rounds of the loop, so stale frames do not restart the wait.
  Deadline deadline(timeout_ms);
  SpinWait spin{spin_.Budget()};
  for (;;) {
    hr = Receive(reply, deadline, &spin, error);
    if (hr == RPC_E_TIMEOUT) {
      SetError(error, "no answer from " + ServerIdentity() + " to " + MessageTypeName(type) +
                          " within " + std::to_string(timeout_ms) + " ms");
      return hr;
    }
    if (FAILED(hr)) return hr;
    // Request id 0 carries errors about the connection itself, which ends.
    if (reply->request_id != id && !(reply->request_id == 0 && reply->type == MessageType::kError))
      continue;
    // Only a matching answer is recorded; a call that times out leaves the average as it was. With
    // a 300 us cap the average starts at 150 us; an answer after 70 us moves it by (70 - 150) / 8
    // to 140, so the next budget is 280 us.
    if (spin_.enabled()) spin_.Record(Clock::now() - sent, spin.outcome);
    if (reply->type == MessageType::kError) {
      ErrorReply failure;
      std::string problem;
      if (FAILED(DecodeMessage(reply->payload, nullptr, &failure, &problem))) {
        SetError(error, "malformed error reply: " + problem);
        return RPC_E_INVALID_DATA;
      }
      SetError(error, failure.message);
      return FAILED(failure.hr) ? failure.hr : RPC_E_INVALID_DATA;
    }
    // The id matched but the type did not, so the payload must not be decoded as the expected
    // reply.
    if (reply->type != ReplyTypeOf(type)) {
      SetError(error, "expected " + MessageTypeName(ReplyTypeOf(type)) + ", got " +
                          MessageTypeName(reply->type));
      return RPC_E_INVALID_DATA;
    }
    return S_OK;
  }
}

}  // namespace ovra::rpc
