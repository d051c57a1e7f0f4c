/*
 * Drives a TransportServer over a real Unix socket in a private temporary directory and checks
 * what its peers see. The server works in turns of PollOnce on the test thread, so a test that
 * waits for something has to keep pumping, which PumpUntil does until a condition holds. Blocking
 * ClientConnection calls therefore run on a second thread, through RunClient or a thread of the
 * test's own. RawClient instead sends and reads single frames or loose bytes from the test thread,
 * polling without a wait. EchoHandler sits behind the server, answers frames and counts events,
 * and its switches let a test flood, withhold or cut off replies.
 */
#include "rpc/transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "rpc/messages.h"

namespace ovra::rpc {
namespace {

using namespace std::chrono_literals;

// Every wait in these tests gives up after this long.
constexpr auto kWatchdog = 10s;

// Echoes every frame back as its reply, or answers with a large reply when
// asked to flood; records what the transport reported.
class EchoHandler : public ConnectionHandler {
 public:
  // Called during a server turn, on the thread that pumps. The plain fields need no lock as long
  // as client threads leave them alone; the counters are atomic.
  void OnConnected(ConnectionId connection, const PeerCredentials& peer) override {
    ++connected;
    last_peer = peer;
    last_connection = connection;
  }
  void OnFrame(ConnectionId connection, const Frame& frame) override {
    // Holding comes before the shutdown check, so with hold_replies set even a kShutdown frame is
    // only kept. Just the latest frame is held; an earlier one is overwritten.
    if (hold_replies) {
      held = frame;
      ++frames;
      return;
    }
    ++frames;
    // Closes from inside the callback and sends no reply, so the caller sees a hang-up instead of
    // an answer.
    if (frame.type == MessageType::kShutdown) {
      server->Close(connection);
      return;
    }
    std::vector<std::uint8_t> payload = frame.payload;
    // The reply keeps its type and request id; only the payload is replaced by the given number of
    // equal bytes.
    if (flood_reply_bytes > 0) payload.assign(flood_reply_bytes, 0x5A);
    server->Send(connection, ReplyTypeOf(frame.type), frame.request_id, payload);
  }
  void OnDisconnected(ConnectionId) override { ++disconnected; }

  // Must be set before the first frame arrives, because OnFrame replies through it. The handler
  // does not own the server.
  TransportServer* server = nullptr;
  std::size_t flood_reply_bytes = 0;
  // Frames are kept in `held`, unanswered, for the test to answer.
  bool hold_replies = false;
  Frame held;
  std::atomic<int> connected{0};
  std::atomic<int> frames{0};
  std::atomic<int> disconnected{0};
  PeerCredentials last_peer;
  ConnectionId last_connection = 0;
};

// A client speaking raw bytes, for what ClientConnection would never send.
class RawClient {
 public:
  explicit RawClient(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is left out of the copy, so the path stays terminated
    // even when it is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(fd_); }

  bool connected() const { return connected_; }
  void Write(const std::vector<std::uint8_t>& bytes) {
    // The socket blocks, so a write larger than the kernel will buffer waits for the server to
    // read. On the pumping thread that would never end, which is why tests with large writes use a
    // writer thread. MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that
    // would end the test program.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void WriteFrame(MessageType type, std::uint32_t id, std::span<const std::uint8_t> payload) {
    Write(EncodeFrame(type, id, payload));
  }
  // The defaults make a valid Hello; tests of bad handshakes pass a wrong magic or version. It
  // uses request id 1, so tests mostly number their own requests from 2 up.
  void SendHello(std::uint32_t magic = kProtocolMagic, std::uint16_t version = kProtocolVersion) {
    std::vector<std::uint8_t> payload;
    EncodeMessage(HelloMessage{magic, version, 0}, nullptr, &payload);
    WriteFrame(MessageType::kHello, 1, payload);
  }
  // The next frame, or nullopt at end of stream or when the watchdog fires.
  // Another thread may be needed to serve meanwhile: callers pump first.
  std::optional<Frame> ReadFrame(int timeout_ms = 0) {
    Frame frame;
    for (;;) {
      // The decoder is asked before the socket, since one recv may have brought several frames,
      // and poll does not report bytes that were already taken out. A partial frame stays in
      // decoder_ for the next call to complete.
      if (decoder_.Next(&frame) == FrameDecoder::Status::kFrame) return frame;
      pollfd entry{fd_, POLLIN, 0};
      // The timeout applies to each wait, not to the whole frame. With 0 the call returns at once
      // when nothing is there, so it can serve as a PumpUntil condition.
      if (poll(&entry, 1, timeout_ms) <= 0) return std::nullopt;
      std::uint8_t chunk[4096];
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return std::nullopt;
      decoder_.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)));
    }
  }
  // True once the server has closed its end (reading what is left).
  bool AtEnd() {
    // Throws away what it reads, so frames still wanted must be read first.
    std::uint8_t chunk[4096];
    for (;;) {
      const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got == 0) return true;
      // An empty but open socket gives EAGAIN and is not at its end. Other errors, such as a reset
      // connection, count as closed.
      if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  FrameDecoder decoder_;
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovra-rpc-XXXXXX";
    // mkdtemp creates the directory with mode 0700, which Listen insists on. The socket goes
    // inside it, so each test has a path of its own.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/server.sock";
    setenv("OVRA_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The server goes first, while its socket's directory and the handler it reports to still
    // exist.
    server_.reset();
    std::filesystem::remove_all(dir_);
  }

  void StartServer(TransportOptions options = {}) {
    server_ = std::make_unique<TransportServer>(&handler_, std::move(options));
    // Set before Listen, so that the handler can already reply when the first frame is served.
    handler_.server = server_.get();
    std::string error;
    ASSERT_EQ(server_->Listen(path_, &error), S_OK) << error;
  }

  // Serves until done() holds; false when the watchdog fired first.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    // The condition is tested before each turn and not again once it holds. Conditions may
    // therefore store a result, such as a frame just read, without a later call replacing it.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      server_->PollOnce(10);
    }
    return true;
  }

  // Runs body on a client thread while this thread serves.
  template <class Body>
  void RunClient(Body body) {
    // Set after body returns. A failed ASSERT inside body leaves only body, so the flag is still
    // raised and the pump ends.
    std::atomic<bool> finished{false};
    std::thread client([&] {
      body();
      finished = true;
    });
    const bool in_time = PumpUntil([&] { return finished.load(); });
    // Joined before the assertion, because ASSERT_TRUE returns on failure and destroying a thread
    // that is still joinable terminates the program.
    client.join();
    ASSERT_TRUE(in_time) << "client did not finish in time";
  }

  // Raw clients that were greeted and never answer.
  std::vector<std::unique_ptr<RawClient>> GreetedRawClients(int count) {
    // Held by pointer so that a growing vector does not copy a RawClient, whose destructor closes
    // the descriptor.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RawClient>(path_));
      std::optional<Frame> hello;
      // The server speaks first, so its Hello shows that it has accepted this peer. Waiting for it
      // each time makes the order of the vector the order of acceptance, which the test of the
      // oldest handshake relies on.
      EXPECT_TRUE(PumpUntil([&] { return (hello = clients.back()->ReadFrame(0)).has_value(); }));
    }
    return clients;
  }

  // A raw client that has completed the handshake.
  std::unique_ptr<RawClient> HandshakenRawClient() {
    // The handshake has three steps: the server's Hello, the client's Hello, and the reply to it.
    // Reading both server frames here leaves the stream empty, so the next frame a test reads
    // belongs to its own request.
    auto client = std::make_unique<RawClient>(path_);
    EXPECT_TRUE(client->connected());
    std::optional<Frame> hello;
    EXPECT_TRUE(PumpUntil([&] { return (hello = client->ReadFrame(0)).has_value(); }));
    EXPECT_TRUE(hello && hello->type == MessageType::kHello);
    client->SendHello();
    std::optional<Frame> reply;
    EXPECT_TRUE(PumpUntil([&] { return (reply = client->ReadFrame(0)).has_value(); }));
    EXPECT_TRUE(reply && reply->type == ReplyTypeOf(MessageType::kHello));
    return client;
  }

  std::string dir_;
  std::string path_;
  EchoHandler handler_;
  // Declared after handler_, to which it holds a pointer, so that it is destroyed before it.
  std::unique_ptr<TransportServer> server_;
};

