// The real server under bad clients: malformed frames, clients that vanish
// holding references, and servers or clients of another user.
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_fixture.h"

namespace ovra::e2e {
namespace {

// These tests talk to the server over raw rpc connections, so they can send what a well-behaved
// client would not. ConnectRaw returns the connection, or passes the HRESULT out for a test that
// expects refusal, and Encode makes payload bytes that a test may then damage. A root object
// created beforehand acts as the ordinary client: where a test ends by reading its Display
// property, that shows the server outlived the bad one.
std::unique_ptr<rpc::ClientConnection> ConnectRaw(rpc::ClientOptions options = {},
                                                  HRESULT* result = nullptr) {
  std::unique_ptr<rpc::ClientConnection> connection;
  HRESULT hr = rpc::ConnectToLocalServer({}, rpc::ActivationOptions{{}, 10000, options},
                                         &connection, nullptr);
  if (result) *result = hr;
  return connection;
}

// A failed encoding is recorded as a test failure, and whatever bytes were written are still
// returned.
std::vector<std::uint8_t> Encode(const auto& message) {
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(rpc::EncodeMessage(message, nullptr, &payload), S_OK);
  return payload;
}

TEST_F(E2eTest, MalformedFramesGetErrorsAndTheServerKeepsServing) {
  ComPtr<IDispatch> root = CreateZendor();
  auto connection = ConnectRaw();
  ASSERT_TRUE(connection);

  std::vector<std::uint8_t> truncated = Encode(rpc::InvokeRequest{1, 1, DISPATCH_PROPERTYGET});
  // The payload is cut to 5 bytes but still travels in a proper frame, so decoding fails while the
  // connection stays usable for the next two calls.
  truncated.resize(5);
  rpc::Frame reply;
  std::string error;
  EXPECT_EQ(connection->Call(rpc::MessageType::kInvoke, truncated, &reply, &error, 10000),
            RPC_E_INVALID_DATA);
  EXPECT_NE(error.find("Invoke"), std::string::npos) << error;
  EXPECT_EQ(connection->Call(static_cast<rpc::MessageType>(0x0555), {}, &reply, &error, 10000),
            E_NOTIMPL);
  // This request is well formed, but object 77 was not handed out on this connection, which has
  // received no references at all.
  EXPECT_EQ(connection->Call(rpc::MessageType::kInvoke,
                             Encode(rpc::InvokeRequest{77, 1, DISPATCH_PROPERTYGET}), &reply,
                             &error, 10000),
            CO_E_OBJNOTCONNECTED);

  // A header announcing more than the maximum ends that connection only.
  std::vector<std::uint8_t> header(rpc::kFrameHeaderSize, 0);
  // Read as little-endian, the first four bytes give 0x7FFFFFFF, or 2147483647.
  header[0] = header[1] = header[2] = 0xFF;
  header[3] = 0x7F;
  header[4] = 0x15;
  // The header goes straight to the socket because Call would frame the message itself.
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // test process.
  ASSERT_EQ(::send(connection->fd(), header.data(), header.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(header.size()));
  // Order matters: the error reply has to arrive first, and the next receive finds the connection
  // closed.
  ASSERT_EQ(connection->Receive(&reply, 10000, &error), S_OK);
  EXPECT_EQ(reply.type, rpc::MessageType::kError);
  EXPECT_EQ(connection->Receive(&reply, 10000, &error), RPC_E_DISCONNECTED);

  Variant display;
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);
}

TEST_F(E2eTest, AVanishedClientsReferencesAreGone) {
  ComPtr<IDispatch> root = CreateZendor();
  // A second client takes references and disappears without releasing them.
  auto vanishing = ConnectRaw();
  ASSERT_TRUE(vanishing);
  rpc::ReferenceReply created;
  rpc::Frame reply;
  ASSERT_EQ(vanishing->Call(rpc::MessageType::kCreateInstance,
                            Encode(rpc::CreateInstanceRequest{ZendorClsid(), IDispatch::kIid}),
                            &reply, nullptr, 10000),
            S_OK);
  ASSERT_EQ(rpc::DecodeMessage(reply.payload, nullptr, &created), S_OK);
  // The call's own result covers the exchange of messages; whether the object was created is a
  // separate HRESULT inside the reply.
  ASSERT_EQ(created.hr, S_OK);
  const rpc::ObjectRef ref = created.ref;
  ASSERT_NE(ref, 0u);
  // No kRelease is sent for ref before the connection object is dropped.
  vanishing.reset();

  // Its reference means nothing on another connection, and the server serves on.
  auto other = ConnectRaw();
  ASSERT_TRUE(other);
  // The same number is sent from a new connection and must be refused, because references belong
  // to the connection that received them.
  EXPECT_EQ(other->Call(rpc::MessageType::kRelease, Encode(rpc::ReferenceCountRequest{ref, 1}),
                        &reply, nullptr, 10000),
            CO_E_OBJNOTCONNECTED);
  Variant display;
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);
}

TEST_F(E2eTest, AServerOfAnotherUserIsNotTalkedTo) {
  ComPtr<IDispatch> root = CreateZendor();
  rpc::ClientOptions options;
  // The hook reads the real credentials and then shifts the user ID by one, so the client sees a
  // server of another user without a second account being needed.
  options.peer_credentials = [](int fd, rpc::PeerCredentials* peer) {
    if (!rpc::ReadSocketPeerCredentials(fd, peer)) return false;
    peer->uid = ::geteuid() + 1;
    return true;
  };
  // Starting from S_OK means the check below passes only if ConnectRaw stored a failure.
  HRESULT hr = S_OK;
  auto connection = ConnectRaw(options, &hr);
  EXPECT_EQ(hr, RPC_E_ACCESS_DENIED);
  EXPECT_FALSE(connection);
}

}  // namespace
}  // namespace ovra::e2e