// Client and server share one process, so the pid each side learns about the other must be
// getpid(). The disconnect needs further turns: the client closes when its thread's body ends, and
// the server notices only when pumped.
TEST_F(TransportTest, ClientHandshakesAndCallsAreAnswered) {
  StartServer();
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    ASSERT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
    EXPECT_EQ(client->server_pid(), getpid());
    const std::uint8_t payload[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
      Frame reply;
      ASSERT_EQ(client->Call(MessageType::kInvoke, payload, &reply, &error, 5000), S_OK) << error;
      EXPECT_EQ(reply.type, ReplyTypeOf(MessageType::kInvoke));
      EXPECT_EQ(reply.payload, std::vector<std::uint8_t>(payload, payload + 3));
    }
  });
  EXPECT_EQ(handler_.connected, 1);
  EXPECT_EQ(handler_.frames, 3);
  EXPECT_EQ(handler_.last_peer.uid, geteuid());
  EXPECT_EQ(handler_.last_peer.pid, getpid());
  EXPECT_TRUE(PumpUntil([&] { return handler_.disconnected == 1; }));
  EXPECT_EQ(server_->connection_count(), 0u);
}

// A client that spins for its replies, whatever CPUs it may use.
ClientOptions SpinningClient() {
  ClientOptions options;
  options.reply_spin_us = kMaxReplySpinUs;
  // The answer is fixed, so the outcome does not depend on how many CPUs the machine has or where
  // the threads run.
  options.spin_check = [](pid_t) { return true; };
  return options;
}

// A client told it shares the server's CPU: no spin, one read before it waits.
ClientOptions ClientOnTheServersCpu() {
  ClientOptions options;
  options.reply_spin_us = kMaxReplySpinUs;
  options.spin_check = [](pid_t) { return false; };
  return options;
}

// Runs each of four server behaviours against a spinning and a non-spinning client, eight cases on
// one server, since the client must report the same result whether the event meets it in its spin
// or in its blocking wait.
TEST_F(TransportTest, ClientsGetALateReplySeeAHangUpAndTimeOut) {
  enum class Server { kAnswersLate, kClosesAtOnce, kClosesLate, kNeverAnswers };
  const struct {
    const char* name;
    Server server;
    HRESULT hr;
  } cases[] = {
      {"answers after the spin", Server::kAnswersLate, S_OK},
      {"closes while the client spins", Server::kClosesAtOnce, RPC_E_DISCONNECTED},
      {"closes after the spin", Server::kClosesLate, RPC_E_DISCONNECTED},
      {"never answers", Server::kNeverAnswers, RPC_E_TIMEOUT},
  };
  const struct {
    const char* name;
    ClientOptions options;
    int spin_us;
  } clients[] = {
      {"spinning", SpinningClient(), kMaxReplySpinUs},
      {"on the server's CPU", ClientOnTheServersCpu(), 0},
  };
  StartServer();
  for (const auto& kind : clients) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      // The immediate close depends on the handler's kShutdown branch, which holding would skip.
      // In the other cases the frame is kept and the test decides what becomes of it.
      handler_.hold_replies = c.server != Server::kClosesAtOnce;
      const int frames = handler_.frames;
      std::atomic<bool> finished{false};
      // Starts as a failure, and spin_us as -1, so a client that cannot connect fails the
      // comparisons below instead of passing by accident.
      HRESULT hr = E_FAIL;
      int spin_us = -1;
      std::string error;
      std::thread client([&] {
        std::unique_ptr<ClientConnection> connection;
        if (ClientConnection::Connect(path_, kind.options, &connection, &error) == S_OK) {
          spin_us = connection->reply_spin_us();
          const std::uint8_t payload[] = {7};
          Frame reply;
          // kShutdown is closed by the echo handler as soon as it is read.
          hr = connection->Call(
              c.server == Server::kClosesAtOnce ? MessageType::kShutdown : MessageType::kInvoke,
              payload, &reply, &error, c.server == Server::kNeverAnswers ? 100 : 10000);
          if (hr == S_OK) {
            EXPECT_EQ(reply.payload, std::vector<std::uint8_t>{7});
          }
        }
        finished = true;
      });
      // Waits for this case's frame to reach the handler, counted from the value taken before the
      // client started. The finished flag ends the wait early if the client gave up before
      // sending.
      EXPECT_TRUE(PumpUntil([&] { return handler_.frames > frames || finished; }));
      if (c.server == Server::kAnswersLate || c.server == Server::kClosesLate) {
        // Far past the longest spin: the client is in its blocking wait by now.
        std::this_thread::sleep_for(20ms);
        if (c.server == Server::kAnswersLate)
          server_->Send(handler_.last_connection, ReplyTypeOf(handler_.held.type),
                        handler_.held.request_id, handler_.held.payload);
        else
          server_->Close(handler_.last_connection);
      }
      // When nobody answers, this pump lasts until the client's own 100 ms limit expires; the
      // other cases allow 10000 ms, so there a timeout would be a failure. The results are read
      // only after the join, which makes the client's plain variables visible here.
      EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
      client.join();
      EXPECT_EQ(spin_us, kind.spin_us);
      EXPECT_EQ(hr, c.hr) << error;
      if (c.server == Server::kNeverAnswers) {
        EXPECT_NE(error.find("within 100 ms"), std::string::npos) << error;
        server_->Close(handler_.last_connection);
      }
    }
  }
}

// An option of -1 defers to the environment setting, while 0 or more overrides it: a setting of 0
// with option 40 gives 40, and 300 with option 0 gives 0. A CPU check that says no gives 0 even
// where the setting says 300.
TEST_F(TransportTest, ClientSpinIsOffWhenTheSettingOrTheCpuCheckSaysSo) {
  const struct {
    const char* setting;  // OVRA_CLIENT_SPIN_US
    int option;           // ClientOptions::reply_spin_us
    bool cpu_free;        // what the CPU check answers
    int spin_us;
  } cases[] = {
      {"0", -1, true, 0},    {"300", -1, true, 300}, {"300", 0, true, 0},
      {"300", -1, false, 0}, {"0", 40, true, 40},
  };
  StartServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.option) + " " +
                 std::to_string(c.cpu_free));
    // Changed only while no client thread runs, because setenv must not race with a getenv in
    // another thread.
    setenv("OVRA_CLIENT_SPIN_US", c.setting, 1);
    ClientOptions options;
    options.reply_spin_us = c.option;
    options.spin_check = [&](pid_t) { return c.cpu_free; };
    RunClient([&] {
      std::unique_ptr<ClientConnection> connection;
      std::string error;
      ASSERT_EQ(ClientConnection::Connect(path_, options, &connection, &error), S_OK) << error;
      EXPECT_EQ(connection->reply_spin_us(), c.spin_us);
      Frame reply;
      const std::uint8_t payload[] = {1};
      EXPECT_EQ(connection->Call(MessageType::kInvoke, payload, &reply, &error, 5000), S_OK)
          << error;
    });
  }
  // The environment belongs to the whole process, so the setting is removed before other tests
  // connect.
  unsetenv("OVRA_CLIENT_SPIN_US");
}

TEST_F(TransportTest, PeerOfAnotherUserIsRefusedBeforeAnythingIsRead) {
  std::atomic<int> checks{0};
  TransportOptions options;
  options.peer_credentials = [&](int, PeerCredentials* peer) {
    ++checks;
    // The uid is derived from the real one, so it differs from the server's user whoever runs the
    // tests.
    peer->uid = geteuid() + 1000;  // neither this user nor root
    return true;
  };
  StartServer(options);

  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    // The refusal reaches the client as an error with a message, not merely as a closed socket,
    // and the output pointer stays null.
    EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), RPC_E_ACCESS_DENIED);
    EXPECT_NE(error.find("is not the server's user"), std::string::npos) << error;
    EXPECT_EQ(client, nullptr);
  });

  // A client that talks first gets nowhere either.
  RawClient eager(path_);
  ASSERT_TRUE(eager.connected());
  eager.SendHello();
  const std::uint8_t payload[] = {9};
  eager.WriteFrame(MessageType::kInvoke, 2, payload);
  // The credentials are looked up once per connection: the first check was for the
  // ClientConnection, the second is for this peer. The extra turn afterwards gives the server a
  // chance to read the bytes already waiting, which must not reach the handler.
  ASSERT_TRUE(PumpUntil([&] { return checks == 2; }));
  server_->PollOnce(10);
  EXPECT_EQ(handler_.connected, 0);
  EXPECT_EQ(handler_.frames, 0);
  EXPECT_EQ(server_->connection_count(), 0u);
}

TEST_F(TransportTest, UnreadableCredentialsAreRefused) {
  TransportOptions options;
  options.peer_credentials = [](int, PeerCredentials*) { return false; };
  StartServer(options);
  RawClient client(path_);
  // Either a frame or the end of the stream is accepted as a refusal. AtEnd may swallow a frame
  // while looking for the end, and then the end itself finishes the wait on a later round.
  ASSERT_TRUE(PumpUntil([&] { return client.AtEnd() || client.ReadFrame(0).has_value(); }));
  EXPECT_EQ(handler_.connected, 0);
}

// The check in the other direction: the server accepts this peer, and it is the client that
// declines after looking at the server's credentials.
TEST_F(TransportTest, ClientRefusesAServerOfAnotherUser) {
  StartServer();
  RunClient([&] {
    ClientOptions options;
    options.peer_credentials = [](int, PeerCredentials* peer) {
      peer->uid = geteuid() + 1000;
      return true;
    };
    std::unique_ptr<ClientConnection> client;
    std::string error;
    EXPECT_EQ(ClientConnection::Connect(path_, options, &client, &error), RPC_E_ACCESS_DENIED);
    EXPECT_NE(error.find("does not belong to this user"), std::string::npos) << error;
  });
}

// Each row breaks the handshake in one way on a fresh connection to the same server, so a row also
// shows that the one before it did no lasting harm. Only the version has a code of its own; the
// other rows give RPC_E_INVALID_DATA.
TEST_F(TransportTest, BadHandshakesGetAnErrorAndAClose) {
  StartServer();
  struct Row {
    const char* what;
    std::function<void(RawClient&)> send;
    HRESULT expected;
  } rows[] = {
      {"request before Hello", [](RawClient& c) { c.WriteFrame(MessageType::kInvoke, 4, {}); },
       RPC_E_INVALID_DATA},
      {"bad magic", [](RawClient& c) { c.SendHello(0x12345678); }, RPC_E_INVALID_DATA},
      {"other version", [](RawClient& c) { c.SendHello(kProtocolMagic, 99); },
       RPC_E_VERSION_MISMATCH},
      {"short Hello",
       [](RawClient& c) {
         const std::uint8_t payload[] = {1, 2};
         c.WriteFrame(MessageType::kHello, 1, payload);
       },
       RPC_E_INVALID_DATA},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RawClient client(path_);
    std::optional<Frame> hello;
    // The server's Hello is taken off the stream first, so that the next frame read is the answer
    // to the bad input.
    ASSERT_TRUE(PumpUntil([&] { return (hello = client.ReadFrame(0)).has_value(); }));
    row.send(client);
    std::optional<Frame> error;
    ASSERT_TRUE(PumpUntil([&] { return (error = client.ReadFrame(0)).has_value(); }));
    ASSERT_EQ(error->type, MessageType::kError);
    ErrorReply reply;
    ASSERT_EQ(DecodeMessage(error->payload, nullptr, &reply), S_OK);
    EXPECT_EQ(reply.hr, row.expected);
    EXPECT_FALSE(reply.message.empty());
    EXPECT_TRUE(PumpUntil([&] { return client.AtEnd(); }));
    // Counted without another turn: once the client sees the end of the stream, the server must
    // already have dropped the connection.
    EXPECT_EQ(server_->connection_count(), 0u);
  }
  EXPECT_EQ(handler_.connected, 0);
  EXPECT_EQ(handler_.disconnected, 0) << "never-connected peers are not reported";
}

TEST_F(TransportTest, OversizedFrameIsAnsweredAndClosedWithoutHurtingOthers) {
  StartServer();
  auto bad = HandshakenRawClient();
  auto good = HandshakenRawClient();
  // Ten bytes, a 4-byte length, a 2-byte type and a 4-byte request id, with no payload behind
  // them. The server has to refuse on the announced length alone, as waiting for the payload would
  // leave this test without an answer.
  ByteWriter header;
  header.U32(kMaxFramePayload + 1);
  header.U16(static_cast<std::uint16_t>(MessageType::kInvoke));
  header.U32(5);
  bad->Write(header.Take());
  std::optional<Frame> error;
  ASSERT_TRUE(PumpUntil([&] { return (error = bad->ReadFrame(0)).has_value(); }));
  ErrorReply reply;
  ASSERT_EQ(DecodeMessage(error->payload, nullptr, &reply), S_OK);
  EXPECT_EQ(reply.hr, RPC_E_INVALID_DATA);
  EXPECT_NE(reply.message.find("exceeds the maximum"), std::string::npos);
  EXPECT_TRUE(PumpUntil([&] { return handler_.disconnected == 1; }));

  // The second peer finished its handshake before the bad frame was sent, so its echo shows that
  // an existing connection survives the closing of another.
  const std::uint8_t payload[] = {4, 2};
  good->WriteFrame(MessageType::kInvoke, 9, payload);
  std::optional<Frame> echo;
  ASSERT_TRUE(PumpUntil([&] { return (echo = good->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(echo->request_id, 9u);
}

TEST_F(TransportTest, TruncatedFrameThenHangUpReleasesTheConnection) {
  StartServer();
  auto client = HandshakenRawClient();
  auto frame = EncodeFrame(MessageType::kInvoke, 3, std::vector<std::uint8_t>(100, 1));
  // The payload alone is 100 bytes, so 50 bytes can never make a whole frame. The handler must
  // hear of the disconnect without having seen a frame.
  frame.resize(50);
  client->Write(frame);
  client.reset();
  EXPECT_TRUE(PumpUntil([&] { return handler_.disconnected == 1; }));
  EXPECT_EQ(handler_.frames, 0);
}

// Replies of 64 KiB against a bound of 256 KiB: once the kernel's buffers are full, about four
// more replies reach the limit. The 400 requests ask for 25 MiB in total, while they are
// themselves small enough to be written at once from the pumping thread.
TEST_F(TransportTest, ClientThatStopsReadingIsDisconnectedAndOthersAreServed) {
  TransportOptions options;
  options.max_output_bytes = 256 * 1024;
  StartServer(options);
  handler_.flood_reply_bytes = 64 * 1024;
  auto stalled = HandshakenRawClient();
  // Many requests, never a read: the replies pile up past the bound.
  const std::uint8_t payload[] = {1};
  std::vector<std::uint8_t> requests;
  for (std::uint32_t i = 0; i < 400; ++i)
    AppendFrame(&requests, MessageType::kInvoke, i + 2, payload);
  stalled->Write(requests);
  ASSERT_TRUE(PumpUntil([&] { return handler_.disconnected == 1; }))
      << "the stalled client was never dropped";
  // Fewer than 400 served frames shows that the requests already read were abandoned along with
  // the connection.
  EXPECT_LT(handler_.frames, 400) << "the server kept serving a client it should have dropped";

  handler_.flood_reply_bytes = 0;
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    ASSERT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
    Frame reply;
    EXPECT_EQ(client->Call(MessageType::kInvoke, payload, &reply, &error, 5000), S_OK) << error;
  });
}

// The Error frame a connection was closed with, and that it then ended.
ErrorReply ClosingError(RawClient& client, const std::optional<Frame>& frame) {
  ErrorReply reply;
  EXPECT_TRUE(frame && frame->type == MessageType::kError);
  // EXPECT_TRUE does not return, so the frame is tested again before it is used. Without one the
  // caller gets a default reply.
  if (frame) {
    EXPECT_EQ(DecodeMessage(frame->payload, nullptr, &reply), S_OK);
  }
  // Asked once and without pumping, so the close must already be visible when the Error frame has
  // been read.
  EXPECT_TRUE(client.AtEnd());
  return reply;
}

// Compares three peers under short limits. One has finished its handshake and is idle, one has
// sent 50 bytes of a longer frame, and one never answers the Hello. Only the last two owe the
// server something, and each gets an error naming its own limit.
TEST_F(TransportTest, IdleConnectionsAreClosedInTimeWithTheReason) {
  TransportOptions options;
  options.handshake_timeout_ms = 200;
  options.frame_timeout_ms = 300;
  StartServer(options);
  auto quiet = HandshakenRawClient();
  auto partial = HandshakenRawClient();
  auto silent = std::make_unique<RawClient>(path_);
  auto frame = EncodeFrame(MessageType::kInvoke, 3, std::vector<std::uint8_t>(100, 1));
  frame.resize(50);
  partial->Write(frame);

  std::optional<Frame> hello;
  ASSERT_TRUE(PumpUntil([&] { return (hello = silent->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(hello->type, MessageType::kHello);
  std::optional<Frame> silent_end;
  std::optional<Frame> partial_end;
  ASSERT_TRUE(PumpUntil([&] {
    // Each closing frame is stored once. Without the check, a later round would replace it with
    // the nullopt of an ended stream, and the two would have to arrive in the same round.
    if (!silent_end) silent_end = silent->ReadFrame(0);
    if (!partial_end) partial_end = partial->ReadFrame(0);
    return silent_end && partial_end;
  }));
  const ErrorReply no_hello = ClosingError(*silent, silent_end);
  EXPECT_EQ(no_hello.hr, RPC_E_TIMEOUT);
  EXPECT_NE(no_hello.message.find("no handshake within 200 ms"), std::string::npos)
      << no_hello.message;
  const ErrorReply unfinished = ClosingError(*partial, partial_end);
  EXPECT_EQ(unfinished.hr, RPC_E_TIMEOUT);
  EXPECT_NE(unfinished.message.find("not finished within 300 ms"), std::string::npos)
      << unfinished.message;

  // A connection between calls owes nothing and stays.
  EXPECT_EQ(server_->connection_count(), 1u);
  const std::uint8_t payload[] = {7};
  // By now this connection has been idle for longer than both limits, so the echo shows that
  // neither applies between requests.
  quiet->WriteFrame(MessageType::kInvoke, 4, payload);
  std::optional<Frame> echo;
  ASSERT_TRUE(PumpUntil([&] { return (echo = quiet->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(echo->request_id, 4u);
}

// Both places are taken by peers that completed their handshake, so the third connection is over
// the limit. The client gets a distinct code with the reason rather than a plain disconnect.
TEST_F(TransportTest, ARefusalForTooManyConnectionsSaysSo) {
  TransportOptions options;
  options.max_connections = 2;
  StartServer(options);
  auto first = HandshakenRawClient();
  auto second = HandshakenRawClient();
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), kServerTooBusy);
    EXPECT_NE(error.find("too many connections"), std::string::npos) << error;
  });
}

// The connection limit must count finished handshakes only. With a limit of 4 and 6 silent peers,
// counting each accepted socket would refuse the real client.
TEST_F(TransportTest, ConnectionsWithoutAHandshakeKeepNobodyOut) {
  TransportOptions options;
  options.max_connections = 4;
  StartServer(options);
  // More silent peers than there are slots: none of them takes one.
  const auto silent = GreetedRawClients(6);
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
  });
}

// Three greeted peers fill the handshake limit, so the client's arrival forces one out. They were
// greeted in turn, which makes silent[0] the oldest. It gets the reason before its close, and the
// two younger ones stay open.
TEST_F(TransportTest, ANewConnectionClosesTheOldestStillInItsHandshake) {
  TransportOptions options;
  options.max_handshakes = 3;
  StartServer(options);
  const auto silent = GreetedRawClients(3);
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
  });
  std::optional<Frame> closed;
  ASSERT_TRUE(PumpUntil([&] { return (closed = silent[0]->ReadFrame(0)).has_value(); }));
  const ErrorReply busy = ClosingError(*silent[0], closed);
  EXPECT_EQ(busy.hr, kServerTooBusy);
  EXPECT_NE(busy.message.find("did not come before 3 newer connections"), std::string::npos)
      << busy.message;
  EXPECT_FALSE(silent[1]->AtEnd());
  EXPECT_FALSE(silent[2]->AtEnd());
}

TEST_F(TransportTest, UnfinishedFramesLeaveRoomForOthersRequestsAndReplies) {
  TransportOptions options;
  options.max_buffered_bytes = 1024 * 1024;
  StartServer(options);
  // Frames of 512 KiB begun and left unfinished, up to 8 bytes short of the
  // whole bound.
  std::vector<std::unique_ptr<RawClient>> hoarders;
  const auto frame = EncodeFrame(MessageType::kInvoke, 5, std::vector<std::uint8_t>(512 * 1024, 1));
  std::size_t begun = 0;
  // Three parts of 256 KiB and one that is 8 bytes shorter, 1048568 bytes in all against a bound
  // of 1048576. A server that kept them all would have 8 bytes left, too few for even the header
  // of another request.
  for (std::size_t part : {256 * 1024, 256 * 1024, 256 * 1024, 256 * 1024 - 8}) {
    hoarders.push_back(HandshakenRawClient());
    std::atomic<bool> written{false};
    // The send may block until the server reads, so it runs beside the pump. Its result is ignored
    // because the server may close the connection halfway through.
    std::thread writer([&] {
      (void)!send(hoarders.back()->fd(), frame.data(), part, MSG_NOSIGNAL);
      written = true;
    });
    begun += part;
    // Held, or its connection closed for it.
    PumpUntil([&] {
      // Both outcomes end the wait: the bytes held match everything begun so far, or there are
      // fewer connections than peers opened, which means that this one was closed.
      return written &&
             (server_->buffered_bytes() == begun || server_->connection_count() < hoarders.size());
    });
    writer.join();
    // A closed connection's bytes are no longer held, so its part is taken off the expected total
    // again.
    if (server_->connection_count() < hoarders.size()) begun -= part;
  }
  auto client = HandshakenRawClient();
  const std::uint8_t payload[] = {7};
  client->WriteFrame(MessageType::kInvoke, 9, payload);
  std::optional<Frame> reply;
  ASSERT_TRUE(PumpUntil([&] { return (reply = client->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(reply->type, ReplyTypeOf(MessageType::kInvoke))
      << (reply->type == MessageType::kError ? "refused: server busy" : "");
  EXPECT_EQ(reply->request_id, 9u);
  // Unfinished input may fill three quarters of the bound, here 768 KiB. The allowance on top is
  // for the one small request, its payload and header.
  EXPECT_LE(server_->buffered_bytes(),
            options.max_buffered_bytes / 4 * 3 + sizeof payload + kFrameHeaderSize);
}

TEST_F(TransportTest, BytesHeldAreBoundedAcrossConnections) {
  TransportOptions options;
  // Unfinished input may take three quarters: 1152 KiB, room for two of 400 KiB.
  options.max_buffered_bytes = 1536 * 1024;
  StartServer(options);
  // Answers each finished frame with a single byte, so that no 512 KiB echo counts against the
  // bound under test.
  handler_.flood_reply_bytes = 1;
  // Each begins a frame of 512 KiB and sends 400 KiB of it.
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(HandshakenRawClient());
  const auto frame = EncodeFrame(MessageType::kInvoke, 5, std::vector<std::uint8_t>(512 * 1024, 1));
  const std::vector<std::uint8_t> head(frame.begin(), frame.begin() + 400 * 1024);
  // The remaining 112 KiB and the length of the header, sent later to complete the frame.
  const std::vector<std::uint8_t> tail(frame.begin() + 400 * 1024, frame.end());
  std::optional<Frame> refused;
  for (auto& client : clients) {
    // Written from another thread: the socket takes less than 400 KiB at once.
    std::atomic<bool> written{false};
    std::thread writer([&] {
      (void)!send(client->fd(), head.data(), head.size(), MSG_NOSIGNAL);
      written = true;
    });
    // Holding a multiple of 400 KiB means that the server has settled on this part. The first two
    // bring it to 400 and then 800 KiB. The third would make 1200 KiB, over the 1152 KiB allowed,
    // so its bytes are released and the total returns to 800 KiB.
    PumpUntil([&] { return written && server_->buffered_bytes() % (400 * 1024) == 0; });
    writer.join();
  }
  ASSERT_TRUE(PumpUntil([&] { return (refused = clients[2]->ReadFrame(0)).has_value(); }));
  const ErrorReply busy = ClosingError(*clients[2], refused);
  EXPECT_EQ(busy.hr, kServerTooBusy);
  EXPECT_NE(busy.message.find("server busy"), std::string::npos) << busy.message;
  EXPECT_LE(server_->buffered_bytes(), options.max_buffered_bytes);

  // The others finish their frames and are answered.
  for (int i = 0; i < 2; ++i) {
    // Completing the frames must work while the server is near its bound, and again needs a writer
    // beside the pump.
    std::thread writer(
        [&] { (void)!send(clients[i]->fd(), tail.data(), tail.size(), MSG_NOSIGNAL); });
    std::optional<Frame> echo;
    EXPECT_TRUE(PumpUntil([&] { return (echo = clients[i]->ReadFrame(0)).has_value(); }));
    writer.join();
    EXPECT_EQ(echo->type, ReplyTypeOf(MessageType::kInvoke));
  }
  clients.clear();
  EXPECT_TRUE(PumpUntil([&] { return server_->connection_count() == 0; }));
  // With the connections gone the total must be exactly 0; a remainder would mean that bytes were
  // counted in and not out, which would shrink the room for later clients.
  EXPECT_EQ(server_->buffered_bytes(), 0u);
}

// The reply of 128 KiB is twice the whole bound, so it cannot be queued even on an idle server. An
// error carrying the same request id takes its place, which lets the caller match it, and the next
// request on the same connection is answered normally.
TEST_F(TransportTest, AReplyPastTheBoundIsRefusedAndTheConnectionGoesOn) {
  TransportOptions options;
  options.max_buffered_bytes = 64 * 1024;
  StartServer(options);
  auto client = HandshakenRawClient();
  handler_.flood_reply_bytes = 128 * 1024;
  const std::uint8_t payload[] = {1};
  client->WriteFrame(MessageType::kInvoke, 6, payload);
  std::optional<Frame> reply;
  ASSERT_TRUE(PumpUntil([&] { return (reply = client->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(reply->type, MessageType::kError);
  EXPECT_EQ(reply->request_id, 6u);
  ErrorReply busy;
  ASSERT_EQ(DecodeMessage(reply->payload, nullptr, &busy), S_OK);
  EXPECT_EQ(busy.hr, kServerTooBusy);

  handler_.flood_reply_bytes = 0;
  client->WriteFrame(MessageType::kInvoke, 7, payload);
  ASSERT_TRUE(PumpUntil([&] { return (reply = client->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(reply->request_id, 7u);
  EXPECT_EQ(reply->type, ReplyTypeOf(MessageType::kInvoke));
}

// Sixteen threads make 25 calls each, 400 in all. Every payload is a pair of client and call
// number, so a reply delivered to the wrong client or for another call is not counted.
TEST_F(TransportTest, ManyClientsAreServedTogether) {
  StartServer();
  constexpr int kClients = 16;
  constexpr int kCalls = 25;
  std::atomic<int> answered{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The client number is captured by value, because the loop changes c while the threads are
    // already running.
    clients.emplace_back([&, c] {
      std::unique_ptr<ClientConnection> client;
      std::string error;
      if (SUCCEEDED(ClientConnection::Connect(path_, {}, &client, &error))) {
        for (int i = 0; i < kCalls; ++i) {
          const std::uint8_t payload[] = {static_cast<std::uint8_t>(c),
                                          static_cast<std::uint8_t>(i)};
          Frame reply;
          if (SUCCEEDED(client->Call(MessageType::kInvoke, payload, &reply, &error, 5000)) &&
              reply.payload == std::vector<std::uint8_t>(payload, payload + 2))
            ++answered;
        }
      }
      ++finished;
    });
  }
  const bool in_time = PumpUntil([&] { return finished == kClients; });
  // Joined before the assertion, as a failed ASSERT_TRUE would otherwise destroy running threads.
  for (auto& client : clients) client.join();
  ASSERT_TRUE(in_time);
  EXPECT_EQ(answered, kClients * kCalls);
  EXPECT_TRUE(PumpUntil([&] { return handler_.disconnected == kClients; }));
}

// Frames as a stream cuts them: several in one read, one across reads. Each
// row writes its pieces with a turn of the server between them.
TEST_F(TransportTest, FramesAreAnsweredInOrderHoweverTheStreamCutsThem) {
  StartServer();
  std::vector<std::uint8_t> stream;
  for (std::uint32_t id = 10; id < 20; ++id) {
    // Each frame has its own length and fill byte, from 1000 bytes for id 10 to 1900 for id 19, so
    // a payload joined up wrongly is noticed by size or content.
    const std::vector<std::uint8_t> payload(id * 100, static_cast<std::uint8_t>(id));
    AppendFrame(&stream, MessageType::kInvoke, id, payload);
  }
  // With ten-byte headers, the cut at 3 falls in the first header. The cuts at 500, 1500 and 7000
  // fall in the payloads of the first, second and sixth frames, and the cuts from 1 to 11 go
  // through the first header and one byte past it.
  struct Row {
    const char* what;
    std::vector<std::size_t> cuts;  // where the stream is split between writes
  } rows[] = {
      {"all in one write", {}},
      {"a header split", {3}},
      {"payloads split", {500, 1500, 7000}},
      {"byte by byte at the start", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto client = HandshakenRawClient();
    std::size_t from = 0;
    std::vector<std::size_t> ends = row.cuts;
    // The end of the stream is always the last cut, so a row without cuts still writes everything
    // once.
    ends.push_back(stream.size());
    for (std::size_t end : ends) {
      client->Write(std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                              stream.begin() + static_cast<std::ptrdiff_t>(end)));
      from = end;
      // One turn without waiting lets the server take this piece before the next is written;
      // otherwise the kernel would join the pieces again and the cut would not be tested.
      server_->PollOnce(0);
    }
    for (std::uint32_t id = 10; id < 20; ++id) {
      std::optional<Frame> reply;
      ASSERT_TRUE(PumpUntil([&] { return (reply = client->ReadFrame(0)).has_value(); }));
      EXPECT_EQ(reply->request_id, id);
      EXPECT_EQ(reply->payload, std::vector<std::uint8_t>(id * 100, static_cast<std::uint8_t>(id)));
    }
  }
}

TEST_F(TransportTest, AReplyLargerThanTheSocketBufferArrivesWhole) {
  StartServer();
  auto client = HandshakenRawClient();
  int buffer = 0;
  socklen_t size = sizeof buffer;
  ASSERT_EQ(getsockopt(client->fd(), SOL_SOCKET, SO_RCVBUF, &buffer, &size), 0);
  // Derived from the size the kernel reports, so the reply is eight times the buffer whatever the
  // system's default is.
  handler_.flood_reply_bytes = 8 * static_cast<std::size_t>(buffer);
  const std::uint8_t payload[] = {1};
  client->WriteFrame(MessageType::kInvoke, 3, payload);
  // Then a small one, whose reply must queue behind the large one.
  client->WriteFrame(MessageType::kInvoke, 4, payload);
  std::optional<Frame> large;
  ASSERT_TRUE(PumpUntil([&] { return (large = client->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(large->request_id, 3u);
  EXPECT_EQ(large->payload.size(), handler_.flood_reply_bytes);
  EXPECT_EQ(large->payload, std::vector<std::uint8_t>(handler_.flood_reply_bytes, 0x5A));
  std::optional<Frame> small;
  ASSERT_TRUE(PumpUntil([&] { return (small = client->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(small->request_id, 4u);
  // Sent bytes must leave the count as well, so it returns to 0 once both replies are out.
  EXPECT_TRUE(PumpUntil([&] { return server_->buffered_bytes() == 0; }));
}

TEST_F(TransportTest, AClientSendingManyFramesAtOnceDoesNotHoldUpAnother) {
  // Each bound in turn: frames served per turn, and bytes read per turn (one
  // read of the transport's 64 KiB buffer passes a bound of 1). What a turn
  // leaves in the socket is read in a later one although nothing more
  // arrives, which the edge-triggered watch does not report.
  constexpr std::size_t kFrameBytes = kFrameHeaderSize + 1;
  struct Case {
    const char* bound;
    std::size_t max_frames, max_read;
    std::uint32_t frames;
    int served_before_other;
  };
  // In the first case the other client may wait for two turns of 8 busy frames, plus its own: 17.
  // In the second a frame is 11 bytes, so one read of 65536 bytes holds 5957 whole frames, and 2
  // are added. Its 6000 frames take 66000 bytes, more than one read, so a remainder is left for a
  // later turn.
  const Case cases[] = {
      {"frames", 8, 256 * 1024, 500, 2 * 8 + 1},
      {"bytes", 100000, 1, 6000, static_cast<int>(64 * 1024 / kFrameBytes) + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    TransportOptions options;
    options.max_frames_per_event = c.max_frames;
    options.max_read_per_event = c.max_read;
    StartServer(options);
    auto busy = HandshakenRawClient();
    auto other = HandshakenRawClient();
    const std::uint8_t payload[] = {2};
    std::vector<std::uint8_t> requests;
    for (std::uint32_t i = 0; i < c.frames; ++i)
      AppendFrame(&requests, MessageType::kInvoke, i + 1, payload);
    // Both clients write before the server gets a turn, with the busy one first, so the server
    // finds both waiting together.
    busy->Write(requests);
    other->WriteFrame(MessageType::kInvoke, 77, payload);
    // The counter belongs to the fixture and runs on through both cases, so each case measures
    // from its own start.
    const int before = handler_.frames;
    std::optional<Frame> reply;
    ASSERT_TRUE(PumpUntil([&] { return (reply = other->ReadFrame(0)).has_value(); }));
    EXPECT_EQ(reply->request_id, 77u);
    EXPECT_LE(handler_.frames - before, c.served_before_other)
        << "the other client waited for the busy one";

    // The rest of the busy client's frames are served in later turns, in
    // order, with nothing more arriving on its socket.
    for (std::uint32_t i = 0; i < c.frames; ++i) {
      ASSERT_TRUE(PumpUntil([&] { return (reply = busy->ReadFrame(0)).has_value(); }));
      ASSERT_EQ(reply->request_id, i + 1);
    }
    // The one extra frame is the other client's, so nothing was served twice or lost.
    EXPECT_EQ(handler_.frames - before, static_cast<int>(c.frames) + 1);
    server_.reset();
  }
}

// The handler's Close runs while the server is still inside that connection's frame callback. The
// client must see an orderly hang-up and the handler one disconnect.
TEST_F(TransportTest, HandlerMayCloseTheConnectionItIsServing) {
  StartServer();
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    std::string error;
    ASSERT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
    Frame reply;
    EXPECT_EQ(client->Call(MessageType::kShutdown, {}, &reply, &error, 5000), RPC_E_DISCONNECTED);
    EXPECT_FALSE(client->connected());
  });
  EXPECT_EQ(handler_.disconnected, 1);

  // Read together with the request that closes, an earlier request is still answered.
  auto raw = HandshakenRawClient();
  const std::uint8_t payload[] = {5};
  std::vector<std::uint8_t> requests;
  AppendFrame(&requests, MessageType::kInvoke, 8, payload);
  AppendFrame(&requests, MessageType::kShutdown, 9, {});
  // Both frames go out in one write, so the server can find the closing request right behind the
  // one it is answering. The reply to 8 has to get out before the close takes effect.
  raw->Write(requests);
  std::optional<Frame> reply;
  ASSERT_TRUE(PumpUntil([&] { return (reply = raw->ReadFrame(0)).has_value(); }));
  EXPECT_EQ(reply->request_id, 8u);
  EXPECT_TRUE(PumpUntil([&] { return raw->AtEnd(); }));
}

TEST_F(TransportTest, StopReleasesEveryConnectionAndRemovesTheSocket) {
  StartServer();
  auto first = HandshakenRawClient();
  auto second = HandshakenRawClient();
  // Nothing is pumped after this, so the disconnect reports, the removal of the socket file and
  // the closing of the connections must all have happened when Stop returns.
  server_->Stop();
  EXPECT_EQ(handler_.disconnected, 2);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_TRUE(first->AtEnd());
}

// The directory exists but holds no socket. Connect can run on the test thread here, as there is
// no server to pump.
TEST_F(TransportTest, CallsWithoutAServerFailClearly) {
  std::unique_ptr<ClientConnection> client;
  std::string error;
  EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), RPC_E_DISCONNECTED);
  EXPECT_NE(error.find("no server"), std::string::npos);
}

TEST_F(TransportTest, ListenChecksTheDirectoryAndThePath) {
  std::string error;
  {
    TransportServer server(&handler_);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    EXPECT_EQ(server.Listen(path_, &error), E_ACCESSDENIED);
    EXPECT_NE(error.find("mode 0700"), std::string::npos) << error;
    // The mode is put back so that the next call gets past the directory check and fails on the
    // path itself: a name of 120 characters does not fit in sun_path. The same server object is
    // tried three times.
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(server.Listen(dir_ + "/" + std::string(120, 'x'), &error), E_INVALIDARG);
    EXPECT_TRUE(FAILED(server.Listen(dir_ + "/missing/server.sock", &error)));
  }
  {
    const std::string file = dir_ + "/plain-file";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    TransportServer server(&handler_);
    // An ordinary file at the path must be refused and kept, unlike the stale socket in the next
    // test.
    EXPECT_EQ(server.Listen(file, &error), E_ACCESSDENIED);
    EXPECT_TRUE(std::filesystem::exists(file)) << "only sockets are replaced";
  }
}

TEST_F(TransportTest, StaleSocketIsReplacedAndALiveServerIsNot) {
  {
    // A socket file whose server is gone.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket does not remove its file, which leaves the path occupied with nobody
    // behind it.
    close(fd);
  }
  StartServer();
  TransportServer second(&handler_);
  std::string error;
  // The refused second server must not disturb the first one's socket, so a client connects
  // through the same path afterwards.
  EXPECT_EQ(second.Listen(path_, &error), kServerAlreadyListening);
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
  });
}

// A listening socket made elsewhere (a service manager's): bound to path, and
// whether it listens yet.
int BoundSocket(const std::string& path, bool listening) {
  // The caller owns the descriptor that is returned, or gets -1 when binding or listening fails.
  // It starts out blocking, which lets a test see whether the server changes that.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(fd, 8) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(TransportTest, APassedListeningSocketIsServedAndItsPathLeftToItsOwner) {
  const int passed = BoundSocket(path_, true);
  ASSERT_GE(passed, 0);
  server_ = std::make_unique<TransportServer>(&handler_);
  handler_.server = server_.get();
  std::string error;
  ASSERT_EQ(server_->ListenOn(passed, &error), S_OK) << error;
  // ListenOn was given only a descriptor, so the path has to come from the socket's own address.
  EXPECT_EQ(server_->socket_path(), path_);
  // The flag belongs to the open socket, so it can be read back through the test's descriptor.
  EXPECT_TRUE(fcntl(passed, F_GETFL) & O_NONBLOCK);
  RunClient([&] {
    std::unique_ptr<ClientConnection> client;
    EXPECT_EQ(ClientConnection::Connect(path_, {}, &client, &error), S_OK) << error;
  });
  // Locked as a bound one is: a second server finds it taken.
  TransportServer second(&handler_);
  EXPECT_EQ(second.Listen(path_, &error), kServerAlreadyListening);
  server_->Stop();
  // Stop removes the file of a socket that the server bound itself, but this one was bound
  // elsewhere and must stay.
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(fcntl(passed, F_GETFD), -1) << "Stop closes the descriptor it took";
}

// Tries three unsuitable descriptors on one server: a socket that is bound but not listening, a
// pipe, and a listening socket whose directory is open to others. The test closes each of them
// itself after the refusal.
TEST_F(TransportTest, APassedDescriptorMustBeAListeningUnixSocketInAPrivateDirectory) {
  std::string error;
  TransportServer server(&handler_);
  const int not_listening = BoundSocket(path_, false);
  ASSERT_GE(not_listening, 0);
  EXPECT_EQ(server.ListenOn(not_listening, &error), E_INVALIDARG);
  EXPECT_NE(error.find("not a listening Unix stream socket"), std::string::npos) << error;
  close(not_listening);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(server.ListenOn(pipe_ends[0], &error), E_INVALIDARG);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // The first socket's file outlives its descriptor, and bind fails on a path that already exists,
  // so it is removed before the next one is made.
  std::filesystem::remove(path_);
  const int listening = BoundSocket(path_, true);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(server.ListenOn(listening, &error), E_ACCESSDENIED);
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  close(listening);
}

// A server started by hand while a service manager listens at the path for a
// server it starts on demand finds it taken, and leaves it there.
TEST_F(TransportTest, ASocketThatListensWithoutTheLockIsNotReplaced) {
  const int manager = BoundSocket(path_, true);
  ASSERT_GE(manager, 0);
  TransportServer server(&handler_);
  std::string error;
  EXPECT_EQ(server.Listen(path_, &error), kServerAlreadyListening);
  EXPECT_NE(error.find("service manager"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::exists(path_));
  // Nothing connected to find out.
  pollfd entry{manager, POLLIN, 0};
  // A connection attempt would show up as readable on the listening socket. An on-demand manager
  // would take it for a client and start its server, so the check must manage without connecting.
  EXPECT_EQ(poll(&entry, 1, 0), 0);
  close(manager);
}

}  // namespace
}  // namespace ovra::rpc
